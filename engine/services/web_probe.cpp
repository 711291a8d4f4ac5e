#include "engine/services/web_probe.hpp"

#include <chrono>
#include <thread>

namespace engine::services {
namespace {
WebProbe* installed = nullptr;
WebProbe* platformOwn = nullptr;
}  // namespace

WebProbe& webProbe() {
    if (installed) return *installed;
    if (platformOwn) return *platformOwn;
    // Before the front end hands over the platform's probe there is no
    // network to ask: every question is answered "offline".
    static FixedWebProbe nobody(false);
    return nobody;
}

void setWebProbe(WebProbe* probe) { installed = probe; }
void setPlatformWebProbe(WebProbe* probe) { platformOwn = probe; }

void ProbeDesk::ask(const std::string& url, double timeoutSeconds, Answered answered) {
    WebProbe& probe = webProbe();
    const WebProbe::Ticket ticket = probe.start(url, timeoutSeconds);
    queue_.push_back({&probe, ticket, std::move(answered)});
}

void ProbeDesk::deliver(bool wait) {
    while (!queue_.empty()) {
        Asked& first = queue_.front();
        const std::optional<bool> answer = first.probe->poll(first.ticket);
        if (!answer) {
            if (!wait) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Taken off first: the callback may ask again.
        Answered answered = std::move(first.answered);
        queue_.pop_front();
        if (answered) answered(*answer);
    }
}

ProbeDesk& probeDesk() {
    static ProbeDesk desk;
    return desk;
}

}  // namespace engine::services
