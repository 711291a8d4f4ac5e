#pragma once
// The rewarded-video provider of the desktop and headless builds: it "loads"
// a video in `loadSeconds` and finds one by the fill rate, then plays it as a
// full-screen card that the game draws (playback(): the countdown, the close
// button after `closeButtonAfterSeconds`). Watching all `videoSeconds` reports
// rewarded then closed; closing early reports closed alone.
//
// Time is the world's: installed as frame hooks, it moves on by each frame's
// length in its input phase, so the events of a frame are queued before the
// game's components run, and a headless run repeats exactly. The frame's
// length is not scaled: a slowed or paused game does not stretch the video.
// Nothing here runs on a thread of its own, for the same reason; only the
// event queue is locked, so a network's SDK may report from its thread.
//
// The timings and the fill rate are read from settings() when a load or a
// show begins, so a settings file laid over later takes effect.
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/core/world.hpp"
#include "engine/services/rewarded_video.hpp"

namespace engine::services {

class BuiltInRewardedVideo final : public RewardedVideo, public FrameHooks {
public:
    // `seed` feeds the provider's own generator (the fill draws), so loads
    // never take numbers from the game's.
    explicit BuiltInRewardedVideo(std::uint64_t seed = 1);

    void start(bool testMode) override;
    bool isReady() const override { return ready_; }
    // Begins a load unless one is under way or a video is ready already.
    void load(const std::string& adUnitId) override;
    void show() override;
    void removeBanner(const std::string& placement) override { bannersRemoved_.push_back(placement); }
    std::vector<RewardedVideoEvent> takeEvents() override;
    Playback playback() const override;
    bool closeVideo() override;

    // Moves the provider's clock on: loads finish, a video plays to its end.
    void advance(double seconds);
    void onInput(World& world) override;

    // Queues an event for the game; safe from any thread.
    void deliver(VideoEventKind kind, std::string message);

    bool started() const { return started_; }
    bool testMode() const { return testMode_; }
    bool isLoading() const { return loading_; }
    // The unit of the last video a load found.
    const std::string& adUnit() const { return adUnit_; }
    const std::vector<std::string>& bannersRemoved() const { return bannersRemoved_; }

private:
    void finish(bool rewarded);

    std::mt19937_64 fill_;
    bool started_ = false;
    bool testMode_ = false;

    bool loading_ = false;
    bool willFill_ = false;  // drawn when the load begins
    double loadLeft_ = 0;
    std::string loadingUnit_;
    bool ready_ = false;
    std::string adUnit_;

    bool playing_ = false;
    double elapsed_ = 0;
    double length_ = 0;
    double closeAfter_ = 0;

    std::vector<std::string> bannersRemoved_;

    std::mutex eventsMutex_;
    std::vector<RewardedVideoEvent> events_;
};

}  // namespace engine::services
