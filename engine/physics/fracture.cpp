#include "engine/physics/fracture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include <LinearMath/btConvexHullComputer.h>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_internal.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render.hpp"

namespace engine::physics {
namespace {

using DVec3 = glm::dvec3;

// ---------------------------------------------------------------------------
// Convex polyhedra: shared vertices and faces as loops of vertex indices,
// counter-clockwise seen from outside. Faces that meet share their vertices,
// so a cut makes one new vertex per cut edge and the new face is found by
// following the cut edges, with no tolerance guessing.

struct Polyhedron {
    std::vector<DVec3> verts;
    std::vector<int> loops;   // every face's vertex indices, one face after another
    // Face f spans loops[starts[f]] up to, but not including, loops[starts[f + 1]]. Two quads give
    // starts 0, 4, 8.
    std::vector<int> starts;  // where each face begins in `loops`; one more at the end
    std::size_t faceCount() const { return starts.empty() ? 0 : starts.size() - 1; }
    // A closed solid needs at least four faces, as a tetrahedron has, so anything less counts as
    // no volume.
    bool empty() const { return faceCount() < 4; }
    void clear() {
        verts.clear();
        loops.clear();
        // The leading 0 is the first face's start; without it the first endFace() would record an
        // end with no beginning.
        starts.assign(1, 0);
    }
    // Call this after the face's indices are in `loops`: it closes the face at the current end.
    void endFace() { starts.push_back(static_cast<int>(loops.size())); }
};

template <class Fn>
void forEachFace(const Polyhedron& p, Fn fn) {
    for (std::size_t f = 0; f + 1 < p.starts.size(); ++f)
        fn(&p.loops[static_cast<std::size_t>(p.starts[f])], static_cast<std::size_t>(p.starts[f + 1] - p.starts[f]));
}

// Sums over every edge, so a few nearly collinear corners do not spoil the direction. The result
// points outward for a counter-clockwise loop and its length is twice the face's area: a unit
// square in x-y gives (0, 0, 2).
DVec3 newellNormal(const Polyhedron& p, const int* face, std::size_t n) {
    DVec3 out(0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const DVec3& a = p.verts[static_cast<std::size_t>(face[i])];
        const DVec3& b = p.verts[static_cast<std::size_t>(face[(i + 1) % n])];
        out.x += (a.y - b.y) * (a.z + b.z);
        out.y += (a.z - b.z) * (a.x + b.x);
        out.z += (a.x - b.x) * (a.y + b.y);
    }
    return out;
}

// Volume and centroid, by the tetrahedra from one vertex to each face's fan.
double volumeOf(const Polyhedron& p, DVec3* centroid) {
    // Here *centroid stays unwritten, so a caller that wants it must rule out an empty polyhedron
    // first.
    if (p.empty()) return 0;
    // Measuring from one of the solid's own vertices keeps the numbers small when the shape lies
    // far from the origin. Faces that contain this vertex add nothing.
    const DVec3 r = p.verts[static_cast<std::size_t>(p.loops[0])];
    double v = 0;
    DVec3 c(0.0);
    forEachFace(p, [&](const int* f, std::size_t n) {
        const DVec3 a = p.verts[static_cast<std::size_t>(f[0])] - r;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const DVec3 b = p.verts[static_cast<std::size_t>(f[i])] - r, d = p.verts[static_cast<std::size_t>(f[i + 1])] - r;
            // Signed volume of the tetrahedron r, a, b, d; it is positive when the face winds
            // counter-clockwise seen from outside.
            const double t = glm::dot(a, glm::cross(b, d)) / 6.0;
            v += t;
            // A tetrahedron's centroid is the mean of its four corners, and the fourth is r, which
            // is zero in these relative coordinates. Weighting by volume gives the solid's
            // centroid after the division below.
            c += t * (a + b + d) / 4.0;
        }
    });
    if (centroid) *centroid = v != 0 ? r + c / v : r;
    return v;
}

// Scratch space for clip(), kept between calls.
struct ClipScratch {
    std::vector<double> side;
    std::vector<int> remap;
    std::vector<std::pair<std::uint64_t, int>> cuts;  // old edge -> new vertex
    std::vector<int> next;                            // along the new face
    Polyhedron out;
};

// Keeps the part of `p` with dot(n, x) <= d; false when that is all of it.
// A vertex within eps of the plane counts as inside.
bool clip(Polyhedron& p, const DVec3& n, double d, double eps, ClipScratch& s) {
    // `n` should have unit length, so that side[] holds true distances and eps means the same for
    // every plane.
    const std::size_t nv = p.verts.size();
    s.side.resize(nv);
    bool anyOut = false, anyIn = false;
    for (std::size_t i = 0; i < nv; ++i) {
        s.side[i] = glm::dot(n, p.verts[i]) - d;
        if (s.side[i] > eps) anyOut = true;
        else if (s.side[i] < -eps) anyIn = true;
    }
    // `p` is untouched here, which lets the caller keep any measurement it has made of the cell.
    if (!anyOut) return false;  // wholly inside
    if (!anyIn) {               // wholly outside, or flat on the plane
        p.clear();
        return true;
    }
    Polyhedron& out = s.out;
    out.clear();
    // Old vertex index to new one, -1 until a kept face first uses the vertex. Vertices that are
    // cut away are thus never copied.
    s.remap.assign(nv, -1);
    s.cuts.clear();
    s.next.clear();
    auto keep = [&](int i) {
        int& m = s.remap[static_cast<std::size_t>(i)];
        if (m < 0) {
            m = static_cast<int>(out.verts.size());
            out.verts.push_back(p.verts[static_cast<std::size_t>(i)]);
        }
        return m;
    };
    auto cut = [&](int a, int b) {
        // The smaller index goes in the high half, so both faces at an edge find the same new
        // vertex although they walk it in opposite directions: 3 to 7 and 7 to 3 give one key.
        const std::uint64_t key = a < b ? (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b)
                                        : (static_cast<std::uint64_t>(b) << 32) | static_cast<std::uint32_t>(a);
        for (const auto& [k, v] : s.cuts)
            if (k == key) return v;
        const double sa = s.side[static_cast<std::size_t>(a)], sb = s.side[static_cast<std::size_t>(b)];
        const DVec3& pa = p.verts[static_cast<std::size_t>(a)];
        const DVec3& pb = p.verts[static_cast<std::size_t>(b)];
        const int v = static_cast<int>(out.verts.size());
        // One end is beyond +eps and the other beyond -eps, so the divisor cannot be zero. With sa
        // = -1 and sb = 3 the cut lies a quarter of the way from a to b.
        out.verts.push_back(pa + (pb - pa) * (sa / (sa - sb)));
        s.cuts.emplace_back(key, v);
        return v;
    };
    auto link = [&](int from, int to) {
        // A face that touches the plane at a single vertex enters and leaves there, and has no
        // edge to give to the new face.
        if (from == to) return;
        // Vertices are still being added while faces are walked, so the table grows with some
        // spare room; -1 marks a vertex with no successor.
        if (s.next.size() < out.verts.size()) s.next.resize(out.verts.size() + 16, -1);
        s.next[static_cast<std::size_t>(from)] = to;
    };
    forEachFace(p, [&](const int* f, std::size_t m) {
        const std::size_t begin = out.loops.size();
        int exitAt = -1, entryAt = -1;
        // Example: a unit box cut at x = 0.5 has the face 0, 2, 3, 1 with 0 and 2 inside. The walk
        // keeps 0 and 2, leaves on edge 2-3 and comes back on edge 1-0, giving 0, 2, cut(2,3),
        // cut(1,0). The new face gets the link from cut(1,0) to cut(2,3).
        for (std::size_t i = 0; i < m; ++i) {
            const int a = f[i], b = f[(i + 1) % m];
            const bool aIn = s.side[static_cast<std::size_t>(a)] <= eps;
            const bool bIn = s.side[static_cast<std::size_t>(b)] <= eps;
            if (aIn) out.loops.push_back(keep(a));
            if (aIn && !bIn) {
                // An inside vertex that lies on the plane serves as the crossing itself. Cutting
                // its edge would make a second vertex almost on top of it.
                exitAt = s.side[static_cast<std::size_t>(a)] >= -eps ? keep(a) : cut(a, b);
                if (exitAt != out.loops.back()) out.loops.push_back(exitAt);
            } else if (!aIn && bIn) {
                entryAt = s.side[static_cast<std::size_t>(b)] >= -eps ? keep(b) : cut(a, b);
                // When the crossing is b itself, b is pushed by its own turn in the walk, so
                // pushing it here would double it.
                if (entryAt != keep(b)) out.loops.push_back(entryAt);
            }
        }
        // The new face runs along the cut the other way round.
        if (exitAt >= 0 && entryAt >= 0) link(entryAt, exitAt);
        // A face outside the plane leaves nothing, and one that touches it along an edge leaves
        // two vertices; neither is a face any more. The link above still counts, since that edge
        // bounds the new face.
        if (out.loops.size() - begin >= 3) out.endFace();
        else out.loops.resize(begin);
    });
    // The new face on the cutting plane.
    if (s.next.size() < out.verts.size()) s.next.resize(out.verts.size(), -1);
    // Any vertex with a successor will do as a start, because the links form a ring. None exists
    // if no face gave a link.
    int first = -1;
    for (std::size_t i = 0; i < s.next.size(); ++i)
        if (s.next[i] >= 0) {
            first = static_cast<int>(i);
            break;
        }
    if (first >= 0) {
        const std::size_t begin = out.loops.size();
        int at = first;
        bool closed = false;
        // The step limit ends the walk if the links run into a ring that does not contain `first`.
        for (std::size_t steps = 0; steps <= out.verts.size(); ++steps) {
            out.loops.push_back(at);
            at = s.next[static_cast<std::size_t>(at)];
            if (at < 0) break;
            if (at == first) {
                closed = true;
                break;
            }
        }
        // A chain that breaks off or fails to return to its start adds no face.
        if (closed && out.loops.size() - begin >= 3) out.endFace();
        else out.loops.resize(begin);
    }
    // The old polyhedron's storage goes to the scratch, where the next call clears and reuses it
    // instead of allocating.
    std::swap(p, out);
    return true;
}

// An axis-aligned box.
Polyhedron boxOf(const DVec3& lo, const DVec3& hi) {
    Polyhedron p;
    p.clear();
    // The bits of i choose the corner: 5 is binary 101, so it takes hi.x, lo.y and hi.z.
    for (int i = 0; i < 8; ++i) p.verts.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    // Vertex i has x from bit 0, y from bit 1, z from bit 2.
    const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    // The faces come as +x, -x, +y, -y, +z, -z, each counter-clockwise seen from outside, as
    // clip() and volumeOf() expect.
    for (const auto& f : faces) {
        p.loops.insert(p.loops.end(), f, f + 4);
        p.endFace();
    }
    return p;
}

// The convex hull of the points, or an empty polyhedron when they span no volume.
Polyhedron hullOf(const std::vector<Vec3>& points) {
    Polyhedron out;
    out.clear();
    if (points.size() < 4) return out;
    btConvexHullComputer hull;
    std::vector<double> coords;
    coords.reserve(points.size() * 3);
    for (const Vec3& p : points) {
        coords.push_back(p.x);
        coords.push_back(p.y);
        coords.push_back(p.z);
    }
    // The stride is in bytes, and the two zeros ask for no shrinking of the hull.
    hull.compute(coords.data(), 3 * static_cast<int>(sizeof(double)), static_cast<int>(points.size()), 0, 0);
    // The mean of the hull's corners lies within the hull, which makes it a reference for telling
    // outward from inward below.
    DVec3 mid(0.0);
    for (int i = 0; i < hull.vertices.size(); ++i) {
        out.verts.emplace_back(hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z());
        mid += out.verts.back();
    }
    if (!out.verts.empty()) mid /= static_cast<double>(out.verts.size());
    std::vector<int> loop;
    for (int f = 0; f < hull.faces.size(); ++f) {
        loop.clear();
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* e = start;
        do {
            loop.push_back(e->getSourceVertex());
            e = e->getNextEdgeOfFace();
        } while (e != start && loop.size() <= out.verts.size());
        if (loop.size() < 3) continue;
        DVec3 c(0.0);
        for (int v : loop) c += out.verts[static_cast<std::size_t>(v)];
        c /= static_cast<double>(loop.size());
        // A normal that points toward the middle means the loop runs clockwise seen from outside.
        // Turning it round here means nothing later depends on the winding the hull library uses.
        if (glm::dot(newellNormal(out, loop.data(), loop.size()), c - mid) < 0) std::reverse(loop.begin(), loop.end());
        out.loops.insert(out.loops.end(), loop.begin(), loop.end());
        out.endFace();
    }
    // Points in one plane or on one line can still give faces, but they enclose nothing.
    if (volumeOf(out, nullptr) <= 0) out.clear();
    return out;
}

// A small generator of our own, so that the same seed gives the same pieces everywhere.
struct SplitMix {
    std::uint64_t state;
    std::uint64_t next() {
        // Unsigned 64-bit arithmetic wraps by definition, so the sequence follows from the
        // starting state alone.
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // The top 53 bits fit a double exactly, and the factor is 2 to the power -53. The largest
    // result is therefore just below 1.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
};

render::MeshData meshOf(const Polyhedron& p, const DVec3& origin) {
    render::MeshData m;
    m.positions.reserve(p.loops.size());
    m.normals.reserve(p.loops.size());
    m.indices.reserve(3 * (p.loops.size() - std::min(p.loops.size(), 2 * p.faceCount())));
    forEachFace(p, [&](const int* f, std::size_t n) {
        const DVec3 nd = newellNormal(p, f, n);
        const double len = glm::length(nd);
        if (!(len > 0)) return;
        const Vec3 normal(nd / len);
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        for (std::size_t i = 0; i < n; ++i) {
            m.positions.emplace_back(p.verts[static_cast<std::size_t>(f[i])] - origin);
            m.normals.push_back(normal);
        }
        for (std::uint32_t i = 1; i + 1 < n; ++i) {
            m.indices.push_back(base);
            m.indices.push_back(base + i);
            m.indices.push_back(base + i + 1);
        }
    });
    return m;
}

}  // namespace

struct FractureCutter::State {
    FractureSet set;
    // The pieces' cells and centroids, kept for a bake.
    bool keepCells = false;
    std::vector<std::pair<Polyhedron, DVec3>> cells;
    std::vector<std::pair<DVec3, double>> planes;
    std::vector<DVec3> seeds;
    Polyhedron box;
    double eps = 0, hullVolume = 0;
    std::size_t next = 0;
    std::vector<std::size_t> order;
    ClipScratch scratch;
    std::vector<std::pair<double, std::size_t>> near;
};

FractureCutter::FractureCutter(const render::MeshData& mesh, const Mat4& transform, int count, std::uint32_t seed)
    : s_(std::make_unique<State>()) {
    State& st = *s_;
    FractureSet& set = st.set;
    count = std::clamp(count, 1, 64);
    std::vector<Vec3> pts;
    pts.reserve(mesh.positions.size());
    for (const Vec3& p : mesh.positions) pts.emplace_back(transform * Vec4(p, 1.0f));
    const Polyhedron hull = hullOf(pts);
    if (hull.empty()) return;
    DVec3 hullCentroid;
    const double hullVolume = volumeOf(hull, &hullCentroid);
    st.hullVolume = hullVolume;
    set.hullVolume = static_cast<float>(hullVolume);
    set.hullCentroid = Vec3(hullCentroid);

    // The hull's planes, and its bounds.
    auto& planes = st.planes;
    DVec3 lo(1e300), hi(-1e300);
    forEachFace(hull, [&](const int* f, std::size_t n) {
        const DVec3 normal = glm::normalize(newellNormal(hull, f, n));
        const double d = glm::dot(normal, hull.verts[static_cast<std::size_t>(f[0])]);
        planes.emplace_back(normal, d);
        set.hullPlanes.emplace_back(Vec3(normal), static_cast<float>(d));
    });
    for (const DVec3& v : hull.verts) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    const double size = glm::length(hi - lo);
    st.eps = size * 1e-9 + 1e-12;

    // Seeds inside the hull, spread out: of a few random candidates, each
    // new seed is the one furthest from the seeds so far.
    SplitMix rng{0x6a09e667f3bcc909ull ^ (static_cast<std::uint64_t>(seed) << 20) ^ static_cast<std::uint64_t>(count)};
    const double inset = size * 0.01;
    auto inside = [&](const DVec3& p) {
        for (const auto& [n, d] : planes)
            if (glm::dot(n, p) > d - inset) return false;
        return true;
    };
    auto candidate = [&]() {
        for (int tries = 0; tries < 200; ++tries) {
            const DVec3 p(lo.x + (hi.x - lo.x) * rng.unit(), lo.y + (hi.y - lo.y) * rng.unit(),
                          lo.z + (hi.z - lo.z) * rng.unit());
            if (inside(p)) return p;
        }
        // A thin shape: a point between the centroid and a hull corner.
        const DVec3& v = hull.verts[rng.next() % hull.verts.size()];
        return hullCentroid + (v - hullCentroid) * (0.8 * rng.unit());
    };
    auto& seeds = st.seeds;
    for (int i = 0; i < count; ++i) {
        DVec3 best = candidate();
        double bestGap = -1;
        for (int k = 0; k < 8 && !seeds.empty(); ++k) {
            const DVec3 p = k == 0 ? best : candidate();
            double gap = 1e300;
            for (const DVec3& s : seeds) gap = std::min(gap, glm::distance(s, p));
            if (gap > bestGap) {
                bestGap = gap;
                best = p;
            }
        }
        seeds.push_back(best);
    }
    const DVec3 pad = (hi - lo) * 0.01 + DVec3(st.eps);
    st.box = boxOf(lo - pad, hi + pad);
    st.order.resize(seeds.size());
    st.near.reserve(planes.size());
}

FractureCutter::~FractureCutter() = default;

bool FractureCutter::done() const { return s_->next >= s_->seeds.size(); }

// Each seed's cell: the region nearer to it than to any other seed (a box
// cut by the planes halfway to the other seeds, nearest first; a seed
// further than twice the cell's reach cannot cut it any more), then cut by
// those of the hull's planes that pass through it.
void FractureCutter::cutNext() {
    State& st = *s_;
    if (done()) return;
    const std::size_t i = st.next++;
    const auto& seeds = st.seeds;
    const auto& planes = st.planes;
    const double eps = st.eps;
    auto& order = st.order;
    for (std::size_t j = 0; j < seeds.size(); ++j) order[j] = j;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return glm::distance(seeds[i], seeds[a]) < glm::distance(seeds[i], seeds[b]);
    });
    Polyhedron cell = st.box;
    auto reach = [&]() {
        double r = 0;
        for (const DVec3& v : cell.verts) r = std::max(r, glm::distance(v, seeds[i]));
        return r;
    };
    double r = reach();
    for (std::size_t j : order) {
        if (j == i) continue;
        const double gap = glm::distance(seeds[i], seeds[j]);
        if (gap <= eps) {
            // The same point twice: the first of them keeps the cell.
            if (j < i) cell.clear();
            if (cell.empty()) break;
            continue;
        }
        if (gap > 2 * r) break;
        const DVec3 n = (seeds[j] - seeds[i]) / gap;
        const double d = glm::dot(n, (seeds[i] + seeds[j]) * 0.5);
        if (!clip(cell, n, d, eps, st.scratch)) continue;
        if (cell.empty()) break;
        r = reach();
    }
    // The hull's planes, nearest to the seed first; a plane further from
    // the seed than the cell reaches cannot cut it.
    auto& near = st.near;
    near.clear();
    for (std::size_t k = 0; k < planes.size(); ++k) near.emplace_back(planes[k].second - glm::dot(planes[k].first, seeds[i]), k);
    std::sort(near.begin(), near.end());
    for (const auto& [gap, k] : near) {
        if (cell.empty() || gap > r) break;
        if (clip(cell, planes[k].first, planes[k].second, eps, st.scratch)) r = reach();
    }
    if (cell.empty()) return;
    DVec3 c;
    const double v = volumeOf(cell, &c);
    if (!(v > st.hullVolume * 1e-6)) return;
    FracturePiece piece;
    piece.centroid = Vec3(c);
    piece.volume = static_cast<float>(v);
    piece.mesh = std::make_shared<render::Mesh>("piece" + std::to_string(st.set.pieces.size()), meshOf(cell, c));
    st.set.pieces.push_back(std::move(piece));
    if (st.keepCells) st.cells.emplace_back(std::move(cell), c);
}

FractureSet FractureCutter::take() {
    while (!done()) cutNext();
    return std::move(s_->set);
}

FractureSet makeFractureSet(const render::MeshData& mesh, const Mat4& transform, int count, std::uint32_t seed) {
    return FractureCutter(mesh, transform, count, seed).take();
}

namespace {

struct CacheKey {
    std::uint64_t mesh;
    std::array<float, 16> transform;
    int count;
    std::uint32_t seed;
    // Written out: libc++ 14 has no <=> for std::array, so a defaulted one is deleted there.
    friend bool operator<(const CacheKey& x, const CacheKey& y) {
        return std::tie(x.mesh, x.transform, x.count, x.seed) < std::tie(y.mesh, y.transform, y.count, y.seed);
    }
};

// Each entry also holds the mesh it was cut from, which keeps that mesh alive until the cache is
// cleared.
std::map<CacheKey, std::pair<render::MeshPtr, std::shared_ptr<const FractureSet>>>& cache() {
    static std::map<CacheKey, std::pair<render::MeshPtr, std::shared_ptr<const FractureSet>>> c;
    return c;
}

CacheKey keyOf(const render::MeshPtr& mesh, const Mat4& transform, int count, std::uint32_t seed) {
    CacheKey key{mesh->id(), {}, std::clamp(count, 1, 64), seed};
    std::memcpy(key.transform.data(), &transform[0][0], sizeof(float) * 16);
    return key;
}

}  // namespace

// ---------------------------------------------------------------------------
// The bake.

namespace {

// What a change to the cut must move on: a bake of another version is not used.
constexpr std::uint32_t kCutterVersion = 1;
constexpr char kBakeMagic[8] = {'C', 'R', 'F', 'R', 'A', 'C', 'T', '\n'};
// Far beyond any shipped shape; a file past them is damaged.
constexpr std::uintmax_t kMaxBakeBytes = 64u << 20;
constexpr std::uint32_t kMaxPlanes = 1u << 16, kMaxVertices = 1u << 20;

// FNV-1a's offset and prime over the bytes taken eight at a time (as
// little-endian words), the last few one by one: a byte at a time would
// cost the content load a millisecond over the bake.
std::uint64_t hashBytes(const void* data, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        h = (h ^ word) * 0x100000001b3ull;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// A set's key in the bake: what it is cut from, not which mesh object.
struct BakeKey {
    std::uint64_t shape;
    std::array<float, 16> transform;
    std::int32_t count;
    std::uint32_t seed;
    friend bool operator<(const BakeKey& x, const BakeKey& y) {
        return std::tie(x.shape, x.transform, x.count, x.seed) < std::tie(y.shape, y.transform, y.count, y.seed);
    }
};

BakeKey bakeKeyOf(const render::MeshData& mesh, const Mat4& transform, int count, std::uint32_t seed) {
    const std::uint64_t n = mesh.positions.size();
    BakeKey key{hashBytes(mesh.positions.data(), n * sizeof(Vec3), hashBytes(&n, sizeof n)), {}, std::clamp(count, 1, 64), seed};
    std::memcpy(key.transform.data(), &transform[0][0], sizeof(float) * 16);
    return key;
}

std::map<BakeKey, std::shared_ptr<const FractureSet>>& baked() {
    static std::map<BakeKey, std::shared_ptr<const FractureSet>> b;
    return b;
}

struct ByteWriter {
    std::string out;
    template <class T>
    void put(const T& v) {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    template <class T>
    void putAll(const std::vector<T>& v) {
        put(static_cast<std::uint32_t>(v.size()));
        if (!v.empty()) out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
};

// The hull's side of a set; the pieces follow as their cells.
void writeHull(ByteWriter& w, const FractureSet& set) {
    w.putAll(set.hullPlanes);
    w.put(set.hullVolume);
    w.put(set.hullCentroid);
    w.put(static_cast<std::uint32_t>(set.pieces.size()));
}

void writeCell(ByteWriter& w, const Polyhedron& cell, const DVec3& centroid, float volume) {
    w.put(centroid);
    w.put(volume);
    w.putAll(cell.verts);
    std::vector<std::uint16_t> sizes, corners;
    forEachFace(cell, [&](const int* f, std::size_t n) {
        sizes.push_back(static_cast<std::uint16_t>(n));
        for (std::size_t i = 0; i < n; ++i) corners.push_back(static_cast<std::uint16_t>(f[i]));
    });
    w.putAll(sizes);
    w.putAll(corners);
}

struct ByteReader {
    const char* at;
    const char* end;
    template <class T>
    bool get(T& v) {
        if (static_cast<std::size_t>(end - at) < sizeof v) return false;
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
        return true;
    }
    template <class T>
    bool getAll(std::vector<T>& v, std::size_t n) {
        if (static_cast<std::size_t>(end - at) / sizeof(T) < n) return false;
        v.resize(n);
        if (n == 0) return true;  // an empty vector may have no storage to copy into
        std::memcpy(v.data(), at, n * sizeof(T));
        at += n * sizeof(T);
        return true;
    }
    template <class T>
    bool getCounted(std::vector<T>& v, std::uint32_t limit) {
        std::uint32_t n = 0;
        return get(n) && n <= limit && getAll(v, n);
    }
};

// One set; a reason when it is not whole.
std::string readSet(ByteReader& r, FractureSet& set) {
    if (!r.getCounted(set.hullPlanes, kMaxPlanes) || !r.get(set.hullVolume) || !r.get(set.hullCentroid))
        return "a hull cut short";
    std::uint32_t pieces = 0;
    if (!r.get(pieces)) return "a piece count cut short";
    if (pieces > 64) return std::to_string(pieces) + " pieces (at most 64)";
    Polyhedron cell;
    std::vector<std::uint16_t> sizes, corners;
    for (std::uint32_t i = 0; i < pieces; ++i) {
        const std::string which = "piece " + std::to_string(i);
        DVec3 c;
        FracturePiece p;
        cell.clear();
        if (!r.get(c) || !r.get(p.volume) || !r.getCounted(cell.verts, kMaxVertices) || !r.getCounted(sizes, kMaxVertices) ||
            !r.getCounted(corners, kMaxVertices))
            return which + " cut short";
        std::size_t at = 0;
        for (std::uint16_t n : sizes) {
            if (n < 3 || corners.size() - at < n) return which + " has a broken face";
            for (std::size_t k = 0; k < n; ++k, ++at) {
                if (corners[at] >= cell.verts.size()) return which + " names a corner it does not have";
                cell.loops.push_back(corners[at]);
            }
            cell.endFace();
        }
        if (at != corners.size()) return which + " has corners no face uses";
        p.centroid = Vec3(c);
        p.mesh = std::make_shared<render::Mesh>("piece" + std::to_string(i), meshOf(cell, c));
        set.pieces.push_back(std::move(p));
    }
    return {};
}

}  // namespace

// Cuts with the cells kept, as the bake stores them.
// False, writing nothing, for a set the file cannot hold (a cell of more
// corners than its 16-bit indices reach), which is then cut at run time.
struct FractureBake {
    static bool write(ByteWriter& w, const render::MeshData& mesh, const Mat4& place, int count, std::uint32_t seed) {
        FractureCutter cutter(mesh, place, count, seed);
        cutter.s_->keepCells = true;
        while (!cutter.done()) cutter.cutNext();
        const auto& cells = cutter.s_->cells;
        const FractureSet& set = cutter.s_->set;
        for (const auto& [cell, centroid] : cells)
            if (cell.verts.size() > 0xffff || cell.loops.size() > kMaxVertices) return false;
        writeHull(w, set);
        for (std::size_t i = 0; i < set.pieces.size(); ++i) writeCell(w, cells[i].first, cells[i].second, set.pieces[i].volume);
        return true;
    }
};

namespace {

// A small cut every bake carries the hash of: a build whose cutter makes
// other pieces of it would make other pieces of everything.
std::uint64_t referenceCutHash() {
    static const std::uint64_t hash = [] {
        ByteWriter w;
        FractureBake::write(w, render::shapes::box(Vec3(1.0f, 0.6f, 0.8f)), Mat4(1.0f), 6, 1);
        return hashBytes(w.out.data(), w.out.size());
    }();
    return hash;
}

std::size_t& setsCut() {
    static std::size_t n = 0;
    return n;
}

std::shared_ptr<const FractureSet> bakedSet(const render::MeshPtr& mesh, const Mat4& transform, int count,
                                            std::uint32_t seed) {
    const auto& b = baked();
    if (b.empty()) return nullptr;
    const auto it = b.find(bakeKeyOf(mesh->data(), transform, count, seed));
    return it == b.end() ? nullptr : it->second;
}

}  // namespace

std::vector<FractureJob> fractureJobs(const Object& root) {
    std::vector<FractureJob> out;
    std::vector<const Object*> stack{&root};
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        for (std::size_t i = 0; i < o->childCount(); ++i) stack.push_back(o->child(i));
        const auto* f = o->getComponent<Fracture>();
        if (!f) continue;
        FractureJob job;
        job.mesh = f->shapeToCut(job.place);
        if (!job.mesh) continue;
        job.count = f->pieces;
        job.seed = static_cast<std::uint32_t>(f->seed);
        out.push_back(std::move(job));
    }
    return out;
}

std::string bakeFractureSets(const std::vector<FractureJob>& jobs) {
    std::vector<std::pair<BakeKey, const FractureJob*>> keys;
    for (const FractureJob& job : jobs) {
        if (!job.mesh) continue;
        const BakeKey key = bakeKeyOf(job.mesh->data(), job.place, job.count, job.seed);
        if (std::none_of(keys.begin(), keys.end(), [&](const auto& k) { return !(k.first < key) && !(key < k.first); }))
            keys.emplace_back(key, &job);
    }
    ByteWriter w;
    w.out.append(kBakeMagic, sizeof kBakeMagic);
    w.put(kCutterVersion);
    w.put(referenceCutHash());
    ByteWriter sets;
    std::uint32_t written = 0;
    for (const auto& [key, job] : keys) {
        ByteWriter one;
        one.put(key.shape);
        one.put(key.transform);
        one.put(key.count);
        one.put(key.seed);
        if (!FractureBake::write(one, job->mesh->data(), job->place, key.count, key.seed)) continue;
        sets.out += one.out;
        ++written;
    }
    w.put(written);
    w.out += sets.out;
    w.put(hashBytes(w.out.data(), w.out.size()));
    return std::move(w.out);
}

std::size_t loadFractureBake(const std::string& file, std::string& error) {
    namespace fs = std::filesystem;
    auto& b = baked();
    b.clear();
    error.clear();
    const std::string fallback = "; the pieces are cut as the levels need them";
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) return 0;
    if (ec || status.type() != fs::file_type::regular) {
        error = file + ": the fracture bake is not a file we can read" + fallback;
        return 0;
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxBakeBytes) {
        error = file + ": the fracture bake is " + (ec ? "unreadable" : "larger than any bake (" + std::to_string(size) + " bytes)") + fallback;
        return 0;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    auto damaged = [&](const std::string& why) {
        b.clear();
        error = file + ": the fracture bake is damaged (" + why + ")" + fallback;
        return std::size_t{0};
    };
    if (in.bad()) return damaged("a read failed");
    std::uint64_t sum = 0;
    if (bytes.size() < sizeof kBakeMagic + sizeof sum || std::memcmp(bytes.data(), kBakeMagic, sizeof kBakeMagic) != 0)
        return damaged("it does not begin as a bake does");
    std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
    if (sum != hashBytes(bytes.data(), bytes.size() - sizeof sum)) return damaged("its checksum does not match");
    ByteReader r{bytes.data() + sizeof kBakeMagic, bytes.data() + bytes.size() - sizeof sum};
    std::uint32_t version = 0, sets = 0;
    std::uint64_t reference = 0;
    if (!r.get(version) || !r.get(reference) || !r.get(sets)) return damaged("its header is cut short");
    // The page's cutter runs on the browser's floating point and Bullet's
    // plain (non-SSE) code, whose last bits differ from the desktop's, so its
    // own reference cut never matches. The bake is made and held fresh by the
    // desktop's cutter, and its pieces are the ones a page should show anyway:
    // the desktop's. There the version alone says whether the cut is ours.
#ifdef __EMSCRIPTEN__
    const bool sameCutter = version == kCutterVersion;
    (void)reference;
#else
    const bool sameCutter = version == kCutterVersion && reference == referenceCutHash();
#endif
    if (!sameCutter) {
        error = file + ": the fracture bake was made by another cutter (re-bake with `cmake --build build --target bake_fracture`)" + fallback;
        return 0;
    }
    for (std::uint32_t i = 0; i < sets; ++i) {
        BakeKey key{};
        if (!r.get(key.shape) || !r.get(key.transform) || !r.get(key.count) || !r.get(key.seed))
            return damaged("set " + std::to_string(i) + " cut short");
        auto set = std::make_shared<FractureSet>();
        if (std::string why = readSet(r, *set); !why.empty()) return damaged("set " + std::to_string(i) + ": " + why);
        b.emplace(key, std::move(set));
    }
    if (r.at != r.end) return damaged("bytes after its last set");
    return b.size();
}

std::size_t fractureSetsCut() { return setsCut(); }
std::size_t bakedFractureCount() { return baked().size(); }
void clearFractureBake() { baked().clear(); }

std::shared_ptr<const FractureSet> fractureSet(const render::MeshPtr& mesh, const Mat4& transform, int count,
                                               std::uint32_t seed) {
    if (!mesh) return std::make_shared<const FractureSet>();
    const CacheKey key = keyOf(mesh, transform, count, seed);
    auto& c = cache();
    auto it = c.find(key);
    if (it != c.end()) return it->second.second;
    auto set = bakedSet(mesh, transform, count, seed);
    if (!set) {
        set = std::make_shared<const FractureSet>(makeFractureSet(mesh->data(), transform, key.count, seed));
        ++setsCut();
    }
    c.emplace(key, std::make_pair(mesh, set));
    return set;
}

bool fractureSetKept(const render::MeshPtr& mesh, const Mat4& transform, int count, std::uint32_t seed) {
    return !mesh || cache().count(keyOf(mesh, transform, count, seed)) != 0 || bakedSet(mesh, transform, count, seed);
}

void keepFractureSet(const render::MeshPtr& mesh, const Mat4& transform, int count, std::uint32_t seed, FractureSet set) {
    if (!mesh) return;
    cache().emplace(keyOf(mesh, transform, count, seed), std::make_pair(mesh, std::make_shared<const FractureSet>(std::move(set))));
}

std::size_t fractureCacheSize() { return cache().size(); }
// Sets that are still held through a shared_ptr outlive this; later requests cut anew.
void clearFractureCache() { cache().clear(); }

// ---------------------------------------------------------------------------
// The component.

void Fracture::describe(TypeBuilder<Fracture>& t) {
    t.field("look", &Fracture::look);
    t.customField("mesh", render::kMeshKind, &Fracture::mesh);
    t.customField("material", render::kMaterialKind, &Fracture::material);
    t.field("pieces", &Fracture::pieces, FieldRule::Count);
    t.field("seed", &Fracture::seed);
    t.field("force", &Fracture::force);
    t.field("upward", &Fracture::upward);
    t.field("spin", &Fracture::spin);
    t.field("mass", &Fracture::mass, FieldRule::Positive);
    t.field("shade", &Fracture::shade, FieldRule::NonNegative);
    t.field("pieceTag", &Fracture::pieceTag);
}

std::vector<Object*> Fracture::pieceObjects() const {
    std::vector<Object*> out;
    // References whose object is gone yield null and are left out, so the result can be shorter
    // than the set of pieces.
    for (const auto& r : pieces_)
        if (Object* o = r.get()) out.push_back(o);
    return out;
}

void Fracture::onCreate() {
    // A level's start builds many breakables at once: their pieces are made
    // in the steps after it, one breakable's a step (or at the break, if it
    // comes first), so that no frame of the start makes them all.
    if (PhysicsWorld* physics = PhysicsWorld::of(world())) physics->makePiecesLater(*this);
    else makePieces();
}

void Fracture::makePiecesNow() { makePieces(); }

void Fracture::onEnable() {
    // Enabling the component is what breaks the object. Once shattered, enabling it again does
    // nothing.
    if (!shattered_) shatter();
}

namespace {

// The renderer that shows the intact shape.
render::MeshRenderer* lookRenderer(const Fracture& f) {
    // A look that is set but has no MeshRenderer gives nullptr; the component's own object is not
    // tried instead.
    if (Object* l = f.look.get()) return l->getComponent<render::MeshRenderer>();
    return f.object().getComponent<render::MeshRenderer>();
}

}  // namespace

render::MeshPtr Fracture::shapeToCut(Mat4& place) const {
    const Object& self = object();
    place = Mat4(1.0f);
    if (mesh) return mesh;
    render::MeshPtr shape;
    if (render::MeshRenderer* r = lookRenderer(*this)) shape = r->mesh;
    Object* l = look.get();
    if (!l || l == &self) return shape;
    // Its place from the local poses between them, not from where both stand:
    // the same look under the same breakable gives the same bytes (and the
    // same cached set) whether the breakable stands still or turns on a mount.
    Mat4 chain(1.0f);
    const Object* o = l;
    for (; o && o != &self; o = o->parent())
        chain = glm::translate(Mat4(1.0f), o->localPosition()) * glm::mat4_cast(o->localRotation()) *
                glm::scale(Mat4(1.0f), o->localScale()) * chain;
    place = o ? chain : glm::inverse(self.worldMatrix()) * l->worldMatrix();
    return shape;
}

void Fracture::makePieces() {
    if (triedPieces_) return;
    triedPieces_ = true;
    Object& self = object();
    Mat4 place(1.0f);
    const render::MeshPtr shape = shapeToCut(place);
    if (!shape) {
        log::error(self.path() + ": the Fracture has no shape to cut (give it a \"look\" with a MeshRenderer, or a \"mesh\")");
        return;
    }
    set_ = fractureSet(shape, place, pieces, static_cast<std::uint32_t>(seed));
    if (set_->pieces.empty()) {
        log::error(self.path() + ": the Fracture's shape \"" + shape->name() + "\" has no volume to cut");
        return;
    }
    World& w = self.world();
    const float totalVolume = std::max(set_->hullVolume, 1e-9f);
    for (std::size_t i = 0; i < set_->pieces.size(); ++i) {
        const FracturePiece& p = set_->pieces[i];
        Object& o = w.createObject("piece" + std::to_string(i), &self);
        o.setActive(false);
        o.tag = pieceTag;
        o.setLocalPosition(p.centroid);
        auto& r = o.addComponent<render::MeshRenderer>();
        r.mesh = p.mesh;
        auto& c = o.addComponent<MeshCollider>();
        c.mesh = p.mesh;
        c.convex = true;
        // Its shape is made now, not in the frame of the break.
        if (PhysicsWorld* physics = PhysicsWorld::of(w)) physics->prepare(c);
        auto& b = o.addComponent<Rigidbody>();
        b.mass = std::max(mass, 1e-3f) * p.volume / totalVolume;
        b.angularDrag = 0.3f;
        pieces_.emplace_back(&o);
    }
}

void Fracture::shatter() {
    Object& self = object();
    makePieces();
    if (pieces_.empty()) return;
    shattered_ = true;

    // The pieces look like the intact shape did at this moment.
    render::MeshRenderer* src = lookRenderer(*this);
    render::MaterialPtr mat = material ? material : src ? src->sharedMaterial : nullptr;
    std::optional<Color> color;
    if (!material && src) color = src->drawColor();
    if (const float k = std::min(shade, 1.0f); k < 1.0f) {
        const Color base = color ? *color : mat ? mat->mainColor() : Color(1.0f);
        color = Color(Vec3(base) * k, base.a);
    }

    // The intact shape goes: its look and the colliders of this object and of the look.
    if (src) src->setEnabled(false);
    auto switchOffColliders = [](Object& o) {
        for (const auto& c : o.components())
            if (auto* col = dynamic_cast<Collider*>(c.get())) col->setEnabled(false);
    };
    Vec3 baseVelocity(0.0f);
    if (auto* rb = self.getComponent<Rigidbody>()) baseVelocity = rb->velocity();
    switchOffColliders(self);
    if (Object* l = look.get(); l && l != &self) switchOffColliders(*l);

    const Vec3 middle = Vec3(self.worldMatrix() * Vec4(set_->hullCentroid, 1.0f));
    SplitMix rng{0x3c6ef372fe94f82bull ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed))};
    for (auto& ref : pieces_) {
        Object* o = ref.get();
        if (!o) continue;
        if (auto* r = o->getComponent<render::MeshRenderer>()) {
            r->sharedMaterial = mat;
            r->colorOverride = color;
        }
        o->setActive(true);
        Vec3 out = o->position() - middle;
        const float len = glm::length(out);
        out = len > 1e-6f ? out / len : Vec3(0, 1, 0);
        const Vec3 spinAxis(static_cast<float>(rng.unit() * 2 - 1), static_cast<float>(rng.unit() * 2 - 1),
                            static_cast<float>(rng.unit() * 2 - 1));
        if (auto* rb = o->getComponent<Rigidbody>()) {
            rb->setVelocity(baseVelocity + out * force + Vec3(0, upward, 0));
            rb->setAngularVelocity(spinAxis * (spin / std::sqrt(3.0f)));
        }
    }
}

// ---------------------------------------------------------------------------
// Cutting ahead, in quiet steps, the piece sets of the Fractures in the
// templates, so that a later level's start finds them cut.

void Internals::cutAhead(PhysicsWorld::Impl& impl, World& world) {
    auto& ahead = impl.ahead;
    if (ahead.done) return;
    if (!ahead.listed) {
        for (const auto& entry : world.templates()) ahead.templates.push_back(entry.second.get());
        ahead.listed = true;
        return;
    }
    // First one template's Fractures a step are listed...
    if (ahead.nextTemplate < ahead.templates.size()) {
        std::vector<FractureJob> jobs = fractureJobs(*ahead.templates[ahead.nextTemplate++]);
        std::move(jobs.begin(), jobs.end(), std::back_inserter(ahead.work));
        return;
    }
    // ...then one piece of a set not cut yet a step.
    while (ahead.nextWork < ahead.work.size()) {
        const auto& w = ahead.work[ahead.nextWork];
        if (fractureSetKept(w.mesh, w.place, w.count, w.seed)) {
            ahead.cutter.reset();
            ++ahead.nextWork;
            continue;
        }
        if (!ahead.cutter) {
            ahead.cutter = std::make_unique<FractureCutter>(w.mesh->data(), w.place, w.count, w.seed);
            return;
        }
        ahead.cutter->cutNext();
        if (ahead.cutter->done()) {
            keepFractureSet(w.mesh, w.place, w.count, w.seed, ahead.cutter->take());
            ++setsCut();
            ahead.cutter.reset();
            ++ahead.nextWork;
        }
        return;
    }
    ahead = {};
    ahead.done = true;
}

}  // namespace engine::physics
