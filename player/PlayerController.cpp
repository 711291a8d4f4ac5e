/*
 * Carries the hammer through its swing, break and restore. A press that begins while control is
 * open starts a swing, and the swing's tween calls back by handler name to settle the hammer in
 * its rest pose. The canManualControl flag in the shared level state is the gate: initialisation
 * and a break close it, a restore opens it.
 */
#include "player/PlayerController.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/tween/tweener.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

void PlayerController::describe(engine::TypeBuilder<PlayerController>& t) {
    t.field("hammerHitStartPosRef", &PlayerController::hammerHitStartPosRef);
    t.field("hammerHitLastPosRef", &PlayerController::hammerHitLastPosRef);
    t.field("isInitial", &PlayerController::isInitial);
    t.field("dragDistance", &PlayerController::dragDistance);
    t.field("tapTimeThreshold", &PlayerController::tapTimeThreshold);
    t.field("canPosReset", &PlayerController::canPosReset);
    // The swing's tween calls this by its string name, so the name here must match the one in
    // HammerHitFunc.
    t.handler("OnHammerHitCompleteFunc", &PlayerController::OnHammerHitCompleteFunc);
    t.handler("HammerBreakFunc", &PlayerController::HammerBreakFunc);
    t.handler("HammerRestoreFunc", &PlayerController::HammerRestoreFunc);
}

PlayerController* PlayerController::_instance() { return engine::cachedInstance(_mainInstance); }

void PlayerController::onDestroy() {
    // Clears the shared reference only when it points at this hammer, so a late removal cannot
    // wipe one that already names a successor.
    if (_mainInstance.get() == this) _mainInstance = nullptr;
}

void PlayerController::InitialisationFunc() {
    // Input stays closed until the run starts.
    LevelRun::state().canManualControl = false;
    isInitial = true;
    dragDistance = engine::input::input().screenSize().y * 50.0f / 100.0f;
    // A finish flag left up from a won level would make each obstacle destroy itself in its next
    // frame.
    LevelRun::state().isLevelFinish = false;
}

void PlayerController::PlatformIndipendentInputsFunc() {
    const bool knownPlatform = StaticChecks::velmoEditor || StaticChecks::velmoIOS || StaticChecks::velmoAndroid;
    // A press counts only in the frame it begins, so holding does not repeat the swing; a new
    // press during a swing starts another.
    if (knownPlatform && LevelRun::state().canManualControl && engine::input::input().pointer().pressedThisFrame) swing();
}

void PlayerController::swing() {
    SoundsAndSfxHandler::PuckReleaseSFXPlay();
    startRoutine(HammerHitFunc());
}

engine::Routine PlayerController::HammerHitFunc() {
    canPosReset = true;
    engine::Object& hammer = object();
    if (const engine::Object* hitPose = hammerHitLastPosRef.get()) {
        // The hammer stands in the hit pose from now until the facility's
        // next advance, then turns back to where it was.
        engine::tween::tweener().rotateFrom(hammer, hitPose->rotation(),
                                            {.time = kSwingTime,
                                             .delay = 0,
                                             .ease = engine::tween::Ease::Linear,
                                             .loop = engine::tween::Loop::None,
                                             .onComplete = engine::tween::callback(hammer, "OnHammerHitCompleteFunc")});
        // Whatever lies under the hit pose is met now, even when no physics
        // step falls in this frame.
        if (auto* physics = engine::physics::PhysicsWorld::of(hammer.world())) physics->reportContactsNow(hammer);
    } else {
        engine::log::error("hammer \"" + hammer.path() + "\": no hit pose marker (hammerHitLastPosRef) to swing to");
    }
    co_await engine::nextFrame();
}

// Runs when the swing's tween ends. The tween by itself turns back to whatever rotation the hammer
// had at the press; copying the marker's position and rotation keeps small offsets from adding up
// over many swings. Without a rest marker the hammer stays where the tween left it.
void PlayerController::OnHammerHitCompleteFunc() {
    if (!canPosReset) return;
    const engine::Object* rest = hammerHitStartPosRef.get();
    if (!rest) return;
    object().setPosition(rest->position());
    object().setRotation(rest->rotation());
}

void PlayerController::HammerBreakFunc() {
    LevelRun::state().canManualControl = false;
    engine::Object& hammer = object();
    // Only direct children are searched. The spare is passed over while it is named Restore; once
    // HammerRestoreFunc has renamed it, the next break finds it here.
    for (std::size_t i = 0; i < hammer.childCount(); ++i) {
        engine::Object* child = hammer.child(i);
        if (child->name != "Top_Breakable") continue;
        if (auto* fracture = child->getComponent<engine::physics::Fracture>()) {
            fracture->setEnabled(true);
        } else {
            engine::log::warn("please check player breakable object's child name here ");
        }
    }
}

void PlayerController::HammerRestoreFunc() {
    // The obstacles are armed again: the next contact breaks the new head.
    if (LevelRun* run = LevelRun::current()) run->HammerRestoredFunc();
    LevelRun::state().canManualControl = true;
    engine::Object& hammer = object();
    // The removal waits for the end of the frame, so the indices hold while
    // the spare takes the head's name.
    for (std::size_t i = 0; i < hammer.childCount(); ++i) {
        engine::Object* child = hammer.child(i);
        if (child->name == "Top_Breakable") hammer.world().destroy(*child);
        // This test must follow the one above: the other way round, the spare would take the
        // head's name and be destroyed in the same pass.
        if (child->name == "Restore") {
            child->name = "Top_Breakable";
            child->setActive(true);
        }
    }
}
