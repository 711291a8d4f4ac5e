#include "engine/services/link_opener.hpp"

#include <algorithm>
#include <array>
#include <cctype>


namespace engine::services {
namespace {

LinkOpener* installed = nullptr;

struct Scheme {
    std::string_view name;
    bool needsAuthority;  // web links carry "//host"
};
constexpr std::array<Scheme, 5> kSchemes{{
    {"http", true},
    {"https", true},
    {"mailto", false},
    {"market", false},     // Google Play
    {"itms-apps", false},  // the App Store
}};

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool isAllowedLink(std::string_view url) {
    const bool control = std::any_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
    const auto colon = url.find(':');
    if (control || colon == std::string_view::npos || colon == 0) return false;
    const std::string scheme = lowered(url.substr(0, colon));
    const std::string_view rest = url.substr(colon + 1);
    for (const Scheme& s : kSchemes) {
        if (scheme != s.name) continue;
        if (!s.needsAuthority) return !rest.empty();
        return rest.size() > 2 && rest.substr(0, 2) == "//";
    }
    return false;
}

LinkOpener& linkOpener() {
    static RecordingLinkOpener recording;
    return installed ? *installed : recording;
}

void setLinkOpener(LinkOpener* opener) { installed = opener; }

}  // namespace engine::services
