#pragma once
// What the physics world's files share (not for callers): the Bullet world
// behind PhysicsWorld, the body kept for each collider in it, and the pair
// tests that spare the narrow phase.
//
//   hull_shapes.cpp       mesh shapes: hulls with few corners, shrunk by the margin, made once per process
//   physics_bodies.cpp    the Bullet body of each collider, kept in step with its object
//   physics_world.cpp     the world: install, the step, trigger contacts
//   pair_filter.cpp       which pairs get a contact test at all
//   disc_contacts.cpp     coins and the turntable lying face on face, all points in one step
//   riding.cpp            what rests on a moving support rides it; what rests is parked
//   physics_queries.cpp   raycast, overlaps, overlapAt, reportContactsNow
//   colliders.cpp, rigidbody.cpp   the components' side
#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/object.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/physics/physics_world.hpp"

namespace engine::physics {

// Collision groups. A pair is considered when each one's group is in the
// other's mask. Solid things that never move by simulation (static,
// kinematic) need not meet each other; triggers meet everything.
constexpr int kDynamicGroup = 1, kStaticGroup = 2, kKinematicGroup = 4, kTriggerGroup = 8;
constexpr int kAllGroups = kDynamicGroup | kStaticGroup | kKinematicGroup | kTriggerGroup;

inline btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 glmv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat glmq(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

enum class Mode : std::uint8_t { Static, Kinematic, Dynamic };

struct Body {
    Collider* collider = nullptr;  // removed from the world before the collider goes
    Object* object = nullptr;
    Rigidbody* rigidbody = nullptr;  // when this collider is a body's shape
    Mode mode = Mode::Static;
    std::unique_ptr<btRigidBody> rb;  // null while the shape cannot be made
    std::shared_ptr<btCollisionShape> shape;
    std::uint64_t serial = 0;
    std::size_t index = 0;  // in Impl::bodies

    // What the Bullet body was made from.
    ShapeKey key;
    Vec3 scale{1.0f};
    Vec3 center{0.0f};
    Vec3 offset{0.0f};  // center × scale
    bool trigger = false;
    // A component of the object hears trigger contacts (onTriggerContact).
    bool hears = true;
    float mass = 0, drag = 0, angularDrag = 0;
    bool gravity = true;
    bool warnedNoMesh = false, warnedConcave = false;

    // The object's pose as last seen or written, and its pose in its parent
    // then: when only the world pose changed, the parent moved.
    Vec3 pos{0.0f};
    Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 localPos{0.0f};
    Quat localRot{1.0f, 0.0f, 0.0f, 0.0f};
    std::uint64_t poseStamp = 0;  // the object's pose stamp when it was last read
    bool wasAwake = false;

    // A support: a solid static collider whose object code moves (a turning
    // mount). What rests on it moves with it, and is simulated in its frame:
    // the speeds the simulation keeps for its riders are relative to it.
    // Its speed is taken over its last few steps (`supportVel`, `supportAng`);
    // `stepMove` is how it moved in this step.
    bool support = false;
    btVector3 supportVel{0, 0, 0}, supportAng{0, 0, 0};
    btVector3 ridersVel{0, 0, 0}, ridersAng{0, 0, 0};  // the motion its riders have been carried in
    btTransform stepMove = btTransform::getIdentity();
    bool movedInStep = false;
    static constexpr int kTrail = 6;
    btTransform trail[kTrail];  // its last poses, one per step, newest at trailHead
    int trailHead = 0, trailCount = 0;
    // A moving body that lies on a support (directly or on others that do):
    // it moves with the support, and asleep it costs nothing else.
    Body* restsOn = nullptr;
    // At rest on its support for the park time, it is parked: fixed to the
    // simulation (so that it splits its heap, and a restless piece beside it
    // keeps only its own neighbours awake) until something wakes it.
    bool parked = false;
    // Fallen far below everything solid: parked, and out of every pair
    // (its groups are kept for when it moves again).
    bool fallen = false;
    int group = 0, mask = 0;
};

struct PairKey {
    std::uint64_t a, b;  // a < b
    friend bool operator==(const PairKey&, const PairKey&) = default;
    friend auto operator<=>(const PairKey&, const PairKey&) = default;
};

struct Begin {
    PairKey key;
    Ref<Collider> a, b;
};

// Keeps the object's pose as now seen or written (world pos and rot as read).
inline void rememberPose(Body& b, const Object& o, const Vec3& pos, const Quat& rot) {
    b.pos = pos;
    b.rot = rot;
    b.localPos = o.localPosition();
    b.localRot = o.localRotation();
    b.poseStamp = o.poseStamp();
}

inline Body* bodyOf(const btCollisionObject* o) { return static_cast<Body*>(o->getUserPointer()); }

inline PairKey pairOf(const Body& x, const Body& y) {
    return x.serial < y.serial ? PairKey{x.serial, y.serial} : PairKey{y.serial, x.serial};
}

// A convex mesh collider's hull that knows the planes of its faces (the
// shape with its rounding stays inside them), so that a pair standing apart
// across one of them can skip the contact test. Its user pointer points to
// `planes`, so any shape tells whether it is one.
struct PlanedHull : btConvexHullShape {
    btAlignedObjectArray<btVector4> planes;  // (normal, offset): dot(normal, p) <= offset inside
};
inline const btAlignedObjectArray<btVector4>* planesOf(const btCollisionShape& s) {
    return static_cast<const btAlignedObjectArray<btVector4>*>(s.getUserPointer());
}

// Pairs for the narrow phase: those the groups allow, and of those with a
// trigger only the ones that someone hears. A trigger overlap that no
// component of either object would hear changes nothing, so it is never
// looked for (a crowd of flying triggers costs nothing).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Whether the boxes around two convex shapes (each shape's own bounds,
// turned with it, one of them grown by the distance at which contacts
// begin) stand apart along one of their six face directions: then the
// shapes cannot touch, and the contact test between them can be skipped.
bool boxesApart(const btCollisionObject& a, const btCollisionObject& b);
// Whether one of the two is a hull with face planes and the other stands
// wholly outside one of them (by more than the distance at which contacts begin).
bool planesApart(const btCollisionObject& a, const btCollisionObject& b);

// Most pairs whose bounds overlap do not touch (a heap of coins, the pieces
// around them): those that stand clearly apart and had no contact points
// skip the contact test, which would find none.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

// Thin discs (coins, the turntable) meet each other and boxes face to face
// with every point of the face in one step (disc_contacts.cpp).
void useDiscContacts(btCollisionDispatcher& dispatcher);

// An overlap with `other` has begun: every enabled component of self's
// object hears it (the 3D triggers' and the 2D boxes' one way of telling).
void deliverContact(Collider& self, Collider& other);

// The parts of the adapter that reach into the components.
struct Internals {
    // The shape of a mesh at a scale, made once.
    static std::shared_ptr<btCollisionShape> meshShape(const render::Mesh& mesh, bool convex, const Vec3& scale,
                                                       const Settings& settings);
    static void rebuild(PhysicsWorld::Impl& impl, Body& b, const Settings& settings);
    static bool needsRemake(Body& b, const Settings& settings);
    static void syncBodies(PhysicsWorld::Impl& impl, const Settings& settings);
    static void dispatchBegins(PhysicsWorld::Impl& impl);
    // A quiet step's share of cutting ahead the templates' fracture pieces (fracture.cpp).
    static void cutAhead(PhysicsWorld::Impl& impl, World& world);
};

// Supports and their riders (riding.cpp). A static collider that has just
// moved becomes a support (supportMoved, with where it stood). Before the
// step, every support takes its motion of the step and carries its riders
// with it (waking them, with the speed they had, when its motion changed
// sharply); after the step, each awake body finds the support it rests on.
void supportMoved(PhysicsWorld::Impl& impl, Body& b, const btTransform& from);
void carryRiders(PhysicsWorld::Impl& impl, const Settings& settings, float dt);
void findSupports(PhysicsWorld::Impl& impl, const Settings& settings, float dt);
// Wakes a body (a parked one moves again, with its mass; a fallen one meets others again).
void wake(Body& b);
// Stops the moving bodies that have fallen `fallDepth` below the lowest solid
// static collider: they cost nothing more.
void stopFallen(PhysicsWorld::Impl& impl, const Settings& settings);
// Lets go of a body that is going or stops being static: what rests on it
// rests on nothing and wakes.
void forgetSupport(PhysicsWorld::Impl& impl, Body& b);
// Whether `b` is asleep on a support that carries it.
inline bool riding(const Body& b) { return b.restsOn && b.rb && !b.rb->isActive(); }

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    std::vector<Body*> supports;
    std::vector<Ref<Fracture>> piecesLater;  // in the order asked
    std::size_t nextPieces = 0;
    // The templates' fracture pieces cut ahead, a piece per quiet step.
    struct Ahead {
        std::vector<const Object*> templates;
        std::vector<FractureJob> work;
        std::size_t nextTemplate = 0, nextWork = 0;
        std::unique_ptr<FractureCutter> cutter;
        bool listed = false, done = false;
    } ahead;
    PairFilter pairFilter;

    std::vector<std::unique_ptr<Body>> bodies;
    std::uint64_t nextSerial = 1;
    std::vector<PairKey> overlapping;  // trigger pairs overlapping after the last step, sorted
    std::vector<PairKey> scratch;
    std::vector<Begin> begins;
};

}  // namespace engine::physics
