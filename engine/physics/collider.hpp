#pragma once
// Colliders: the shapes that the physics world knows an object by.
//
// A collider on an object without a rigid body stands where its object
// stands: when code or a tween moves the object, the collider follows at the
// next physics step (or query). With a Rigidbody on the same object, the
// object's first collider is the body's shape and the simulation moves the
// object (rigidbody.hpp).
//
// A trigger collider pushes nothing and is pushed by nothing; when it begins
// to overlap another collider (trigger or not, moving or standing), every
// enabled component of both objects hears onTriggerContact(the other
// collider) once. The overlap has to end before the same pair is reported
// again. No rigid body is needed on either side; two colliders of one object
// never report each other. An overlap that no component of either object
// would hear (none of their types overrides onTriggerContact) is not looked
// for at all, so a crowd of triggers meeting one another costs nothing; a
// component that comes to one of them while such an overlap lasts hears it
// then. Touching counts as overlapping. A non-convex mesh collider is a
// surface: it meets what crosses its triangles, not what lies wholly inside
// it, and two of them never meet. A convex mesh collider is its mesh's hull
// with only the corners that matter for its outline (Settings::hullTolerance).
//
// Content:
//   {"type": "BoxCollider", "size": [1, 1, 1], "center": [0, 0, 0], "isTrigger": false}
//   {"type": "SphereCollider", "radius": 0.5}
//   {"type": "CapsuleCollider", "radius": 0.5, "height": 2, "direction": 1}
//   {"type": "CylinderCollider", "radius": 0.5, "height": 0.1, "direction": 1}
//   {"type": "MeshCollider", "mesh": "coin", "convex": true, "isTrigger": false}
// Sizes are in the object's local units: the object's scale applies.
//
// Fields may be changed at run time (a coin that turns into a flying trigger
// sets `convex` and `isTrigger`); the physics world picks up the change at
// the next step or query.
#include <cstdint>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/render/mesh.hpp"

namespace engine::physics {
class PhysicsWorld;
class Rigidbody;
struct Body;
struct Internals;

// What a collider's shape is made from, compared each step to see whether
// the shape must be made again.
struct ShapeKey {
    enum Kind : std::uint8_t { Box, Sphere, Capsule, Cylinder, ConvexMesh, ConcaveMesh };
    Kind kind = Box;
    float a = 0, b = 0, c = 0;   // box: size; sphere: radius; capsule, cylinder: radius, height, axis
    const render::Mesh* mesh = nullptr;
    friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};
}  // namespace engine::physics

namespace engine {

class Collider : public Component {
public:
    Collider() = default;
    // A copy (a template instance) has the same fields and is in no physics world yet.
    Collider(const Collider& other) : Component(other), isTrigger(other.isTrigger), center(other.center) {}
    ~Collider() override;

    bool isTrigger = false;
    Vec3 center{0.0f};  // the shape's middle in the object's local space

    // The tag of the collider's object ("Player" for the hammer's).
    const std::string& tag() const;
    // The Rigidbody whose shape this collider is, or nullptr.
    physics::Rigidbody* attachedRigidbody() const;
    // In a physics world right now (enabled, active, physics installed).
    bool inPhysics() const { return body_ != nullptr; }

    virtual physics::ShapeKey shapeKey() const = 0;

    void onEnable() override;
    void onDisable() override;

protected:
    template <class T>
    static void describeCommon(TypeBuilder<T>& t) {
        t.field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger));
        t.field("center", static_cast<Vec3 T::*>(&Collider::center));
    }

private:
    friend class physics::PhysicsWorld;
    friend struct physics::Internals;
    physics::Body* body_ = nullptr;
};

}  // namespace engine

namespace engine::physics {

using engine::Collider;

class BoxCollider : public Collider {
public:
    static void describe(TypeBuilder<BoxCollider>& t);
    Vec3 size{1.0f};
    ShapeKey shapeKey() const override { return {ShapeKey::Box, size.x, size.y, size.z, nullptr}; }
};

class SphereCollider : public Collider {
public:
    static void describe(TypeBuilder<SphereCollider>& t);
    float radius = 0.5f;
    ShapeKey shapeKey() const override { return {ShapeKey::Sphere, radius, 0, 0, nullptr}; }
};

// A round shape along an axis: `height` is its whole length, `direction`
// the axis it lies along: 0 x, 1 y, 2 z.
template <ShapeKey::Kind K>
class AxisCollider : public Collider {
public:
    float radius = 0.5f;
    float height;
    int direction = 1;
    ShapeKey shapeKey() const override {
        return {K, radius, height, static_cast<float>(direction < 0 ? 0 : direction > 2 ? 2 : direction), nullptr};
    }

protected:
    explicit AxisCollider(float h) : height(h) {}
    template <class T>
    static void describeAxis(TypeBuilder<T>& t) {
        describeCommon(t);
        t.field("radius", static_cast<float T::*>(&AxisCollider::radius), FieldRule::NonNegative);
        t.field("height", static_cast<float T::*>(&AxisCollider::height), FieldRule::NonNegative);
        t.field("direction", static_cast<int T::*>(&AxisCollider::direction));
    }
};

// A cylinder with half-sphere caps, caps included in its height.
class CapsuleCollider : public AxisCollider<ShapeKey::Capsule> {
public:
    CapsuleCollider() : AxisCollider(2.0f) {}
    static void describe(TypeBuilder<CapsuleCollider>& t) { describeAxis(t); }
};

// A flat-ended cylinder (a coin, a turntable). Far cheaper in every contact
// test than the hull of a round mesh, which needs a corner per segment.
class CylinderCollider : public AxisCollider<ShapeKey::Cylinder> {
public:
    CylinderCollider() : AxisCollider(1.0f) {}
    static void describe(TypeBuilder<CylinderCollider>& t) { describeAxis(t); }
};

// A mesh of the mesh library (or one made at run time, such as a fracture
// piece). Convex: the mesh's convex hull, which can move, fall and be a
// trigger. Not convex: the triangles themselves, for colliders that stand
// still or are moved by code; a body that the simulation moves always uses
// the hull.
class MeshCollider : public Collider {
public:
    static void describe(TypeBuilder<MeshCollider>& t);
    render::MeshPtr mesh;
    bool convex = false;
    ShapeKey shapeKey() const override {
        return {convex ? ShapeKey::ConvexMesh : ShapeKey::ConcaveMesh, 0, 0, 0, mesh.get()};
    }
};

}  // namespace engine::physics
