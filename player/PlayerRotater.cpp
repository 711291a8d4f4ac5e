/*
 * Turns an object sideways as the mouse drags it, while the level state leaves manual control
 * open.
 */
#include "player/PlayerRotater.hpp"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"

void PlayerRotater::describe(engine::TypeBuilder<PlayerRotater>& t) { t.field("rotSpeed", &PlayerRotater::rotSpeed); }

void PlayerRotater::onMouseDrag() {
    if (!LevelRun::state().canManualControl) return;
    const float degrees = engine::input::input().mouseAxisX() * rotSpeed * world().time().deltaTime;
    // About the vertical through the object's own position: only its rotation changes.
    engine::Object& self = object();
    // The new turn multiplies on the left, so it is about the world's y axis; on the right it
    // would follow the object's own tilt.
    self.setRotation(glm::angleAxis(glm::radians(degrees), engine::Vec3(0.0f, 1.0f, 0.0f)) * self.rotation());
}
