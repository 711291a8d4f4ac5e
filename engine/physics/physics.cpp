/*
 * Binds each physics component class to its content type name, after registering the renderer's
 * types, which fields such as Fracture's mesh and material are made of.
 */
#include "engine/physics/physics.hpp"

#include "engine/physics/box_collider_2d.hpp"
#include "engine/render/render.hpp"

namespace engine::physics {

void registerTypes() {
    render::registerTypes();
    registerType<BoxCollider>("BoxCollider");
    registerType<SphereCollider>("SphereCollider");
    registerType<CapsuleCollider>("CapsuleCollider");
    registerType<CylinderCollider>("CylinderCollider");
    registerType<MeshCollider>("MeshCollider");
    registerType<Rigidbody>("Rigidbody");
    registerType<Fracture>("Fracture");
    registerType<BoxCollider2D>("BoxCollider2D");
}

}  // namespace engine::physics
