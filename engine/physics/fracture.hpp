#pragma once
// Fracture: a breakable object shatters into pieces cut from its own shape.
//
// The pieces are the convex cells of seeded points inside the intact shape:
// every point of the shape's convex hull belongs to the piece of its nearest
// seed. The same mesh, piece count and seed always give the same pieces, and
// they are made once per process and shared by every object that asks for
// them (every copy of a template); those of the shipped templates are made
// once ahead of time, into the bake (below).
//
// The component. In the physics step after its object first becomes active
// (one breakable's a step, so that a level's start does not make them all in
// one frame; at once where there is no physics), it adds the pieces as
// inactive children ("piece0", "piece1", ...), each with a MeshRenderer, a
// convex MeshCollider and a Rigidbody; a break that comes first makes them then. Enabling it shatters the object: the
// intact look and the object's own colliders switch off, the pieces switch
// on, take the look's material and colour, and fly apart from the middle
// with a little spin; then they tumble, settle and sleep. A template leaves
// it disabled until the break:
//
//   {"type": "Fracture", "enabled": false, "look": "Vase/Body", "pieces": 12, "seed": 3,
//    "force": 2.5, "upward": 1.5, "spin": 6, "mass": 1}
//   "look"     the object whose MeshRenderer shows the intact shape (default:
//              this object's own MeshRenderer); its mesh, placed as that
//              object sits under this one, is the shape that is cut
//   "mesh"     optional: cut this mesh instead (in this object's own space)
//   "material" optional: the pieces' material (default: the look's)
//   "shade"    the pieces' colour over the look's, 0 to 1 (default 1, the
//              same; 0.75 a quarter darker, so what the break reveals, its
//              coins above all, stands out against the shards)
//   "pieces"   how many pieces (1 to 64); "seed" which ones
//   "force"    outward speed, m/s; "upward" extra upward speed, m/s; "spin" the
//              largest spin, rad/s; "mass" the pieces' mass together, kg
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace engine::physics {

struct FracturePiece {
    render::MeshPtr mesh;  // around the piece's own centroid
    Vec3 centroid{0.0f};   // where that centroid sits in the intact shape's space
    float volume = 0;
};

struct FractureSet {
    std::vector<FracturePiece> pieces;
    // The convex hull that was cut: planes (normal, offset) with
    // dot(normal, p) <= offset inside, its volume and centroid.
    std::vector<Vec4> hullPlanes;
    float hullVolume = 0;
    Vec3 hullCentroid{0.0f};
};

// Cuts the convex hull of `mesh`'s vertices (moved by `transform`) into
// `count` pieces chosen by `seed`. Empty when the mesh has no volume.
FractureSet makeFractureSet(const render::MeshData& mesh, const Mat4& transform, int count, std::uint32_t seed);
// The same, a piece at a time: making it finds the hull and the seeds,
// cutNext cuts the next piece, take gives the set (cutting what is left).
class FractureCutter {
public:
    FractureCutter(const render::MeshData& mesh, const Mat4& transform, int count, std::uint32_t seed);
    ~FractureCutter();
    bool done() const;
    void cutNext();
    FractureSet take();

private:
    friend struct FractureBake;  // keeps the cut cells, which the bake stores
    struct State;
    std::unique_ptr<State> s_;
};
// Whether the set for these is made and kept, or baked; keeps one made elsewhere.
bool fractureSetKept(const render::MeshPtr& mesh, const Mat4& transform, int count, std::uint32_t seed);
void keepFractureSet(const render::MeshPtr& mesh, const Mat4& transform, int count, std::uint32_t seed, FractureSet set);
// The same, made once per (mesh, transform, count, seed) and kept (taken
// from the bake when it has them).
std::shared_ptr<const FractureSet> fractureSet(const render::MeshPtr& mesh, const Mat4& transform, int count,
                                               std::uint32_t seed);
// How many sets are kept; forgets them all (the pieces already made stay).
std::size_t fractureCacheSize();
void clearFractureCache();
// How many sets this process has cut for its objects (at a level's start,
// at a break or ahead in quiet steps), not taken from the bake.
std::size_t fractureSetsCut();

// The bake. The piece sets of the shipped breakables are cut ahead of time
// (tools/fracture_bake, `cmake --build build --target bake_fracture`) into
// content/baked/fracture.bin and read with the content, so no frame of a
// level's start cuts them. Each set is found by what makes it: the bytes of
// the shape's vertices, the placement, the count and the seed; a file that
// this build's cutter would not make again (another cutter version, or a
// small reference cut that comes out different) is not used. A set missing
// from the bake, or a missing, stale or damaged file, is cut as before.
//
// The file (little-endian): "CRFRACT\n", the cutter version (u32), the
// reference cut's hash (u64), the set count (u32); per set its key (u64
// shape hash, 16 floats, i32 count, u32 seed), hull planes (u32 n, n × 4
// floats), hull volume and centroid (4 floats), pieces (u32 n; per piece
// the cell as it was cut: its centroid, 3 doubles, its volume, a float, u32
// corners, the corners, 3 doubles each, u32 faces, each face's corner count
// (u16), then u32 and the faces' corner indices (u16)); last, a hash (u64)
// of all before it: FNV-1a's offset and prime over 8-byte little-endian
// words, the last few bytes one by one. The pieces' meshes are made from the cells
// when the file is read, as the cut makes them.
inline constexpr const char* kFractureBakeFile = "baked/fracture.bin";
// One breakable's cut: what it cuts, placed in its own space, how many, which.
struct FractureJob {
    render::MeshPtr mesh;
    Mat4 place{1.0f};
    int count = 0;
    std::uint32_t seed = 0;
};
// The cut every enabled or disabled Fracture at or below `root` asks for.
std::vector<FractureJob> fractureJobs(const Object& root);
// The bake file's bytes for these jobs (each key once, in the order given).
std::string bakeFractureSets(const std::vector<FractureJob>& jobs);
// Reads a bake, in place of the one read before; a missing file is no bake.
// The number of sets read, or 0 with a one-line reason naming the file in
// `error` (empty when the file is missing).
std::size_t loadFractureBake(const std::string& file, std::string& error);
// The sets of the bake read last; forgets them.
std::size_t bakedFractureCount();
void clearFractureBake();

class Fracture : public Component {
public:
    Fracture() = default;
    // A copy has the same settings and makes its own pieces.
    Fracture(const Fracture& other)
        : Component(other), look(other.look), mesh(other.mesh), material(other.material), pieces(other.pieces),
          seed(other.seed), force(other.force), upward(other.upward), spin(other.spin), mass(other.mass),
          shade(other.shade), pieceTag(other.pieceTag) {}
    static void describe(TypeBuilder<Fracture>& t);

    Ref<Object> look;
    render::MeshPtr mesh;
    render::MaterialPtr material;
    int pieces = 8;
    int seed = 1;
    float force = 2.5f;
    float upward = 1.5f;
    float spin = 6.0f;
    float mass = 1.0f;
    float shade = 1.0f;
    std::string pieceTag;

    bool shattered() const { return shattered_; }
    // The mesh it cuts (none: nothing to cut), placed in this object's space by `place`.
    render::MeshPtr shapeToCut(Mat4& place) const;
    // The piece children, in order (empty until they are made).
    std::vector<Object*> pieceObjects() const;

    void onCreate() override;
    // Makes its pieces now, if they are not made yet.
    void makePiecesNow();
    void onEnable() override;

private:
    void makePieces();
    void shatter();
    std::vector<Ref<Object>> pieces_;
    std::shared_ptr<const FractureSet> set_;
    bool shattered_ = false;
    bool triedPieces_ = false;
};

}  // namespace engine::physics
