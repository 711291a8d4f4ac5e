#pragma once
// The physics module on Bullet: colliders, rigid bodies, trigger contacts,
// queries and fracture.
//
//   BoxCollider, SphereCollider, CapsuleCollider, MeshCollider   collider.hpp
//   Rigidbody                                                    rigidbody.hpp
//   PhysicsWorld, install(world), raycast, overlapAt             physics_world.hpp
//   Fracture (a pre-fractured object that shatters when enabled) fracture.hpp
#include "engine/physics/collider.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine::physics {

// Registers the components under their content names ("BoxCollider",
// "SphereCollider", "CapsuleCollider", "MeshCollider", "Rigidbody",
// "Fracture"), with the renderer's types whose mesh and material fields they
// share. Calling it again is harmless.
void registerTypes();

}  // namespace engine::physics
