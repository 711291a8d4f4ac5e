#include "engine/services/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/log.hpp"

namespace engine::paths {
namespace {

struct State {
    std::filesystem::path chosen;  // from setDataDir; empty means the default
    std::filesystem::path resolved;
    bool ready = false;  // resolved and creation attempted
};

State& state() {
    static State s;
    return s;
}

// An environment variable that is set, non-empty and an absolute path.
std::filesystem::path absoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    std::filesystem::path p(value);
    if (!p.is_absolute()) return {};
    return p;
}

// The home folder: $HOME when it is usable, else the account's entry.
std::filesystem::path homeDir() {
    if (auto home = absoluteFromEnv("HOME"); !home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    // No home at all (a stripped-down service account): keep the data next to
    // where the game was started rather than nowhere.
    std::error_code ec;
    auto here = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path("/") : here;
}

}  // namespace

std::filesystem::path defaultDataDir() {
    if (auto xdg = absoluteFromEnv("XDG_DATA_HOME"); !xdg.empty()) return xdg / "crumblo";
    return homeDir() / ".local" / "share" / "crumblo";
}

void setDataDir(std::filesystem::path dir) {
    State& s = state();
    s.chosen = std::move(dir);
    s.resolved.clear();
    s.ready = false;
}

const std::filesystem::path& dataDir() {
    State& s = state();
    if (!s.ready) {
        s.resolved = s.chosen.empty() ? defaultDataDir() : s.chosen;
        s.ready = true;
        std::error_code ec;
        std::filesystem::create_directories(s.resolved, ec);
        if (ec) {
            log::error("data folder " + s.resolved.string() + " could not be created (" + ec.message() +
                       "); progress will not be saved");
        }
    }
    return s.resolved;
}

}  // namespace engine::paths
