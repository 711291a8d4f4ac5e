/*
 * Moves an object along a stored path and turns it, with a timer and the physics step sharing
 * currentPoint. onStart loads the points and starts the timer routine, which moves currentPoint
 * on, while onPhysicsStep pulls the object towards whichever point is current. Turning comes
 * either from a spin tween or from facing the hammer in each physics step. Content may give the
 * path type by name or by number, through a custom kind that describe registers.
 */
#include "objects/pathCustomTween.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/content/custom_kind.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/tween/paths.hpp"
#include "engine/tween/tweener.hpp"
#include "objects/RotateContinueTween.hpp"
#include "state/LevelRun.hpp"

namespace {

constexpr const char* kPathTypeKind = "pathType";
// The order must match CustomPathTypes, because an index here is cast to the enum and the enum
// indexes this table: circlePath stands at 1 and has the value 1. A new type needs the same place
// in both.
constexpr std::array<const char*, 7> kPathNames{"none",         "circlePath",     "trianglePath", "squarePath",
                                                "verticalPath", "horizontalPath", "zigzag"};

// A path type in content: its name ("circlePath") or its number (0 to 6).
void registerPathTypeKind() {
    engine::content::registerCustomKind(kPathTypeKind, [](const nlohmann::json& v, void* field, engine::content::CustomContext& ctx) {
        // The cast holds only for a field of type CustomPathTypes, such as the one describe binds
        // to this kind.
        auto& type = *static_cast<pathCustomTween::CustomPathTypes*>(field);
        if (v.is_string()) {
            const std::string name = v.get<std::string>();
            const auto it = std::find(kPathNames.begin(), kPathNames.end(), name);
            if (it == kPathNames.end())
                ctx.fail("unknown path type \"" + name +
                         "\" (one of none, circlePath, trianglePath, squarePath, verticalPath, horizontalPath, zigzag)");
            // The distance from the table's start is the enum value: "squarePath" is found at
            // index 3 and becomes squarePath.
            type = static_cast<pathCustomTween::CustomPathTypes>(it - kPathNames.begin());
            return;
        }
        // A number written as 2.0 is refused too, since the JSON library keeps it as a float and
        // not as an integer.
        if (!v.is_number_integer()) ctx.fail("expected a path type name or a number 0 to 6, got " + engine::content::snippet(v));
        const int n = engine::content::readInt(v, ctx);
        if (n < 0 || n >= static_cast<int>(kPathNames.size()))
            ctx.fail("path type " + std::to_string(n) + " is outside 0 to 6");
        type = static_cast<pathCustomTween::CustomPathTypes>(n);
    });
}

}  // namespace

void pathCustomTween::describe(engine::TypeBuilder<pathCustomTween>& t) {
    // The kind is registered first, so that it exists when customField names it below.
    registerPathTypeKind();
    t.field("usePathTween", &pathCustomTween::usePathTween);
    t.field("canSelfRotate", &pathCustomTween::canSelfRotate);
    t.customField("currentPathType", kPathTypeKind, &pathCustomTween::currentPathType);
    t.field("startPoint", &pathCustomTween::startPoint);
    t.field("rotationDirection", &pathCustomTween::rotationDirection);
    t.field("moveTime", &pathCustomTween::moveTime, engine::FieldRule::NonNegative);
    t.field("currentPathName", &pathCustomTween::currentPathName);
    t.field("currentPoint", &pathCustomTween::currentPoint);
    t.handler("MoveToCompletedFunc", &pathCustomTween::MoveToCompletedFunc);
    t.handler("MoveToFunc", &pathCustomTween::MoveToFunc);
}

// The range check is needed because an enum variable can hold a number that has no enumerator. On
// nullptr SetCurrentPathNameFunc keeps the name it has.
const char* pathCustomTween::pathNameOf(CustomPathTypes type) {
    const auto i = static_cast<int>(type);
    return i >= 0 && i < static_cast<int>(kPathNames.size()) ? kPathNames[static_cast<std::size_t>(i)] : nullptr;
}

void pathCustomTween::onStart() {
    RotateContinueTween* spin = object().getComponent<RotateContinueTween>();
    if (!usePathTween) {
        // No path: the companion spin takes over (it starts when enabled).
        if (spin) spin->setEnabled(true);
        return;
    }
    // The setting is copied, so the chase can move currentPoint on and leave startPoint as it was.
    currentPoint = startPoint;
    // The companion also drives the rotation, so it stays off while this component does the
    // turning.
    if (spin) spin->setEnabled(false);
    // This must come before the lookup, which goes by name. A valid type, none included, replaces
    // a currentPathName set in content.
    SetCurrentPathNameFunc();
    if (auto points = engine::tween::paths().points(currentPathName)) {
        customPaths = std::move(*points);
    } else {
        // With an empty list the range checks in onPhysicsStep and MoveToFunc fail, so neither
        // moves the object.
        customPaths.clear();
        engine::log::warn("path motion of \"" + object().path() + "\": no stored path \"" + currentPathName +
                          "\"; the object stays where it stands");
    }
    // On a path of 4 points the valid starts are 0 to 3, so 4 or -1 falls back to 0. An empty list
    // is left out, as no index could fit it.
    if (!customPaths.empty() && (currentPoint < 0 || currentPoint >= static_cast<int>(customPaths.size()))) {
        engine::log::warn("path motion of \"" + object().path() + "\": start point " + std::to_string(currentPoint) +
                          " is not on path \"" + currentPathName + "\" of " + std::to_string(customPaths.size()) +
                          " points; it starts at point 0");
        currentPoint = 0;
    }
    startRoutine(CustomDelayFunc());

    if (canSelfRotate) {
        engine::Vec3 turns(0.0f);
        // Text other than "x" or "y" counts as "z".
        if (rotationDirection == "x") turns.x = kSpinTurns;
        else if (rotationDirection == "y") turns.y = kSpinTurns;
        else turns.z = kSpinTurns;
        engine::tween::tweener().rotateBy(object(), turns,
                                          {.time = kSpinTime, .delay = 0, .ease = engine::tween::Ease::Linear, .loop = engine::tween::Loop::Restart});
    }
}

void pathCustomTween::SetCurrentPathNameFunc() {
    if (const char* name = pathNameOf(currentPathType)) currentPathName = name;
}

// One tick of the timer: after the wait it calls MoveToCompletedFunc, which starts the next
// CustomDelayFunc, so the two keep each other going.
engine::Routine pathCustomTween::CustomDelayFunc() {
    co_await engine::seconds(kPointInterval);
    MoveToCompletedFunc();
}

// Steps to the next point and wraps round: on a path of 4 points, 3 becomes 4 and then 0. With no
// points the index comes out as 0.
void pathCustomTween::MoveToCompletedFunc() {
    ++currentPoint;
    if (currentPoint >= static_cast<int>(customPaths.size())) currentPoint = 0;
    startRoutine(CustomDelayFunc());
}

void pathCustomTween::MoveToFunc() {
    if (currentPoint < 0 || currentPoint >= static_cast<int>(customPaths.size())) return;
    // The callback finds its method by name, so the string must match the handler registered in
    // describe.
    engine::tween::tweener().moveTo(object(), customPaths[static_cast<std::size_t>(currentPoint)],
                                    {.time = 1.0f,
                                     .delay = 0,
                                     .ease = engine::tween::Ease::Linear,
                                     .loop = engine::tween::Loop::None,
                                     .onComplete = engine::tween::callback(object(), "MoveToCompletedFunc")});
}

void pathCustomTween::onPhysicsStep() {
    engine::Object& self = object();
    if (usePathTween && currentPoint >= 0 && currentPoint < static_cast<int>(customPaths.size())) {
        // The clamp keeps a large moveTime from carrying the object past its point: with a step of
        // 0.02 s, a moveTime of 1 gives 0.02, while 100 gives 2, which is cut to 1 and lands on
        // the point.
        const float f = std::clamp(moveTime * self.world().time().deltaTime, 0.0f, 1.0f);
        self.setPosition(glm::mix(self.position(), customPaths[static_cast<std::size_t>(currentPoint)], f));
    }
    // Facing and the self-spin would both write the rotation, so facing runs only with the spin
    // off.
    if (!canSelfRotate) {
        if (const engine::Object* hammer = lookAtTarget()) {
            const engine::Vec3 to = hammer->position() - self.position();
            const float length = glm::length(to);
            // Dividing by a length of zero gives no direction; this close to the hammer the object
            // keeps its rotation.
            if (length > 1e-6f) {
                const engine::Vec3 dir = to / length;
                // Up stays up, unless the hammer is straight above or below.
                const engine::Vec3 up = std::abs(dir.y) > 0.9999f ? engine::Vec3(0, 0, 1) : engine::Vec3(0, 1, 0);
                // The left-handed form turns the object's +z axis, not -z, towards the hammer.
                self.setRotation(glm::quatLookAtLH(dir, up));
            }
        }
    }
}

// Gives null when no run is current; onPhysicsStep then leaves the rotation alone.
engine::Object* pathCustomTween::lookAtTarget() {
    LevelRun* run = LevelRun::current();
    return run ? run->hammerObject() : nullptr;
}
