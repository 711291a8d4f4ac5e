#pragma once
// The game's side of the rewarded videos: it starts the ad service once per
// launch, keeps one video loaded, shows it when an offer asks, and turns the
// service's events into game actions: the sound goes off while a video plays
// (when it was on) and back on at its close, the reward the game state names
// is paid, a video closed before its reward is reported, and the next video
// is loaded at every close.
//
// It lives in the launch scene and survives every scene load. The service
// queues its events; each frame they are taken here, on the main thread, and
// reach the run of the loaded game scene through LevelRun. Between scenes,
// while there is no run, they wait in the queue.
//
// Content: {"type": "AdManager"} on a root object of the launch scene.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/services/rewarded_video.hpp"

class AdManager : public engine::Component {
public:
    // The banner placement removed at every level start.
    static constexpr std::string_view kBannerPlacement = "defaultBanner";

    static AdManager* _instance();
    static inline engine::Ref<AdManager> _mainInstance;

    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;

    // Loads a video for `videoID` unless one is ready.
    void FetchRewardedVideoAdsFunc();
    // Whether a video is loaded and can show now.
    bool RewardedVideoReadyFunc() const { return ad && ad->isReady(); }
    // Shows the ready video; without one, asks for a load and shows nothing.
    void ShowRewardedVideoAdsFunc();
    void HideBannerAdsFunc();
    // One event of the service, by its kind.
    void onRewardedVideoEvent(engine::services::VideoEventKind kind);
    // The video card's close button.
    void CloseRewardedVideoBtnFunc();

    // The video playing now (the card draws it).
    engine::services::RewardedVideo::Playback playback() const;
    const std::string& adUnit() const { return videoID; }

    static void describe(engine::TypeBuilder<AdManager>& t);

private:
    engine::services::RewardedVideo* ad = nullptr;
    bool isRewardedVideoFullyWatched = false;
    std::string videoID;
    bool isTestingAds = false;
    bool canResetSound = false;
};
