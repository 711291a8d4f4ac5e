/*
 * Turns a content file into parsed JSON, or into a ContentError whose one line names the file.
 * readJsonFile chains the two halves: readContentBytes opens and reads the file within a size
 * limit, then parseJsonText runs prescan over the text before nlohmann's parser sees it. Faults in
 * the text go through failAt, which turns a byte offset into a line and column. The functions
 * share no state; only FileContext carries some, its `where`, which must be current when an error
 * is raised.
 */
#include "engine/content/json_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

namespace engine::content {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Line and column (from 1) of the byte at `at`.
std::pair<std::size_t, std::size_t> lineColumn(const std::string& text, std::size_t at) {
    // An offset past the end is clamped to the position just after the last byte.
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

// Deliberately loose: "1-2" passes as one token. The token only serves the range test, and the
// grammar stays with the parser.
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
            // Counted before the test: 128 open brackets pass, and the 129th is refused at its own
            // position.
            if (++depth > kMaxJsonDepth)
                failAt(shown, text, i, "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
        } else if (c == ']' || c == '}') {
            // A stray closing bracket can take this below zero; the parser stops at that bracket,
            // so deeper nesting after it does not matter.
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && isNumberChar(text[end])) ++end;
            const std::string token = text.substr(i, end - i);
            // strtod returns infinity on overflow, as for 1e999. A number too small for a double
            // comes back as zero or nearly so and passes.
            if (std::isinf(std::strtod(token.c_str(), nullptr))) {
                const std::string shownToken = token.size() > 40 ? token.substr(0, 37) + "..." : token;
                failAt(shown, text, i, "the number " + shownToken + " is too large");
            }
            // The loop's own ++i then lands on `end`. The first character always belongs to the
            // token, so `end` is at least i + 1 and the scan moves on.
            i = end - 1;
        }
    }
}

// nlohmann's message without its "[json.exception...] parse error at line L, column C: " prefix.
std::string parserMessage(const json::exception& e) {
    std::string m = e.what();
    const auto close = m.find("] ");
    if (close != std::string::npos) m = m.substr(close + 2);
    // Only this kind of message loses its text up to the first ": ", because failAt states the
    // place itself. In other messages a colon may be part of what is said.
    if (m.rfind("parse error", 0) == 0) {
        const auto colon = m.find(": ");
        if (colon != std::string::npos) m = m.substr(colon + 2);
    }
    return m;
}

}  // namespace

std::string shownPath(const fs::path& contentDir, std::string_view inside) {
    std::error_code ec;
    // Made absolute first so that "." or "content/.." yields a real folder name. If that fails,
    // the path is empty and the fallback below uses contentDir as given.
    const fs::path abs = fs::absolute(contentDir, ec).lexically_normal();
    // "/game/content/" ends in a separator and has no filename, so the name is taken from its
    // parent path: "content".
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
    // Done on the joined line, so a break inside a file name or parser message cannot split it
    // either.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    return line;
}

json parseJsonText(const std::string& text, const std::string& shown) {
    prescan(text, shown);
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // The parser counts bytes from 1 and lineColumn takes an offset from 0. The test for zero
        // keeps the unsigned subtraction from wrapping round.
        failAt(shown, text, e.byte > 0 ? e.byte - 1 : 0, "malformed JSON: " + parserMessage(e));
    } catch (const json::exception& e) {
        // Whatever the scan above did not foresee: still one line, without a place.
        throw ContentError(contentLine(shown, "", "malformed JSON: " + parserMessage(e)));
    }
}

std::string readContentBytes(const fs::path& file, const std::string& shown, std::uintmax_t maxBytes) {
    auto refuse = [&](const std::string& message) -> ContentError { return ContentError(contentLine(shown, "", message)); };
    // Without waiting: a FIFO opens at once and is refused below, instead of
    // blocking until something writes to it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the lstat below may overwrite errno.
        const int err = errno;
        struct stat link {};
        // open follows links, so a dangling link and a missing file both give ENOENT; lstat looks
        // at the link itself and tells them apart.
        if (err == ENOENT && ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            throw refuse("cannot be read: a symbolic link to nothing");
        if (err == ENOENT) throw refuse("is missing");
        if (err == ELOOP) throw refuse("cannot be read: a loop of symbolic links");
        throw refuse(std::string("cannot be read: ") + std::strerror(err));
    }
    // Closes the descriptor on every return and throw below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the answer is about the very file that is read
    // below.
    if (::fstat(fd, &st) != 0) throw refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) {
        const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                           : S_ISFIFO(st.st_mode) ? "a FIFO"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "a device";
        throw refuse(std::string("cannot be read: it is ") + what + ", not a plain file");
    }
    const auto tooLarge = [&] {
        return refuse("is larger than " + std::to_string(maxBytes) + " bytes, more than any content file needs");
    };
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) throw tooLarge();
    // Read to the end, not to the size seen: a file may grow while it is read.
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0) break;
        // Tested before appending, so `text` never exceeds maxBytes; a file of exactly maxBytes is
        // accepted.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) throw tooLarge();
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

json readJsonFile(const fs::path& file, const std::string& shown) { return parseJsonText(readContentBytes(file, shown), shown); }

std::vector<fs::path> listJsonFiles(const fs::path& dir, const std::string& shownDir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The link itself is examined, not its target: a dangling link counts as existing, and opening
    // it as a folder then reports an error.
    if (!fs::exists(fs::symlink_status(dir, ec))) return files;
    fs::directory_iterator it(dir, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The extension is tested first, which guarantees a non-empty name for front().
        if (it->path().extension() == ".json" && name.front() != '.') files.push_back(it->path());
    }
    if (ec) throw ContentError(contentLine(shownDir, "", "cannot be listed: " + ec.message()));
    // Directory order is unspecified; sorting makes the reading order, and so the first error
    // reported, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string FileContext::locate(const std::string& message) const { return contentLine(file_, where, message); }

// The three reference calls drop `assign` and end in fail, which does not return.
void FileContext::objectRef(const json&, std::function<void(void*, Object*)>) { fail("this file holds no references"); }
void FileContext::componentRef(const json&, const TypeInfo&, std::function<void(void*, Component*)>) {
    fail("this file holds no references");
}
void FileContext::templateRef(const json&, std::function<void(void*, Object*)>) { fail("this file holds no references"); }

}  // namespace engine::content
