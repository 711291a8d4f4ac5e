/*
 * Handles each contact by itself: the width of the other object's box and the panel count give the
 * jump, and nothing is remembered between contacts.
 */
#include "objects/BGLooper.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/box_collider_2d.hpp"

void BGLooper::describe(engine::TypeBuilder<BGLooper>& t) { t.field("numBGPanels", &BGLooper::numBGPanels, engine::FieldRule::Count); }

void BGLooper::onTriggerContact(engine::Collider& other) {
    const auto* box = dynamic_cast<const engine::physics::BoxCollider2D*>(&other);
    if (!box) {
        engine::log::warn("background looper \"" + object().path() + "\": \"" + other.object().path() +
                          "\" has no 2D box collider; it stays");
        return;
    }
    // The jump divides by the count, so 0 must not get through. A count of 1 passes but gives w −
    // w = 0, and the panel stays where it is.
    if (numBGPanels < 1) {
        engine::log::warn("background looper \"" + object().path() + "\": numBGPanels is " + std::to_string(numBGPanels) +
                          "; the panels stay");
        return;
    }
    // w·n − w/n: with 10 panels, 9.9 widths, a hair short of a whole loop.
    const float w = box->size.x;
    const float n = static_cast<float>(numBGPanels);
    engine::Object& panel = other.object();
    engine::Vec3 p = panel.position();
    p.x += w * n - w / n;
    panel.setPosition(p);
}
