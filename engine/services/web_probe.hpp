#pragma once
// The connectivity probe: can the game reach the internet right now? A plain
// HTTP GET of a configured address, bounded by a timeout. Nothing here waits
// on the network: a probe is started, and its answer is collected on the main
// thread once it has come, so the frames go on drawing meanwhile. The desktop
// runs the request on a libcurl multi handle; a web build fills the same two
// calls with a fetch of the browser's.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace engine::services {

class WebProbe {
public:
    using Ticket = std::uint64_t;
    virtual ~WebProbe() = default;
    // Begins a GET of `url` that gives up after `timeoutSeconds`.
    virtual Ticket start(const std::string& url, double timeoutSeconds) = 0;
    // The answer once it has come (true: some server answered), given once;
    // nothing while the request is still under way. Never waits.
    virtual std::optional<bool> poll(Ticket ticket) = 0;
};

// Answers what it is told at once (or, held, not yet) and counts the
// questions: a double for tests, and the probe with nobody to ask.
class FixedWebProbe final : public WebProbe {
public:
    explicit FixedWebProbe(bool online = true) : online(online) {}
    Ticket start(const std::string& url, double) override {
        ++asked;
        lastUrl = url;
        return ++last_;
    }
    std::optional<bool> poll(Ticket) override {
        if (held) return std::nullopt;
        return online;
    }
    bool online;
    bool held = false;  // the answer has not come yet
    int asked = 0;
    std::string lastUrl;

private:
    Ticket last_ = 0;
};

// The probe the game uses: the one installed, else the platform's own,
// which the front end hands over at start (the services sit below the
// platform layer and never reach up for it).
WebProbe& webProbe();
void setWebProbe(WebProbe* probe);
void setPlatformWebProbe(WebProbe* probe);

// The probes the game waits on, answered on the main thread in the order they
// were asked: an answer that comes early waits for those asked before it, so
// a recording can give the answers back in order.
class ProbeDesk {
public:
    using Answered = std::function<void(bool online)>;
    // Starts a probe on the installed WebProbe; `answered` runs in a later deliver().
    void ask(const std::string& url, double timeoutSeconds, Answered answered);
    // Runs the callbacks of the answers that have come. With `wait`, it first
    // waits for every answer (a headless run, which must end the same however
    // fast the network is; the probe's timeout bounds the wait).
    void deliver(bool wait);
    bool pending() const { return !queue_.empty(); }
    // Forgets every probe under way (the run that asked is over).
    void clear() { queue_.clear(); }

private:
    struct Asked {
        WebProbe* probe;
        WebProbe::Ticket ticket;
        Answered answered;
    };
    std::deque<Asked> queue_;
};

ProbeDesk& probeDesk();

}  // namespace engine::services
