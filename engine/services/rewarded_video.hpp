#pragma once
// The rewarded-video ad service, as the game sees it: start it once, ask
// whether a video is ready, load one for an ad unit, show it, remove a banner
// placement. Its events (opened, rewarded, closed) come back through a queue
// that the game empties on its main thread, as a network's SDK on a phone
// reports them from a thread of its own. A phone build plugs the network's
// SDK in behind this interface; the desktop and headless builds use the
// built-in provider, and tests a recording double.
#include <string>
#include <string_view>
#include <vector>

namespace engine::services {

enum class VideoEventKind { Opened, Rewarded, Closed };

// The names the events are reported under.
inline constexpr std::string_view kVideoOpenedEvent = "onRewardedVideoAdOpenedEvent";
inline constexpr std::string_view kVideoRewardedEvent = "onRewardedVideoAdRewardedEvent";
inline constexpr std::string_view kVideoClosedEvent = "onRewardedVideoAdClosedEvent";
std::string_view eventName(VideoEventKind kind);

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

    // A video the game draws itself (the built-in provider) shows its state
    // here for the game's video card; a network's SDK draws its own and
    // reads as not playing.
    struct Playback {
        bool playing = false;
        double elapsedSeconds = 0;
        double secondsLeft = 0;
        bool closeAvailable = false;  // the close button shows
        bool testMode = false;        // the card says it is a test video
    };
    virtual Playback playback() const { return {}; }
    // The player's close button. Closes the playing video once its close
    // button shows and says whether it did; earlier, or with nothing
    // playing, it does nothing.
    virtual bool closeVideo() { return false; }
};

// The service the game uses: the one installed, else a recording double that
// is never ready (so nothing plays until a provider is installed).
RewardedVideo& rewardedVideo();
void setRewardedVideo(RewardedVideo* service);

}  // namespace engine::services
