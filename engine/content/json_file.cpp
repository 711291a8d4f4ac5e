/*
 * Loads content text as JSON, or throws a ContentError whose single line names the file and, where
 * known, the place. readJsonFile gets the bytes and hands them to parseJsonText, which runs
 * prescan ahead of the parser so that depth and number range are settled first. Failures on either
 * route get their text from contentLine. FileContext gives value readers the same wording, built
 * from the `where` its owner last set.
 */
#include "engine/content/json_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

namespace engine::content {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Line and column (from 1) of the byte at `at`.
std::pair<std::size_t, std::size_t> lineColumn(const std::string& text, std::size_t at) {
    at = std::min(at, text.size());
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, at - lineStart + 1};
}

[[noreturn]] void failAt(const std::string& shown, const std::string& text, std::size_t at, const std::string& message) {
    const auto [line, column] = lineColumn(text, at);
    throw ContentError(contentLine(shown, "line " + std::to_string(line) + ", column " + std::to_string(column), message));
}

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// One pass over the text before the parser sees it: brackets nested deeper
// than kMaxJsonDepth, and numbers a double cannot hold (the parser would
// refuse those without saying where). Strings are skipped; whatever else is
// wrong with the text is the parser's to say.
void prescan(const std::string& text, const std::string& shown) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 128 open brackets pass; the 129th is the one reported.
            if (++depth > kMaxJsonDepth)
                failAt(shown, text, i, "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && isNumberChar(text[end])) ++end;
            const std::string token = text.substr(i, end - i);
            // strtod returns infinity for a value such as 1e999. A malformed token like 1-2 is
            // converted up to its valid start, and the parser objects later.
            if (std::isinf(std::strtod(token.c_str(), nullptr))) {
                const std::string shownToken = token.size() > 40 ? token.substr(0, 37) + "..." : token;
                failAt(shown, text, i, "the number " + shownToken + " is too large");
            }
            // The loop's ++i then lands on the first character after the number.
            i = end - 1;
        }
    }
}

// nlohmann's message without its "[json.exception...] parse error at line L, column C: " prefix.
std::string parserMessage(const json::exception& e) {
    std::string m = e.what();
    const auto close = m.find("] ");
    if (close != std::string::npos) m = m.substr(close + 2);
    if (m.rfind("parse error", 0) == 0) {
        const auto colon = m.find(": ");
        if (colon != std::string::npos) m = m.substr(colon + 2);
    }
    return m;
}

}  // namespace

std::string shownPath(const fs::path& contentDir, std::string_view inside) {
    std::error_code ec;
    const fs::path abs = fs::absolute(contentDir, ec).lexically_normal();
    // After normalising, "content/" has no filename, so the name comes from its parent path. A
    // root directory gives an empty name and falls back to the path as passed.
    std::string base = abs.has_filename() ? abs.filename().generic_string() : abs.parent_path().filename().generic_string();
    if (base.empty()) base = contentDir.generic_string();
    if (inside.empty()) return base;
    return base + "/" + std::string(inside);
}

std::string contentLine(std::string_view file, std::string_view where, std::string_view message) {
    std::string line(file);
    line += ": ";
    if (!where.empty()) {
        line += where;
        line += ": ";
    }
    line += message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    return line;
}

json parseJsonText(const std::string& text, const std::string& shown) {
    prescan(text, shown);
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // The parser counts bytes from 1 and lineColumn from 0, hence the minus one. This handler
        // must precede the one for the base class json::exception.
        failAt(shown, text, e.byte > 0 ? e.byte - 1 : 0, "malformed JSON: " + parserMessage(e));
    } catch (const json::exception& e) {
        // Whatever the scan above did not foresee: still one line, without a place.
        throw ContentError(contentLine(shown, "", "malformed JSON: " + parserMessage(e)));
    }
}

json readJsonFile(const fs::path& file, const std::string& shown) {
    // Binary mode keeps \r\n untranslated, so byte offsets match the file. An empty file becomes
    // empty text, which the parser rejects.
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) throw ContentError(contentLine(shown, "", "cannot be read"));
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw ContentError(contentLine(shown, "", "cannot be read"));
    return parseJsonText(buf.str(), shown);
}

std::string FileContext::locate(const std::string& message) const { return contentLine(file_, where, message); }

void FileContext::objectRef(const json&, std::function<void(void*, Object*)>) { fail("this file holds no references"); }
void FileContext::componentRef(const json&, const TypeInfo&, std::function<void(void*, Component*)>) {
    fail("this file holds no references");
}
void FileContext::templateRef(const json&, std::function<void(void*, Object*)>) { fail("this file holds no references"); }

}  // namespace engine::content
