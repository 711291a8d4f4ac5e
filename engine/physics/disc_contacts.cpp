// Contacts of thin discs (the coins, the turntable) with each other and with
// boxes (the board, the mounts). Bullet's general convex test finds one point
// of a face-to-face contact per step, always on a rim: a coin lying on
// another rocks from rim to rim, and its whole heap stays awake. Here a face
// on a face gets all its points in one step, at a fraction of the cost: the
// face that separates the two most (the board's, the turntable's) is the
// reference, the other body's facing cap (an octagon on its rim) is cut to
// the column over it, and the corners within reach of it are the contact.
// They replace the points of the step before, whose face may be another.
// A rim against a rim, a coin on its edge or a thick cylinder go to Bullet's
// general convex test.
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/physics/physics_internal.hpp"

namespace engine::physics {
namespace {

constexpr int kSides = 8;                // of the octagon that stands for a cap
constexpr int kMaxPoints = 2 * kSides + 8;  // a clipped polygon has at most this many corners
constexpr btScalar kThin = 0.5f;         // a disc's half height is at most this share of its radius
constexpr btScalar kFaceOn = 0.7071f;    // a face lies on a face within 45° of tilt
// A reference face is kept while the other side separates by at most this
// much more: the points do not jump between two nearly equal choices.
constexpr btScalar kKeepReference = 0.002f;

// The corners of a regular octagon around the unit circle.
struct Octagon {
    std::array<btScalar, kSides> cos, sin;
    Octagon() {
        for (int k = 0; k < kSides; ++k) {
            const double t = 2 * 3.14159265358979323846 * k / kSides;
            cos[k] = btScalar(std::cos(t));
            sin[k] = btScalar(std::sin(t));
        }
    }
};
const Octagon kOctagon;

struct Disc {
    btVector3 c, a, u, v;  // centre, axis, two directions across
    btScalar r, h;         // radius, half height
};

struct Box {
    btVector3 c;
    btVector3 e[3];  // axes
    btVector3 half;
};

Disc discOf(const btCollisionObjectWrapper& w) {
    const auto& shape = *static_cast<const btCylinderShape*>(w.getCollisionShape());
    const int up = shape.getUpAxis();
    const btVector3 half = shape.getHalfExtentsWithMargin();
    const btMatrix3x3& basis = w.getWorldTransform().getBasis();
    return Disc{w.getWorldTransform().getOrigin(), basis.getColumn(up), basis.getColumn((up + 1) % 3),
                basis.getColumn((up + 2) % 3), half[(up + 1) % 3], half[up]};
}

Box boxOf(const btCollisionObjectWrapper& w) {
    const auto& shape = *static_cast<const btBoxShape*>(w.getCollisionShape());
    const btMatrix3x3& basis = w.getWorldTransform().getBasis();
    return Box{w.getWorldTransform().getOrigin(), {basis.getColumn(0), basis.getColumn(1), basis.getColumn(2)},
               shape.getHalfExtentsWithMargin()};
}

bool isThinDisc(const btCollisionShape& s) {
    if (s.getShapeType() != CYLINDER_SHAPE_PROXYTYPE) return false;
    const auto& c = static_cast<const btCylinderShape&>(s);
    const int up = c.getUpAxis();
    const btVector3 half = c.getHalfExtentsWithMargin();
    return half[up] <= kThin * half[(up + 1) % 3];
}

// How far each body reaches from its centre along the unit direction n.
btScalar reach(const Disc& d, const btVector3& n) {
    const btScalar along = std::abs(d.a.dot(n));
    return d.h * along + d.r * std::sqrt(std::max(btScalar(0), 1 - along * along));
}
btScalar reach(const Box& b, const btVector3& n) {
    return b.half[0] * std::abs(b.e[0].dot(n)) + b.half[1] * std::abs(b.e[1].dot(n)) + b.half[2] * std::abs(b.e[2].dot(n));
}

// How far apart two bodies stand along n (negative: they overlap that deep).
template <class A, class B>
btScalar gapAlong(const A& a, const B& b, const btVector3& n) {
    return std::abs((b.c - a.c).dot(n)) - reach(a, n) - reach(b, n);
}

// A convex polygon in space, cut down to the side dot(normal, p) <= offset.
struct Polygon {
    std::array<btVector3, kMaxPoints> p;
    int n = 0;
    void clip(const btVector3& normal, btScalar offset) {
        std::array<btScalar, kMaxPoints> side;
        bool cut = false;
        for (int i = 0; i < n; ++i) cut |= (side[i] = normal.dot(p[i]) - offset) > 0;
        if (!cut) return;  // all of it inside (a coin lying within the board)
        std::array<btVector3, kMaxPoints> out;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const btVector3& x = p[i];
            const btVector3& y = p[(i + 1) % n];
            const btScalar dx = side[i], dy = side[(i + 1) % n];
            if (dx <= 0 && m < kMaxPoints) out[m++] = x;
            if ((dx < 0) != (dy < 0) && dx != dy && m < kMaxPoints) out[m++] = x + (y - x) * (dx / (dx - dy));
        }
        p = out;
        n = m;
    }
};

// Two directions across a disc's axis, the first along `toward` where that
// leans off the axis (by more than about a degree), else the disc's own.
void across(const Disc& d, const btVector3& toward, btVector3& x, btVector3& y) {
    const btVector3 flat = toward - d.a * d.a.dot(toward);
    const btScalar len2 = flat.length2();
    if (len2 > btScalar(3e-4) * toward.length2()) {
        x = flat / std::sqrt(len2);
        y = d.a.cross(x);
    } else {
        x = d.u;
        y = d.v;
    }
}

// The cap of a disc that faces along -n, as an octagon on its rim with a
// corner at the rim's lowest point: a tilted coin rests on the very point
// of its rim that reaches furthest, however it is turned about its axis.
Polygon capFacing(const Disc& d, const btVector3& n) {
    const btScalar side = d.a.dot(n) > 0 ? -1 : 1;
    const btVector3 centre = d.c + d.a * (side * d.h);
    btVector3 x, y;
    across(d, -n, x, y);
    x *= d.r;
    y *= d.r;
    Polygon poly;
    for (int k = 0; k < kSides; ++k) poly.p[poly.n++] = centre + x * kOctagon.cos[k] + y * kOctagon.sin[k];
    return poly;
}

// Cuts a polygon to the column over a disc's cap: an octagon around its rim
// with the middle of a side toward `toward`, where the other body lies.
void clipToDisc(Polygon& poly, const Disc& d, const btVector3& toward) {
    btVector3 x, y;
    across(d, toward, x, y);
    for (int k = 0; k < kSides; ++k) {
        const btVector3 out = x * kOctagon.cos[k] + y * kOctagon.sin[k];
        poly.clip(out, out.dot(d.c) + d.r);
    }
}

// The face of a box that faces along -n, when one lies within 45° of facing
// so; and cutting a polygon to the column over a face.
bool faceFacing(const Box& b, const btVector3& n, Polygon& poly) {
    int i = 0;
    for (int k = 1; k < 3; ++k)
        if (std::abs(b.e[k].dot(n)) > std::abs(b.e[i].dot(n))) i = k;
    if (std::abs(b.e[i].dot(n)) < kFaceOn) return false;
    const btVector3 out = b.e[i] * (b.e[i].dot(n) > 0 ? -1 : 1);
    const btVector3 centre = b.c + out * b.half[i];
    const btVector3 s = b.e[(i + 1) % 3] * b.half[(i + 1) % 3];
    const btVector3 t = b.e[(i + 2) % 3] * b.half[(i + 2) % 3];
    poly.p[0] = centre + s + t;
    poly.p[1] = centre - s + t;
    poly.p[2] = centre - s - t;
    poly.p[3] = centre + s - t;
    poly.n = 4;
    return true;
}

void clipToFace(Polygon& poly, const Box& b, int face) {
    for (int k = 1; k < 3; ++k) {
        const int j = (face + k) % 3;
        poly.clip(b.e[j], b.e[j].dot(b.c) + b.half[j]);
        poly.clip(-b.e[j], -b.e[j].dot(b.c) + b.half[j]);
    }
}

// The points of a contact as Bullet takes them: the normal out of body 1,
// the point on body 1 and the distance (negative: that deep inside).
struct Contact {
    btVector3 normal, point;
    btScalar distance;
};
struct Contacts {
    std::array<Contact, 4> c;
    int n = 0;
};

// Reports the corners of `poly` (on the incident body) that lie within the
// contact distance of the reference plane (normal n out of the reference
// body, through `plane`), at most four: the deepest and those that span the
// widest area with it.
void report(const Polygon& poly, const btVector3& n, const btVector3& plane, bool referenceIsBody1, btScalar reachOut,
            Contacts& out) {
    std::array<btScalar, kMaxPoints> dist;
    std::array<int, kMaxPoints> near;
    int count = 0;
    for (int i = 0; i < poly.n; ++i) {
        dist[i] = n.dot(poly.p[i] - plane);
        if (dist[i] <= reachOut) near[count++] = i;
    }
    if (count == 0) return;
    std::array<int, 4> keep{};
    int kept = 0;
    if (count <= 4) {
        for (int i = 0; i < count; ++i) keep[kept++] = near[i];
    } else {
        int i0 = near[0];
        for (int k = 1; k < count; ++k)
            if (dist[near[k]] < dist[i0]) i0 = near[k];
        const btVector3& p0 = poly.p[i0];
        int i1 = i0;
        btScalar best = -1;
        for (int k = 0; k < count; ++k)
            if (const btScalar d2 = (poly.p[near[k]] - p0).length2(); d2 > best) best = d2, i1 = near[k];
        const btVector3 edge = poly.p[i1] - p0;
        int i2 = i0, i3 = i0;
        btScalar most = 0, least = 0;
        for (int k = 0; k < count; ++k) {
            const btScalar side = edge.cross(poly.p[near[k]] - p0).dot(n);
            if (side > most) most = side, i2 = near[k];
            if (side < least) least = side, i3 = near[k];
        }
        keep[kept++] = i0;
        if (i1 != i0) keep[kept++] = i1;
        if (i2 != i0) keep[kept++] = i2;
        if (i3 != i0) keep[kept++] = i3;
    }
    for (int k = 0; k < kept; ++k) {
        const btVector3& p = poly.p[keep[k]];
        const btScalar d = dist[keep[k]];
        out.c[out.n++] = referenceIsBody1 ? Contact{n, p - n * d, d} : Contact{-n, p, d};
    }
}

// A face-to-face contact of two discs, or false when the general test must decide.
bool discOnDisc(const Disc& d0, const Disc& d1, bool lastReferenceWas1, bool& referenceIs1, btScalar reachOut,
                Contacts& out) {
    const btScalar gap0 = gapAlong(d0, d1, d0.a), gap1 = gapAlong(d0, d1, d1.a);
    const btVector3 between = d1.c - d0.c;
    const btScalar apart = between.length();
    if (gap0 > reachOut || gap1 > reachOut) return true;
    if (apart > SIMD_EPSILON && gapAlong(d0, d1, between / apart) > reachOut) return true;
    // A much wider disc is the floor; else the face that separates them most.
    if (d0.r > 1.5f * d1.r) referenceIs1 = false;
    else if (d1.r > 1.5f * d0.r) referenceIs1 = true;
    else referenceIs1 = lastReferenceWas1 ? gap1 + kKeepReference >= gap0 : gap1 > gap0 + kKeepReference;
    const Disc& ref = referenceIs1 ? d1 : d0;
    const Disc& inc = referenceIs1 ? d0 : d1;
    const btVector3 toInc = inc.c - ref.c;
    const btVector3 n = ref.a * (ref.a.dot(toInc) >= 0 ? 1 : -1);
    if (std::abs(inc.a.dot(n)) < kFaceOn) return false;
    const btScalar gap = referenceIs1 ? gap1 : gap0;
    const btVector3 sideways = toInc - n * n.dot(toInc);
    const btScalar side = sideways.length();
    if (side > SIMD_EPSILON) {
        const btScalar sideGap = gapAlong(d0, d1, sideways / side);
        if (sideGap > reachOut) return true;
        if (sideGap > gap) return false;  // rim against rim
    }
    Polygon poly = capFacing(inc, n);
    clipToDisc(poly, ref, toInc);
    report(poly, n, ref.c + n * ref.h, referenceIs1, reachOut, out);
    return true;
}

// A disc's cap on a box's face or a box's face on a disc's cap, or false
// when the general test must decide.
bool discOnBox(const Disc& d, const Box& b, bool discIs1, btScalar reachOut, Contacts& out) {
    int face = 0;
    btScalar faceGap = -BT_LARGE_FLOAT, otherGap = -BT_LARGE_FLOAT;
    for (int i = 0; i < 3; ++i) {
        const btScalar g = gapAlong(d, b, b.e[i]);
        if (g > reachOut) return true;
        if (g > faceGap) otherGap = faceGap, faceGap = g, face = i;
        else otherGap = std::max(otherGap, g);
    }
    const btScalar capGap = gapAlong(d, b, d.a);
    if (capGap > reachOut) return true;
    const btVector3 toDisc = d.c - b.c;
    if (capGap > faceGap + kKeepReference) {
        // The box rests on the disc's cap (a coin lying across a post).
        const btVector3 n = d.a * (d.a.dot(toDisc) <= 0 ? 1 : -1);
        Polygon poly;
        if (!faceFacing(b, n, poly)) return false;  // the box rests on an edge or a corner
        clipToDisc(poly, d, -toDisc);
        report(poly, n, d.c + n * d.h, discIs1, reachOut, out);
        return true;
    }
    const btVector3 n = b.e[face] * (b.e[face].dot(toDisc) >= 0 ? 1 : -1);
    if (std::abs(d.a.dot(n)) < kFaceOn || otherGap > faceGap - kKeepReference) return false;
    Polygon poly = capFacing(d, n);
    clipToFace(poly, b, face);
    report(poly, n, b.c + n * b.half[face], !discIs1, reachOut, out);
    return true;
}

// A disc deep inside a hull (a pot's coin among its shards at the break,
// where the intact pot held it) meets it only once it comes near its
// surface: deep inside, no contact. The general test would look for the
// least way out among all directions, many times as dear, and shoot the
// coin out of the shard as it flies; so the shards fly off around the
// coins and the coins fall out of the broken pot. Near the surface (or
// outside) the general test keeps the contact.
constexpr btScalar kDeep = 0.03f;  // m behind every face: well past the margins and the contact distance

bool deepInHull(const Disc& d, const btCollisionObjectWrapper& hull) {
    const btAlignedObjectArray<btVector4>* planes = planesOf(*hull.getCollisionShape());
    if (!planes || planes->size() == 0) return false;
    const btTransform& t = hull.getWorldTransform();
    for (int i = 0; i < planes->size(); ++i) {
        const btVector4& p = (*planes)[i];
        const btVector3 n = t.getBasis() * btVector3(p.x(), p.y(), p.z());
        const btScalar offset = p.w() + n.dot(t.getOrigin());
        const btScalar along = n.dot(d.a);
        const btScalar reach = d.h * std::abs(along) + d.r * std::sqrt(std::max(btScalar(0), 1 - along * along));
        if (n.dot(d.c) - reach - offset > -kDeep) return false;
    }
    return true;
}

class DiscAlgorithm : public btCollisionAlgorithm {
public:
    DiscAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                  const btCollisionObjectWrapper* w1)
        : btCollisionAlgorithm(ci) {
        manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
    }
    ~DiscAlgorithm() override {
        if (general_) {
            general_->~btCollisionAlgorithm();
            m_dispatcher->freeCollisionAlgorithm(general_);
        }
        m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo& info,
                          btManifoldResult* out) override {
        out->setPersistentManifold(manifold_);
        const btCollisionShape& s0 = *w0->getCollisionShape();
        const btCollisionShape& s1 = *w1->getCollisionShape();
        const btScalar reachOut = manifold_->getContactBreakingThreshold();
        bool handled = false;
        Contacts contacts;
        if (isThinDisc(s0) && isThinDisc(s1)) {
            bool referenceIs1 = referenceIs1_;
            handled = discOnDisc(discOf(*w0), discOf(*w1), referenceIs1_, referenceIs1, reachOut, contacts);
            referenceIs1_ = referenceIs1;
        } else if (isThinDisc(s0) && s1.getShapeType() == BOX_SHAPE_PROXYTYPE) {
            handled = discOnBox(discOf(*w0), boxOf(*w1), false, reachOut, contacts);
        } else if (isThinDisc(s1) && s0.getShapeType() == BOX_SHAPE_PROXYTYPE) {
            handled = discOnBox(discOf(*w1), boxOf(*w0), true, reachOut, contacts);
        } else if (isThinDisc(s0) && s1.getShapeType() == CONVEX_HULL_SHAPE_PROXYTYPE) {
            handled = deepInHull(discOf(*w0), *w1);
        } else if (isThinDisc(s1) && s0.getShapeType() == CONVEX_HULL_SHAPE_PROXYTYPE) {
            handled = deepInHull(discOf(*w1), *w0);
        }
        if (handled) {
            replacePoints(contacts, *out);
            return;
        }
        // Bullet's general test (the one its configuration has for the pair)
        // adds a point a step to those kept from before, in the same manifold.
        if (!general_) {
            btCollisionAlgorithmConstructionInfo ci(m_dispatcher, 0);
            ci.m_manifold = manifold_;
            btCollisionConfiguration& config = *static_cast<btCollisionDispatcher*>(m_dispatcher)->getCollisionConfiguration();
            general_ = config.getCollisionAlgorithmCreateFunc(s0.getShapeType(), s1.getShapeType())->CreateCollisionAlgorithm(ci, w0, w1);
        }
        general_->processCollision(w0, w1, info, out);
        out->refreshContactPoints();
    }

    // This step's points are the whole contact: points of earlier steps that
    // they do not renew (another face, a turned normal) would push the wrong
    // way. A renewed point keeps the impulse it had, for the solver's warm start.
    void replacePoints(const Contacts& contacts, btManifoldResult& out) {
        std::array<btManifoldPoint, 4> before;
        const int had = manifold_->getNumContacts();
        for (int i = 0; i < had; ++i) before[i] = manifold_->getContactPoint(i);
        manifold_->clearManifold();
        for (int k = 0; k < contacts.n; ++k) out.addContactPoint(contacts.c[k].normal, contacts.c[k].point, contacts.c[k].distance);
        const btScalar near2 = manifold_->getContactBreakingThreshold() * manifold_->getContactBreakingThreshold();
        for (int i = 0; i < manifold_->getNumContacts(); ++i) {
            btManifoldPoint& p = manifold_->getContactPoint(i);
            for (int j = 0; j < had; ++j) {
                if ((before[j].m_localPointA - p.m_localPointA).length2() > near2) continue;
                p.m_appliedImpulse = before[j].m_appliedImpulse;
                p.m_appliedImpulseLateral1 = before[j].m_appliedImpulseLateral1;
                p.m_appliedImpulseLateral2 = before[j].m_appliedImpulseLateral2;
                p.m_lifeTime = before[j].m_lifeTime + 1;
                break;
            }
        }
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override { manifolds.push_back(manifold_); }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(DiscAlgorithm));
            return new (mem) DiscAlgorithm(ci, w0, w1);
        }
    };

private:
    btPersistentManifold* manifold_ = nullptr;
    btCollisionAlgorithm* general_ = nullptr;  // made when first needed
    bool referenceIs1_ = true;
};

// The dispatcher's pool holds algorithms up to the size of the general convex one.
static_assert(sizeof(DiscAlgorithm) <= sizeof(btConvexConvexAlgorithm));

}  // namespace

void useDiscContacts(btCollisionDispatcher& dispatcher) {
    static DiscAlgorithm::CreateFunc create;
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &create);
}

}  // namespace engine::physics
