// Queries on the physics world: raycasts, overlaps, overlapAt (what colliders
// would meet at another pose) and reportContactsNow. Each first brings the
// bodies to where their objects stand, so it sees the world as it is now.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.hpp"

namespace engine::physics {
namespace {

// A point inside a convex shape, in its own space: its middle, or the
// middle of its corners. False: no such point is known (a triangle mesh).
bool innerPoint(const btCollisionShape& shape, btVector3& at) {
    // These four kinds are built around their own origin, so the origin lies inside them. The
    // answer is in the shape's space, and the caller still has to place it in the world.
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
        case SPHERE_SHAPE_PROXYTYPE:
        case CAPSULE_SHAPE_PROXYTYPE:
        case CYLINDER_SHAPE_PROXYTYPE:
            at.setValue(0, 0, 0);
            return true;
        case CONVEX_HULL_SHAPE_PROXYTYPE: {
            const auto& hull = static_cast<const btConvexHullShape&>(shape);
            // A hull without corners has no middle, and the division below would be by zero.
            if (hull.getNumPoints() == 0) return false;
            at.setValue(0, 0, 0);
            for (int i = 0; i < hull.getNumPoints(); ++i) at += hull.getUnscaledPoints()[i];
            // The mean of a hull's corners lies inside it. The corners are stored unscaled, so the
            // scale is applied axis by axis at the end: corners at x = 0 and x = 2 with scale 3
            // give a mean of 1 and a point at x = 3.
            at = at / static_cast<btScalar>(hull.getNumPoints()) * hull.getLocalScalingNV();
            return true;
        }
        default: return false;
    }
}

// Whether a point inside `other` lies inside the box `probe`: they overlap.
bool surelyOverlaps(const btCollisionObject& probe, const btCollisionObject& other) {
    if (probe.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    btVector3 inner;
    if (!innerPoint(*other.getCollisionShape(), inner)) return false;
    const auto& box = static_cast<const btBoxShape&>(*probe.getCollisionShape());
    // The point goes from the other shape's space to the world, then into the box's own space,
    // where the test is a plain comparison with the half extents however the box is turned.
    const btVector3 local = probe.getWorldTransform().invXform(other.getWorldTransform()(inner));
    const btVector3 half = box.getHalfExtentsWithMargin();
    // False does not mean apart: the shapes may still overlap away from this one point, so the
    // caller goes on to the contact test.
    return std::abs(local.x()) < half.x() && std::abs(local.y()) < half.y() && std::abs(local.z()) < half.z();
}

// Gathers the bodies that one probe overlaps. Bodies reach `found` by two ways, the early test in
// needsCollision and the contact points in addSingleResult, and may be in it several times until
// sortedColliders.
struct Collect : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    bool hitTriggers = true;
    bool hitDynamic = true;
    // Found before the contact test (mutable: needsCollision is const).
    mutable std::vector<Body*> found;
    explicit Collect(const btCollisionObject* s) : self(s) {
        m_collisionFilterGroup = kAllGroups;
        m_collisionFilterMask = kAllGroups;
    }
    // Colliders that clearly stand apart from the probe, or clearly overlap
    // it, are settled here without the contact test.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!o->getUserPointer()) return false;
        // A body without contact response is taken for a trigger, as in the step.
        if (!hitTriggers && !o->hasContactResponse()) return false;
        if (!hitDynamic && !o->isStaticOrKinematicObject()) return false;
        if (boxesApart(*self, *o)) return false;
        if (surelyOverlaps(*self, *o)) {
            found.push_back(bodyOf(o));
            return false;
        }
        return true;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Bullet also reports points of shapes that are near but still separate, with a positive
        // distance. Zero counts as touching, as it does in the step.
        if (cp.getDistance() > 0) return 0;
        // The probe can come as either of the two objects, so the other one is found by comparing
        // with `self`.
        const btCollisionObject* other = w0->getCollisionObject() == self ? w1->getCollisionObject() : w0->getCollisionObject();
        if (Body* b = bodyOf(other)) found.push_back(b);
        return 0;
    }
};

// A body with several contact points was found several times. Sorting by serial puts its copies
// side by side for unique and makes the order independent of addresses: serials 7, 3, 7 give 3, 7.
std::vector<Collider*> sortedColliders(std::vector<Body*>& found) {
    std::sort(found.begin(), found.end(), [](const Body* x, const Body* y) { return x->serial < y->serial; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<Collider*> out;
    out.reserve(found.size());
    for (Body* b : found) out.push_back(b->collider);
    return out;
}

// The root counts as part of its own subtree.
bool inSubtree(const Object& o, const Object& root) {
    for (const Object* p = &o; p; p = p->parent())
        if (p == &root) return true;
    return false;
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycastHit(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                   bool hitTriggers) {
    const float len = glm::length(direction);
    // Written as negations so that NaN fails too, besides zero length and zero or negative
    // distances.
    if (!(len > 0) || !(maxDistance > 0)) return std::nullopt;
    Internals::syncBodies(*impl_, settings_);
    const Vec3 dir = direction / len;
    // An infinite distance would give the ray an end point of infinities or NaN (0 × infinity), so
    // it is cut to a large finite one.
    const float reach = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    const btVector3 from = bt(origin), to = bt(origin + dir * reach);
    struct Closest : btCollisionWorld::ClosestRayResultCallback {
        bool triggers;
        Closest(const btVector3& f, const btVector3& t, bool trig) : ClosestRayResultCallback(f, t), triggers(trig) {
            m_collisionFilterGroup = kAllGroups;
            m_collisionFilterMask = kAllGroups;
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return o->getUserPointer() && (triggers || o->hasContactResponse());
        }
    } cb(from, to, hitTriggers);
    impl_->dynamics.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    Body* b = bodyOf(cb.m_collisionObject);
    if (!b) return std::nullopt;
    RaycastHit hit;
    hit.collider = b->collider;
    hit.point = glmv(cb.m_hitPointWorld);
    hit.normal = glmv(cb.m_hitNormalWorld.normalized());
    // `dir` has unit length, so the hit fraction times the reach is the distance: 0.25 of a reach
    // of 40 is 10.
    hit.distance = cb.m_closestHitFraction * reach;
    return hit;
}

Object* PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance) {
    auto hit = raycastHit(origin, direction, maxDistance);
    return hit ? &hit->object() : nullptr;
}

std::vector<Collider*> PhysicsWorld::overlapping(Collider& collider) {
    Internals::syncBodies(*impl_, settings_);
    Body* b = collider.body_;
    if (!b || !b->rb) return {};
    Collect cb(b->rb.get());
    // Bullet does not test an object against itself, so the collider is not in its own answer, but
    // other colliders of the same object can be.
    impl_->dynamics.contactTest(b->rb.get(), cb);
    return sortedColliders(cb.found);
}

std::vector<Collider*> PhysicsWorld::overlapAt(const std::vector<Collider*>& colliders, const Object& root,
                                               const Vec3& position, const Quat& rotation, bool dynamicBodies) {
    Internals::syncBodies(*impl_, settings_);
    const Vec3 rootPos = root.position();
    const Quat rootInv = glm::inverse(root.rotation());
    std::vector<Body*> found;
    for (Collider* c : colliders) {
        Body* b = c ? c->body_ : nullptr;
        if (!b || !b->rb) continue;
        // The collider's object where it would stand with root at the given pose.
        const Quat rot = rotation * (rootInv * b->rot);
        // With root unturned at (10, 0, 0) and the collider's object at (12, 0, 0), a pose at (0,
        // 5, 0) turned 90° about z carries the offset (2, 0, 0) to (0, 2, 0), so the object would
        // stand at (0, 7, 0).
        const Vec3 pos = position + rotation * (rootInv * (b->pos - rootPos));
        btTransform t;
        t.setRotation(bt(rot));
        t.setOrigin(bt(pos + rot * b->offset));
        // The probe borrows the body's shape and is never added to the world, so the real body
        // stays where it is. That body can therefore be found too, and the subtree test below
        // drops it.
        btCollisionObject probe;
        probe.setCollisionShape(b->shape.get());
        probe.setWorldTransform(t);
        Collect cb(&probe);
        cb.hitDynamic = dynamicBodies;
        impl_->dynamics.contactTest(&probe, cb);
        for (Body* f : cb.found)
            if (!inSubtree(*f->object, root)) found.push_back(f);
    }
    // Two of the colliders may have found the same body; it is given once.
    return sortedColliders(found);
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& centre, float radius, bool hitTriggers) {
    Internals::syncBodies(*impl_, settings_);
    // A zero or negative radius still tests a tiny sphere, in effect a point.
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    btTransform t;
    t.setIdentity();
    t.setOrigin(bt(centre));
    probe.setWorldTransform(t);
    Collect cb(&probe);
    cb.hitTriggers = hitTriggers;
    impl_->dynamics.contactTest(&probe, cb);
    return sortedColliders(cb.found);
}

void PhysicsWorld::reportContactsNow(Object& root) {
    Impl& impl = *impl_;
    Internals::syncBodies(impl, settings_);
    std::vector<Collider*> mine;
    root.getComponentsInChildren<Collider>(mine);
    std::vector<PairKey> added;
    for (Collider* c : mine) {
        Body* b = c->body_;
        if (!b || !b->rb) continue;
        Collect cb(b->rb.get());
        impl.dynamics.contactTest(b->rb.get(), cb);
        for (Body* f : cb.found) {
            // The same conditions as for a contact in the step: at least one trigger, two
            // different objects, and someone who hears it.
            if ((!b->trigger && !f->trigger) || f->object == b->object || !(b->hears || f->hears)) continue;
            const PairKey key = pairOf(*b, *f);
            if (std::binary_search(impl.overlapping.begin(), impl.overlapping.end(), key)) continue;
            // When both colliders are in root's subtree, each finds the other. pairOf orders the
            // serials, so 9 with 5 and 5 with 9 are both {5, 9} and the second is dropped.
            if (std::find(added.begin(), added.end(), key) != added.end()) continue;
            added.push_back(key);
            impl.begins.push_back(Begin{key, Ref<Collider>(b->collider), Ref<Collider>(f->collider)});
        }
    }
    if (added.empty()) return;
    // Added only after the loop, because the binary search above needs the list sorted. It must be
    // done before dispatching: the step, or a callback that calls this again, then finds these
    // pairs known and does not repeat them.
    impl.overlapping.insert(impl.overlapping.end(), added.begin(), added.end());
    std::sort(impl.overlapping.begin(), impl.overlapping.end());
    Internals::dispatchBegins(impl);
}

// ---------------------------------------------------------------------------
// The current world's queries.

Object* raycast(const Vec3& origin, const Vec3& direction, float maxDistance) {
    World* w = World::currentOrNull();
    PhysicsWorld* p = w ? PhysicsWorld::of(*w) : nullptr;
    return p ? p->raycast(origin, direction, maxDistance) : nullptr;
}

std::vector<Collider*> overlapping(Collider& collider) {
    PhysicsWorld* p = PhysicsWorld::of(collider.world());
    // A world without physics gives an empty answer, not an error.
    return p ? p->overlapping(collider) : std::vector<Collider*>{};
}

std::vector<Collider*> overlapAt(const std::vector<Collider*>& colliders, const Object& root, const Vec3& position,
                                 const Quat& rotation) {
    PhysicsWorld* p = PhysicsWorld::of(root.world());
    return p ? p->overlapAt(colliders, root, position, rotation) : std::vector<Collider*>{};
}

}  // namespace engine::physics
