#pragma once
// Meshes: triangle lists made on the CPU from a few procedural shapes, kept
// in a library by name. The GL renderer uploads each mesh once, the first
// time it draws it.
//
// Every shape is closed (except "plane"), wound counter-clockwise seen from
// outside, with unit normals pointing outwards. Sizes are unit-ish so that an
// object's scale sets the size: a box is 1 × 1 × 1, a sphere has diameter 1,
// a cylinder is 1 tall and 1 across, all centred on the origin with y up.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/types.hpp"

namespace engine::render {

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;          // one per position, unit length
    std::vector<std::uint32_t> indices;  // triangles

    std::size_t vertexCount() const { return positions.size(); }
    std::size_t triangleCount() const { return indices.size() / 3; }
    // Appends another mesh (already placed where it belongs).
    void append(const MeshData& other);
    // Moves and scales every vertex (normals follow the scale correctly).
    void transform(const Mat4& m);
};

// A mesh as the renderer sees it: immutable, shared, with an id that caches
// key on (ids are never reused in a process).
class Mesh {
public:
    Mesh(std::string name, MeshData data);
    const std::string& name() const { return name_; }
    const MeshData& data() const { return data_; }
    std::uint64_t id() const { return id_; }
    Vec3 boundsMin() const { return boundsMin_; }
    Vec3 boundsMax() const { return boundsMax_; }

private:
    std::string name_;
    MeshData data_;
    std::uint64_t id_;
    Vec3 boundsMin_{0.0f}, boundsMax_{0.0f};
};

using MeshPtr = std::shared_ptr<const Mesh>;

// Shape generators. `segments` go around the y axis, `rings` from pole to pole.
namespace shapes {
MeshData box(Vec3 size = Vec3(1.0f));
// A box whose edges and corners are rounded with `radius` (clamped to half the
// smallest side); `steps` subdivide each rounded edge.
MeshData roundedBox(Vec3 size = Vec3(1.0f), float radius = 0.12f, int steps = 4);
MeshData cylinder(float radius = 0.5f, float height = 1.0f, int segments = 48);
MeshData sphere(float radius = 0.5f, int segments = 32, int rings = 20);
// `height` is the whole length, caps included (at least 2 × radius).
MeshData capsule(float radius = 0.5f, float height = 2.0f, int segments = 32, int rings = 16);
// A flat disc lying in the xz plane, each face sunk a little inside a raised rim.
MeshData coin(float radius = 0.5f, float thickness = 0.1f, int segments = 40);
// One-sided square in the xz plane facing +y.
MeshData plane(float size = 1.0f);
MeshData cone(float radius = 0.5f, float height = 1.0f, int segments = 32);
// Lies in the xz plane; `radius` to the middle of the tube.
MeshData torus(float radius = 0.35f, float tube = 0.15f, int segments = 32, int sides = 16);
// The hammer's head: a rounded block, long along x (1 × 0.56 × 0.56).
MeshData hammerHead();
// The hammer's handle: a slim rod 1 long along y from 0 to 1 (so it hangs
// from where it is held), a grip at the bottom and a knob at the end.
MeshData hammerHandle();
// The skins' heads, each long along x within the classic head's box: a
// drum ("malletHead"), a block with wide square faces ("sledgeHead"), two
// bells on a waist ("doubleHead"), a core with spikes ("spikedHead") and a
// six-sided crystal in flat facets ("gemHead").
MeshData malletHead();
MeshData sledgeHead();
MeshData doubleHead();
MeshData spikedHead();
MeshData gemHead();
// The figures' hats and tools (accessory_meshes.cpp): a hat's brim is on
// y = 0, a tool's grip at the origin with the tool up +y; sized for a figure
// 1.1 tall.
MeshData topHat();
MeshData cap();
MeshData crown();
MeshData partyHat();
MeshData toyHammer();
MeshData racket();
MeshData wand();
MeshData bat();

// A solid of revolution about the y axis. The profile runs from the top of
// the axis to the bottom, as (radius, y) points; each point carries the
// profile normal (radial, y). A corner is two points at the same place with
// different normals (a band between them has no area and is dropped).
struct ProfilePoint {
    float radius, y;
    float normalRadial, normalY;
};
MeshData lathe(const std::vector<ProfilePoint>& profile, int segments);
}  // namespace shapes

// Meshes by name: the built-in shapes ("box", "roundedBox", "cylinder",
// "sphere", "capsule", "coin", "plane", "cone", "torus", "hammerHead",
// "hammerHandle", "malletHead", "sledgeHead", "doubleHead", "spikedHead",
// "gemHead", "topHat", "cap", "crown", "partyHat", "toyHammer", "racket",
// "wand", "bat") and any added at run time.
class MeshLibrary {
public:
    MeshLibrary();  // with the built-in shapes
    MeshPtr find(std::string_view name) const;
    // Adds or replaces a named mesh; objects already drawing the old one keep it.
    MeshPtr add(std::string name, MeshData data);
    std::vector<std::string> names() const;

private:
    std::vector<MeshPtr> meshes_;  // few enough to search in order
};

// The process-wide library that content names meshes from.
MeshLibrary& meshes();

}  // namespace engine::render
