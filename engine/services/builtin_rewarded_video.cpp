#include "engine/services/builtin_rewarded_video.hpp"

#include <algorithm>
#include <utility>

#include "engine/services/settings.hpp"

namespace engine::services {
namespace {
// Frame lengths are floats summed into doubles: a moment due "at 5 s" may
// come out a hair early.
constexpr double kSlack = 1e-9;

// A number in [0, 1) from the top 53 bits, the same on every standard library
// (the distributions of <random> are not).
double unitInterval(std::mt19937_64& generator) { return static_cast<double>(generator() >> 11) * 0x1.0p-53; }
}  // namespace

// The seed is stirred so that a provider and the game's generator seeded alike
// do not draw the same numbers.
BuiltInRewardedVideo::BuiltInRewardedVideo(std::uint64_t seed) : fill_(seed ^ 0x9e3779b97f4a7c15ull) {}

void BuiltInRewardedVideo::start(bool testMode) {
    started_ = true;
    testMode_ = testMode;
}

void BuiltInRewardedVideo::load(const std::string& adUnitId) {
    if (loading_ || ready_) return;
    const Settings& s = settings();
    loading_ = true;
    // fill 0 never finds a video and fill 1 always does.
    willFill_ = unitInterval(fill_) < s.fillRate;
    loadLeft_ = std::max(0.0, s.loadSeconds);
    loadingUnit_ = adUnitId;
}

void BuiltInRewardedVideo::show() {
    if (!ready_ || playing_) return;
    const Settings& s = settings();
    ready_ = false;
    playing_ = true;
    elapsed_ = 0;
    length_ = std::max(0.0, s.videoSeconds);
    closeAfter_ = std::max(0.0, s.closeButtonAfterSeconds);
    deliver(VideoEventKind::Opened, "rewarded video opened: " + adUnit_);
}

RewardedVideo::Playback BuiltInRewardedVideo::playback() const {
    if (!playing_) return {.testMode = testMode_};
    return {.playing = true,
            .elapsedSeconds = elapsed_,
            .secondsLeft = std::max(0.0, length_ - elapsed_),
            .closeAvailable = elapsed_ + kSlack >= closeAfter_,
            .testMode = testMode_};
}

bool BuiltInRewardedVideo::closeVideo() {
    if (!playing_ || !playback().closeAvailable) return false;
    finish(false);
    return true;
}

void BuiltInRewardedVideo::advance(double seconds) {
    seconds = std::max(0.0, seconds);
    if (loading_) {
        loadLeft_ -= seconds;
        if (loadLeft_ <= kSlack) {
            loading_ = false;
            // A load that finds nothing ends quietly; the next load tries again.
            if (willFill_) {
                ready_ = true;
                adUnit_ = loadingUnit_;
            }
        }
    }
    if (playing_) {
        elapsed_ += seconds;
        if (elapsed_ + kSlack >= length_) finish(true);
    }
}

void BuiltInRewardedVideo::onInput(World& world) {
    const Time& t = world.time();
    advance(std::min(t.unscaledDeltaTime, t.maximumDeltaTime));
}

void BuiltInRewardedVideo::finish(bool rewarded) {
    playing_ = false;
    if (rewarded) deliver(VideoEventKind::Rewarded, "rewarded video watched to the end");
    deliver(VideoEventKind::Closed, rewarded ? "rewarded video closed" : "rewarded video closed before its end");
}

void BuiltInRewardedVideo::deliver(VideoEventKind kind, std::string message) {
    RewardedVideoEvent event{kind, std::string(eventName(kind)), std::move(message)};
    const std::lock_guard lock(eventsMutex_);
    events_.push_back(std::move(event));
}

std::vector<RewardedVideoEvent> BuiltInRewardedVideo::takeEvents() {
    std::vector<RewardedVideoEvent> out;
    const std::lock_guard lock(eventsMutex_);
    out.swap(events_);
    return out;
}

}  // namespace engine::services
