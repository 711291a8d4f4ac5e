#pragma once
// The physics of one World, on Bullet.
//
// install(world) makes it and plugs it into the world's frame: every fixed
// step (after the components' physics-step callbacks) it
//   1. brings colliders to where their objects are now (moved, rescaled,
//      switched to trigger, kinematic or convex, made or removed); a
//      simulated body whose parent alone moved is not carried: its object
//      keeps the body's place,
//   2. advances the simulation by the fixed step,
//   3. writes the poses of the moving bodies back to their objects,
//   4. reports the trigger overlaps that began in this step, in a fixed
//      order, to every enabled component of both objects.
// Colliders join when they are enabled on an active object and leave when
// they are disabled, deactivated or removed, so a body never outlives its
// object.
//
// Queries see the colliders where their objects are at the moment of the
// query, even between steps.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/types.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine::physics {

class Fracture;

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float distance = 0;
    Object& object() const { return collider->object(); }
};

struct Settings {
    Vec3 gravity{0.0f, -9.81f, 0.0f};
    int solverIterations = 6;
    float friction = 0.6f;
    // A body whose speeds stay under both thresholds for `sleepTime` seconds
    // goes to sleep (with every body it touches) until something wakes it.
    // A small body may turn faster, as long as no point of it moves faster
    // than `sleepLinearSpeed` (a coin of radius 0.16 m: 1.9 rad/s).
    float sleepLinearSpeed = 0.3f;   // m/s
    float sleepAngularSpeed = 0.8f;  // rad/s
    float sleepTime = 0.5f;          // s (one setting for the whole process)
    // A body that lies that long at rest on what it lies on is parked (see riding).
    float parkTime = 0.35f;          // s
    // A body slower than both of these stops where it is, so that a pile of
    // shards settles instead of creeping and jostling for ever. (A body that
    // starts to fall from rest is past them after its first step.)
    float restLinearSpeed = 0.15f;   // m/s
    float restAngularSpeed = 0.6f;   // rad/s
    // A moving body that has fallen this far below the lowest solid thing
    // that the simulation does not move (off the board, out of sight) stops
    // where it is and meets nothing more, until code moves or pushes it.
    float fallDepth = 10.0f;  // m
    // A body that lies on something and moves slower than `settleSpeed`
    // (no point of it faster) loses `settleRate` of its speed a second, so a
    // shard rocking on its round side comes to rest instead of rocking on.
    float settleSpeed = 1.0f;  // m/s
    float settleRate = 4.0f;   // 1/s
    // The rounding that convex shapes keep around them. Hulls are shrunk by
    // it first, so a shape still meets others at its mesh's surface.
    float convexMargin = 0.02f;
    // A convex mesh collider keeps only the corners of its mesh's hull that
    // matter for its outline: as few as keep every point of the mesh within
    // `hullTolerance` of the collider (2% of the mesh's size for a small
    // one), and at most `hullCorners`. Every corner costs in every contact test.
    float hullTolerance = 0.01f;  // m
    int hullCorners = 96;
};

class PhysicsWorld : public FrameHooks {
public:
    // install() makes one and hooks it into the frame.
    explicit PhysicsWorld(World& world, Settings settings = {});
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The physics world installed in `world`, or nullptr.
    static PhysicsWorld* of(const World& world);

    World& world() const { return *world_; }
    const Settings& settings() const { return settings_; }
    void setGravity(const Vec3& g);

    // One simulation step of `dt` seconds (the frame calls this through onSimulate).
    void step(float dt);
    void onSimulate(World&, float fixedStep) override { step(fixedStep); }
    // Its world has gone: it lets go of every body and answers no more.
    void onWorldDestroyed(World&) override { detach(); }

    // The nearest collider that the ray meets within maxDistance (`direction`
    // need not be unit length). Triggers count unless told otherwise.
    std::optional<RaycastHit> raycastHit(const Vec3& origin, const Vec3& direction, float maxDistance,
                                         bool hitTriggers = true);
    // The object of that collider, or nullptr.
    Object* raycast(const Vec3& origin, const Vec3& direction, float maxDistance);

    // The colliders that overlap `collider` where its object stands now.
    std::vector<Collider*> overlapping(Collider& collider);
    // The colliders that would overlap `colliders` if `root` stood at
    // (position, rotation), each collider keeping its place relative to
    // `root` (the hammer's colliders at its hit pose). The colliders
    // themselves and the rest of root's subtree are left out of the answer.
    // Without `dynamicBodies` the bodies the simulation moves are left out
    // too, untested (a heap of shards and coins under the pose costs nothing).
    std::vector<Collider*> overlapAt(const std::vector<Collider*>& colliders, const Object& root,
                                     const Vec3& position, const Quat& rotation, bool dynamicBodies = true);
    // The colliders that overlap a sphere.
    std::vector<Collider*> overlapSphere(const Vec3& centre, float radius, bool hitTriggers = true);

    // Reports now, instead of at the next step, the trigger overlaps that
    // have begun for the colliders in root's subtree where they stand now
    // (the hammer snapped to its hit pose in a frame without a physics step).
    // A pair reported here is not reported again while it keeps overlapping.
    void reportContactsNow(Object& root);

    // Makes now the shape that a collider not in the world yet will have
    // when it joins where it stands, so that joining costs less then (the
    // pieces of a breakable, made when it appears, join when it breaks).
    void prepare(const Collider& collider);
    // Makes the pieces of `fracture` in a later step: one fracture's a step,
    // in the order asked.
    void makePiecesLater(Fracture& fracture);

    // Counts, for tests and benchmarks.
    std::size_t colliderCount() const;
    std::size_t awakeBodyCount() const;
    // Those of them that move, in the frame of what they lie on, faster than
    // a body at rest may (the rest speeds): what has not come to rest yet.
    std::size_t restlessBodyCount() const;

    // Used by Collider and Rigidbody.
    void add(Collider& collider);
    // `reassign`: let another collider of the object become its body's shape.
    void remove(Collider& collider, bool reassign = true);
    void rigidbodyChanged(Object& object);

    struct Impl;

private:
    void detach();
    World* world_;
    Settings settings_;
    std::unique_ptr<Impl> impl_;
};

// Makes the physics world of `world` and hooks it into the frame. Keep it
// while the world runs; it may go before or after its world.
std::unique_ptr<PhysicsWorld> install(World& world, Settings settings = {});

// The same queries on the physics world of the current world (none: no hit).
Object* raycast(const Vec3& origin, const Vec3& direction, float maxDistance);
std::vector<Collider*> overlapping(Collider& collider);
std::vector<Collider*> overlapAt(const std::vector<Collider*>& colliders, const Object& root, const Vec3& position,
                                 const Quat& rotation);

}  // namespace engine::physics
