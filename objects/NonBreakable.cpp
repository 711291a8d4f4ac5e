#include "objects/NonBreakable.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/tween/tweener.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"

void NonBreakable::describe(engine::TypeBuilder<NonBreakable>& t) {
    t.field("canRotateSelf", &NonBreakable::canRotateSelf);
}

void NonBreakable::onCreate() {
    onlyOnce = true;
    if (canRotateSelf) {
        engine::tween::tweener().rotateBy(object(), engine::Vec3(0.0f, 0.0f, kSpinTurns),
                                          {.time = kSpinTime,
                                           .delay = 0,
                                           .ease = engine::tween::Ease::Linear,
                                           .loop = engine::tween::Loop::Restart});
    }
}

void NonBreakable::onFrame() {
    // A won level cannot be lost: the obstacles go.
    if (LevelRun::state().isLevelFinish) world().destroy(object());
}

void NonBreakable::onTriggerContact(engine::Collider& other) {
    // From the break that reaches the target on, the hammer cannot be lost.
    if (other.tag() != "Player" || !onlyOnce || LevelRun::state().isLevelFinish) return;
    onlyOnce = false;
    // One swing reports all its contacts in one frame, in no set order: the
    // hammer breaks after them, unless one of them won the level.
    hammerMet_ = true;
}

void NonBreakable::onLateFrame() {
    if (!hammerMet_) return;
    hammerMet_ = false;
    if (LevelRun::state().isLevelFinish) {
        onlyOnce = true;  // the hammer is whole
        return;
    }
    // The run shakes the camera, shatters the hammer's head and plays the death effect.
    if (LevelRun* run = LevelRun::current()) run->ObstacleHitFunc(object().position());
}
