// The Bullet body behind each collider in the world: made from its collider,
// rigid body and object, made again when one of them changes in a way the
// body cannot follow, and moved to its object before every step and query.
#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/reflect.hpp"
#include "engine/physics/physics_internal.hpp"

namespace engine::physics {
namespace {

// A size Bullet can build a shape of, whatever the scale (flat, mirrored).
float safe(float v) { return std::max(std::abs(v), 1e-4f); }

// Whether a component of `o` would hear a trigger contact: its type
// overrides onTriggerContact (or is unknown, to be safe).
bool hearsContacts(const Object& o) {
    for (const auto& c : o.components()) {
        const TypeInfo* t = TypeInfo::of(*c);
        if (!t || t->hasTriggerContact) return true;
    }
    return false;
}

// The Rigidbody whose shape `c` is: the live Rigidbody of its object, when c
// is the object's first live collider.
Rigidbody* rigidbodyFor(const Collider& c) {
    Rigidbody* rb = nullptr;
    const Collider* first = nullptr;
    for (const auto& comp : c.object().components()) {
        if (!comp->isActiveAndEnabled()) continue;
        if (!rb)
            if (auto* r = dynamic_cast<Rigidbody*>(comp.get())) rb = r;
        if (!first)
            if (auto* col = dynamic_cast<const Collider*>(comp.get())) first = col;
    }
    return first == &c ? rb : nullptr;
}

// A small body turns fast for a slow rim (a coin at 1 rad/s moves its rim at
// 0.16 m/s): it may sleep while no point of it moves faster than the
// linear rest speed, when that allows more turning than the angular one.
// Its reach is taken as the largest half size of its bounds.
float angularSleepSpeed(const btCollisionShape& shape, const Settings& settings) {
    btTransform identity;
    identity.setIdentity();
    btVector3 lo, hi;
    shape.getAabb(identity, lo, hi);
    const btVector3 size = hi - lo;
    const btScalar reach = 0.5f * size[size.maxAxis()];
    return reach > 0 ? std::max(settings.sleepAngularSpeed, settings.sleepLinearSpeed / reach) : settings.sleepAngularSpeed;
}

btTransform bodyTransform(const Body& b) {
    btTransform t;
    t.setRotation(bt(b.rot));
    t.setOrigin(bt(b.pos + b.rot * b.offset));
    return t;
}

}  // namespace

// Makes (again) the Bullet body of `b` from its collider, rigid body and
// object as they are now, keeping the velocity of a body that stays dynamic.
void Internals::rebuild(PhysicsWorld::Impl& impl, Body& b, const Settings& settings) {
    btVector3 keepVel(0, 0, 0), keepAng(0, 0, 0);
    bool hadDynamic = false;
    if (b.rb) {
        hadDynamic = b.mode == Mode::Dynamic;
        keepVel = b.rb->getLinearVelocity();
        keepAng = b.rb->getAngularVelocity();
        impl.dynamics.removeRigidBody(b.rb.get());
        b.rb.reset();
    }
    if (b.rigidbody && b.rigidbody->body_ == &b) b.rigidbody->body_ = nullptr;

    Collider& c = *b.collider;
    if (rigidbodyFor(c) || c.isTrigger) forgetSupport(impl, b);
    Object& o = *b.object;
    b.rigidbody = rigidbodyFor(c);
    b.mode = !b.rigidbody ? Mode::Static : b.rigidbody->isKinematic ? Mode::Kinematic : Mode::Dynamic;
    b.key = c.shapeKey();
    b.scale = o.lossyScale();
    b.center = c.center;
    b.offset = c.center * b.scale;
    b.trigger = c.isTrigger;
    b.hears = hearsContacts(o);
    rememberPose(b, o, o.position(), o.rotation());
    if (b.rigidbody) {
        b.mass = b.rigidbody->mass;
        b.drag = b.rigidbody->drag;
        b.angularDrag = b.rigidbody->angularDrag;
        b.gravity = b.rigidbody->useGravity;
    }

    // The shape.
    const Vec3 s = b.scale;
    const ShapeKey& k = b.key;
    b.shape.reset();
    switch (k.kind) {
        case ShapeKey::Box:
            b.shape = std::make_shared<btBoxShape>(btVector3(0.5f * safe(k.a * s.x), 0.5f * safe(k.b * s.y), 0.5f * safe(k.c * s.z)));
            break;
        case ShapeKey::Sphere:
            b.shape = std::make_shared<btSphereShape>(safe(k.a * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)})));
            break;
        case ShapeKey::Capsule:
        case ShapeKey::Cylinder: {
            const int axis = static_cast<int>(k.c);
            const float along = std::abs(s[axis]);
            const float across = std::max(std::abs(s[(axis + 1) % 3]), std::abs(s[(axis + 2) % 3]));
            const float r = safe(k.a * across);
            if (k.kind == ShapeKey::Capsule) {
                const float h = std::max(k.b * along - 2 * r, 0.0f);
                if (axis == 0) b.shape = std::make_shared<btCapsuleShapeX>(r, h);
                else if (axis == 2) b.shape = std::make_shared<btCapsuleShapeZ>(r, h);
                else b.shape = std::make_shared<btCapsuleShape>(r, h);
                break;
            }
            btVector3 half(r, r, r);
            half[axis] = safe(0.5f * k.b * along);
            std::shared_ptr<btCylinderShape> cylinder;
            if (axis == 0) cylinder = std::make_shared<btCylinderShapeX>(half);
            else if (axis == 2) cylinder = std::make_shared<btCylinderShapeZ>(half);
            else cylinder = std::make_shared<btCylinderShape>(half);
            // Bullet rounds it inside its outline; a thin coin keeps a thin rounding.
            cylinder->setMargin(std::min(settings.convexMargin, 0.3f * std::min(r, half[axis])));
            b.shape = std::move(cylinder);
            break;
        }
        case ShapeKey::ConvexMesh:
        case ShapeKey::ConcaveMesh: {
            if (!k.mesh) {
                if (!b.warnedNoMesh) log::error(o.path() + ": a MeshCollider without a mesh takes no part in physics");
                b.warnedNoMesh = true;
                break;
            }
            bool convex = k.kind == ShapeKey::ConvexMesh;
            if (!convex && b.mode == Mode::Dynamic) {
                if (!b.warnedConcave)
                    log::warn(o.path() + ": a moving body's MeshCollider uses its mesh's convex hull (set \"convex\": true)");
                b.warnedConcave = true;
                convex = true;
            }
            b.shape = Internals::meshShape(*k.mesh, convex, s, settings);
            if (!b.shape && !b.warnedNoMesh) {
                log::error(o.path() + ": the mesh \"" + k.mesh->name() + "\" has no triangles for a MeshCollider");
                b.warnedNoMesh = true;
            }
            break;
        }
    }
    if (!b.shape) return;

    // The body.
    const bool dynamic = b.mode == Mode::Dynamic;
    const float mass = dynamic ? std::max(b.mass, 1e-4f) : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (dynamic) b.shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.shape.get(), inertia);
    info.m_startWorldTransform = bodyTransform(b);
    info.m_friction = settings.friction;
    info.m_restitution = 0.0f;
    if (dynamic) {
        // Bullet keeps (1 - damping)^dt of a speed; drag takes away drag × speed per second.
        info.m_linearDamping = 1.0f - std::exp(-std::max(b.drag, 0.0f));
        info.m_angularDamping = 1.0f - std::exp(-std::max(b.angularDrag, 0.0f));
        info.m_linearSleepingThreshold = settings.sleepLinearSpeed;
        info.m_angularSleepingThreshold = angularSleepSpeed(*b.shape, settings);
        // A body slower than both rest speeds stops: a pile settles instead
        // of creeping, and can go to sleep.
        info.m_additionalDamping = settings.restLinearSpeed > 0 || settings.restAngularSpeed > 0;
        info.m_additionalLinearDampingThresholdSqr = settings.restLinearSpeed * settings.restLinearSpeed;
        info.m_additionalAngularDampingThresholdSqr = settings.restAngularSpeed * settings.restAngularSpeed;
    }
    b.rb = std::make_unique<btRigidBody>(info);
    b.parked = b.fallen = false;
    btRigidBody& rb = *b.rb;
    rb.setUserPointer(&b);
    int flags = rb.getCollisionFlags();
    if (b.mode == Mode::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    rb.setCollisionFlags(flags);
    if (dynamic && !b.gravity) rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);

    int group, mask;
    if (b.trigger) {
        group = kTriggerGroup;
        mask = kAllGroups;
    } else if (dynamic) {
        group = kDynamicGroup;
        mask = kAllGroups;
    } else {
        group = b.mode == Mode::Kinematic ? kKinematicGroup : kStaticGroup;
        mask = kDynamicGroup | kTriggerGroup;
    }
    impl.dynamics.addRigidBody(&rb, group, mask);
    b.group = group;
    b.mask = mask;
    if (dynamic && !b.gravity) rb.setGravity(btVector3(0, 0, 0));
    if (dynamic && b.shape->getShapeType() == CYLINDER_SHAPE_PROXYTYPE) {
        // At 0.02 s a step, a falling coin passes half its thickness in a step
        // from 0.8 m/s on, and through a coin beneath from 3 m/s: when it moves that
        // far, its middle is swept along the way and stops where it would
        // pass into something, instead of ending up inside the heap.
        const auto& cylinder = static_cast<const btCylinderShape&>(*b.shape);
        const btVector3 half = cylinder.getHalfExtentsWithMargin();
        const btScalar thin = std::min({half.x(), half.y(), half.z()});
        rb.setCcdMotionThreshold(thin);
        rb.setCcdSweptSphereRadius(0.9f * thin);
    }
    // Triggers and kinematic bodies never sleep: a trigger must keep testing
    // whatever comes near it, however still both stand.
    if (b.trigger || b.mode == Mode::Kinematic) rb.forceActivationState(DISABLE_DEACTIVATION);

    if (dynamic) {
        Rigidbody& r = *b.rigidbody;
        if (hadDynamic) {
            rb.setLinearVelocity(keepVel);
            rb.setAngularVelocity(keepAng);
        } else {
            rb.setLinearVelocity(bt(r.pendingVelocity_));
            rb.setAngularVelocity(bt(r.pendingAngular_));
        }
        r.pendingVelocity_ = r.pendingAngular_ = Vec3(0.0f);
    }
    if (b.rigidbody) b.rigidbody->body_ = &b;
    b.wasAwake = dynamic;
}

void PhysicsWorld::add(Collider& collider) {
    if (collider.body_) return;
    auto body = std::make_unique<Body>();
    Body& b = *body;
    b.collider = &collider;
    b.object = &collider.object();
    b.serial = impl_->nextSerial++;
    b.index = impl_->bodies.size();
    collider.body_ = &b;
    impl_->bodies.push_back(std::move(body));
    Internals::rebuild(*impl_, b, settings_);
    // A collider that comes before the object's current body shape takes its place.
    rigidbodyChanged(collider.object());
}

void PhysicsWorld::remove(Collider& collider, bool reassign) {
    Body* b = collider.body_;
    if (!b) return;
    forgetSupport(*impl_, *b);
    if (b->rb) impl_->dynamics.removeRigidBody(b->rb.get());
    if (b->rigidbody && b->rigidbody->body_ == b) {
        // Keep the body's motion for when it comes back.
        if (b->rb && b->mode == Mode::Dynamic) {
            b->rigidbody->pendingVelocity_ = glmv(b->rb->getLinearVelocity());
            b->rigidbody->pendingAngular_ = glmv(b->rb->getAngularVelocity());
        }
        b->rigidbody->body_ = nullptr;
    }
    collider.body_ = nullptr;
    Object* object = b->object;
    const std::size_t i = b->index;
    auto& bodies = impl_->bodies;
    if (i + 1 != bodies.size()) {
        bodies[i] = std::move(bodies.back());
        bodies[i]->index = i;
    }
    bodies.pop_back();
    // Another collider of the object may be the body's shape now.
    if (reassign) rigidbodyChanged(*object);
}

void PhysicsWorld::rigidbodyChanged(Object& object) {
    for (const auto& comp : object.components()) {
        auto* c = dynamic_cast<Collider*>(comp.get());
        if (!c || !c->body_) continue;
        Body& b = *c->body_;
        if (b.rigidbody != rigidbodyFor(*c) || Internals::needsRemake(b, settings_)) Internals::rebuild(*impl_, b, settings_);
    }
}

// ---------------------------------------------------------------------------
// Bringing the bodies to their objects.

namespace {

// Whether two bodies touch or nearly do, where they stand now.
struct Touch : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int,
                             int) override {
        touching = touching || p.getDistance() < btScalar(0.01);
        return 0;
    }
};

// Wakes what sleeps against `mover` where it stands now, but for its own
// riders, which move with it. Only what it touches: a dancer or a turning
// mount whose box holds a resting shard it never reaches leaves it at rest.
struct WakeInBox : btBroadphaseAabbCallback {
    WakeInBox(const Body& mover, btCollisionWorld& world) : mover(mover), world(world) {}
    const Body& mover;
    btCollisionWorld& world;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        Body* b = bodyOf(o);
        if (o->isActive() || !b || b->mode != Mode::Dynamic || b->restsOn == &mover) return true;
        Touch touch;
        world.contactPairTest(mover.rb.get(), o, touch);
        if (touch.touching) wake(*b);
        return true;
    }
};

}  // namespace

// Whether the Bullet body of `b` no longer matches its collider and rigid
// body (shape, trigger switch, offset, kind of body, mass, drag); applies a
// change of the gravity switch on the spot.
bool Internals::needsRemake(Body& b, const Settings& settings) {
    const Collider& c = *b.collider;
    if (!(c.shapeKey() == b.key) || c.isTrigger != b.trigger || c.center != b.center) return true;
    // A component that hears trigger contacts came or went: the pairs are sought again.
    if (hearsContacts(*b.object) != b.hears) return true;
    if (!b.rigidbody) return b.mode != Mode::Static;
    const Rigidbody& r = *b.rigidbody;
    const Mode want = r.isKinematic ? Mode::Kinematic : Mode::Dynamic;
    if (want != b.mode) return true;
    if (want != Mode::Dynamic) return false;
    if (r.mass != b.mass || r.drag != b.drag || r.angularDrag != b.angularDrag) return true;
    if (r.useGravity != b.gravity && b.rb) {
        b.gravity = r.useGravity;
        btRigidBody& rb = *b.rb;
        wake(b);  // first: a parked body has no mass to weigh
        if (b.gravity) {
            rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(bt(settings.gravity));
        } else {
            rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(btVector3(0, 0, 0));
        }
    }
    return false;
}

void Internals::syncBodies(PhysicsWorld::Impl& impl, const Settings& settings) {
    for (std::size_t i = 0; i < impl.bodies.size(); ++i) {
        Body& b = *impl.bodies[i];
        Object& o = *b.object;
        // An object whose pose stamp has not moved stands as it stood.
        const bool moved = o.poseStamp() != b.poseStamp;
        const bool remake = Internals::needsRemake(b, settings);
        if (remake || (moved && o.lossyScale() != b.scale)) {
            Internals::rebuild(impl, b, settings);
            continue;
        }
        if (!b.rb || !moved) continue;
        // A rider whose parent alone moved goes with its support (carryRiders).
        if (riding(b) && b.restsOn->support && o.localPosition() == b.localPos && o.localRotation() == b.localRot) continue;

        // The pose.
        const Vec3 pos = o.position();
        const Quat rot = o.rotation();
        b.poseStamp = o.poseStamp();
        if (pos == b.pos && rot == b.rot) continue;
        if (b.mode == Mode::Dynamic && o.localPosition() == b.localPos && o.localRotation() == b.localRot) {
            // Only its parent moved (a spinning ring under a heap of coins). A
            // simulated body is not carried: it stays where the simulation has
            // it, so a heap lies still on the turning board instead of being
            // swept through it.
            o.setPosition(b.pos);
            o.setRotation(b.rot);
            rememberPose(b, o, o.position(), o.rotation());
            continue;
        }
        rememberPose(b, o, pos, rot);
        btRigidBody& rb = *b.rb;
        const btTransform t = bodyTransform(b);
        switch (b.mode) {
            case Mode::Dynamic:
                // Code put the object somewhere: the body jumps there, keeping
                // its motion, and rests on nothing until it lands.
                wake(b);
                rb.setCenterOfMassTransform(t);
                b.restsOn = nullptr;
                break;
            case Mode::Kinematic:
                // The simulation works out the velocity from the last pose to this one.
                rb.setWorldTransform(t);
                break;
            case Mode::Static: {
                const btTransform from = rb.getWorldTransform();
                rb.setWorldTransform(t);
                rb.setInterpolationWorldTransform(t);
                impl.dynamics.updateSingleAabb(&rb);
                if (!b.trigger) {
                    // What lies on it is carried from now on; whatever else was
                    // resting against it must notice.
                    supportMoved(impl, b, from);
                    btVector3 lo, hi;
                    rb.getCollisionShape()->getAabb(t, lo, hi);
                    WakeInBox wake(b, impl.dynamics);
                    impl.broadphase.aabbTest(lo, hi, wake);
                }
                continue;
            }
        }
        impl.dynamics.updateSingleAabb(&rb);
    }
}

}  // namespace engine::physics
