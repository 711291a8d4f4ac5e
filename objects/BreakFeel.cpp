/*
 * Shows a break in two independent ways. Template objects are placed at the broken object's
 * position, where BreakFlash animates itself by age and then destroys its object. The jolt lives
 * on the main camera as a ViewShake, which play() finds or adds and then restarts.
 */
#include "objects/BreakFeel.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace BreakFeel {

void play(engine::Object& broken) {
    engine::World& world = broken.world();
    const engine::Vec3 at = broken.position();
    if (const engine::Object* flash = world.findTemplate("BreakFlash"))
        world.instantiate(*flash, at, engine::Quat(1, 0, 0, 0));
    if (const engine::Object* dust = world.findTemplate("BreakDust"))
        world.instantiate(*dust, at, engine::Quat(1, 0, 0, 0));
    if (engine::render::Camera* camera = engine::render::Camera::main(world)) {
        engine::Object& eye = camera->object();
        ViewShake* shake = eye.getComponent<ViewShake>();
        // One shake is shared by all breaks, so a second break restarts the jolt instead of adding
        // a rival that writes the same nudge.
        if (!shake) shake = &eye.addComponent<ViewShake>();
        shake->kick();
    }
}

}  // namespace BreakFeel

void BreakFlash::describe(engine::TypeBuilder<BreakFlash>& t) {
    t.field("lifetime", &BreakFlash::lifetime, engine::FieldRule::Positive);
    t.field("startScale", &BreakFlash::startScale, engine::FieldRule::NonNegative);
    t.field("endScale", &BreakFlash::endScale, engine::FieldRule::NonNegative);
}

void BreakFlash::onCreate() {
    // The starting alpha is kept because onFrame overwrites the drawn one. Fading from the drawn
    // value would compound from frame to frame.
    if (auto* r = object().getComponent<engine::render::MeshRenderer>()) alpha_ = r->drawColor().a;
    object().setLocalScale(engine::Vec3(startScale));
}

void BreakFlash::onFrame() {
    age_ += world().time().deltaTime;
    const float t = std::clamp(age_ / lifetime, 0.0f, 1.0f);
    // Out fast and fading the while: most of the swell in the first frames.
    const float grow = 1.0f - (1.0f - t) * (1.0f - t);
    // With the default values, a quarter of the way through grow is 0.4375 and the scale about
    // 0.97, while the alpha is down to 0.5625 of its start.
    object().setLocalScale(engine::Vec3(startScale + (endScale - startScale) * grow));
    if (auto* r = object().getComponent<engine::render::MeshRenderer>()) {
        engine::Color c = r->drawColor();
        c.a = alpha_ * (1.0f - t) * (1.0f - t);
        r->setColor(c);
    }
    if (t >= 1.0f) world().destroy(object());
}

void ViewShake::describe(engine::TypeBuilder<ViewShake>& t) {
    t.field("duration", &ViewShake::duration, engine::FieldRule::Positive);
    t.field("amount", &ViewShake::amount, engine::FieldRule::NonNegative);
}

void ViewShake::kick() { left_ = duration; }

void ViewShake::onLateFrame() {
    auto* camera = object().getComponent<engine::render::Camera>();
    if (!camera) return;
    if (left_ <= 0) {
        camera->viewNudge = engine::Vec3(0.0f);
        return;
    }
    const float strength = amount * (left_ / duration);
    engine::Vec3 p = random_.insideUnitSphere();
    camera->viewNudge = engine::Vec3(p.x, p.y, 0.0f) * strength;
    // Counted down after use, so the first frame gets the full amount.
    left_ -= world().time().deltaTime;
}

void ViewShake::onDisable() {
    left_ = 0;
    // A disabled shake gets no more late frames to clear the nudge, so the view would stay off
    // centre.
    if (auto* camera = object().getComponent<engine::render::Camera>()) camera->viewNudge = engine::Vec3(0.0f);
}
