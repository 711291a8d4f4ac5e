#include "objects/NonBreakable.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/tween/tweener.hpp"
#include "game/GameplayManager.hpp"
#include "game/StaticChecks.hpp"
#include "player/PlayerController.hpp"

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
    if (StaticChecks::isLevelFinish) world().destroy(object());
}

void NonBreakable::onTriggerContact(engine::Collider& other) {
    // From the break that reaches the target on, the hammer cannot be lost.
    if (other.tag() != "Player" || !onlyOnce || StaticChecks::isLevelFinish) return;
    onlyOnce = false;
    // One swing reports all its contacts in one frame, in no set order: the
    // hammer breaks after them, unless one of them won the level.
    hammerMet_ = true;
}

void NonBreakable::onLateFrame() {
    if (!hammerMet_) return;
    hammerMet_ = false;
    if (StaticChecks::isLevelFinish) {
        onlyOnce = true;  // the hammer is whole
        return;
    }
    GameplayManager* manager = GameplayManager::_instance();
    if (manager) manager->ShakeMainCameraFunc();
    if (PlayerController* hammer = PlayerController::_instance()) hammer->HammerBreakFunc();
    // The death effect: its sound, a full buzz, and the game-over panel in 2 s.
    if (manager) manager->CreateEfxFunc(object().position(), "playerdie");
}
