/*
 * Describes the fields of the box, sphere and mesh colliders, and ties a collider to the
 * PhysicsWorld of its world: enabling adds it there, while disabling or destroying it removes it
 * if body_ shows that it is in one.
 */
#include "engine/physics/collider.hpp"

#include <algorithm>

#include "engine/physics/physics_internal.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/render.hpp"

namespace engine::physics {

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    // Adds the inherited isTrigger and center ahead of the type's own field.
    describeCommon(t);
    t.field("size", &BoxCollider::size, FieldRule::NonNegative);
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    describeCommon(t);
    t.field("radius", &SphereCollider::radius, FieldRule::NonNegative);
}

void MeshCollider::describe(TypeBuilder<MeshCollider>& t) {
    describeCommon(t);
    t.customField("mesh", render::kMeshKind, &MeshCollider::mesh);
    t.field("convex", &MeshCollider::convex);
}

}  // namespace engine::physics

namespace engine {

Collider::~Collider() {
    // The world removes a collider's body when it is disabled; this catches
    // one freed some other way.
    if (body_)
        if (auto* p = physics::PhysicsWorld::of(world())) p->remove(*this, false);
}

const std::string& Collider::tag() const { return object().tag; }

// Null while the collider is in no physics world, even if its object has a Rigidbody.
physics::Rigidbody* Collider::attachedRigidbody() const { return body_ ? body_->rigidbody : nullptr; }

// With no PhysicsWorld for this world, body_ stays null and a later onDisable returns at once.
void Collider::onEnable() {
    if (auto* p = physics::PhysicsWorld::of(world())) p->add(*this);
}

void Collider::onDisable() {
    if (!body_) return;
    if (auto* p = physics::PhysicsWorld::of(world())) p->remove(*this);
}

}  // namespace engine
