/*
 * Hands links to the system by starting a child process for each and remembering its id. Finished
 * children are collected without waiting, before each new start and on destruction. The function
 * that starts processes can be replaced through the constructor, and the rest relies only on the
 * id it returns.
 */
#include "engine/platform/desktop/desktop_link_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "engine/core/log.hpp"

extern char** environ;

namespace engine::services {

pid_t DesktopLinkOpener::spawnProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow the strings in argv, which must hold at least the program name and
    // outlive the spawn call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        // posix_spawnp returns its error code directly, so errno is not consulted.
        log::warn("could not start " + argv[0] + ": " + std::strerror(rc));
        return -1;
    }
    return child;
}

DesktopLinkOpener::DesktopLinkOpener() : DesktopLinkOpener(&DesktopLinkOpener::spawnProcess) {}
DesktopLinkOpener::DesktopLinkOpener(Spawn spawn) : spawn_(std::move(spawn)) {}
DesktopLinkOpener::~DesktopLinkOpener() { reapFinished(); }

void DesktopLinkOpener::openAllowed(const std::string& url) {
    reapFinished();
    const pid_t child = spawn_({"xdg-open", url});
    if (child < 0) return;
    // An id of 0 means no child to collect, yet the link still counts as opened.
    if (child > 0) running_.push_back(child);
    opened_.push_back(url);
}

std::size_t DesktopLinkOpener::reapFinished() {
    std::erase_if(running_, [](pid_t child) {
        int status = 0;
        pid_t r = 0;
        do r = waitpid(child, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        // With WNOHANG, 0 means still running, so that id is kept; a positive id or an error drops
        // it.
        return r != 0;  // finished, or not ours to wait for any more
    });
    return running_.size();
}

}  // namespace engine::services
