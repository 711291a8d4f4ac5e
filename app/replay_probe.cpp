#include "app/replay_probe.hpp"

#include <vector>

#include "engine/core/world.hpp"

namespace app {

namespace {

class RecordingProbe final : public engine::services::WebProbe {
public:
    RecordingProbe(WebProbe& real, ReplayRecorder& recorder, const engine::World& world)
        : real_(real), recorder_(recorder), world_(world) {}
    Ticket start(const std::string& url, double timeoutSeconds) override { return real_.start(url, timeoutSeconds); }
    std::optional<bool> poll(Ticket ticket) override {
        const std::optional<bool> online = real_.poll(ticket);
        // Written down with the frame the game took it in (the probe desk
        // asks in the input phase), so a replay hands it over in that frame.
        if (online) recorder_.probeAnswer(world_.time().frameCount, *online);
        return online;
    }

private:
    WebProbe& real_;
    ReplayRecorder& recorder_;
    const engine::World& world_;
};

// The recorded answers, in the order the probes were asked, each given no
// earlier than the frame it arrived in; offline once they run out.
class ReplayedProbe final : public engine::services::WebProbe {
public:
    ReplayedProbe(const Replay& replay, const engine::World& world) : world_(world) {
        for (const auto& f : replay.frames)
            for (const bool online : f.online) answers_.push_back({f.frame, online});
    }
    Ticket start(const std::string&, double) override { return ++last_; }
    std::optional<bool> poll(Ticket ticket) override {
        if (ticket == 0 || ticket > answers_.size()) return false;
        const Answer& a = answers_[ticket - 1];
        if (a.frame > world_.time().frameCount) return std::nullopt;
        return a.online;
    }

private:
    struct Answer {
        std::uint64_t frame;
        bool online;
    };
    std::vector<Answer> answers_;
    Ticket last_ = 0;
    const engine::World& world_;
};

}  // namespace

std::unique_ptr<engine::services::WebProbe> recordingProbe(engine::services::WebProbe& real, ReplayRecorder& recorder,
                                                           const engine::World& world) {
    return std::make_unique<RecordingProbe>(real, recorder, world);
}

std::unique_ptr<engine::services::WebProbe> replayedProbe(const Replay& replay, const engine::World& world) {
    return std::make_unique<ReplayedProbe>(replay, world);
}

}  // namespace app
