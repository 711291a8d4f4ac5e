/*
 * Checks links against a short list of schemes and hands the accepted ones to a separate xdg-open
 * process. Opening does not wait for that process: its id is kept, and finished children are
 * collected on the next open, on an explicit reap or at destruction. The spawning step is a
 * replaceable function, so the checks and bookkeeping can run without starting anything.
 */
#include "engine/services/link_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/core/log.hpp"

extern char** environ;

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
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char for
    // bytes above 0x7f.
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

pid_t DesktopLinkOpener::spawnProcess(const std::vector<std::string>& argv) {
    // The array borrows argv's strings and ends in the null that exec-style calls require. argv
    // must hold at least the program name.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        log::warn("could not start " + argv[0] + ": " + std::strerror(rc));
        return -1;
    }
    return child;
}

DesktopLinkOpener::DesktopLinkOpener() : DesktopLinkOpener(&DesktopLinkOpener::spawnProcess) {}
DesktopLinkOpener::DesktopLinkOpener(Spawn spawn) : spawn_(std::move(spawn)) {}
// Reaping does not block, so a child still running is left to run on.
DesktopLinkOpener::~DesktopLinkOpener() { reapFinished(); }

void DesktopLinkOpener::open(const std::string& url) {
    reapFinished();
    if (!isAllowedLink(url)) {
        log::warn("refused to open \"" + url + "\": only http, https, mailto, market and itms-apps links open");
        return;
    }
    // The link is an argument of its own and passes through no shell, so characters such as & or ;
    // keep their plain meaning.
    const pid_t child = spawn_({"xdg-open", url});
    if (child < 0) return;
    // A spawn function may return 0 for success without a process. That id must stay off the list,
    // because waitpid(0) would wait for any child in the process group.
    if (child > 0) running_.push_back(child);
    opened_.push_back(url);
}

std::size_t DesktopLinkOpener::reapFinished() {
    std::erase_if(running_, [](pid_t child) {
        int status = 0;
        pid_t r = 0;
        do r = waitpid(child, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        // With WNOHANG, 0 means still running, so that id is kept for a later pass.
        return r != 0;  // finished, or not ours to wait for any more
    });
    return running_.size();
}

LinkOpener& linkOpener() {
    static RecordingLinkOpener recording;
    return installed ? *installed : recording;
}

// The opener is borrowed and must outlive its installation; null brings back the built-in one.
void setLinkOpener(LinkOpener* opener) { installed = opener; }

}  // namespace engine::services
