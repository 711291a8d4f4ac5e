// The rewarded offers of the level-end panel and their payouts.
#include "game/GameplayManager.hpp"

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "engine/services/settings.hpp"
#include "engine/services/web_probe.hpp"
#include "engine/gui/button.hpp"
#include "services/AdManager.hpp"
#include "state/Counters.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

// ---------------------------------------------------------------------------
// The rewarded offers.

void GameplayManager::HasInternetConnection(std::function<void(bool online)> then) {
    const engine::services::Settings& s = engine::services::settings();
    // The frames go on while the answer is on its way; the panel of the
    // button pressed takes no presses meanwhile, and that button shows it waits.
    engine::gui::Button* pressed = engine::gui::Button::clicking();
    const engine::gui::Button::HoldId hold = pressed ? engine::gui::Button::holdPanel(*pressed) : 0;
    engine::services::probeDesk().ask(s.probeUrl, s.probeTimeoutSeconds, [hold, then = std::move(then)](bool online) {
        if (hold) engine::gui::Button::release(hold);
        if (!online)
            if (GameplayManager* gm = _instance()) gm->PopUpMsgParentEnableFunc(std::string(popup_key::noInternet));
        if (then) then(online);
    });
}

void GameplayManager::HasInternetConnectionFunc(std::function<void()> whenOnline) {
    HasInternetConnection([whenOnline = std::move(whenOnline)](bool online) {
        if (online && whenOnline) whenOnline();
    });
}

void GameplayManager::whenAnswered(void (GameplayManager::*then)(bool online)) {
    engine::Ref<GameplayManager> self(this);
    ++probesPending_;
    HasInternetConnection([self, then](bool online) {
        GameplayManager* g = self.get();
        if (!g) return;  // the level has gone meanwhile
        --g->probesPending_;
        (g->*then)(online);
    });
}

bool GameplayManager::videoAtHand() {
    if (StaticChecks::testingKPINoAds) return true;
    AdManager* ads = AdManager::_instance();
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

void GameplayManager::askForVideo(Reward reward) {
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
    if (engine::gui::Button* b = button ? engine::gui::Button::within(*button) : nullptr) b->interactable = false;
}

}  // namespace

void GameplayManager::ReviveBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    whenAnswered(&GameplayManager::reviveAnswered);
}

void GameplayManager::reviveAnswered(bool online) {
    if (!canRevive) return;
    if (!online) {
        canRevive = false;
        startRoutine(GameOverFunc());  // no revive left: the lost run's buttons
        return;
    }
    if (!videoAtHand()) return;
    canRevive = false;
    stopTakingPresses(reviveBtn);
    askForVideo(Reward::revive);
}

void GameplayManager::RewardPassFunc(Reward reward) {
    switch (reward) {
        case Reward::revive: ReviveAdPassFunc(); break;
        case Reward::coins2x: Coins2XAdPassFunc(); break;
        case Reward::skipLevel: SkipLevelAdPassFunc(); break;
        case Reward::none: break;
    }
}

void GameplayManager::ReviveAdPassFunc() {
    show(levelPassFailMenuParent, false);
    startRoutine(ReviveEvent(1.0f));
}

void GameplayManager::coins2XBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    if (coinsOwed() <= 0) return;
    whenAnswered(&GameplayManager::coins2xAnswered);
}

void GameplayManager::coins2xAnswered(bool online) {
    if (!online || !can2xCoins || !videoAtHand()) return;
    can2xCoins = false;
    stopTakingPresses(coins2xBtn);
    askForVideo(Reward::coins2x);
}

void GameplayManager::Coins2XAdPassFunc() {
    // Five times, whatever the button says.
    collectedCoins = static_cast<int>(std::min<long long>(collectedCoins * 5LL, std::numeric_limits<int>::max()));
    setText(collectedCoinsTxt, std::to_string(collectedCoins));
    stopTakingPresses(coins2xBtn);
    coinsMultiplied_ = true;
    PopUpMsgParentEnableFunc(std::string(popup_key::coinsAdded));
}

void GameplayManager::skipLevelBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    whenAnswered(&GameplayManager::skipAnswered);
}

void GameplayManager::skipAnswered(bool online) {
    if (!online || !videoAtHand()) return;
    askForVideo(Reward::skipLevel);
}

void GameplayManager::SkipLevelAdPassFunc() {
    stopTakingPresses(skipLevelBtn);
    // The skipped level and the coins of the level left are saved together.
    engine::Store::Transaction skip(engine::store());
    StaticChecks::HighestUnlockedLevel = saturatingAdd(StaticChecks::HighestUnlockedLevel, 1);
    engine::store().raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    NextLevelBtnFunc();
}

void GameplayManager::AdFailFunc() {
    switch (LevelRun::state().rewardedVideAdsWatchPurpose) {
        case Reward::revive:
            show(reviveBtn, false);
            startRoutine(GameOverFunc());
            PopUpMsgParentEnableFunc(std::string(popup_key::adFail));
            break;
        case Reward::coins2x:
        case Reward::skipLevel: PopUpMsgParentEnableFunc(std::string(popup_key::adFail)); break;
        case Reward::none: engine::log::info("ad Failed Calls for some other purpose"); break;
    }
}
