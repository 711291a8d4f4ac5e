/*
 * Checks links against a short list of schemes before an opener acts on them. LinkOpener::open
 * hands a link to openAllowed only when isAllowedLink accepts it; otherwise it logs a warning with
 * the link as shown() renders it. isMailAddress is a separate check that open() does not use.
 * linkOpener() gives the installed opener, or a recording one while none is set.
 */
#include "engine/services/link_opener.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "engine/core/log.hpp"
#include "engine/services/recording_link_opener.hpp"

namespace engine::services {
namespace {

LinkOpener* installed = nullptr;

struct Scheme {
    std::string_view name;
    bool needsAuthority;  // web links carry "//host"
};
// Names must be in lower case here, as they are compared with a lowered scheme.
constexpr std::array<Scheme, 5> kSchemes{{
    {"http", true},
    {"https", true},
    {"mailto", false},
    {"market", false},     // Google Play
    {"itms-apps", false},  // the App Store
}};

std::string lowered(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values, which a plain char above 0x7f can have; hence
    // the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// A host as a web link names it: a name or an address, with a port.
bool isHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']' ||
           c == '_';
}

// A link as a log line shows it: short, and its control characters as \xNN.
std::string shown(std::string_view url) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : url.substr(0, 120)) {
        if (isControl(c)) {
            out += "\\x";
            // The high half of the byte, then the low one: 0x1b becomes \x1b.
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    // Gives the length of the whole link, not of the part cut off.
    if (url.size() > 120) out += "... (" + std::to_string(url.size()) + " bytes)";
    return out;
}

}  // namespace

bool isAllowedLink(std::string_view url) {
    if (url.size() > kMaxLinkBytes || std::any_of(url.begin(), url.end(), isControl)) return false;
    const auto colon = url.find(':');
    // A colon at 0 would mean an empty scheme.
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string scheme = lowered(url.substr(0, colon));
    const std::string_view rest = url.substr(colon + 1);
    for (const Scheme& s : kSchemes) {
        if (scheme != s.name) continue;
        if (!s.needsAuthority) return !rest.empty();
        if (rest.substr(0, 2) != "//") return false;
        // The host ends at the first /, ? or #: "//a.b/c" has its slash at 5, and 5 - 2 = 3
        // characters give "a.b". With none of them the count is huge and substr stops at the end.
        // Since @ is no host character, links with a user name before the host are refused.
        const std::string_view host = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
        return !host.empty() && std::all_of(host.begin(), host.end(), isHostChar);
    }
    return false;
}

bool isMailAddress(std::string_view address) {
    const auto at = address.find('@');
    // An @ at either end means an empty name or domain. Refusing those here is also what lets
    // front() and back() below be called on the domain.
    if (address.size() > 254 || at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
    const std::string_view name = address.substr(0, at), domain = address.substr(at + 1);
    const bool nameOk = std::all_of(name.begin(), name.end(), [](char c) {
        // Leaves out %, &, ? and #, which have a meaning of their own in a mailto link.
        return std::isalnum(static_cast<unsigned char>(c)) || std::string_view(".!$'*+-=^_`{|}~").find(c) != std::string_view::npos;
    });
    // The split is at the first @, so a second one falls into the domain and fails here.
    const bool domainOk = std::all_of(domain.begin(), domain.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    });
    return nameOk && domainOk && domain.front() != '.' && domain.back() != '.';
}

// Openers implement openAllowed and are called through here, so the check comes before each of
// them.
void LinkOpener::open(const std::string& url) {
    if (!isAllowedLink(url)) {
        log::warn("refused to open \"" + shown(url) +
                  "\": only http, https, mailto, market and itms-apps links of at most " + std::to_string(kMaxLinkBytes) +
                  " bytes, without control characters and with a host for the web, open");
        return;
    }
    openAllowed(url);
}

LinkOpener& linkOpener() {
    static RecordingLinkOpener recording;
    return installed ? *installed : recording;
}

// The opener is not owned: it must outlive its use here, and nullptr goes back to the recording
// one.
void setLinkOpener(LinkOpener* opener) { installed = opener; }

}  // namespace engine::services
