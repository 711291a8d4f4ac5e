// The end of a level run: the won and lost panels, the ways out, the coins credited on the way.
#include "game/GameplayManager.hpp"

#include "engine/store/store.hpp"
#include "engine/gui/button.hpp"
#include "state/Counters.hpp"
#include "state/Scenes.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

// ---------------------------------------------------------------------------
// The end of a level.

namespace {

void armButtons(engine::Object& o, float delay) {
    for (const auto& c : o.components())
        if (auto* b = dynamic_cast<engine::gui::Button*>(c.get())) b->armDelay = std::max(b->armDelay, delay);
    for (std::size_t i = 0; i < o.childCount(); ++i) armButtons(*o.child(i), delay);
}

}  // namespace

void GameplayManager::armLevelEndButtons() {
    // The panel comes up under a thumb that was swinging: its buttons wait a
    // moment before they take a tap.
    if (engine::Object* panel = levelPassFailMenuParent.get()) armButtons(*panel, kPanelTapDelay);
}

void GameplayManager::applyOfferRule() {
    const bool newest = StaticChecks::currentLevel == StaticChecks::HighestUnlockedLevel;
    show(skipLevelBtn, newest);
    // A lost run has credited nothing: five times nothing is no reward to offer.
    show(coins2xBtn, !newest && coinsOwed() > 0);
}

int GameplayManager::coinsOwed() const {
    // What leaving the level would credit: the count so far, and on a won
    // level every revealed coin the count has not reached yet.
    int owed = collectedCoins;
    if (LevelRun::state().isLevelFinish && coinsCounted_ < LevelRun::state().collectedCoinsTemp)
        owed = saturatingAdd(owed, LevelRun::state().collectedCoinsTemp - coinsCounted_);
    return owed;
}

void GameplayManager::LevelCompletedFunc() {
    sendProgression(engine::services::ProgressionStatus::Complete);
    if (XPercentCompletedTxt) XPercentCompletedTxt->object().setActive(false);
    if (passOrFailTxt) passOrFailTxt->object().setActive(true);
    show(reviveBtn, false);
    show(nextLevelBtn, true);
    show(skipLevelBtn, false);
    show(replayBtn, false);
    show(coins2xBtn, coinsOwed() > 0);
    // The counter's own frame step turns this back into "+" and the count.
    setText(collectedCoinsTxt, std::to_string(collectedCoins));
    if (StaticChecks::HighestUnlockedLevel == StaticChecks::currentLevel) {
        StaticChecks::HighestUnlockedLevel = saturatingAdd(StaticChecks::currentLevel, 1);
        engine::store().raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    }
    setText(passOrFailTxt, "LEVEL " + std::to_string(StaticChecks::currentLevel) + " COMPLETED");
    startRoutine(ShowConfettiBlast());
}

engine::Routine GameplayManager::GameOverFunc() {
    // A level that reached its target is won, whatever befell the hammer.
    if (LevelRun::state().isLevelFinish) co_return;
    LevelRun::state().canCheckForGameOver = false;
    if (canRevive) {
        show(coins2xBtn, false);
        show(replayBtn, false);
        show(nextLevelBtn, false);
        show(skipLevelBtn, false);
        if (passOrFailTxt) passOrFailTxt->object().setActive(false);
        if (XPercentCompletedTxt) XPercentCompletedTxt->object().setActive(false);
        show(reviveBtn, true);
        startRoutine(ReviveTimerFunc());
        show(levelPassFailMenuParent, true);
        SoundsAndSfxHandler::ReviveOfferSFXPlay();
        co_await engine::seconds(4.0);
        while (probesPending_ > 0) co_await engine::nextFrame();
        show(replayBtn, true);
        setText(passOrFailTxt, "TRY AGAIN");
        SoundsAndSfxHandler::TryAgainSFXPlay();
        applyOfferRule();
        if (passOrFailTxt) passOrFailTxt->object().setActive(true);
        runLost_ = true;
    } else {
        sendProgression(engine::services::ProgressionStatus::Fail);
        runLost_ = true;
        setText(passOrFailTxt, "TRY AGAIN");
        SoundsAndSfxHandler::TryAgainSFXPlay();
        if (passOrFailTxt) passOrFailTxt->object().setActive(true);
        show(reviveBtn, false);
        show(nextLevelBtn, false);
        show(replayBtn, true);
        applyOfferRule();
        show(levelPassFailMenuParent, true);
        co_await engine::seconds(0.5);
    }
}

engine::Routine GameplayManager::ReviveTimerFunc() {
    engine::gui::Image* fill = reviveBtn ? reviveBtn->getComponent<engine::gui::Image>() : nullptr;
    engine::Ref<engine::gui::Image> image(fill);
    // Summed in 32-bit steps of 0.1: with 3 s the counter is still just below
    // 3 after 30 steps, so the button fills in 31.
    float counter = 0;
    while (counter <= reviveAnimationTime) {
        co_await engine::seconds(0.1);
        // A press in time is not cut off by the wait for its answer.
        while (probesPending_ > 0) co_await engine::nextFrame();
        counter += 0.1f;
        if (engine::gui::Image* i = image.get())
            i->setFillAmount(reviveAnimationTime > 0 ? counter / reviveAnimationTime : 1.0f);
    }
    show(reviveBtn, false);
    // The run failed only if the revive was left untaken: a revive paid goes
    // on playing, and one that could not be taken has sent its own "fail".
    if (canRevive) sendProgression(engine::services::ProgressionStatus::Fail);
}

engine::Routine GameplayManager::LoadSceneCustom(int /*sceneNumber*/) {
    // Whatever the caller asks for, the way out of a level is the game scene again.
    load_ = world().loadSceneAsync(scene::game);
    const std::shared_ptr<engine::SceneLoad> load = load_;
    while (!load->isDone) co_await engine::nextFrame();
}

void GameplayManager::creditCollectedCoins() {
    // A level's coins reach the balance once, however many ways out are pressed.
    if (coinsCredited_) return;
    coinsCredited_ = true;
    // A won level owes every coin it revealed: those the count has not
    // reached yet, or that were revealed after it ended, go in now.
    if (LevelRun::state().isLevelFinish && coinsCounted_ < LevelRun::state().collectedCoinsTemp) {
        collectedCoins += LevelRun::state().collectedCoinsTemp - coinsCounted_;
        coinsCounted_ = LevelRun::state().collectedCoinsTemp;
    }
    // The level's coins and its unlock in one commit; the balance grows by the
    // coins on what is stored, so what another copy of the game added stays.
    engine::Store& store = engine::store();
    engine::Store::Transaction credit(store);
    store.addInt(stored_key::totalCoins, collectedCoins, StaticChecks::totalCoins, 0);  // a balance below 0 counts as 0
    store.raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    const int own = saturatingAdd(StaticChecks::totalCoins, collectedCoins);
    StaticChecks::totalCoins = store.getInt(stored_key::totalCoins, own);
}

void GameplayManager::NextLevelBtnFunc() {
    // One way out per level: a second press while the next level loads is ignored.
    if (load_) return;
    show(nextLevelBtn, false);
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    creditCollectedCoins();
    StaticChecks::currentLevel = saturatingAdd(StaticChecks::currentLevel, 1);
    startRoutine(LoadSceneCustom(1));
}

void GameplayManager::ReplayBtnFunc() {
    if (load_) return;
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    creditCollectedCoins();
    startRoutine(LoadSceneCustom(1));
}
