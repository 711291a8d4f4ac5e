// The rigid body component's side of its Bullet body: velocities, forces
// and sleep go straight to the body when it is in a world, and wait for it
// (what arrives at once) while it is not.
#include <algorithm>

#include "engine/physics/physics_internal.hpp"

namespace engine::physics {

// The strings are the keys content uses for these settings, so renaming one breaks content that
// sets it. Mass must be above zero because forces are divided by it; the two damping values may be
// zero.
void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
    t.field("mass", &Rigidbody::mass, FieldRule::Positive);
    t.field("drag", &Rigidbody::drag, FieldRule::NonNegative);
    t.field("angularDrag", &Rigidbody::angularDrag, FieldRule::NonNegative);
    t.field("useGravity", &Rigidbody::useGravity);
    t.field("isKinematic", &Rigidbody::isKinematic);
}

// Enabling and disabling make the same call: the physics world is only told that something about
// this object changed. Without a physics world there is nothing to tell.
void Rigidbody::onEnable() {
    if (auto* p = PhysicsWorld::of(world())) p->rigidbodyChanged(object());
}

void Rigidbody::onDisable() {
    if (auto* p = PhysicsWorld::of(world())) p->rigidbodyChanged(object());
}

// The back pointer is cleared only while it still names this component, so a body already linked
// to another Rigidbody keeps that link.
Rigidbody::~Rigidbody() {
    // Disabling hands the shape back first; this catches a body freed some other way.
    if (body_ && body_->rigidbody == this) body_->rigidbody = nullptr;
}

void Rigidbody::setKinematic(bool kinematic) {
    // The field is written before the world is told, so the new value is there for it to read. On
    // an inactive component only the field changes, and onEnable tells the world later.
    isKinematic = kinematic;
    if (isActiveAndEnabled())
        if (auto* p = PhysicsWorld::of(world())) p->rigidbodyChanged(object());
}

void Rigidbody::setUseGravity(bool gravity) {
    useGravity = gravity;
    if (isActiveAndEnabled())
        if (auto* p = PhysicsWorld::of(world())) p->rigidbodyChanged(object());
}

Collider* Rigidbody::shapeCollider() const { return body_ ? body_->collider : nullptr; }

Vec3 Rigidbody::velocity() const {
    if (body_ && body_->rb) return glmv(body_->rb->getLinearVelocity());
    return pendingVelocity_;
}

void Rigidbody::setVelocity(const Vec3& v) {
    if (body_ && body_->rb) {
        // A body that exists but is not dynamic ignores the call; the value is not put aside for
        // later either.
        if (body_->mode != Mode::Dynamic) return;
        wake(*body_);
        body_->rb->setLinearVelocity(bt(v));
    } else {
        // Replaces whatever was waiting, including impulses addForce had gathered, so the last
        // call wins.
        pendingVelocity_ = v;
    }
}

Vec3 Rigidbody::angularVelocity() const {
    if (body_ && body_->rb) return glmv(body_->rb->getAngularVelocity());
    return pendingAngular_;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
    if (body_ && body_->rb) {
        if (body_->mode != Mode::Dynamic) return;
        wake(*body_);
        body_->rb->setAngularVelocity(bt(w));
    } else {
        pendingAngular_ = w;
    }
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
    if (isKinematic) return;
    // The floor keeps the division below finite if the field was set to zero from code. An impulse
    // of 6 on a mass of 2 adds 3 to the waiting velocity.
    const float m = std::max(mass, 1e-4f);
    if (!body_ || !body_->rb) {
        // No body yet: what arrives at once is kept; forces over a step need a step.
        if (mode == ForceMode::Impulse) pendingVelocity_ += force / m;
        else if (mode == ForceMode::VelocityChange) pendingVelocity_ += force;
        return;
    }
    btRigidBody& rb = *body_->rb;
    if (body_->mode != Mode::Dynamic) return;
    // Bullet does not move a sleeping body, so it is woken before the push is applied.
    wake(*body_);
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(bt(force)); break;
        // Bullet divides a force by the mass, so multiplying by it first cancels out: an
        // acceleration of 10 on a mass of 2 goes in as a force of 20.
        case ForceMode::Acceleration: rb.applyCentralForce(bt(force * m)); break;
        case ForceMode::Impulse: rb.applyCentralImpulse(bt(force)); break;
        case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + bt(force)); break;
    }
}

void Rigidbody::addTorque(const Vec3& torque, ForceMode mode) {
    if (!body_ || !body_->rb || body_->mode != Mode::Dynamic) return;
    btRigidBody& rb = *body_->rb;
    wake(*body_);
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(bt(torque)); break;
        // Bullet keeps the inverse inertia tensor in world axes. Inverting it gives the inertia
        // itself, which turns an angular acceleration into the torque that causes it.
        case ForceMode::Acceleration: rb.applyTorque(rb.getInvInertiaTensorWorld().inverse() * bt(torque)); break;
        case ForceMode::Impulse: rb.applyTorqueImpulse(bt(torque)); break;
        case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + bt(torque)); break;
    }
}

bool Rigidbody::isSleeping() const {
    // A kinematic body, or a component with no body, counts as awake.
    return body_ && body_->rb && body_->mode == Mode::Dynamic && !body_->rb->isActive();
}

void Rigidbody::sleep() {
    if (!body_ || !body_->rb || body_->mode != Mode::Dynamic) return;
    // Both velocities are cleared first, so a body woken later starts from rest instead of
    // resuming its old motion.
    body_->rb->setLinearVelocity(btVector3(0, 0, 0));
    body_->rb->setAngularVelocity(btVector3(0, 0, 0));
    body_->rb->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::wakeUp() {
    if (body_ && body_->rb) wake(*body_);
}

}  // namespace engine::physics
