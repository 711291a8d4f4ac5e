#include "engine/render/mesh.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine::render {

// ---------------------------------------------------------------------------
// MeshData and Mesh.

void MeshData::append(const MeshData& other) {
    const auto base = static_cast<std::uint32_t>(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    indices.reserve(indices.size() + other.indices.size());
    for (std::uint32_t i : other.indices) indices.push_back(base + i);
}

void MeshData::transform(const Mat4& m) {
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
    for (auto& p : positions) p = Vec3(m * Vec4(p, 1.0f));
    for (auto& n : normals) n = glm::normalize(normalMatrix * n);
    // A mirroring transform turns every triangle inside out: wind them back.
    if (glm::determinant(glm::mat3(m)) < 0)
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
}

Mesh::Mesh(std::string name, MeshData data) : name_(std::move(name)), data_(std::move(data)) {
    static std::atomic<std::uint64_t> next{1};
    id_ = next++;
    if (!data_.positions.empty()) {
        boundsMin_ = boundsMax_ = data_.positions.front();
        for (const Vec3& p : data_.positions) {
            boundsMin_ = glm::min(boundsMin_, p);
            boundsMax_ = glm::max(boundsMax_, p);
        }
    }
}

// ---------------------------------------------------------------------------
// Shapes.

namespace shapes {
namespace {

constexpr float kPi = glm::pi<float>();

// Collects vertices and triangles. Triangles are wound so that their face
// points the way their vertex normals do, and triangles without area are
// left out: the generators can emit whole grids and let corners collapse.
class Builder {
public:
    std::uint32_t vertex(Vec3 p, Vec3 n) {
        out.positions.push_back(p);
        out.normals.push_back(glm::normalize(n));
        return static_cast<std::uint32_t>(out.positions.size() - 1);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const Vec3& pa = out.positions[a];
        const Vec3 face = glm::cross(out.positions[b] - pa, out.positions[c] - pa);
        if (glm::dot(face, face) < 1e-14f) return;
        const Vec3 n = out.normals[a] + out.normals[b] + out.normals[c];
        if (glm::dot(face, n) < 0) std::swap(b, c);
        out.indices.insert(out.indices.end(), {a, b, c});
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    MeshData out;
};

// Profile points of a polyline with a hard edge at every point: each segment
// is flat across (its own normal), and points are doubled at the joints.
std::vector<ProfilePoint> flatProfile(const std::vector<Vec2>& line) {
    std::vector<ProfilePoint> out;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec2 d = line[i + 1] - line[i];
        const Vec2 n = glm::normalize(Vec2(-d.y, d.x));
        out.push_back({line[i].x, line[i].y, n.x, n.y});
        out.push_back({line[i + 1].x, line[i + 1].y, n.x, n.y});
    }
    return out;
}

}  // namespace

MeshData lathe(const std::vector<ProfilePoint>& profile, int segments) {
    segments = std::max(segments, 3);
    Builder b;
    const float step = 2.0f * kPi / static_cast<float>(segments);
    std::vector<std::uint32_t> previous, current;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const ProfilePoint& p = profile[i];
        current.clear();
        for (int j = 0; j <= segments; ++j) {
            // On the axis every vertex of the ring is the same point; its
            // normal is taken half a step on, in the middle of the one
            // triangle that meets it there.
            const float a = step * (static_cast<float>(j) + (p.radius == 0.0f ? 0.5f : 0.0f));
            const float c = std::cos(a), s = std::sin(a);
            current.push_back(b.vertex(Vec3(p.radius * c, p.y, p.radius * s), Vec3(p.normalRadial * c, p.normalY, p.normalRadial * s)));
        }
        if (i > 0)
            for (int j = 0; j < segments; ++j) b.quad(previous[j], previous[j + 1], current[j + 1], current[j]);
        std::swap(previous, current);
    }
    return std::move(b.out);
}

MeshData box(Vec3 size) { return roundedBox(size, 0.0f, 0); }

MeshData roundedBox(Vec3 size, float radius, int steps) {
    const Vec3 half = glm::abs(size) * 0.5f;
    const float r = std::clamp(radius, 0.0f, std::min({half.x, half.y, half.z}));
    if (r <= 0.0f) steps = 0;
    steps = std::max(steps, 1);
    const Vec3 inner = half - r;

    // The coordinates of grid lines along one axis of a face: the flat middle,
    // and `steps` lines over each rounded band, evenly spaced in angle (a point
    // at distance d into the band sits at atan(d / r) on the rounding).
    auto lines = [&](int axis) {
        std::vector<float> v;
        const float in = inner[axis];
        auto band = [&](float sign) {
            std::vector<float> b;
            if (r > 0.0f)
                for (int k = 1; k <= steps; ++k)
                    b.push_back(sign * (in + r * std::tan(0.25f * kPi * static_cast<float>(k) / static_cast<float>(steps))));
            return b;
        };
        auto low = band(-1.0f);
        v.insert(v.end(), low.rbegin(), low.rend());
        v.push_back(-in);
        if (in > 1e-6f) v.push_back(in);
        auto high = band(1.0f);
        v.insert(v.end(), high.begin(), high.end());
        if (r <= 0.0f) v = {-half[axis], half[axis]};
        return v;
    };

    Builder b;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const auto us = lines(u), vs = lines(v);
        for (float sign : {1.0f, -1.0f}) {
            std::vector<std::uint32_t> grid;
            for (float cv : vs) {
                for (float cu : us) {
                    Vec3 p;
                    p[axis] = sign * half[axis];
                    p[u] = cu;
                    p[v] = cv;
                    Vec3 pos = p, n(0.0f);
                    n[axis] = sign;
                    if (r > 0.0f) {
                        const Vec3 core = glm::clamp(p, -inner, inner);
                        n = glm::normalize(p - core);
                        pos = core + n * r;
                    }
                    grid.push_back(b.vertex(pos, n));
                }
            }
            const std::size_t w = us.size();
            for (std::size_t j = 0; j + 1 < vs.size(); ++j)
                for (std::size_t i = 0; i + 1 < w; ++i)
                    b.quad(grid[j * w + i], grid[j * w + i + 1], grid[(j + 1) * w + i + 1], grid[(j + 1) * w + i]);
        }
    }
    return std::move(b.out);
}

MeshData cylinder(float radius, float height, int segments) {
    const float h = height * 0.5f;
    return lathe({{0, h, 0, 1}, {radius, h, 0, 1}, {radius, h, 1, 0}, {radius, -h, 1, 0}, {radius, -h, 0, -1}, {0, -h, 0, -1}},
                 segments);
}

MeshData sphere(float radius, int segments, int rings) {
    rings = std::max(rings, 2);
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= rings; ++i) {
        const float phi = kPi * static_cast<float>(i) / static_cast<float>(rings);
        const float s = i == 0 || i == rings ? 0.0f : std::sin(phi), c = std::cos(phi);
        profile.push_back({radius * s, radius * c, s, c});
    }
    return lathe(profile, segments);
}

MeshData capsule(float radius, float height, int segments, int rings) {
    const int half = std::max(rings / 2, 1);
    const float straight = std::max(height * 0.5f - radius, 0.0f);
    std::vector<ProfilePoint> profile;
    auto capPoint = [&](int k, float offset) {
        const float phi = 0.5f * kPi * static_cast<float>(k) / static_cast<float>(half);
        const float s = k == 0 || k == 2 * half ? 0.0f : std::sin(phi), c = k == half ? 0.0f : std::cos(phi);
        profile.push_back({radius * s, radius * c + offset, s, c});
    };
    // Both caps have a ring at the equator; the band between them is the straight part.
    for (int k = 0; k <= half; ++k) capPoint(k, straight);
    for (int k = half; k <= 2 * half; ++k) capPoint(k, -straight);
    return lathe(profile, segments);
}

MeshData coin(float radius, float thickness, int segments) {
    const float ht = thickness * 0.5f;     // the rim's top
    const float hf = ht * 0.55f;           // the sunk face
    const float ri = radius * 0.8f;        // where the rim begins
    const float bevel = std::min(radius * 0.05f, ht * 0.5f);
    return lathe(flatProfile({{0, hf}, {ri, hf}, {ri, ht}, {radius - bevel, ht}, {radius, ht - bevel}, {radius, -(ht - bevel)},
                              {radius - bevel, -ht}, {ri, -ht}, {ri, -hf}, {0, -hf}}),
                 segments);
}

MeshData plane(float size) {
    Builder b;
    const float h = size * 0.5f;
    const Vec3 up(0, 1, 0);
    b.quad(b.vertex({-h, 0, -h}, up), b.vertex({h, 0, -h}, up), b.vertex({h, 0, h}, up), b.vertex({-h, 0, h}, up));
    return std::move(b.out);
}

MeshData cone(float radius, float height, int segments) {
    const float h = height * 0.5f;
    const Vec2 n = glm::normalize(Vec2(height, radius));
    return lathe({{0, h, n.x, n.y}, {radius, -h, n.x, n.y}, {radius, -h, 0, -1}, {0, -h, 0, -1}}, segments);
}

MeshData torus(float radius, float tube, int segments, int sides) {
    segments = std::max(segments, 3);
    sides = std::max(sides, 3);
    Builder b;
    std::vector<std::uint32_t> grid;
    for (int i = 0; i <= segments; ++i) {
        const float u = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        for (int j = 0; j <= sides; ++j) {
            const float v = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(sides);
            const Vec3 n(std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u));
            grid.push_back(b.vertex(Vec3(radius * std::cos(u), 0, radius * std::sin(u)) + tube * n, n));
        }
    }
    const int w = sides + 1;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j)
            b.quad(grid[i * w + j], grid[i * w + j + 1], grid[(i + 1) * w + j + 1], grid[(i + 1) * w + j]);
    return std::move(b.out);
}

MeshData hammerHead() { return roundedBox(Vec3(1.0f, 0.56f, 0.56f), 0.14f, 4); }

MeshData hammerHandle() {
    return lathe(flatProfile({{0, 1.0f},
                              {0.042f, 1.0f},
                              {0.055f, 0.985f},
                              {0.055f, 0.36f},
                              {0.07f, 0.33f},
                              {0.07f, 0.08f},
                              {0.088f, 0.06f},
                              {0.088f, 0.018f},
                              {0.07f, 0.0f},
                              {0, 0.0f}}),
                 20);
}

// ---------------------------------------------------------------------------
// The skins' hammer heads. Each is long along x and fits the classic head's
// box (1 × 0.56 × 0.56), so the head's collider holds for every skin and a
// skin changes the look of a swing, never what it hits.

namespace {

// A solid of revolution about y turned to lie along x.
MeshData alongX(MeshData m) {
    m.transform(glm::rotate(Mat4(1.0f), -0.5f * kPi, Vec3(0, 0, 1)));
    return m;
}

// Every triangle with its own corners and its face's normal: cut facets.
MeshData faceted(const MeshData& m) {
    MeshData out;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
        const auto base = static_cast<std::uint32_t>(out.positions.size());
        out.positions.insert(out.positions.end(), {a, b, c});
        out.normals.insert(out.normals.end(), {n, n, n});
        out.indices.insert(out.indices.end(), {base, base + 1, base + 2});
    }
    return out;
}

MeshData placed(MeshData m, const Mat4& at) {
    m.transform(at);
    return m;
}

}  // namespace

MeshData malletHead() {
    // A drum with bevelled striking faces.
    return alongX(lathe(flatProfile({{0, 0.5f}, {0.22f, 0.5f}, {0.28f, 0.44f}, {0.28f, -0.44f}, {0.22f, -0.5f}, {0, -0.5f}}), 40));
}

MeshData sledgeHead() {
    // A square block between two wider square faces.
    MeshData m = box(Vec3(0.62f, 0.44f, 0.44f));
    for (float side : {-1.0f, 1.0f})
        m.append(placed(roundedBox(Vec3(0.2f, 0.56f, 0.56f), 0.03f, 1), glm::translate(Mat4(1.0f), Vec3(side * 0.4f, 0, 0))));
    return m;
}

MeshData doubleHead() {
    // Two flared bells on a slim waist.
    return alongX(lathe(flatProfile({{0, 0.5f}, {0.28f, 0.5f}, {0.28f, 0.32f}, {0.14f, 0.14f}, {0.14f, -0.14f}, {0.28f, -0.32f},
                                     {0.28f, -0.5f}, {0, -0.5f}}),
                        40));
}

MeshData spikedHead() {
    // A blunt core with four rows of spikes around it.
    MeshData m = roundedBox(Vec3(1.0f, 0.34f, 0.34f), 0.06f, 3);
    const MeshData spike = cone(0.07f, 0.13f, 12);
    for (int side = 0; side < 4; ++side)
        for (float x : {-0.24f, 0.0f, 0.24f}) {
            const Mat4 turn = glm::rotate(Mat4(1.0f), 0.5f * kPi * static_cast<float>(side), Vec3(1, 0, 0));
            m.append(placed(spike, glm::translate(turn, Vec3(x, 0.17f + 0.065f, 0))));
        }
    return m;
}

MeshData gemHead() {
    // A six-sided crystal with cut tips for striking faces, in flat facets.
    return faceted(alongX(lathe(flatProfile({{0, 0.5f}, {0.13f, 0.5f}, {0.28f, 0.26f}, {0.28f, -0.26f}, {0.13f, -0.5f}, {0, -0.5f}}), 6)));
}

}  // namespace shapes

// ---------------------------------------------------------------------------
// Library.

MeshLibrary::MeshLibrary() {
    add("box", shapes::box());
    add("roundedBox", shapes::roundedBox());
    add("cylinder", shapes::cylinder());
    add("sphere", shapes::sphere());
    add("capsule", shapes::capsule());
    add("coin", shapes::coin());
    add("plane", shapes::plane());
    add("cone", shapes::cone());
    add("torus", shapes::torus());
    add("hammerHead", shapes::hammerHead());
    add("hammerHandle", shapes::hammerHandle());
    add("malletHead", shapes::malletHead());
    add("sledgeHead", shapes::sledgeHead());
    add("doubleHead", shapes::doubleHead());
    add("spikedHead", shapes::spikedHead());
    add("gemHead", shapes::gemHead());
    add("topHat", shapes::topHat());
    add("cap", shapes::cap());
    add("crown", shapes::crown());
    add("partyHat", shapes::partyHat());
    add("toyHammer", shapes::toyHammer());
    add("racket", shapes::racket());
    add("wand", shapes::wand());
    add("bat", shapes::bat());
}

MeshPtr MeshLibrary::find(std::string_view name) const {
    for (const auto& m : meshes_)
        if (m->name() == name) return m;
    return nullptr;
}

MeshPtr MeshLibrary::add(std::string name, MeshData data) {
    auto mesh = std::make_shared<const Mesh>(std::move(name), std::move(data));
    for (auto& m : meshes_) {
        if (m->name() == mesh->name()) {
            m = mesh;
            return mesh;
        }
    }
    meshes_.push_back(mesh);
    return mesh;
}

std::vector<std::string> MeshLibrary::names() const {
    std::vector<std::string> out;
    for (const auto& m : meshes_) out.push_back(m->name());
    return out;
}

MeshLibrary& meshes() {
    static MeshLibrary library;
    return library;
}

}  // namespace engine::render
