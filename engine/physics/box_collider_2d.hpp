#pragma once
// A flat box in the world's x-y plane, for 2D scenery such as background
// panels. It meets only other 2D boxes, never the 3D colliders, and keeps
// out of the physics simulation: it pushes nothing and is pushed by nothing.
//
// When two 2D boxes of different objects begin to overlap and at least one
// of them is a trigger, every enabled component of both objects hears
// onTriggerContact(the other box) once, at the fixed step in which the
// overlap begins. The overlap has to end before the pair is reported again.
// Touching edges count as overlapping.
//
// The box stands upright: its object's rotation does not turn it, while its
// object's scale (x and y) does size it. Install the 3D physics before 2D
// boxes come: a PhysicsWorld made later takes the live ones for 3D colliders.
//
// Content:
//   {"type": "BoxCollider2D", "size": [1, 1], "center": [0, 0, 0], "isTrigger": true}
// `center` is the box's middle in the object's local units (x and y count).
#include <cstdint>

#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/physics/collider.hpp"

namespace engine::physics {

class BoxTriggers2D;

class BoxCollider2D : public Collider {
public:
    BoxCollider2D() = default;
    // A copy (a template instance) has the same fields and has met nothing yet.
    BoxCollider2D(const BoxCollider2D& other) : Collider(other), size(other.size) {}
    ~BoxCollider2D() override;

    static void describe(TypeBuilder<BoxCollider2D>& t);

    Vec2 size{1.0f};

    // Where the box stands now, in world units.
    Vec2 worldCentre() const;
    Vec2 worldHalfSize() const;
    bool overlaps(const BoxCollider2D& other) const;

    // Never asked: the box is not a body of the 3D simulation.
    ShapeKey shapeKey() const override { return {ShapeKey::Box, size.x, size.y, 0.0f, nullptr}; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class BoxTriggers2D;
    BoxTriggers2D* triggers_ = nullptr;  // the set of 2D boxes it is in, while it is in one
    std::uint64_t serial_ = 0;           // its place in the fixed order of reports
};

}  // namespace engine::physics
