#pragma once
// The rewarded-video ad service, as the game sees it: start it once, ask
// whether a video is ready, load one for an ad unit, show it, remove a banner
// placement. Its events (opened, rewarded, closed) come back through a queue
// that the game empties on its main thread, as a network's SDK on a phone
// reports them from a thread of its own. A phone build plugs the network's
// SDK in behind this interface; the desktop and headless builds use the
// built-in provider, and tests a recording double.
#include <string>
#include <vector>

namespace engine::services {

enum class VideoEventKind { Opened, Rewarded, Closed };

// What a provider that plays its videos inside the game shows of the one
// playing now, for the game's video card. A network's SDK draws its own video
// and reports nothing here (the default: nothing playing).
struct VideoPlayback {
    bool playing = false;
    double secondsLeft = 0;       // until the video ends and its reward is paid
    bool closeAvailable = false;  // the player may close it now (early: no reward)
    bool testMode = false;
};

struct RewardedVideoEvent {
    VideoEventKind kind = VideoEventKind::Closed;
    std::string name;     // the event's name, as the service reports it
    std::string message;  // the service's message text (the game ignores it)
};

class RewardedVideo {
public:
    virtual ~RewardedVideo() = default;
    // Starts the service; `testMode` asks for the network's test videos.
    virtual void start(bool testMode) = 0;
    virtual bool isReady() const = 0;
    virtual void load(const std::string& adUnitId) = 0;
    // Shows the ready video; without one, nothing happens.
    virtual void show() = 0;
    virtual void removeBanner(const std::string& placement) = 0;
    // Every event since the last call, oldest first. Main thread only.
    virtual std::vector<RewardedVideoEvent> takeEvents() = 0;
    // The video playing now, for a provider that plays inside the game.
    virtual VideoPlayback playback() const { return {}; }
    // The player closes the playing video (once its close is available).
    virtual void closeVideo() {}
};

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
    VideoPlayback playback() const override { return view; }
    void closeVideo() override { ++closes; }
    // The service reports an event.
    void deliver(VideoEventKind kind, std::string name = {}) { pending.push_back({kind, std::move(name), {}}); }

    int starts = 0;
    bool startedInTestMode = false;
    bool ready = false;
    int shows = 0;
    std::vector<std::string> loads;
    std::vector<std::string> bannersRemoved;
    std::vector<RewardedVideoEvent> pending;
    VideoPlayback view;  // what playback() reports
    int closes = 0;
};

// The service the game uses: the one installed, else a recording double that
// is never ready (so nothing plays until a provider is installed).
RewardedVideo& rewardedVideo();
void setRewardedVideo(RewardedVideo* service);

}  // namespace engine::services
