#include "engine/physics/collider.hpp"

#include <algorithm>

#include "engine/physics/rigidbody.hpp"
#include "engine/render/render.hpp"

namespace engine::physics {

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    describeCommon(t);
    t.field("size", &BoxCollider::size);
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    describeCommon(t);
    t.field("radius", &SphereCollider::radius);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& t) {
    describeCommon(t);
    t.field("radius", &CapsuleCollider::radius);
    t.field("height", &CapsuleCollider::height);
    t.field("direction", &CapsuleCollider::direction);
}

ShapeKey CapsuleCollider::shapeKey() const {
    return {ShapeKey::Capsule, radius, height, static_cast<float>(std::clamp(direction, 0, 2)), nullptr};
}

void MeshCollider::describe(TypeBuilder<MeshCollider>& t) {
    describeCommon(t);
    t.customField("mesh", render::kMeshKind, &MeshCollider::mesh);
    t.field("convex", &MeshCollider::convex);
}

void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
    t.field("mass", &Rigidbody::mass, FieldRule::Positive);
    t.field("drag", &Rigidbody::drag);
    t.field("angularDrag", &Rigidbody::angularDrag);
    t.field("useGravity", &Rigidbody::useGravity);
    t.field("isKinematic", &Rigidbody::isKinematic);
}

}  // namespace engine::physics
