#include "player/PlayerController.hpp"

#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/tween/tweener.hpp"
#include "game/StaticChecks.hpp"
#include "objects/NonBreakable.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

namespace {

// A unit vector along v, or zero for a vector too short to have a direction
// (a swipe that ended where it began).
engine::Vec2 directionOf(engine::Vec2 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 1e-6f ? v / length : engine::Vec2(0.0f);
}

}  // namespace

void PlayerController::describe(engine::TypeBuilder<PlayerController>& t) {
    t.field("hammerHitStartPosRef", &PlayerController::hammerHitStartPosRef);
    t.field("hammerHitLastPosRef", &PlayerController::hammerHitLastPosRef);
    t.field("isInitial", &PlayerController::isInitial);
    t.field("dragDistance", &PlayerController::dragDistance);
    t.field("tapTimeThreshold", &PlayerController::tapTimeThreshold);
    t.field("canPosReset", &PlayerController::canPosReset);
    t.handler("OnHammerHitCompleteFunc", &PlayerController::OnHammerHitCompleteFunc);
    t.handler("HammerBreakFunc", &PlayerController::HammerBreakFunc);
    t.handler("HammerRestoreFunc", &PlayerController::HammerRestoreFunc);
}

PlayerController* PlayerController::_instance() { return engine::cachedInstance(_mainInstance); }

void PlayerController::onDestroy() {
    if (_mainInstance.get() == this) _mainInstance = nullptr;
}

void PlayerController::InitialisationFunc() {
    // Input stays closed until the run starts.
    StaticChecks::canManualControl = false;
    isInitial = true;
    left = right = up = down = false;
    dragDistance = engine::input::input().screenSize().y * 50.0f / 100.0f;
    timeTouchBegan.fill(0.0f);
    touchDidMove.fill(false);
    StaticChecks::isLevelFinish = false;
}

void PlayerController::PlatformIndipendentInputsFunc() {
    const bool knownPlatform = StaticChecks::velmoEditor || StaticChecks::velmoIOS || StaticChecks::velmoAndroid;
    if (knownPlatform && StaticChecks::canManualControl && engine::input::input().pointer().pressedThisFrame) swing();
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

void PlayerController::OnHammerHitCompleteFunc() {
    if (!canPosReset) return;
    const engine::Object* rest = hammerHitStartPosRef.get();
    if (!rest) return;
    object().setPosition(rest->position());
    object().setRotation(rest->rotation());
}

void PlayerController::HammerBreakFunc() {
    StaticChecks::canManualControl = false;
    engine::Object& hammer = object();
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
    NonBreakable::onlyOnce = true;
    StaticChecks::canManualControl = true;
    engine::Object& hammer = object();
    // The removal waits for the end of the frame, so the indices hold while
    // the spare takes the head's name.
    for (std::size_t i = 0; i < hammer.childCount(); ++i) {
        engine::Object* child = hammer.child(i);
        if (child->name == "Top_Breakable") hammer.world().destroy(*child);
        if (child->name == "Restore") {
            child->name = "Top_Breakable";
            child->setActive(true);
        }
    }
}

// ---------------------------------------------------------------------------
// The other control schemes. Nothing in the frame calls these.

void PlayerController::LeftAndRightSideTapWithTouch() {
    const auto& in = engine::input::input();
    if (in.touchCount() == 0) return;
    const engine::input::Touch& touch = in.touches().front();
    if (touch.phase != engine::input::TouchPhase::Began) return;
    const float half = in.screenSize().x * 0.5f;
    engine::Vec3 direction(0.0f);
    if (touch.position.x > half) direction = engine::Vec3(1.0f, 0.5f, 0.0f);
    else if (touch.position.x < half) direction = engine::Vec3(-1.0f, 0.5f, 0.0f);
    (void)direction;  // no control scheme steers with it yet
}

void PlayerController::LeftAndRightSideTapWithMouse() {
    const auto& in = engine::input::input();
    if (!in.mouse().down[0]) return;
    const float half = in.screenSize().x * 0.5f;
    engine::Vec3 direction(0.0f);
    if (in.mouse().position.x > half) direction = engine::Vec3(1.0f, 0.5f, 0.0f);
    else if (in.mouse().position.x < half) direction = engine::Vec3(-1.0f, 0.5f, 0.0f);
    (void)direction;  // no control scheme steers with it yet
}

void PlayerController::SwipeWithTouch() {
    const auto& in = engine::input::input();
    if (in.touchCount() == 0) return;
    const engine::input::Touch& touch = in.touches().front();
    if (touch.phase == engine::input::TouchPhase::Began) firstPressPos = touch.position;
    if (touch.phase != engine::input::TouchPhase::Ended) return;
    secondPressPos = touch.position;
    currentSwipe = directionOf(secondPressPos - firstPressPos);
    const float x = currentSwipe.x, y = currentSwipe.y;
    // The four swipe directions steer nothing yet; a swipe too short to
    // have one is a tap.
    const bool upSwipe = y > 0 && x > -0.8f && x < 0.2f;
    const bool downSwipe = y < 0 && x > -0.8f && x < 0.2f;
    const bool leftSwipe = x < 0 && y > -0.8f && y < 0.2f;
    const bool rightSwipe = x > 0 && y > -0.8f && y < 0.2f;
    if (!upSwipe && !downSwipe && !leftSwipe && !rightSwipe) engine::log::info("it's tap");
}

void PlayerController::SwipeWithMouse() {
    const auto& in = engine::input::input();
    if (in.mouse().down[0]) firstPressPos = in.mouse().position;
    if (in.mouse().up[0]) {
        secondPressPos = in.mouse().position;
        currentSwipe = directionOf(secondPressPos - firstPressPos);
    }
}

void PlayerController::SwipeAndTapWithTouch() {
    const auto& in = engine::input::input();
    if (in.touchCount() != 1) {
        DirectionSetter("tap");
        return;
    }
    const engine::input::Touch& touch = in.touches().front();
    const engine::Vec3 at(touch.position, 0.0f);
    switch (touch.phase) {
        case engine::input::TouchPhase::Began:
            fp = lp = at;
            engine::log::info("began");
            break;
        case engine::input::TouchPhase::Stationary:
            fp = at;
            engine::log::info("stationary");
            break;
        case engine::input::TouchPhase::Moved:
            lp = at;
            engine::log::info("move");
            break;
        case engine::input::TouchPhase::Ended:
            lp = at;
            if (std::abs(lp.x - fp.x) > dragDistance || std::abs(lp.y - fp.y) > dragDistance)
                engine::log::info("drag");
            else
                engine::log::info("tap");
            break;
        case engine::input::TouchPhase::Canceled: break;
    }
}

void PlayerController::DirectionSetter(const std::string& name) {
    left = name == "left";
    right = name == "right";
    up = name == "up";
    down = name == "down";
}

void PlayerController::DetectTapOrDragFunc() {
    const auto& in = engine::input::input();
    const auto now = static_cast<float>(world().time().gameTime);
    for (const engine::input::Touch& touch : in.touches()) {
        if (touch.fingerId < 0 || touch.fingerId >= kFingers) continue;
        const auto id = static_cast<std::size_t>(touch.fingerId);
        switch (touch.phase) {
            case engine::input::TouchPhase::Began:
                timeTouchBegan[id] = now;
                touchDidMove[id] = false;
                break;
            case engine::input::TouchPhase::Moved: touchDidMove[id] = true; break;
            case engine::input::TouchPhase::Ended: {
                const float elapsed = now - timeTouchBegan[id];
                if ((!touchDidMove[id] && elapsed <= tapTimeThreshold) || (touchDidMove[id] && elapsed <= kMovedTapTime))
                    swing();
                break;
            }
            case engine::input::TouchPhase::Stationary:
            case engine::input::TouchPhase::Canceled: break;
        }
    }
}
