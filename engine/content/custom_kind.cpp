/*
 * Holds two registries, parsers by kind and steps by name, and the readers that turn JSON values
 * into engine types. Each reader checks the value's type first, then its range where one applies,
 * and reports trouble through CustomContext::fail(), which throws a ContentError. A reader that
 * returns has therefore accepted its value, and callers need no error check.
 */
#include "engine/content/custom_kind.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/content/library_loader.hpp"

// Custom kinds and the value readers that every content file uses.

namespace engine::content {

using json = nlohmann::json;

namespace {

std::map<std::string, CustomParser, std::less<>>& customKinds() {
    // A function-local static exists from the first call on, so kinds can be registered from other
    // files' static initialisers in whatever order those run.
    static std::map<std::string, CustomParser, std::less<>> kinds;
    return kinds;
}

std::map<std::string, DirectoryStep, std::less<>>& directorySteps() {
    static std::map<std::string, DirectoryStep, std::less<>> steps;
    return steps;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Right only for characters that passed isHexDigit(); anything else would fall through to here
    // and give a meaningless number.
    return c - 'A' + 10;
}

}  // namespace

// The pointer leads into a map node, so it stays valid as more kinds are added. Registering the
// same kind again assigns a new parser in the same place.
const CustomParser* findCustomKind(std::string_view kind) {
    auto& k = customKinds();
    auto it = k.find(kind);
    return it == k.end() ? nullptr : &it->second;
}

std::string inQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
}

bool isNumberArray(const json& v, std::size_t n) {
    if (!v.is_array() || v.size() != n) return false;
    for (const auto& e : v)
        if (!e.is_number()) return false;
    return true;
}

// Always throws. The readers count on it: they go on to use the value right after a check, and
// readInt() and readColor() end in this call instead of a return.
void CustomContext::fail(const std::string& message) const { throw ContentError(locate(message)); }

void registerCustomKind(std::string kind, CustomParser parser) { customKinds()[std::move(kind)] = std::move(parser); }

void registerDirectoryStep(std::string name, DirectoryStep step) { directorySteps()[std::move(name)] = std::move(step); }

std::vector<std::string> runDirectorySteps(const std::filesystem::path& contentDir) {
    std::vector<std::string> problems;
    // Steps run in name order, whatever order they were registered in. One step's problems do not
    // stop the next.
    for (const auto& [name, step] : directorySteps())
        for (auto& line : step(contentDir)) problems.push_back(std::move(line));
    return problems;
}

bool isCustomKindRegistered(std::string_view kind) { return findCustomKind(kind) != nullptr; }

std::string snippet(const json& v) {
    // The replace handler swaps invalid UTF-8 for a substitute; the default one would throw here
    // and hide the error being reported.
    std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
    // 57 bytes and three dots make 60, the longest snippet given.
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

bool readBool(const json& v, const CustomContext& ctx) {
    if (!v.is_boolean()) ctx.fail("expected a boolean, got " + snippet(v));
    return v.get<bool>();
}

int readInt(const json& v, const CustomContext& ctx) {
    // The library's integer test is also true for unsigned values, so those go first: read as
    // signed, one above the 64-bit signed maximum would come out negative. 3000000000 fails here,
    // past INT_MAX (2147483647), and 3.0 is no integer at all.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT_MAX)) ctx.fail("the integer " + snippet(v) + " is out of range");
        return static_cast<int>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < INT_MIN || i > INT_MAX) ctx.fail("the integer " + snippet(v) + " is out of range");
        return static_cast<int>(i);
    }
    ctx.fail("expected an integer, got " + snippet(v));
}

float readFloat(const json& v, const CustomContext& ctx) {
    if (!v.is_number()) ctx.fail("expected a number, got " + snippet(v));
    const double d = v.get<double>();
    // Checked as a double, before narrowing, because a value such as 1e300 does not fit a float.
    if (!std::isfinite(d) || std::fabs(d) > kMaxContentMagnitude)
        ctx.fail("the number " + snippet(v) + " is out of range (at most " +
                 std::to_string(static_cast<long long>(kMaxContentMagnitude)) + " either way)");
    return static_cast<float>(d);
}

std::string readString(const json& v, const CustomContext& ctx) {
    if (!v.is_string()) ctx.fail("expected a string, got " + snippet(v));
    return v.get<std::string>();
}

Vec2 readVec2(const json& v, const CustomContext& ctx) {
    // Only the shape is tested here; readFloat() checks the size of each number.
    if (!isNumberArray(v, 2)) ctx.fail("expected an array of 2 numbers, got " + snippet(v));
    return Vec2(readFloat(v[0], ctx), readFloat(v[1], ctx));
}

Vec3 readVec3(const json& v, const CustomContext& ctx) {
    if (!isNumberArray(v, 3)) ctx.fail("expected an array of 3 numbers, got " + snippet(v));
    return Vec3(readFloat(v[0], ctx), readFloat(v[1], ctx), readFloat(v[2], ctx));
}

Color readColor(const json& v, const CustomContext& ctx) {
    const std::string expected = "expected a colour (\"#rrggbb\", \"#rrggbbaa\", [r, g, b] or [r, g, b, a] in 0..1), got ";
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        // The length is tested first, so s[0] is not reached on an empty string.
        const bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                        std::all_of(s.begin() + 1, s.end(), isHexDigit);
        if (!ok) ctx.fail(expected + snippet(v));
        float ch[4] = {1, 1, 1, 1};
        // Each step reads the two digits after position i. "#ff8000" gives 255, 128 and 0, so 1,
        // about 0.502 and 0; at i = 6 the loop ends and alpha stays 1. With nine characters, i = 6
        // reads alpha as well.
        for (std::size_t i = 0; i + 1 < s.size(); i += 2)
            ch[i / 2] = static_cast<float>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])) / 255.0f;
        return Color(ch[0], ch[1], ch[2], ch[3]);
    }
    if (isNumberArray(v, 3) || isNumberArray(v, 4)) {
        float ch[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < v.size(); ++i) {
            ch[i] = readFloat(v[i], ctx);
            // Out-of-range channels are refused, not clamped, so colours written as 0..255 raise
            // an error.
            if (ch[i] < 0.0f || ch[i] > 1.0f) ctx.fail("colour channels are 0..1, got " + snippet(v));
        }
        return Color(ch[0], ch[1], ch[2], ch[3]);
    }
    ctx.fail(expected + snippet(v));
}

}  // namespace engine::content
