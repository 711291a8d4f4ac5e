// The rewarded offers of the level-end panel, their payouts, the pop-up messages and the probe.
#include "game/LevelOffers.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/button.hpp"
#include "engine/services/settings.hpp"
#include "engine/services/web_probe.hpp"
#include "engine/store/store.hpp"
#include "services/AdManager.hpp"
#include "state/Counters.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "ui/SoundsAndSfxHandler.hpp"
#include "ui/UiShow.hpp"

// Content fills just these three references. The two coin flags are left out because they change
// as the level is played.
void LevelOffers::describe(engine::TypeBuilder<LevelOffers>& t) {
    t.field("popUpMessageRef", &LevelOffers::popUpMessageRef);
    t.field("levelEndRef", &LevelOffers::levelEndRef);
    t.field("coinCounterRef", &LevelOffers::coinCounterRef);
}

void LevelOffers::Reset() {
    // The field starts false, so the coin offer stays closed until this has run.
    can2xCoins = true;
    // A video ready for the level's offers, and no banner.
    if (!StaticChecks::testingKPINoAds) {
        if (AdManager* ads = AdManager::_instance()) {
            // Asked for at the start, so that videoAtHand has a chance of finding a video ready
            // when the level ends.
            ads->FetchRewardedVideoAdsFunc();
            ads->HideBannerAdsFunc();
        }
    }
}

// ---------------------------------------------------------------------------
// The pop-up message.

void LevelOffers::PopUpMsgParentEnableFunc(const std::string& purpose) {
    // Without a pop-up the message is dropped, and no close is scheduled either.
    PopUpMessage* popUp = popUpMessageRef.get();
    if (!popUp) return;
    popUp->PopUpMsgParentEnableFunc(purpose);
    // The auto-close runs on the pop-up, not here: closing stops the pop-up's
    // own pending closes, never the run's celebration or revive countdown.
    popUp->startRoutine(AutoOffPopUpPanelEvent(PopUpMessage::kAutoOffDelay));
}

void LevelOffers::PopUpMsgParentDisableFunc() {
    if (PopUpMessage* popUp = popUpMessageRef.get()) popUp->PopUpMsgParentDisableFunc();
}

engine::Routine LevelOffers::AutoOffPopUpPanelEvent(float delaytime) {
    // The routine is started on the pop-up, so its life is not tied to this component. The Ref
    // taken before the wait tells afterwards whether the component still exists.
    engine::Ref<LevelOffers> self(this);
    co_await engine::seconds(delaytime);
    if (!self) co_return;
    PopUpMsgParentDisableFunc();
}

// ---------------------------------------------------------------------------
// The probe.

void LevelOffers::HasInternetConnection(std::function<void(bool online)> then) {
    const engine::services::Settings& s = engine::services::settings();
    // The frames go on while the answer is on its way; the panel of the
    // button pressed takes no presses meanwhile, and that button shows it waits.
    engine::gui::Button* pressed = engine::gui::Button::clicking();
    // The pressed button has to be read now, because the answer comes on a later frame, when the
    // click is over. A hold of 0 means no button started the probe, as when InitNetCheckEvent runs
    // from its timer, and then there is nothing to release.
    const engine::gui::Button::HoldId hold = pressed ? engine::gui::Button::holdPanel(*pressed) : 0;
    engine::Ref<LevelOffers> self(this);
    engine::services::probeDesk().ask(s.probeUrl, s.probeTimeoutSeconds,
                                      [self, hold, then = std::move(then)](bool online) {
                                          // The release comes first and does not depend on this
                                          // component, so the panel takes presses again even if
                                          // the level has gone.
                                          if (hold) engine::gui::Button::release(hold);
                                          if (!online)
                                              if (LevelOffers* offers = self.get())
                                                  offers->PopUpMsgParentEnableFunc(std::string(popup_key::noInternet));
                                          // This runs even when the component is gone, so a
                                          // callback that touches the level must guard itself, as
                                          // whenAnswered does. The default argument is an empty
                                          // function, and calling that would throw.
                                          if (then) then(online);
                                      });
}

void LevelOffers::HasInternetConnectionFunc(std::function<void()> whenOnline) {
    // Offline, the callback is dropped and the player just sees the "noInternet" message.
    HasInternetConnection([whenOnline = std::move(whenOnline)](bool online) {
        if (online && whenOnline) whenOnline();
    });
}

engine::Routine LevelOffers::InitNetCheckEvent(float delaytime) {
    engine::Ref<LevelOffers> self(this);
    co_await engine::seconds(delaytime);
    if (!self) co_return;
    HasInternetConnection();
}

void LevelOffers::whenAnswered(void (LevelOffers::*then)(bool online)) {
    engine::Ref<LevelOffers> self(this);
    // The panel is held before the probe is sent, and answered() ends the wait before the handler
    // runs. Each handler therefore meets a panel that no longer waits and is free to change it.
    if (LevelEnd* end = levelEndRef.get()) end->holdForAnswer();
    HasInternetConnection([self, then](bool online) {
        LevelOffers* offers = self.get();
        if (!offers) return;  // the level has gone meanwhile
        if (LevelEnd* end = offers->levelEndRef.get()) end->answered();
        (offers->*then)(online);
    });
}

// ---------------------------------------------------------------------------
// The offers.

bool LevelOffers::videoAtHand() {
    // True here without any video, because askForVideo pays at once in such a build.
    if (StaticChecks::testingKPINoAds) return true;
    AdManager* ads = AdManager::_instance();
    // This case is logged and shows the player no message, unlike a video that is merely not
    // ready.
    if (!ads) {
        engine::log::error("no ad manager to show a rewarded video");
        return false;
    }
    if (ads->RewardedVideoReadyFunc()) return true;
    // No video yet: one is asked for, the player hears why nothing played,
    // and the offer stays for another press.
    ads->FetchRewardedVideoAdsFunc();
    PopUpMsgParentEnableFunc(std::string(popup_key::adFail));
    return false;
}

void LevelOffers::askForVideo(Reward reward) {
    // The result of the video arrives in a later call, and AdFailFunc looks here to learn which
    // offer it was for. It must be stored before the video is shown.
    LevelRun::state().rewardedVideAdsWatchPurpose = reward;
    if (StaticChecks::testingKPINoAds) {
        RewardPassFunc(reward);
    } else if (AdManager* ads = AdManager::_instance()) {
        ads->ShowRewardedVideoAdsFunc();
    }
}

namespace {

// A used-up offer looks used up: dimmed, and deaf to presses.
void stopTakingPresses(const engine::Ref<engine::Object>& button) {
    // An unset reference, or an object in which no button is found, is passed over.
    if (engine::gui::Button* b = button ? engine::gui::Button::within(*button) : nullptr) b->interactable = false;
}

}  // namespace

void LevelOffers::lostForGood() {
    // The routine is started on the panel, so it belongs to the panel and not to the offers.
    if (LevelEnd* end = levelEndRef.get()) end->startRoutine(end->GameOverFunc());
}

void LevelOffers::ReviveBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    whenAnswered(&LevelOffers::reviveAnswered);
}

void LevelOffers::reviveAnswered(bool online) {
    LevelEnd* end = levelEndRef.get();
    // Checked when the answer comes and not at the press, as the revive may have been used up
    // while the probe was out. If two answers arrive, the first clears canRevive and the second
    // stops here.
    if (!end || !end->canRevive) return;
    if (!online) {
        end->canRevive = false;
        lostForGood();  // no revive left: the lost run's buttons
        return;
    }
    // This stands before the revive is used up: with no video ready, canRevive stays true and the
    // player can press again.
    if (!videoAtHand()) return;
    // Used up before the video is asked for, because a build without ads pays the revive inside
    // askForVideo.
    end->canRevive = false;
    stopTakingPresses(end->reviveBtn);
    askForVideo(Reward::revive);
}

void LevelOffers::RewardPassFunc(Reward reward) {
    // Reached from the ad wrapper after a video, or straight from askForVideo in a build without
    // ads. Both ways end in the same payouts.
    switch (reward) {
        case Reward::revive: ReviveAdPassFunc(); break;
        case Reward::coins2x: Coins2XAdPassFunc(); break;
        case Reward::skipLevel: SkipLevelAdPassFunc(); break;
        case Reward::none: break;
    }
}

void LevelOffers::ReviveAdPassFunc() {
    if (LevelEnd* end = levelEndRef.get()) end->Revive();
}

void LevelOffers::coins2XBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    // With no coins owed there is nothing to multiply, so neither a probe nor a video is spent on
    // the press.
    if (!coinCounterRef || coinCounterRef->coinsOwed() <= 0) return;
    whenAnswered(&LevelOffers::coins2xAnswered);
}

void LevelOffers::coins2xAnswered(bool online) {
    // The order matters: videoAtHand can start a load and show "adFail", so it is asked last, once
    // the player is known to be online and the offer still open.
    if (!online || !can2xCoins || !videoAtHand()) return;
    can2xCoins = false;
    if (levelEndRef) stopTakingPresses(levelEndRef->coins2xBtn);
    askForVideo(Reward::coins2x);
}

void LevelOffers::Coins2XAdPassFunc() {
    // Five times, whatever the button says.
    if (coinCounterRef) coinCounterRef->multiplyCollected(5);
    if (levelEndRef) stopTakingPresses(levelEndRef->coins2xBtn);
    coinsMultiplied_ = true;
    PopUpMsgParentEnableFunc(std::string(popup_key::coinsAdded));
}

void LevelOffers::skipLevelBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    whenAnswered(&LevelOffers::skipAnswered);
}

void LevelOffers::skipAnswered(bool online) {
    // The skip has no flag of its own. Its button goes on taking presses until SkipLevelAdPassFunc
    // pays the skip.
    if (!online || !videoAtHand()) return;
    askForVideo(Reward::skipLevel);
}

void LevelOffers::SkipLevelAdPassFunc() {
    LevelEnd* end = levelEndRef.get();
    if (end) stopTakingPresses(end->skipLevelBtn);
    // The skipped level and the coins of the level left are saved together.
    engine::Store::Transaction skip(engine::store());
    // Memory is raised first and the store is then given the same number: from 7, both are handed
    // 8.
    StaticChecks::HighestUnlockedLevel = saturatingAdd(StaticChecks::HighestUnlockedLevel, 1);
    engine::store().raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    if (end) end->NextLevelBtnFunc();
}

void LevelOffers::AdFailFunc() {
    // The purpose is the one askForVideo stored before the video was shown.
    switch (LevelRun::state().rewardedVideAdsWatchPurpose) {
        case Reward::revive:
            // reviveAnswered has already cleared canRevive, so a video closed early costs the
            // revive: the button goes and the run is lost.
            if (levelEndRef) ui::show(levelEndRef->reviveBtn, false);
            lostForGood();
            PopUpMsgParentEnableFunc(std::string(popup_key::adFail));
            break;
        case Reward::coins2x:
        // The coin offer stays used up after this, while the skip can be pressed again.
        case Reward::skipLevel: PopUpMsgParentEnableFunc(std::string(popup_key::adFail)); break;
        case Reward::none: engine::log::info("ad Failed Calls for some other purpose"); break;
    }
}
