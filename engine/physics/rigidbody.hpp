#pragma once
// A rigid body: its object is moved by the simulation. The body's shape is
// the first enabled collider on the same object; a Rigidbody on an object
// without a collider does nothing until one comes.
//
// Dynamic bodies fall under gravity (when `useGravity`), take forces and
// impulses, collide, and go to sleep once they have been still for a moment;
// after every physics step the simulation writes their pose back to the
// object. Code that sets the object's pose itself moves the body there
// (keeping its velocity).
//
// A kinematic body (`isKinematic`) is moved by code or tweens only and
// pushes dynamic bodies out of its way. Either switch may be flipped at run
// time.
//
// Content: {"type": "Rigidbody", "mass": 1, "useGravity": true, "isKinematic": false,
//           "drag": 0, "angularDrag": 0.05}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

namespace engine::physics {

class PhysicsWorld;
struct Body;
struct Internals;

// How addForce counts its vector: a force (newtons, over the next step), an
// acceleration (over the next step, whatever the mass), an impulse (N·s, at
// once) or a change of velocity (at once, whatever the mass).
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody : public Component {
public:
    Rigidbody() = default;
    // A copy has the same settings and no body yet.
    Rigidbody(const Rigidbody& other)
        : Component(other), mass(other.mass), drag(other.drag), angularDrag(other.angularDrag),
          useGravity(other.useGravity), isKinematic(other.isKinematic) {}
    ~Rigidbody() override;
    static void describe(TypeBuilder<Rigidbody>& t);

    float mass = 1.0f;          // kg, more than 0
    float drag = 0.0f;          // linear damping, per second
    float angularDrag = 0.05f;  // angular damping, per second
    bool useGravity = true;
    bool isKinematic = false;

    // The same as setting the fields; the body changes at once.
    void setKinematic(bool kinematic);
    void setUseGravity(bool gravity);

    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(const Vec3& w);
    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

    bool isSleeping() const;
    void sleep();
    void wakeUp();

    // The collider that is this body's shape, when it is in a physics world.
    Collider* shapeCollider() const;

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    friend struct Internals;
    Body* body_ = nullptr;
    // Velocity given while the body is not in a physics world; it starts with it.
    Vec3 pendingVelocity_{0.0f};
    Vec3 pendingAngular_{0.0f};
};

}  // namespace engine::physics
