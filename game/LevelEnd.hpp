#pragma once
// The end of a level run: the won panel and its confetti, the lost run's
// panel with the revive offer and its countdown, the 3-2-1 of a revive paid,
// and the two ways out (next, replay), which both reload the game scene and
// hand the level's coins to the balance on the way out. The panel's offer
// buttons are here; what they pay is in LevelOffers.
//
// Content: {"type": "LevelEnd", "levelPassFailMenuParent": ..., "reviveBtn": ...,
//           "LevelCompletedconfettiDirectoinalEfx": [...], "coinCounterRef": "GameplayManager", ...}
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/text.hpp"
#include "game/CoinCounter.hpp"

class LevelEnd : public engine::Component {
public:
    // Seconds from the moment a level-end button appears until it takes a tap.
    static constexpr float kPanelTapDelay = 0.3f;

    float reviveAnimationTime = 3;  // seconds the revive offer lasts
    engine::Ref<engine::Object> levelPassFailMenuParent;
    engine::Ref<engine::gui::Text> passOrFailTxt;
    engine::Ref<engine::gui::Text> XPercentCompletedTxt;  // hidden
    engine::Ref<engine::Object> nextLevelBtn, reviveBtn, coins2xBtn, skipLevelBtn, replayBtn;
    engine::Ref<engine::gui::Text> reviveCountDownTxt;
    engine::Ref<engine::Object> reviveCountDownParent;
    // The won level's confetti: a burst from each side.
    engine::Ref<engine::Object> LevelCompletedDirectionalconfettiEfxLeftPosRef;
    engine::Ref<engine::Object> LevelCompletedDirectionalconfettiEfxRightPosRef;
    engine::Ref<engine::Object> LevelCompletedExplosionconfettiEfxPosRef;
    engine::Ref<engine::Object> All_Position_Reference_Objs_Parent;
    std::vector<engine::TemplateRef> LevelCompletedconfettiDirectoinalEfx;
    std::vector<engine::TemplateRef> LevelCompletedconfettiExplotionEfx;
    std::vector<engine::TemplateRef> LevelCompletedconfettiFountainEfx;
    engine::Ref<CoinCounter> coinCounterRef;  // credits the level's coins on the way out

    // The lost run's panel still offers the revive.
    bool canRevive = false;

    // The level opens: the revive on offer, the panel's buttons slow to take a tap.
    void Reset();

    // The delayed events of the level's end (their names in state/GameEvents.hpp).
    engine::Routine GameOverEvent(float delaytime);        // the lost run's panel
    engine::Routine LevelCompletedEvent(float delaytime);  // the won level's end
    engine::Routine ReviveEvent(float delaytime);          // the 3-2-1 countdown, one step per delay

    void LevelCompletedFunc();
    engine::Routine GameOverFunc();
    engine::Routine ReviveTimerFunc();
    engine::Routine LoadSceneCustom(int sceneNumber);
    void NextLevelBtnFunc();
    void ReplayBtnFunc();
    // A revive paid: the panel goes and the countdown gives the hammer back.
    void Revive();
    // A press of the panel waits for the connectivity probe's answer: the
    // revive window and the lost run's panel wait with it.
    void holdForAnswer() { ++probesPending_; }
    void answered() { --probesPending_; }

    // The run is lost: the hammer broke short of the target and the revive
    // offer, if there was one, has run out; the panel offers replay.
    bool runLost() const { return runLost_; }
    // The celebration of the level played: every skin has the same one.
    void SetPlayerSkinToConfettiFunc();
    void ShowConfetti(engine::Object* _positionRef, engine::Object* _parentRef, const std::string& confettiType);
    int confettiVariant() const { return selectedConfettiEfx; }

    static void describe(engine::TypeBuilder<LevelEnd>& t);

private:
    // The offer of a lost run: skip on the newest level, the coin reward on an older one.
    void applyOfferRule();
    int coinsOwed() const { return coinCounterRef ? coinCounterRef->coinsOwed() : 0; }
    engine::Routine ShowConfettiBlast();

    bool runLost_ = false;
    int probesPending_ = 0;  // presses of the panel waiting for the probe's answer
    int selectedConfettiEfx = 0;
    std::shared_ptr<engine::SceneLoad> load_;  // the reload under way, once one began
};
