/*
 * Turns shared run flags and trigger contacts into a rival's poses. onFrame polls the flags in
 * LevelRun::state(); the won, struck and lost reactions each have a latch in the rival, so a flag
 * that stays up starts them once. Reactions set Animator parameters at once and leave the rest to
 * Delay routines, which later clear the fall, restore the facing or strike the next pose. A hit
 * takes a detour: the struck rival raises enemyHitted after its knock-down, and rivals then see it
 * in their own onFrame.
 */
#include "characters/SmartAiEnemyAnimatorHandler.hpp"

#include "characters/CharacterLook.hpp"
#include "characters/DancingEnemyAnimatorHandler.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/physics/collider.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

namespace {

// A strike keeps the rival down this long before the others hear of it.
constexpr float kKnockDownTime = 0.5f;
// Counted from the same moment as the knock-down time, so after a won level the dive flags clear
// at 0.5 s and the failure pose follows at 1.0 s.
constexpr float kFailurePoseDelay = 1.0f;
constexpr float kBackToRestDelay = 1.5f;
constexpr float kRevivedTime = 1.0f;

}  // namespace

void SmartAiEnemyAnimatorHandler::describe(engine::TypeBuilder<SmartAiEnemyAnimatorHandler>& t) {
    t.field("initialRotationDirection", &SmartAiEnemyAnimatorHandler::initialRotationDirection);
    t.field("ai_Hats", &SmartAiEnemyAnimatorHandler::ai_Hats);
    t.field("ai_Tools", &SmartAiEnemyAnimatorHandler::ai_Tools);
}

const std::vector<std::string>& SmartAiEnemyAnimatorHandler::parameterNames() {
    static const std::vector<std::string> names = {"left",  "right",  "dead",   "diveright", "diveleft", "talk",
                                                   "dance1", "dance2", "dance3", "dance4",    "fail1",    "fail2"};
    return names;
}

void SmartAiEnemyAnimatorHandler::onCreate() {
    character_look::ShowAccessoriesFunc(ai_Hats, ai_Tools, StaticChecks::currentLevel,
                                        DancingEnemyAnimatorHandler::hammerOrRinge);
    InitialisationFunc();
}

int SmartAiEnemyAnimatorHandler::FindSerialwiseNumOfXByRoutineOfX(int serialwiseNumOfX, int routineOfX) const {
    return character_look::cyclePosition(serialwiseNumOfX, routineOfX);
}

void SmartAiEnemyAnimatorHandler::InitialisationFunc() {
    character_look::PaintBodyRedFunc(object());
    _animator = object().getComponent<engine::anim::Animator>();
    if (!_animator) engine::log::warn("rival \"" + object().path() + "\" has no Animator");
    AnimationInitSetFunc();
    ArmReactions();
    LevelRun::state().playerRevived = false;
    // The rest pose keeps the quaternion's own x and z as angles: upright,
    // that is a pure turn about the vertical.
    const engine::Quat now = object().rotation();
    initialRotation = engine::quatFromEulerDegrees(engine::Vec3(now.x, initialRotationDirection, now.z));
}

// Lowers enemyHitted together with re-arming its latch: were the shared flag left up, the next
// onFrame would start the struck-rival dance again.
void SmartAiEnemyAnimatorHandler::ArmReactions() {
    lefthand = false;
    righthand = false;
    canLeftRightTrigger = true;
    checkAtLevelFinish = true;
    LevelRun::state().enemyHitted = false;
    checkAtEnemyHitedFinish = true;
    isGameover = false;
}

void SmartAiEnemyAnimatorHandler::set(const char* parameter, bool value) {
    if (engine::anim::Animator* a = _animator.get()) a->SetBool(parameter, value);
}

// The reset state has left set, not everything false, so a caller that wants another pose must
// clear left afterwards.
void SmartAiEnemyAnimatorHandler::AnimationInitSetFunc() {
    set("left", true);
    for (const std::string& name : parameterNames())
        if (name != "left") set(name.c_str(), false);
}

void SmartAiEnemyAnimatorHandler::StartRandomDance() {
    // range(1, 5) gives 1 to 4, so less one it indexes these four names.
    static const char* const dances[] = {"dance1", "dance2", "dance3", "dance4"};
    AnimationInitSetFunc();
    set("left", false);
    set("talk", true);
    set(dances[engine::random().range(1, 5) - 1], true);
}

void SmartAiEnemyAnimatorHandler::StartRandomFailure() {
    AnimationInitSetFunc();
    set("left", false);
    set("talk", true);
    set(engine::random().range(1, 3) == 1 ? "fail1" : "fail2", true);
}

// When neither hand flag is set no dive parameter is raised, but both delays still run. Markers
// are ignored from here until ArmReactions.
void SmartAiEnemyAnimatorHandler::DiveRandomAtLevelCompletedFunc() {
    AnimationInitSetFunc();
    set("left", false);
    if (righthand) set("diveright", true);
    if (lefthand) set("diveleft", true);
    canLeftRightTrigger = false;
    startRoutine(Delay("levelFinishCheck"));
    startRoutine(Delay("confirmfailure"));
}

// playerRevived stays up for kRevivedTime, so onFrame calls this on each frame until it drops, and
// other rivals get to see the flag as well.
void SmartAiEnemyAnimatorHandler::RevivedFunc() {
    AnimationInitSetFunc();
    ArmReactions();
    startRoutine(Delay("revived"));
}

// With no run or no recorded break both flags stay false. A break 2 units along +x from a rival
// whose right is +x gives side 2 and a right dive; with the rival turned half round, side is -2
// and it dives left.
void SmartAiEnemyAnimatorHandler::AimDiveAtLastBreakFunc() {
    lefthand = false;
    righthand = false;
    const LevelRun* run = LevelRun::current();
    if (!run || !run->lastBreakPosition()) return;
    // The rival's own right hand side; straight ahead or behind it dives nowhere.
    const float side = glm::dot(*run->lastBreakPosition() - object().position(), object().right());
    righthand = side > 0.0f;
    lefthand = side < 0.0f;
}

// The purpose is taken by value because the routine is still suspended after the caller's
// temporary string is gone.
engine::Routine SmartAiEnemyAnimatorHandler::Delay(std::string purpose) {
    if (purpose == "levelFinishCheck") {
        co_await engine::seconds(kKnockDownTime);
        set("dead", false);
        set("diveright", false);
        set("diveleft", false);
        // Once the level is won a strike only knocks a rival down.
        if (!LevelRun::state().isGoalCompleted) LevelRun::state().enemyHitted = true;
    } else if (purpose == "checkAtLevelEnd") {
        co_await engine::seconds(kBackToRestDelay);
        object().setRotation(initialRotation);
    } else if (purpose == "confirmfailure") {
        co_await engine::seconds(kFailurePoseDelay);
        StartRandomFailure();
    } else if (purpose == "revived") {
        co_await engine::seconds(kRevivedTime);
        LevelRun::state().playerRevived = false;
    } else {
        engine::log::warn("rival: no delayed purpose \"" + purpose + "\"");
    }
}

void SmartAiEnemyAnimatorHandler::onFrame() {
    if (LevelRun::state().isGoalCompleted && checkAtLevelFinish) {
        AimDiveAtLastBreakFunc();
        DiveRandomAtLevelCompletedFunc();
        startRoutine(Delay("checkAtLevelEnd"));
        checkAtLevelFinish = false;
    }
    if (LevelRun::state().enemyHitted && checkAtEnemyHitedFinish) {
        canLeftRightTrigger = false;
        StartRandomDance();
        startRoutine(Delay("checkAtLevelEnd"));
        checkAtEnemyHitedFinish = false;
    }
    // The enemyHitted test keeps a strike from starting this dance on top of the one above.
    if (!LevelRun::state().canCheckForGameOver && !LevelRun::state().enemyHitted && !isGameover) {
        canLeftRightTrigger = false;
        StartRandomDance();
        startRoutine(Delay("checkAtLevelEnd"));
        isGameover = true;
    }
    // Last in the frame, so its reset of the parameters wins over a dance begun just above.
    if (LevelRun::state().playerRevived) RevivedFunc();
}

void SmartAiEnemyAnimatorHandler::onTriggerContact(engine::Collider& other) {
    const std::string& tag = other.tag();
    if (canLeftRightTrigger) {
        // A marker turns the patrol back the other way.
        if (tag == "right") {
            set("right", false);
            set("left", true);
            object().setRotation(initialRotation);
        } else if (tag == "left") {
            set("left", false);
            set("right", true);
            object().setRotation(initialRotation);
        }
    }
    // Tested outside the marker check, so a strike counts even while the patrol markers are being
    // ignored.
    if (tag == "puck") {
        SoundsAndSfxHandler::JabaihitSFXPlay();
        canLeftRightTrigger = false;
        set("left", false);
        set("right", false);
        set("dead", true);
        startRoutine(Delay("levelFinishCheck"));
    }
}
