#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/services/link_opener.hpp"

namespace engine::services {

// The desktop's opener: xdg-open started with the link as its one argument
// (posix_spawnp, never a shell), so quotes and spaces in a link stay text.
// Finished openers are reaped without waiting
// at the next open and when this goes, so none is left as a zombie.
class DesktopLinkOpener final : public LinkOpener {
public:
    // Starts argv[0] with argv; returns the child's id, 0 when there is no
    // child to wait for, or -1 when it could not start.
    using Spawn = std::function<pid_t(const std::vector<std::string>& argv)>;

    DesktopLinkOpener();  // the real posix_spawnp
    explicit DesktopLinkOpener(Spawn spawn);
    ~DesktopLinkOpener() override;
    DesktopLinkOpener(const DesktopLinkOpener&) = delete;
    DesktopLinkOpener& operator=(const DesktopLinkOpener&) = delete;

    const std::vector<std::string>& opened() const override { return opened_; }
    // Collects the openers that have finished; returns how many still run.
    std::size_t reapFinished();

    static pid_t spawnProcess(const std::vector<std::string>& argv);

private:
    void openAllowed(const std::string& url) override;
    Spawn spawn_;
    std::vector<pid_t> running_;
    std::vector<std::string> opened_;
};

}  // namespace engine::services
