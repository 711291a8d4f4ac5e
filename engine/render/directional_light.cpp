/*
 * Tracks the live directional lights of all worlds in one set, which lights join when enabled and
 * leave when disabled or destroyed, and picks the one a world uses.
 */
#include "engine/render/directional_light.hpp"

#include "engine/core/object.hpp"
#include "engine/render/live_set_lookup.hpp"

namespace engine::render {
namespace {
DirectionalLight::Set& liveSet() {
    // Never destroyed, so that a component that outlives the program's statics can still leave it.
    static auto* set = new DirectionalLight::Set();
    return *set;
}
}  // namespace

void DirectionalLight::describe(TypeBuilder<DirectionalLight>& t) {
    t.field("color", &DirectionalLight::color);
    t.field("intensity", &DirectionalLight::intensity);
}

// Leaves liveSlot_ at -1: a copied slot would make add() skip the copy and remove() take out the
// original's entry.
DirectionalLight::DirectionalLight(const DirectionalLight& other)
    : Component(other), color(other.color), intensity(other.intensity) {}

DirectionalLight::~DirectionalLight() { liveSet().remove(this); }

Vec3 DirectionalLight::direction() const { return glm::normalize(object().forward()); }

// The set spans worlds, so each light's world is compared; with no match the scenes are walked.
DirectionalLight* DirectionalLight::main(World& world) {
    for (DirectionalLight* l : liveSet().items())
        if (&l->object().world() == &world) return l;
    return firstEnabledInScene<DirectionalLight>(world);
}

void DirectionalLight::onEnable() { liveSet().add(this); }
void DirectionalLight::onDisable() { liveSet().remove(this); }
const DirectionalLight::Set& DirectionalLight::live() { return liveSet(); }

}  // namespace engine::render
