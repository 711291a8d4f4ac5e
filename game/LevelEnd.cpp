// The end of a level run: the won and lost panels, the revive countdown, the ways out, confetti.
#include "game/LevelEnd.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/image.hpp"
#include "engine/store/store.hpp"
#include "game/Progression.hpp"
#include "player/PlayerController.hpp"
#include "state/Counters.hpp"
#include "state/LevelRun.hpp"
#include "state/Scenes.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "ui/SoundsAndSfxHandler.hpp"
#include "ui/UiShow.hpp"

using ui::show;

void LevelEnd::describe(engine::TypeBuilder<LevelEnd>& t) {
    t.field("reviveAnimationTime", &LevelEnd::reviveAnimationTime, engine::FieldRule::NonNegative);
    t.field("levelPassFailMenuParent", &LevelEnd::levelPassFailMenuParent);
    t.field("passOrFailTxt", &LevelEnd::passOrFailTxt);
    t.field("XPercentCompletedTxt", &LevelEnd::XPercentCompletedTxt);
    t.field("nextLevelBtn", &LevelEnd::nextLevelBtn);
    t.field("reviveBtn", &LevelEnd::reviveBtn);
    t.field("coins2xBtn", &LevelEnd::coins2xBtn);
    t.field("skipLevelBtn", &LevelEnd::skipLevelBtn);
    t.field("replayBtn", &LevelEnd::replayBtn);
    t.field("reviveCountDownTxt", &LevelEnd::reviveCountDownTxt);
    t.field("reviveCountDownParent", &LevelEnd::reviveCountDownParent);
    t.field("LevelCompletedDirectionalconfettiEfxLeftPosRef",
            &LevelEnd::LevelCompletedDirectionalconfettiEfxLeftPosRef);
    t.field("LevelCompletedDirectionalconfettiEfxRightPosRef",
            &LevelEnd::LevelCompletedDirectionalconfettiEfxRightPosRef);
    t.field("LevelCompletedExplosionconfettiEfxPosRef", &LevelEnd::LevelCompletedExplosionconfettiEfxPosRef);
    t.field("All_Position_Reference_Objs_Parent", &LevelEnd::All_Position_Reference_Objs_Parent);
    t.field("LevelCompletedconfettiDirectoinalEfx", &LevelEnd::LevelCompletedconfettiDirectoinalEfx);
    t.field("LevelCompletedconfettiExplotionEfx", &LevelEnd::LevelCompletedconfettiExplotionEfx);
    t.field("LevelCompletedconfettiFountainEfx", &LevelEnd::LevelCompletedconfettiFountainEfx);
    t.field("coinCounterRef", &LevelEnd::coinCounterRef);
}

namespace {

void setText(const engine::Ref<engine::gui::Text>& t, const std::string& text) {
    if (engine::gui::Text* label = t.get()) label->text = text;
}

void showText(const engine::Ref<engine::gui::Text>& t, bool visible) {
    if (t) t->object().setActive(visible);
}

void armButtons(engine::Object& o, float delay) {
    for (const auto& c : o.components())
        if (auto* b = dynamic_cast<engine::gui::Button*>(c.get())) b->armDelay = std::max(b->armDelay, delay);
    for (std::size_t i = 0; i < o.childCount(); ++i) armButtons(*o.child(i), delay);
}

}  // namespace

void LevelEnd::Reset() {
    canRevive = true;
    // The panel comes up under a thumb that was swinging: its buttons wait a
    // moment before they take a tap.
    if (engine::Object* panel = levelPassFailMenuParent.get()) armButtons(*panel, kPanelTapDelay);
}

void LevelEnd::applyOfferRule() {
    const bool newest = StaticChecks::currentLevel == StaticChecks::HighestUnlockedLevel;
    show(skipLevelBtn, newest);
    // A lost run has credited nothing: five times nothing is no reward to offer.
    show(coins2xBtn, !newest && coinsOwed() > 0);
}

engine::Routine LevelEnd::GameOverEvent(float delaytime) {
    // The level may go with its scene while an event hosted elsewhere waits.
    engine::Ref<LevelEnd> self(this);
    co_await engine::seconds(delaytime);
    if (!self) co_return;
    startRoutine(GameOverFunc());
}

engine::Routine LevelEnd::LevelCompletedEvent(float delaytime) {
    engine::Ref<LevelEnd> self(this);
    LevelRun::state().isLevelFinish = true;
    co_await engine::seconds(delaytime);
    LevelRun::state().canManualControl = false;
    if (!self) co_return;
    LevelCompletedFunc();
}

engine::Routine LevelEnd::ReviveEvent(float delaytime) {
    engine::Ref<LevelEnd> self(this);
    // The 3-2-1 countdown, one step per delaytime.
    show(reviveCountDownParent, true);
    int counter = 3;
    setText(reviveCountDownTxt, "3");
    for (;;) {
        co_await engine::seconds(delaytime);
        if (!self) co_return;
        if (--counter > 0) {
            setText(reviveCountDownTxt, std::to_string(counter));
            continue;
        }
        setText(reviveCountDownTxt, "G0");
        co_await engine::seconds(delaytime);
        if (!self) co_return;
        break;
    }
    setText(reviveCountDownTxt, "");
    show(reviveCountDownParent, false);
    runLost_ = false;
    // A fresh head, the obstacles armed again and the input open.
    if (PlayerController* hammer = PlayerController::_instance()) hammer->HammerRestoreFunc();
}

void LevelEnd::Revive() {
    show(levelPassFailMenuParent, false);
    startRoutine(ReviveEvent(1.0f));
}

void LevelEnd::LevelCompletedFunc() {
    sendProgression(engine::services::ProgressionStatus::Complete);
    showText(XPercentCompletedTxt, false);
    showText(passOrFailTxt, true);
    show(reviveBtn, false);
    show(nextLevelBtn, true);
    show(skipLevelBtn, false);
    show(replayBtn, false);
    show(coins2xBtn, coinsOwed() > 0);
    // The counter's own frame step turns this back into "+" and the count.
    if (coinCounterRef) coinCounterRef->showCollectedNumber();
    if (StaticChecks::HighestUnlockedLevel == StaticChecks::currentLevel) {
        StaticChecks::HighestUnlockedLevel = saturatingAdd(StaticChecks::currentLevel, 1);
        engine::store().raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    }
    setText(passOrFailTxt, "LEVEL " + std::to_string(StaticChecks::currentLevel) + " COMPLETED");
    startRoutine(ShowConfettiBlast());
}

engine::Routine LevelEnd::GameOverFunc() {
    // A level that reached its target is won, whatever befell the hammer.
    if (LevelRun::state().isLevelFinish) co_return;
    LevelRun::state().canCheckForGameOver = false;
    if (canRevive) {
        show(coins2xBtn, false);
        show(replayBtn, false);
        show(nextLevelBtn, false);
        show(skipLevelBtn, false);
        showText(passOrFailTxt, false);
        showText(XPercentCompletedTxt, false);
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
        showText(passOrFailTxt, true);
        runLost_ = true;
    } else {
        sendProgression(engine::services::ProgressionStatus::Fail);
        runLost_ = true;
        setText(passOrFailTxt, "TRY AGAIN");
        SoundsAndSfxHandler::TryAgainSFXPlay();
        showText(passOrFailTxt, true);
        show(reviveBtn, false);
        show(nextLevelBtn, false);
        show(replayBtn, true);
        applyOfferRule();
        show(levelPassFailMenuParent, true);
        co_await engine::seconds(0.5);
    }
}

engine::Routine LevelEnd::ReviveTimerFunc() {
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

engine::Routine LevelEnd::LoadSceneCustom(int /*sceneNumber*/) {
    // Whatever the caller asks for, the way out of a level is the game scene again.
    load_ = world().loadSceneAsync(scene::game);
    const std::shared_ptr<engine::SceneLoad> load = load_;
    while (!load->isDone) co_await engine::nextFrame();
}

void LevelEnd::NextLevelBtnFunc() {
    // One way out per level: a second press while the next level loads is ignored.
    if (load_) return;
    show(nextLevelBtn, false);
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    if (coinCounterRef) coinCounterRef->creditCollectedCoins();
    StaticChecks::currentLevel = saturatingAdd(StaticChecks::currentLevel, 1);
    startRoutine(LoadSceneCustom(1));
}

void LevelEnd::ReplayBtnFunc() {
    if (load_) return;
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    if (coinCounterRef) coinCounterRef->creditCollectedCoins();
    startRoutine(LoadSceneCustom(1));
}

// ---------------------------------------------------------------------------
// Confetti.

void LevelEnd::SetPlayerSkinToConfettiFunc() {
    // Every skin celebrates with the same confetti.
    selectedConfettiEfx = 5;
}

namespace {

engine::Object* confettiTemplate(const std::vector<engine::TemplateRef>& family, int variant) {
    if (variant < 0 || variant >= static_cast<int>(family.size())) return nullptr;
    return family[variant].get();
}

}  // namespace

engine::Routine LevelEnd::ShowConfettiBlast() {
    int bursts = 1;
    float interval = 0.5f;
    while (bursts > 0) {
        if (bursts == 1) SoundsAndSfxHandler::LevelCompleteSFXPlay();
        if (const engine::Object* effect = confettiTemplate(LevelCompletedconfettiDirectoinalEfx, selectedConfettiEfx)) {
            for (const auto* side : {&LevelCompletedDirectionalconfettiEfxLeftPosRef,
                                     &LevelCompletedDirectionalconfettiEfxRightPosRef}) {
                if (const engine::Object* at = side->get())
                    world().instantiate(*effect, at->position(), at->rotation(), All_Position_Reference_Objs_Parent.get());
            }
        }
        co_await engine::seconds(interval);
        interval -= 0.3f;
        bursts -= 1;
    }
    co_await engine::seconds(1.7);
    show(levelPassFailMenuParent, true);
    show(replayBtn, false);
}

void LevelEnd::ShowConfetti(engine::Object* _positionRef, engine::Object* _parentRef, const std::string& confettiType) {
    selectedConfettiEfx = 5;
    const std::vector<engine::TemplateRef>* family = nullptr;
    if (confettiType == "directional")
        family = &LevelCompletedconfettiDirectoinalEfx;
    else if (confettiType == "fountain")
        family = &LevelCompletedconfettiFountainEfx;
    else if (confettiType == "explosion")
        family = &LevelCompletedconfettiExplotionEfx;
    const engine::Object* effect = family ? confettiTemplate(*family, selectedConfettiEfx) : nullptr;
    if (!effect || !_positionRef) return;
    engine::Object& made = world().instantiate(*effect, _positionRef->position(), engine::Quat(1, 0, 0, 0), _parentRef);
    // A side burst is spent in three seconds; the others stay until the scene reloads.
    if (family == &LevelCompletedconfettiDirectoinalEfx) world().destroy(made, 3.0f);
}
