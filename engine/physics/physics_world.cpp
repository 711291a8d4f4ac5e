#include "engine/physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflect.hpp"

namespace engine::physics {
namespace {

// Collision groups. A pair is considered when each one's group is in the
// other's mask. Solid things that never move by simulation (static,
// kinematic) need not meet each other; triggers meet everything.
constexpr int kDynamicGroup = 1, kStaticGroup = 2, kKinematicGroup = 4, kTriggerGroup = 8;
constexpr int kAllGroups = kDynamicGroup | kStaticGroup | kKinematicGroup | kTriggerGroup;

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 glmv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat glmq(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// A triangle mesh shape with the arrays it reads.
struct TriangleMeshHolder {
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};

}  // namespace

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

    // The object's pose as last seen or written.
    Vec3 pos{0.0f};
    Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    bool wasAwake = false;
};

namespace {

struct PairKey {
    std::uint64_t a, b;  // a < b
    friend bool operator==(const PairKey&, const PairKey&) = default;
    friend auto operator<=>(const PairKey&, const PairKey&) = default;
};

struct Begin {
    PairKey key;
    Ref<Collider> a, b;
};

Body* bodyOf(const btCollisionObject* o) { return static_cast<Body*>(o->getUserPointer()); }

PairKey pairOf(const Body& x, const Body& y) {
    return x.serial < y.serial ? PairKey{x.serial, y.serial} : PairKey{y.serial, x.serial};
}

// Whether a component of `o` would hear a trigger contact: its type
// overrides onTriggerContact (or is unknown, to be safe).
bool hearsContacts(const Object& o) {
    for (const auto& c : o.components()) {
        const TypeInfo* t = TypeInfo::of(*c);
        if (!t || t->hasTriggerContact) return true;
    }
    return false;
}

// Pairs for the narrow phase: those the groups allow, and of those with a
// trigger only the ones that someone hears. A trigger overlap that no
// component of either object would hear changes nothing, so it is never
// looked for (a crowd of flying triggers costs nothing).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (o0->hasContactResponse() && o1->hasContactResponse()) return true;
        const Body* b0 = bodyOf(o0);
        const Body* b1 = bodyOf(o1);
        if (!b0 || !b1) return true;
        return b0->object != b1->object && (b0->hears || b1->hears);
    }
};

// Whether the boxes around two convex shapes (each shape's own bounds,
// turned with it, one of them grown by the distance at which contacts
// begin) stand apart along one of their six face directions: then the
// shapes cannot touch, and the contact test between them can be skipped.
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

// The pair has no contact points from earlier steps.
bool untouched(const btBroadphasePair& pair) {
    if (!pair.m_algorithm) return true;
    static btManifoldArray manifolds;
    manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i)
        if (manifolds[i]->getNumContacts() > 0) return false;
    return true;
}

// Most pairs whose bounds overlap do not touch (a heap of coins, the pieces
// around them): those that stand clearly apart and had no contact points
// skip the contact test, which would find none.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (dispatcher.needsCollision(a, b) && boxesApart(*a, *b) && untouched(pair)) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

std::vector<std::pair<const World*, PhysicsWorld*>>& registry() {
    static std::vector<std::pair<const World*, PhysicsWorld*>> r;
    return r;
}

}  // namespace

// The parts of the adapter that reach into the components.
struct Internals {
    // The shape of a mesh at a scale, made once.
    static std::shared_ptr<btCollisionShape> meshShape(const render::Mesh& mesh, bool convex, const Vec3& scale,
                                                       const Settings& settings);
    static void rebuild(PhysicsWorld::Impl& impl, Body& b, const Settings& settings);
    static bool needsRemake(Body& b, const Settings& settings);
    static void syncBodies(PhysicsWorld::Impl& impl, const Settings& settings);
    static void dispatchBegins(PhysicsWorld::Impl& impl);
};

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    PairFilter pairFilter;

    std::vector<std::unique_ptr<Body>> bodies;
    std::uint64_t nextSerial = 1;
    std::vector<PairKey> overlapping;  // trigger pairs overlapping after the last step, sorted
    std::vector<PairKey> scratch;
    std::vector<Begin> begins;
};

// ---------------------------------------------------------------------------
// Shapes.

namespace {

float safe(float v) { return std::max(std::abs(v), 1e-4f); }

// A convex hull kept as its corners and the planes of its faces
// (dot(normal, p) <= offset inside).
struct Hull {
    std::vector<glm::dvec3> corners;
    std::vector<std::pair<glm::dvec3, double>> planes;
};

// The hull of at most `most` of the points that comes closest to the hull of
// them all: starting from a tetrahedron that spans them, each next corner is
// the point that stands furthest out of the hull so far, until none stands
// out by more than `tolerance`. Points that lie close together (a rounded
// corner of a mesh) become one corner. The hull grows one point at a time,
// as triangles, each with the points that stand out of it.
Hull fewestCorners(const std::vector<glm::dvec3>& p, int most, double tolerance) {
    using DVec3 = glm::dvec3;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const std::size_t n = p.size();
    Hull hull;
    if (n == 0) return hull;
    most = std::max(most, 4);
    std::vector<std::size_t> chosen;
    std::vector<char> taken(n, 0);
    auto take = [&](std::size_t i) {
        chosen.push_back(i);
        taken[i] = 1;
    };
    auto farthest = [&](auto&& distance) {
        std::size_t best = kNone;
        double bestD = tolerance;
        for (std::size_t i = 0; i < n; ++i) {
            if (taken[i]) continue;
            const double d = distance(p[i]);
            if (d > bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    };

    // The ends of the longest extent, the point furthest from their line,
    // and the point furthest from the plane of those three. Without them the
    // points span no volume: the corners are then the points furthest from
    // those chosen, one after another, and there are no planes.
    DVec3 lo = p[0], hi = p[0];
    for (const DVec3& v : p) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    const DVec3 extent = hi - lo;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
    std::size_t a = 0, b = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (p[i][axis] < p[a][axis]) a = i;
        if (p[i][axis] > p[b][axis]) b = i;
    }
    auto flat = [&] {
        while (static_cast<int>(chosen.size()) < most) {
            const std::size_t next = farthest([&](const DVec3& q) {
                double gap = 1e300;
                for (std::size_t k : chosen) gap = std::min(gap, glm::distance(q, p[k]));
                return gap;
            });
            if (next == kNone) break;
            take(next);
        }
        for (std::size_t k : chosen) hull.corners.push_back(p[k]);
        return hull;
    };
    take(a);
    if (!(p[b][axis] - p[a][axis] > tolerance)) return flat();
    take(b);
    const DVec3 along = glm::normalize(p[b] - p[a]);
    const std::size_t c = farthest([&](const DVec3& q) { return glm::length(glm::cross(q - p[a], along)); });
    if (c == kNone) return flat();
    take(c);
    const DVec3 up = glm::normalize(glm::cross(p[b] - p[a], p[c] - p[a]));
    const std::size_t d = farthest([&](const DVec3& q) { return std::abs(glm::dot(up, q - p[a])); });
    if (d == kNone) return flat();
    take(d);

    struct Face {
        std::size_t v[3];
        DVec3 normal;
        double offset;
        std::vector<std::size_t> out;  // points that stand out of this face more than of the others seen
        std::size_t far = kNone;
        double farD = 0;
        bool live = true;
    };
    const DVec3 inside = (p[a] + p[b] + p[c] + p[d]) / 4.0;
    std::vector<Face> faces;
    auto addFace = [&](std::size_t i, std::size_t j, std::size_t k) {
        DVec3 nrm = glm::cross(p[j] - p[i], p[k] - p[i]);
        if (glm::dot(nrm, p[i] - inside) < 0) {
            std::swap(j, k);
            nrm = -nrm;
        }
        const double len = glm::length(nrm);
        nrm = len > 0 ? nrm / len : glm::normalize(p[i] - inside);
        Face f;
        f.v[0] = i;
        f.v[1] = j;
        f.v[2] = k;
        f.normal = nrm;
        f.offset = glm::dot(nrm, p[i]);
        faces.push_back(std::move(f));
    };
    // Gives the point to the face of faces[from, to) it stands out of most (if any).
    auto assign = [&](std::size_t q, std::size_t from, std::size_t to) {
        std::size_t best = kNone;
        double bestD = tolerance;
        for (std::size_t f = from; f < to; ++f) {
            const double dist = glm::dot(faces[f].normal, p[q]) - faces[f].offset;
            if (dist > bestD) {
                bestD = dist;
                best = f;
            }
        }
        if (best == kNone) return;
        Face& f = faces[best];
        f.out.push_back(q);
        if (bestD > f.farD) {
            f.farD = bestD;
            f.far = q;
        }
    };
    addFace(a, b, c);
    addFace(a, b, d);
    addFace(a, c, d);
    addFace(b, c, d);
    for (std::size_t i = 0; i < n; ++i)
        if (!taken[i]) assign(i, 0, faces.size());

    std::vector<std::pair<std::size_t, std::size_t>> edges;
    std::vector<std::size_t> orphans;
    while (static_cast<int>(chosen.size()) < most) {
        std::size_t from = kNone;
        for (std::size_t f = 0; f < faces.size(); ++f)
            if (faces[f].far != kNone && (from == kNone || faces[f].farD > faces[from].farD)) from = f;
        if (from == kNone) break;
        const std::size_t next = faces[from].far;
        take(next);
        // The faces the new corner sees go; the edges around them (those no
        // other seen face shares) join it; their points find new faces.
        edges.clear();
        orphans.clear();
        for (Face& f : faces) {
            if (!(glm::dot(f.normal, p[next]) - f.offset > 0)) continue;
            f.live = false;
            for (int e = 0; e < 3; ++e) edges.emplace_back(f.v[e], f.v[(e + 1) % 3]);
            for (std::size_t q : f.out)
                if (q != next) orphans.push_back(q);
            f.out.clear();
        }
        std::erase_if(faces, [](const Face& f) { return !f.live; });
        const std::size_t firstNew = faces.size();
        for (const auto& [i, j] : edges)
            if (std::find(edges.begin(), edges.end(), std::make_pair(j, i)) == edges.end()) addFace(i, j, next);
        // A point that stands out of none of the new faces is inside the hull now.
        for (std::size_t q : orphans) assign(q, firstNew, faces.size());
    }

    for (std::size_t k : chosen) hull.corners.push_back(p[k]);
    // The planes, each once (a face of the hull may be several triangles).
    for (const Face& f : faces) {
        bool known = false;
        for (const auto& [nrm, off] : hull.planes)
            if (glm::dot(nrm, f.normal) > 1.0 - 1e-9 && std::abs(off - f.offset) <= tolerance * 1e-3) known = true;
        if (!known) hull.planes.emplace_back(f.normal, f.offset);
    }
    return hull;
}

// The hull with every face moved in by `shrink`, at most `clamp` times the
// distance from its middle to its nearest face: each corner moves to where
// the planes of its faces meet once moved (nearest to all of them where more
// than three meet), and then into the moved planes of any other face it
// would stand out of. Returns how far the faces moved (0: not at all).
double shrinkHull(Hull& hull, double shrink, double clamp, double tolerance) {
    if (hull.corners.size() < 4 || hull.planes.size() < 4) return 0;
    glm::dvec3 mid(0.0);
    for (const glm::dvec3& v : hull.corners) mid += v;
    mid /= static_cast<double>(hull.corners.size());
    double inner = 1e300;
    for (const auto& [nrm, off] : hull.planes) inner = std::min(inner, off - glm::dot(nrm, mid));
    const double m = std::min(shrink, clamp * inner);
    if (!(m > 0)) return 0;
    for (glm::dvec3& v : hull.corners) {
        // Least squares over the planes through this corner: (AᵀA) δ = Aᵀ(-m).
        glm::dmat3 ata(0.0);
        glm::dvec3 atb(0.0);
        for (const auto& [nrm, off] : hull.planes) {
            if (std::abs(glm::dot(nrm, v) - off) > tolerance * 0.01) continue;
            ata += glm::outerProduct(nrm, nrm);
            atb -= m * nrm;
        }
        ata += glm::dmat3(1e-9);
        glm::dvec3 moved = v + glm::inverse(ata) * atb;
        for (int pass = 0; pass < 8; ++pass) {
            bool inside = true;
            for (const auto& [nrm, off] : hull.planes) {
                const double over = glm::dot(nrm, moved) - (off - m);
                if (over > 1e-12) {
                    moved -= over * nrm;
                    inside = false;
                }
            }
            if (inside) break;
        }
        v = moved;
    }
    return m;
}

std::shared_ptr<btCollisionShape> makeConvexHull(const render::MeshData& data, const Vec3& scale, const Settings& settings) {
    if (data.positions.empty()) return nullptr;
    std::vector<glm::dvec3> points;
    points.reserve(data.positions.size());
    glm::dvec3 lo(1e300), hi(-1e300);
    for (const Vec3& p : data.positions) {
        points.emplace_back(glm::dvec3(p) * glm::dvec3(scale));
        lo = glm::min(lo, points.back());
        hi = glm::max(hi, points.back());
    }
    // A mesh repeats a corner for every face that meets there.
    const auto before = [](const glm::dvec3& a, const glm::dvec3& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    };
    std::sort(points.begin(), points.end(), before);
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // A corner that stands out of the others' hull by less than this adds
    // nothing a player could see in how the body rolls or rests.
    const double tolerance = std::max(std::min(double(settings.hullTolerance), glm::length(hi - lo) * 0.02), 1e-5);
    Hull hull = fewestCorners(points, settings.hullCorners, tolerance);
    auto shape = std::make_shared<btConvexHullShape>();
    // Shrunk by the margin, so that hull plus margin is the mesh's own
    // outline (with its edges a little rounded). Flat or tiny: no room to shrink.
    const double applied = shrinkHull(hull, settings.convexMargin, 0.3, tolerance);
    for (const glm::dvec3& v : hull.corners) shape->addPoint(btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z)), false);
    shape->recalcLocalAabb();
    shape->setMargin(applied > 0 ? btScalar(applied) : btScalar(0.001));
    return shape;
}

std::shared_ptr<btCollisionShape> makeTriangleMesh(const render::MeshData& data, const Vec3& scale) {
    if (data.indices.size() < 3) return nullptr;
    auto holder = std::make_shared<TriangleMeshHolder>();
    holder->vertices.reserve(data.positions.size());
    for (const Vec3& p : data.positions) holder->vertices.emplace_back(p.x * scale.x, p.y * scale.y, p.z * scale.z);
    holder->indices.assign(data.indices.begin(), data.indices.end());
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(holder->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(holder->indices.data());
    part.m_triangleIndexStride = 3 * static_cast<int>(sizeof(int));
    part.m_numVertices = static_cast<int>(holder->vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(holder->vertices.data());
    part.m_vertexStride = static_cast<int>(sizeof(btVector3));
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    holder->array = std::make_unique<btTriangleIndexVertexArray>();
    holder->array->addIndexedMesh(part, PHY_INTEGER);
    holder->shape = std::make_unique<btBvhTriangleMeshShape>(holder->array.get(), true);
    // The shape is what callers hold; the holder lives as long as it does.
    return std::shared_ptr<btCollisionShape>(holder, holder->shape.get());
}

}  // namespace

// ---------------------------------------------------------------------------
// The world.

PhysicsWorld::PhysicsWorld(World& world, Settings settings)
    : world_(&world), settings_(settings), impl_(std::make_unique<Impl>()) {
    registry().emplace_back(&world, this);
    impl_->dynamics.setGravity(bt(settings_.gravity));
    impl_->dynamics.getSolverInfo().m_numIterations = std::max(1, settings_.solverIterations);
    // Bodies at rest keep their bounds; only moving ones need new ones each step.
    impl_->dynamics.setForceUpdateAllAabbs(false);
    impl_->broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&impl_->pairFilter);
    impl_->dispatcher.setNearCallback(nearCallback);
    gDeactivationTime = settings_.sleepTime;
    // Colliders that were live before physics came.
    world.forEachObject([this](Object& o) {
        if (!o.activeInHierarchy()) return;
        for (const auto& c : o.components())
            if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->isActiveAndEnabled()) add(*col);
    });
}

PhysicsWorld::~PhysicsWorld() {
    if (world_) world_->removeHooks(this);
    detach();
}

void PhysicsWorld::detach() {
    for (auto& b : impl_->bodies) {
        if (b->rb) impl_->dynamics.removeRigidBody(b->rb.get());
        b->collider->body_ = nullptr;
        if (b->rigidbody && b->rigidbody->body_ == b.get()) b->rigidbody->body_ = nullptr;
    }
    impl_->bodies.clear();
    impl_->overlapping.clear();
    std::erase_if(registry(), [this](const auto& e) { return e.second == this; });
    world_ = nullptr;
}

PhysicsWorld* PhysicsWorld::of(const World& world) {
    for (const auto& [w, p] : registry())
        if (w == &world) return p;
    return nullptr;
}

std::unique_ptr<PhysicsWorld> install(World& world, Settings settings) {
    if (PhysicsWorld::of(world)) {
        log::error("physics is installed in this world already");
        return nullptr;
    }
    auto p = std::make_unique<PhysicsWorld>(world, settings);
    world.addHooks(p.get());
    return p;
}

void PhysicsWorld::setGravity(const Vec3& g) {
    settings_.gravity = g;
    impl_->dynamics.setGravity(bt(g));
    for (auto& b : impl_->bodies) {
        if (b->rb && b->mode == Mode::Dynamic && b->gravity) {
            b->rb->setGravity(bt(g));
            b->rb->activate(true);
        }
    }
}

std::size_t PhysicsWorld::colliderCount() const { return impl_->bodies.size(); }

std::size_t PhysicsWorld::awakeBodyCount() const {
    std::size_t n = 0;
    for (const auto& b : impl_->bodies)
        if (b->rb && b->mode == Mode::Dynamic && b->rb->isActive()) ++n;
    return n;
}

namespace {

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

btTransform bodyTransform(const Body& b) {
    btTransform t;
    t.setRotation(bt(b.rot));
    t.setOrigin(bt(b.pos + b.rot * b.offset));
    return t;
}

}  // namespace

std::shared_ptr<btCollisionShape> Internals::meshShape(const render::Mesh& mesh, bool convex, const Vec3& scale,
                                                      const Settings& settings) {
    // Meshes never change and no two share an id, so a shape made once
    // serves every world of the process (every level the game loads).
    struct Key {
        std::uint64_t mesh;
        bool convex;
        float sx, sy, sz, margin, tolerance;
        int corners;
        auto operator<=>(const Key&) const = default;
    };
    static std::map<Key, std::shared_ptr<btCollisionShape>> made;
    const Key key{mesh.id(), convex, scale.x, scale.y, scale.z, settings.convexMargin, settings.hullTolerance, settings.hullCorners};
    auto it = made.find(key);
    if (it == made.end()) {
        auto shape = convex ? makeConvexHull(mesh.data(), scale, settings) : makeTriangleMesh(mesh.data(), scale);
        it = made.emplace(key, std::move(shape)).first;
    }
    return it->second;
}

void PhysicsWorld::prepare(const Collider& collider) {
    const ShapeKey k = collider.shapeKey();
    if ((k.kind == ShapeKey::ConvexMesh || k.kind == ShapeKey::ConcaveMesh) && k.mesh)
        Internals::meshShape(*k.mesh, k.kind == ShapeKey::ConvexMesh, collider.object().lossyScale(), settings_);
}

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
    Object& o = *b.object;
    b.rigidbody = rigidbodyFor(c);
    b.mode = !b.rigidbody ? Mode::Static : b.rigidbody->isKinematic ? Mode::Kinematic : Mode::Dynamic;
    b.key = c.shapeKey();
    b.scale = o.lossyScale();
    b.center = c.center;
    b.offset = c.center * b.scale;
    b.trigger = c.isTrigger;
    b.hears = hearsContacts(o);
    b.pos = o.position();
    b.rot = o.rotation();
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
        case ShapeKey::Capsule: {
            const int axis = static_cast<int>(k.c);
            const float along = std::abs(s[axis]);
            const float across = std::max(std::abs(s[(axis + 1) % 3]), std::abs(s[(axis + 2) % 3]));
            const float r = safe(k.a * across);
            const float h = std::max(k.b * along - 2 * r, 0.0f);
            if (axis == 0) b.shape = std::make_shared<btCapsuleShapeX>(r, h);
            else if (axis == 2) b.shape = std::make_shared<btCapsuleShapeZ>(r, h);
            else b.shape = std::make_shared<btCapsuleShape>(r, h);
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
        info.m_angularSleepingThreshold = settings.sleepAngularSpeed;
        // A body slower than both rest speeds stops: a pile settles instead
        // of creeping, and can go to sleep.
        info.m_additionalDamping = settings.restLinearSpeed > 0 || settings.restAngularSpeed > 0;
        info.m_additionalLinearDampingThresholdSqr = settings.restLinearSpeed * settings.restLinearSpeed;
        info.m_additionalAngularDampingThresholdSqr = settings.restAngularSpeed * settings.restAngularSpeed;
    }
    b.rb = std::make_unique<btRigidBody>(info);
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
    if (dynamic && !b.gravity) rb.setGravity(btVector3(0, 0, 0));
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

struct WakeInBox : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!o->isStaticOrKinematicObject() && !o->isActive()) o->activate(true);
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
        if (b.gravity) {
            rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(bt(settings.gravity));
        } else {
            rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb.setGravity(btVector3(0, 0, 0));
        }
        rb.activate(true);
    }
    return false;
}

void Internals::syncBodies(PhysicsWorld::Impl& impl, const Settings& settings) {
    for (std::size_t i = 0; i < impl.bodies.size(); ++i) {
        Body& b = *impl.bodies[i];
        Object& o = *b.object;
        const bool remake = Internals::needsRemake(b, settings);
        const Vec3 scale = o.lossyScale();
        if (remake || scale != b.scale) {
            Internals::rebuild(impl, b, settings);
            continue;
        }
        if (!b.rb) continue;

        // The pose.
        const Vec3 pos = o.position();
        const Quat rot = o.rotation();
        if (pos == b.pos && rot == b.rot) continue;
        b.pos = pos;
        b.rot = rot;
        btRigidBody& rb = *b.rb;
        const btTransform t = bodyTransform(b);
        switch (b.mode) {
            case Mode::Dynamic:
                // Code put the object somewhere: the body jumps there, keeping its motion.
                rb.setCenterOfMassTransform(t);
                rb.activate(true);
                break;
            case Mode::Kinematic:
                // The simulation works out the velocity from the last pose to this one.
                rb.setWorldTransform(t);
                break;
            case Mode::Static: {
                rb.setWorldTransform(t);
                rb.setInterpolationWorldTransform(t);
                impl.dynamics.updateSingleAabb(&rb);
                if (!b.trigger) {
                    // Whatever was resting against it must notice.
                    btVector3 lo, hi;
                    rb.getCollisionShape()->getAabb(t, lo, hi);
                    WakeInBox wake;
                    impl.broadphase.aabbTest(lo, hi, wake);
                }
                continue;
            }
        }
        impl.dynamics.updateSingleAabb(&rb);
    }
}

// ---------------------------------------------------------------------------
// The step.

namespace {

bool touching(const btPersistentManifold& m) {
    for (int i = 0; i < m.getNumContacts(); ++i)
        if (m.getContactPoint(i).getDistance() <= 0) return true;
    return false;
}

void deliver(Collider& self, Collider& other) {
    Object& o = self.object();
    // By index: a callback may add components.
    for (std::size_t i = 0; i < o.components().size(); ++i) {
        Component* c = o.components()[i].get();
        if (c->isActiveAndEnabled()) c->onTriggerContact(other);
    }
}

}  // namespace

void Internals::dispatchBegins(PhysicsWorld::Impl& impl) {
    if (impl.begins.empty()) return;
    std::sort(impl.begins.begin(), impl.begins.end(), [](const Begin& x, const Begin& y) { return x.key < y.key; });
    std::vector<Begin> batch;
    batch.swap(impl.begins);
    for (const Begin& bg : batch) {
        // A contact earlier in the batch may have removed or switched off either side.
        Collider* a = bg.a.get();
        Collider* b = bg.b.get();
        if (!a || !b || !a->inPhysics() || !b->inPhysics()) continue;
        deliver(*a, *b);
        a = bg.a.get();
        b = bg.b.get();
        if (!a || !b || !a->inPhysics() || !b->inPhysics()) continue;
        deliver(*b, *a);
    }
}

void PhysicsWorld::step(float dt) {
    Impl& impl = *impl_;
    if (dt <= 0) return;
    Internals::syncBodies(impl, settings_);
    impl.dynamics.stepSimulation(dt, 0, dt);

    // Moving bodies write their poses back (and once more in the step they fall asleep).
    for (auto& bp : impl.bodies) {
        Body& b = *bp;
        if (b.mode != Mode::Dynamic || !b.rb) continue;
        const bool awake = b.rb->isActive();
        if (!awake && !b.wasAwake) continue;
        b.wasAwake = awake;
        const btTransform& t = b.rb->getWorldTransform();
        const Quat rot = glmq(t.getRotation());
        Object& o = *b.object;
        o.setPosition(glmv(t.getOrigin()) - rot * b.offset);
        o.setRotation(rot);
        b.pos = o.position();
        b.rot = o.rotation();
    }

    // Trigger overlaps now, against those after the last step.
    auto& now = impl.scratch;
    now.clear();
    const int manifolds = impl.dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = impl.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (o0->hasContactResponse() && o1->hasContactResponse()) continue;
        if (!touching(*m)) continue;
        Body* b0 = bodyOf(o0);
        Body* b1 = bodyOf(o1);
        if (b0->object == b1->object) continue;  // an object does not touch itself
        const PairKey key = pairOf(*b0, *b1);
        now.push_back(key);
        if (!std::binary_search(impl.overlapping.begin(), impl.overlapping.end(), key))
            impl.begins.push_back(Begin{key, Ref<Collider>(b0->collider), Ref<Collider>(b1->collider)});
    }
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    impl.overlapping.swap(now);
    // Several manifolds of one pair (compound shapes) give one contact.
    std::sort(impl.begins.begin(), impl.begins.end(), [](const Begin& x, const Begin& y) { return x.key < y.key; });
    impl.begins.erase(std::unique(impl.begins.begin(), impl.begins.end(), [](const Begin& x, const Begin& y) { return x.key == y.key; }),
                      impl.begins.end());
    Internals::dispatchBegins(impl);
}

// ---------------------------------------------------------------------------
// Queries.

namespace {

// A point inside a convex shape, in its own space: its middle, or the
// middle of its corners. False: no such point is known (a triangle mesh).
bool innerPoint(const btCollisionShape& shape, btVector3& at) {
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
        case SPHERE_SHAPE_PROXYTYPE:
        case CAPSULE_SHAPE_PROXYTYPE:
            at.setValue(0, 0, 0);
            return true;
        case CONVEX_HULL_SHAPE_PROXYTYPE: {
            const auto& hull = static_cast<const btConvexHullShape&>(shape);
            if (hull.getNumPoints() == 0) return false;
            at.setValue(0, 0, 0);
            for (int i = 0; i < hull.getNumPoints(); ++i) at += hull.getUnscaledPoints()[i];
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
    const btVector3 local = probe.getWorldTransform().invXform(other.getWorldTransform()(inner));
    const btVector3 half = box.getHalfExtentsWithMargin();
    return std::abs(local.x()) < half.x() && std::abs(local.y()) < half.y() && std::abs(local.z()) < half.z();
}

struct Collect : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self;
    bool hitTriggers = true;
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
        if (!hitTriggers && !o->hasContactResponse()) return false;
        if (boxesApart(*self, *o)) return false;
        if (surelyOverlaps(*self, *o)) {
            found.push_back(bodyOf(o));
            return false;
        }
        return true;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObject* other = w0->getCollisionObject() == self ? w1->getCollisionObject() : w0->getCollisionObject();
        if (Body* b = bodyOf(other)) found.push_back(b);
        return 0;
    }
};

std::vector<Collider*> sortedColliders(std::vector<Body*>& found) {
    std::sort(found.begin(), found.end(), [](const Body* x, const Body* y) { return x->serial < y->serial; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<Collider*> out;
    out.reserve(found.size());
    for (Body* b : found) out.push_back(b->collider);
    return out;
}

bool inSubtree(const Object& o, const Object& root) {
    for (const Object* p = &o; p; p = p->parent())
        if (p == &root) return true;
    return false;
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycastHit(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                   bool hitTriggers) {
    const float len = glm::length(direction);
    if (!(len > 0) || !(maxDistance > 0)) return std::nullopt;
    Internals::syncBodies(*impl_, settings_);
    const Vec3 dir = direction / len;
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
    impl_->dynamics.contactTest(b->rb.get(), cb);
    return sortedColliders(cb.found);
}

std::vector<Collider*> PhysicsWorld::overlapAt(const std::vector<Collider*>& colliders, const Object& root,
                                               const Vec3& position, const Quat& rotation) {
    Internals::syncBodies(*impl_, settings_);
    const Vec3 rootPos = root.position();
    const Quat rootInv = glm::inverse(root.rotation());
    std::vector<Body*> found;
    for (Collider* c : colliders) {
        Body* b = c ? c->body_ : nullptr;
        if (!b || !b->rb) continue;
        // The collider's object where it would stand with root at the given pose.
        const Quat rot = rotation * (rootInv * b->rot);
        const Vec3 pos = position + rotation * (rootInv * (b->pos - rootPos));
        btTransform t;
        t.setRotation(bt(rot));
        t.setOrigin(bt(pos + rot * b->offset));
        btCollisionObject probe;
        probe.setCollisionShape(b->shape.get());
        probe.setWorldTransform(t);
        Collect cb(&probe);
        impl_->dynamics.contactTest(&probe, cb);
        for (Body* f : cb.found)
            if (!inSubtree(*f->object, root)) found.push_back(f);
    }
    return sortedColliders(found);
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& centre, float radius, bool hitTriggers) {
    Internals::syncBodies(*impl_, settings_);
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
            if ((!b->trigger && !f->trigger) || f->object == b->object || !(b->hears || f->hears)) continue;
            const PairKey key = pairOf(*b, *f);
            if (std::binary_search(impl.overlapping.begin(), impl.overlapping.end(), key)) continue;
            if (std::find(added.begin(), added.end(), key) != added.end()) continue;
            added.push_back(key);
            impl.begins.push_back(Begin{key, Ref<Collider>(b->collider), Ref<Collider>(f->collider)});
        }
    }
    if (added.empty()) return;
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
    return p ? p->overlapping(collider) : std::vector<Collider*>{};
}

std::vector<Collider*> overlapAt(const std::vector<Collider*>& colliders, const Object& root, const Vec3& position,
                                 const Quat& rotation) {
    PhysicsWorld* p = PhysicsWorld::of(root.world());
    return p ? p->overlapAt(colliders, root, position, rotation) : std::vector<Collider*>{};
}

}  // namespace engine::physics

// ---------------------------------------------------------------------------
// Components.

namespace engine {

Collider::~Collider() {
    // The world removes a collider's body when it is disabled; this catches
    // one freed some other way.
    if (body_)
        if (auto* p = physics::PhysicsWorld::of(world())) p->remove(*this, false);
}

const std::string& Collider::tag() const { return object().tag; }

physics::Rigidbody* Collider::attachedRigidbody() const { return body_ ? body_->rigidbody : nullptr; }

void Collider::onEnable() {
    if (auto* p = physics::PhysicsWorld::of(world())) p->add(*this);
}

void Collider::onDisable() {
    if (!body_) return;
    if (auto* p = physics::PhysicsWorld::of(world())) p->remove(*this);
}

}  // namespace engine

namespace engine::physics {

void Rigidbody::onEnable() {
    if (auto* p = PhysicsWorld::of(world())) p->rigidbodyChanged(object());
}

void Rigidbody::onDisable() {
    if (auto* p = PhysicsWorld::of(world())) p->rigidbodyChanged(object());
}

Rigidbody::~Rigidbody() {
    // Disabling hands the shape back first; this catches a body freed some other way.
    if (body_ && body_->rigidbody == this) body_->rigidbody = nullptr;
}

void Rigidbody::setKinematic(bool kinematic) {
    isKinematic = kinematic;
    if (isActiveAndEnabled())
        if (auto* p = PhysicsWorld::of(world())) p->rigidbodyChanged(object());
}

void Rigidbody::setUseGravity(bool gravity) {
    useGravity = gravity;
    if (isActiveAndEnabled())
        if (auto* p = PhysicsWorld::of(world())) p->rigidbodyChanged(object());
}

Collider* Rigidbody::shapeCollider() const { return body_ ? body_->collider : nullptr; }

Vec3 Rigidbody::velocity() const {
    if (body_ && body_->rb) return glmv(body_->rb->getLinearVelocity());
    return pendingVelocity_;
}

void Rigidbody::setVelocity(const Vec3& v) {
    if (body_ && body_->rb) {
        if (body_->mode != Mode::Dynamic) return;
        body_->rb->setLinearVelocity(bt(v));
        body_->rb->activate(true);
    } else {
        pendingVelocity_ = v;
    }
}

Vec3 Rigidbody::angularVelocity() const {
    if (body_ && body_->rb) return glmv(body_->rb->getAngularVelocity());
    return pendingAngular_;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
    if (body_ && body_->rb) {
        if (body_->mode != Mode::Dynamic) return;
        body_->rb->setAngularVelocity(bt(w));
        body_->rb->activate(true);
    } else {
        pendingAngular_ = w;
    }
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
    if (isKinematic) return;
    const float m = std::max(mass, 1e-4f);
    if (!body_ || !body_->rb) {
        // No body yet: what arrives at once is kept; forces over a step need a step.
        if (mode == ForceMode::Impulse) pendingVelocity_ += force / m;
        else if (mode == ForceMode::VelocityChange) pendingVelocity_ += force;
        return;
    }
    btRigidBody& rb = *body_->rb;
    if (body_->mode != Mode::Dynamic) return;
    rb.activate(true);
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(bt(force)); break;
        case ForceMode::Acceleration: rb.applyCentralForce(bt(force * m)); break;
        case ForceMode::Impulse: rb.applyCentralImpulse(bt(force)); break;
        case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + bt(force)); break;
    }
}

void Rigidbody::addTorque(const Vec3& torque, ForceMode mode) {
    if (!body_ || !body_->rb || body_->mode != Mode::Dynamic) return;
    btRigidBody& rb = *body_->rb;
    rb.activate(true);
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(bt(torque)); break;
        case ForceMode::Acceleration: rb.applyTorque(rb.getInvInertiaTensorWorld().inverse() * bt(torque)); break;
        case ForceMode::Impulse: rb.applyTorqueImpulse(bt(torque)); break;
        case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + bt(torque)); break;
    }
}

bool Rigidbody::isSleeping() const {
    return body_ && body_->rb && body_->mode == Mode::Dynamic && !body_->rb->isActive();
}

void Rigidbody::sleep() {
    if (!body_ || !body_->rb || body_->mode != Mode::Dynamic) return;
    body_->rb->setLinearVelocity(btVector3(0, 0, 0));
    body_->rb->setAngularVelocity(btVector3(0, 0, 0));
    body_->rb->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::wakeUp() {
    if (body_ && body_->rb) body_->rb->activate(true);
}

}  // namespace engine::physics
