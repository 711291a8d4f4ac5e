/*
 * Measures the camera's offset from its target once, at creation, then reapplies only the y part
 * on late frames.
 */
#include "objects/CameraFollow.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

void CameraFollow::describe(engine::TypeBuilder<CameraFollow>& t) { t.field("player", &CameraFollow::player); }

void CameraFollow::onCreate() {
    const engine::Object* target = player.get();
    if (!target) {
        engine::log::warn("camera follow \"" + object().path() + "\": no player to follow; it stands still");
        return;
    }
    offset = object().position() - target->position();
}

void CameraFollow::onLateFrame() {
    const engine::Object* target = player.get();
    if (!target) return;
    const engine::Vec3 own = object().position();
    // Tests the height before this frame's move, so one move may still end below the floor; the
    // next frame then returns here.
    if (own.y < kFloorY) return;
    NewPosition = {own.x, target->position().y + offset.y, own.z};
    object().setPosition(NewPosition);
}
