// The escapes of the share links and mails. Whatever the bytes, the escaped
// text holds only what a URL carries as it is, and decoding it gives the
// bytes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "services/Share.hpp"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper case is never written
}

bool plain(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '(' || c == ')' ||
           c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
}

// The bytes back from an escape; `plus` is what a space became. Aborts on
// anything an escape never writes.
std::string decode(const std::string& escaped, const std::string& plus) {
    std::string out;
    for (std::size_t i = 0; i < escaped.size();) {
        if (escaped.compare(i, plus.size(), plus) == 0) {
            out += ' ';
            i += plus.size();
        } else if (escaped[i] == '%') {
            if (i + 2 >= escaped.size()) std::abort();
            const int hi = hexValue(escaped[i + 1]), lo = hexValue(escaped[i + 2]);
            if (hi < 0 || lo < 0) std::abort();
            out += static_cast<char>(hi * 16 + lo);
            i += 3;
        } else if (plain(escaped[i])) {
            out += escaped[i++];
        } else {
            std::abort();
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::asText(data, size));
    if (decode(Share::escape(text), "+") != text) std::abort();
    if (decode(Share::MyEscapeURL(text), "%20") != text) std::abort();
    return 0;
}
