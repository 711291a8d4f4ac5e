// The figures' hats and tools, sized for a figure 1.1 tall at scale 1. A hat
// sits with its brim on y = 0 (placed on top of the head); a tool's grip is
// at the origin and the tool runs up +y from the fist.
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh.hpp"

namespace engine::render::shapes {
namespace {

MeshData placed(MeshData m, const Vec3& at, const Vec3& turnDegrees = Vec3(0.0f)) {
    m.transform(glm::translate(Mat4(1.0f), at) * glm::mat4_cast(quatFromEulerDegrees(turnDegrees)));
    return m;
}

// A rod along y from y0 to y1.
MeshData rod(float radius, float y0, float y1) { return placed(cylinder(radius, y1 - y0, 20), Vec3(0, (y0 + y1) * 0.5f, 0)); }

}  // namespace

MeshData topHat() {
    MeshData m = rod(0.2f, 0.0f, 0.025f);
    m.append(rod(0.13f, 0.02f, 0.27f));
    m.append(rod(0.133f, 0.04f, 0.08f));  // the band
    return m;
}

MeshData cap() {
    MeshData m = placed(sphere(0.5f, 24, 12), Vec3(0.0f));
    m.transform(glm::scale(Mat4(1.0f), Vec3(0.46f, 0.24f, 0.46f)));
    m.append(placed(roundedBox(Vec3(0.26f, 0.025f, 0.18f), 0.012f, 2), Vec3(0, -0.05f, 0.21f), Vec3(-8, 0, 0)));
    m.append(placed(sphere(0.025f, 10, 6), Vec3(0, 0.12f, 0)));
    return m;
}

MeshData crown() {
    // A band with five points, a ball on each.
    MeshData m = rod(0.15f, 0.0f, 0.08f);
    for (int i = 0; i < 5; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / 5.0f;
        const Vec3 at(0.125f * std::sin(a), 0.12f, 0.125f * std::cos(a));
        m.append(placed(cone(0.045f, 0.09f, 12), at));
        m.append(placed(sphere(0.022f, 10, 6), at + Vec3(0, 0.05f, 0)));
    }
    return m;
}

MeshData partyHat() {
    MeshData m = placed(cone(0.12f, 0.3f, 24), Vec3(0, 0.15f, 0));
    m.append(placed(sphere(0.04f, 12, 8), Vec3(0, 0.31f, 0)));
    return m;
}

MeshData toyHammer() {
    MeshData m = rod(0.022f, -0.04f, 0.3f);
    m.append(placed(roundedBox(Vec3(0.22f, 0.12f, 0.12f), 0.04f, 3), Vec3(0, 0.33f, 0)));
    return m;
}

MeshData racket() {
    MeshData m = rod(0.02f, -0.04f, 0.16f);
    m.append(placed(torus(0.1f, 0.016f, 28, 10), Vec3(0, 0.26f, 0), Vec3(90, 0, 0)));
    m.append(placed(cylinder(0.09f, 0.006f, 28), Vec3(0, 0.26f, 0), Vec3(90, 0, 0)));  // the strings
    return m;
}

MeshData wand() {
    MeshData m = rod(0.012f, -0.04f, 0.28f);
    // A five-pointed star at the tip, facing the way the hand does.
    m.append(placed(sphere(0.035f, 12, 8), Vec3(0, 0.31f, 0)));
    for (int i = 0; i < 5; ++i) {
        const float deg = 72.0f * static_cast<float>(i);
        const float a = glm::radians(deg);
        m.append(placed(cone(0.028f, 0.07f, 10), Vec3(0.045f * -std::sin(a), 0.31f + 0.045f * std::cos(a), 0), Vec3(0, 0, deg)));
    }
    return m;
}

MeshData bat() {
    // A rounded knob, a thin handle widening into the barrel, a round end.
    return lathe({{0, 0.4f, 0, 1},
                  {0.04f, 0.39f, 0.5f, 0.866f},
                  {0.045f, 0.36f, 1, 0},
                  {0.04f, 0.2f, 0.995f, 0.1f},
                  {0.016f, 0.02f, 1, 0},
                  {0.028f, -0.03f, 0.8f, -0.6f},
                  {0, -0.04f, 0, -1}},
                 20);
}

}  // namespace engine::render::shapes
