#include "engine/services/paths.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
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

// "<name>.aside-YYYYMMDD-HHMMSS", or with "-2", "-3", ... while that is taken.
std::filesystem::path asideName(const std::filesystem::path& file) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".aside-" + stamp;
    for (int n = 1;; ++n) {
        std::filesystem::path candidate = n == 1 ? base : base + "-" + std::to_string(n);
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
    }
}

}  // namespace

int openForWriting(const std::filesystem::path& file, WriteMode mode) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      (mode == WriteMode::Append ? O_APPEND : O_EXCL | O_TRUNC);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(file.c_str(), flags, 0644);
        struct stat st {};
        if (fd >= 0) {
            const bool known = ::fstat(fd, &st) == 0;
            if (known && S_ISREG(st.st_mode)) {
                // Writes to a plain file may block as usual.
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return fd;
            }
            // A character device (a full disk's stand-in, a terminal) is
            // written as it is, without ever waiting on it.
            if (known && S_ISCHR(st.st_mode)) return fd;
            ::close(fd);  // a pipe that has a reader, a block device
        } else if (errno != ELOOP && errno != ENXIO && errno != EEXIST && errno != EOPNOTSUPP) {
            return -1;
        }
        // Something other than a file we may write stands there.
        if (::lstat(file.c_str(), &st) != 0) continue;  // gone meanwhile: try again
        if (S_ISREG(st.st_mode)) {
            if (mode == WriteMode::Fresh && ::unlink(file.c_str()) == 0) continue;  // a leftover of ours
            errno = EEXIST;
            return -1;
        }
        if (!S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
            return -1;
        }
        const std::filesystem::path aside = asideName(file);
        std::error_code ec;
        std::filesystem::rename(file, aside, ec);
        if (ec) {
            errno = ec.value();
            return -1;
        }
        log::warn(file.string() + " was " +
                  (S_ISLNK(st.st_mode) ? "a symbolic link" : S_ISFIFO(st.st_mode) ? "a pipe" : "a socket") +
                  ", not a file; moved it to " + aside.string() + " and made a new file");
    }
    errno = EEXIST;
    return -1;
}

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
