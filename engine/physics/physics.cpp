#include "engine/physics/physics.hpp"

#include "engine/render/render.hpp"

namespace engine::physics {

void registerTypes() {
    render::registerTypes();
    registerType<BoxCollider>("BoxCollider");
    registerType<SphereCollider>("SphereCollider");
    registerType<CapsuleCollider>("CapsuleCollider");
    registerType<MeshCollider>("MeshCollider");
    registerType<Rigidbody>("Rigidbody");
    registerType<Fracture>("Fracture");
}

}  // namespace engine::physics
