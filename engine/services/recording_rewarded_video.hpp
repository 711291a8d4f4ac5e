#pragma once
// RecordingRewardedVideo: the recording double of RewardedVideo (tests, headless runs), kept out of the interface's header.
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/rewarded_video.hpp"

namespace engine::services {

// A double for tests: keeps every call, is ready when told, and hands out the
// events a test gives it.
class RecordingRewardedVideo final : public RewardedVideo {
public:
    void start(bool testMode) override {
        ++starts;
        startedInTestMode = testMode;
    }
    bool isReady() const override { return ready; }
    void load(const std::string& adUnitId) override { loads.push_back(adUnitId); }
    void show() override {
        ++shows;
        if (ready) ready = false;
    }
    void removeBanner(const std::string& placement) override { bannersRemoved.push_back(placement); }
    std::vector<RewardedVideoEvent> takeEvents() override {
        std::vector<RewardedVideoEvent> out;
        out.swap(pending);
        return out;
    }
    Playback playback() const override { return view; }
    bool closeVideo() override {
        ++closes;
        return view.closeAvailable;
    }
    // The service reports an event.
    void deliver(VideoEventKind kind, std::string name = {}) { pending.push_back({kind, std::move(name), {}}); }

    int starts = 0;
    bool startedInTestMode = false;
    bool ready = false;
    int shows = 0;
    std::vector<std::string> loads;
    std::vector<std::string> bannersRemoved;
    std::vector<RewardedVideoEvent> pending;
    Playback view;  // what playback() reports
    int closes = 0;
};

}  // namespace engine::services
