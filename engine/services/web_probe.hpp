#pragma once
// The connectivity probe: can the game reach the internet right now? A plain
// HTTP GET of a configured address, bounded by a timeout, on the calling
// thread (the frame waits for it, so the timeout keeps it short).
#include <string>

namespace engine::services {

class WebProbe {
public:
    virtual ~WebProbe() = default;
    // True when a GET of `url` answered within `timeoutSeconds`.
    virtual bool reachable(const std::string& url, double timeoutSeconds) = 0;
};

// A double for tests: answers what it is told and counts the questions.
class FixedWebProbe final : public WebProbe {
public:
    explicit FixedWebProbe(bool online = true) : online(online) {}
    bool reachable(const std::string& url, double) override {
        ++asked;
        lastUrl = url;
        return online;
    }
    bool online;
    int asked = 0;
    std::string lastUrl;
};

// The probe the game uses: the one installed, else the platform's own.
WebProbe& webProbe();
void setWebProbe(WebProbe* probe);

}  // namespace engine::services
