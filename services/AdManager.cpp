#include "services/AdManager.hpp"

#include <utility>

#include "engine/audio/player.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/services/settings.hpp"
#include "state/GameEvents.hpp"
#include "ui/BackKeyHandler.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"

void AdManager::describe(engine::TypeBuilder<AdManager>& t) {
    t.handler("CloseRewardedVideoBtnFunc", &AdManager::CloseRewardedVideoBtnFunc);
}

AdManager* AdManager::_instance() { return engine::cachedInstance(_mainInstance); }

void AdManager::onCreate() {
    world().keepThroughLoads(object());
    isRewardedVideoFullyWatched = false;
    const engine::services::Settings& s = engine::services::settings();
    isTestingAds = s.isTestingAds;
    videoID = isTestingAds ? s.rewardedTestAdUnit : s.rewardedAdUnit;
    ad = &engine::services::rewardedVideo();
    ad->start(isTestingAds);
    // The back key over a video: the close, once its button shows.
    BackKeyHandler::addCloser(BackKeyHandler::kVideoLayer, *this, [this] {
        const engine::services::RewardedVideo::Playback p = playback();
        if (!p.playing) return false;
        CloseRewardedVideoBtnFunc();
        return true;
    });
}

// The check keeps the end of another AdManager from clearing a reference that is not its own.
void AdManager::onDestroy() {
    if (_mainInstance.get() == this) _mainInstance = nullptr;
}

void AdManager::onFrame() {
    // Only a loaded game scene can act on an event; until one is there the
    // service keeps them.
    if (!ad || !LevelRun::current()) return;
    for (const engine::services::RewardedVideoEvent& e : ad->takeEvents())
        onRewardedVideoEvent(e.kind);
}

void AdManager::FetchRewardedVideoAdsFunc() {
    if (ad && !ad->isReady()) ad->load(videoID);
}

void AdManager::ShowRewardedVideoAdsFunc() {
    if (!ad) return;
    if (ad->isReady())
        ad->show();
    else
        ad->load(videoID);
}

void AdManager::HideBannerAdsFunc() {
    if (ad) ad->removeBanner(std::string(kBannerPlacement));
}

// A tap while the video may not be closed yet does nothing.
void AdManager::CloseRewardedVideoBtnFunc() {
    if (ad && ad->playback().closeAvailable) ad->closeVideo();
}

engine::services::RewardedVideo::Playback AdManager::playback() const { return ad ? ad->playback() : engine::services::RewardedVideo::Playback{}; }

void AdManager::onRewardedVideoEvent(engine::services::VideoEventKind kind) {
    LevelRun* run = LevelRun::current();
    if (!run) return;
    switch (kind) {
        case engine::services::VideoEventKind::Opened:
            // The game falls silent for the video, and remembers to speak again.
            // Only the sound goes: the player's setting and its stored value stay,
            // so a game killed during the video starts as the player left it.
            if (StaticChecks::musicOnOrOff == 1) {
                canResetSound = true;
                engine::audio::Player& sounds = engine::audio::player();
                sounds.setMasterVolume(0.0f);
                if (!sounds.muted()) sounds.setMuted(true);
            }
            isRewardedVideoFullyWatched = false;
            break;
        case engine::services::VideoEventKind::Rewarded: {
            isRewardedVideoFullyWatched = true;
            // The offer's reward is paid once.
            const Reward reward = std::exchange(LevelRun::state().rewardedVideAdsWatchPurpose, Reward::none);
            if (reward == Reward::none) {
                engine::log::info("current video ad watching purpose is not matching please check here");
                break;
            }
            if (reward == Reward::skipLevel) StaticChecks::canShowLevelSkipPopup = true;
            run->RewardPassFunc(reward);
            break;
        }
        case engine::services::VideoEventKind::Closed:
            if (!isRewardedVideoFullyWatched) run->AdFailFunc();
            if (canResetSound) {
                canResetSound = false;
                // The setting, unchanged, puts the volume and the mute back.
                run->SoundOnAndOffBtnFunc(StaticChecks::musicOnOrOff);
            }
            FetchRewardedVideoAdsFunc();
            break;
    }
}
