// Which pairs of colliders get a contact test: the broadphase filter (groups,
// and triggers only where someone listens) and the box pre-test that lets
// pairs standing clearly apart skip the narrow phase.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.hpp"

namespace engine::physics {
namespace {

// The pair has no contact points from earlier steps.
bool untouched(const btBroadphasePair& pair) {
    // Bullet creates the algorithm when a pair first reaches the narrow phase, so without one
    // there can be no contact points.
    if (!pair.m_algorithm) return true;
    static btManifoldArray manifolds;
    // The array is shared by all calls and getAllContactManifolds appends to it, so the previous
    // pair's manifolds must be dropped first.
    manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i)
        if (manifolds[i]->getNumContacts() > 0) return false;
    return true;
}

}  // namespace

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    // Two solid bodies need their contact whoever listens; past this line at least one of the two
    // is a trigger.
    if (o0->hasContactResponse() && o1->hasContactResponse()) return true;
    const Body* b0 = bodyOf(o0);
    const Body* b1 = bodyOf(o1);
    if (!b0 || !b1) return true;
    // An object's own colliders don't trigger each other. When `hears` goes stale, needsRemake has
    // the body rebuilt and added again, which brings its pairs back through this filter.
    return b0->object != b1->object && (b0->hears || b1->hears);
}

// A separating axis test on the six face normals of the two oriented boxes. The nine
// edge-cross-edge axes are left out, so true proves a gap while false only means none was found.
bool boxesApart(const btCollisionObject& a, const btCollisionObject& b) {
    const btCollisionShape& sa = *a.getCollisionShape();
    const btCollisionShape& sb = *b.getCollisionShape();
    if (!sa.isConvex() || !sb.isConvex()) return false;
    btTransform identity;
    identity.setIdentity();
    btVector3 loA, hiA, loB, hiB;
    sa.getAabb(identity, loA, hiA);
    sb.getAabb(identity, loB, hiB);
    const btTransform& ta = a.getWorldTransform();
    const btTransform& tb = b.getWorldTransform();
    // Growing one box is enough, as both loops use halfA. Unturned unit cubes with a threshold of
    // 0.02 reach 0.52 + 0.5 = 1.02: centres 1.01 apart still get their test, 1.05 apart do not.
    const btVector3 halfA = (hiA - loA) * btScalar(0.5) + btVector3(1, 1, 1) * gContactBreakingThreshold;
    const btVector3 halfB = (hiB - loB) * btScalar(0.5);
    const btVector3 gap = tb((loB + hiB) * btScalar(0.5)) - ta((loA + hiA) * btScalar(0.5));
    const btMatrix3x3& ra = ta.getBasis();
    const btMatrix3x3& rb = tb.getBasis();
    for (int i = 0; i < 3; ++i) {
        const btVector3 axis = ra.getColumn(i);
        const btScalar reach = halfA[i] + std::abs(axis.dot(rb.getColumn(0))) * halfB.x() +
                               std::abs(axis.dot(rb.getColumn(1))) * halfB.y() + std::abs(axis.dot(rb.getColumn(2))) * halfB.z();
        if (std::abs(axis.dot(gap)) > reach) return true;
    }
    for (int i = 0; i < 3; ++i) {
        const btVector3 axis = rb.getColumn(i);
        const btScalar reach = halfB[i] + std::abs(axis.dot(ra.getColumn(0))) * halfA.x() +
                               std::abs(axis.dot(ra.getColumn(1))) * halfA.y() + std::abs(axis.dot(ra.getColumn(2))) * halfA.z();
        if (std::abs(axis.dot(gap)) > reach) return true;
    }
    return false;
}

namespace {

// How far `other` reaches from its middle along `n` (in its own space): a
// cylinder exactly, any other shape by the box around it.
btScalar reachAlong(const btCollisionShape& other, const btVector3& half, const btVector3& n) {
    if (other.getShapeType() == CYLINDER_SHAPE_PROXYTYPE) {
        const auto& cylinder = static_cast<const btCylinderShape&>(other);
        const int axis = cylinder.getUpAxis();
        const btScalar along = std::abs(n[axis]);
        const btScalar across = std::sqrt(std::max(btScalar(0), btScalar(1) - along * along));
        return half[axis] * along + half[(axis + 1) % 3] * across;
    }
    return std::abs(n.x()) * half.x() + std::abs(n.y()) * half.y() + std::abs(n.z()) * half.z();
}

// Whether `other` stands outside one of the face planes of `hull`.
bool outsideFace(const btCollisionObject& hull, const btAlignedObjectArray<btVector4>& planes, const btCollisionObject& other) {
    const btCollisionShape& so = *other.getCollisionShape();
    btTransform identity;
    identity.setIdentity();
    btVector3 lo, hi;
    so.getAabb(identity, lo, hi);
    const btVector3 half = (hi - lo) * btScalar(0.5);
    // The other's middle and axes in the hull's space.
    const btTransform rel = hull.getWorldTransform().inverseTimes(other.getWorldTransform());
    const btVector3 mid = rel((lo + hi) * btScalar(0.5));
    const btMatrix3x3& turn = rel.getBasis();
    for (int i = 0; i < planes.size(); ++i) {
        const btVector4& p = planes[i];
        const btVector3 n(p.x(), p.y(), p.z());
        // The plane's normal in the other's own space.
        const btVector3 local = n * turn;
        if (n.dot(mid) - reachAlong(so, half, local) > p.w() + gContactBreakingThreshold) return true;
    }
    return false;
}

}  // namespace

bool planesApart(const btCollisionObject& a, const btCollisionObject& b) {
    const btCollisionShape& sa = *a.getCollisionShape();
    const btCollisionShape& sb = *b.getCollisionShape();
    if (!sa.isConvex() || !sb.isConvex()) return false;
    if (const auto* planes = planesOf(sa); planes && outsideFace(a, *planes, b)) return true;
    if (const auto* planes = planesOf(sb); planes && outsideFace(b, *planes, a)) return true;
    return false;
}

void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // A pair in touch (much of a settled heap) goes straight to its test.
    if (dispatcher.needsCollision(a, b) && untouched(pair) && (boxesApart(*a, *b) || planesApart(*a, *b))) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace engine::physics
