// The shapes of mesh colliders. A convex hull keeps only the corners its
// outline needs and is shrunk by the margin Bullet rounds it with, so that a
// pile of hulls stays cheap and each still rests on its mesh's surface. A
// shape is made once per mesh and scale for the whole process.
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/physics/physics_internal.hpp"

namespace engine::physics {
namespace {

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
    auto shape = std::make_shared<PlanedHull>();
    // Shrunk by the margin, so that hull plus margin is the mesh's own
    // outline (with its edges a little rounded). Flat or tiny: no room to shrink.
    const std::vector<std::pair<glm::dvec3, double>> planes = hull.planes;
    const double applied = shrinkHull(hull, settings.convexMargin, 0.3, tolerance);
    for (const glm::dvec3& v : hull.corners) shape->addPoint(btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z)), false);
    shape->recalcLocalAabb();
    const btScalar margin = applied > 0 ? btScalar(applied) : btScalar(0.001);
    shape->setMargin(margin);
    // The shape with its rounding stays within its faces' planes, each moved
    // out by what the rounding adds beyond the shrinking.
    for (const auto& [nrm, off] : planes)
        shape->planes.push_back(btVector4(btScalar(nrm.x), btScalar(nrm.y), btScalar(nrm.z), btScalar(off - applied) + margin));
    shape->setUserPointer(&shape->planes);
    return shape;
}

// A triangle mesh shape with the arrays it reads.
struct TriangleMeshHolder {
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};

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

}  // namespace engine::physics
