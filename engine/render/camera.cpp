/*
 * Turns a camera object's pose and lens settings into view and projection matrices, and converts
 * points between the world and the screen in both directions. Enabled cameras register in one set
 * shared by every world, and main() picks from it. The screen conversions work inside the
 * rectangle area() gives for a screen size, with y running down, and hand depth along the camera's
 * forward axis in z. Picking rays are built from two such conversions.
 */
#include "engine/render/camera.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine::render {
namespace {
Camera::Set& liveSet() {
    // Never destroyed, so that a component that outlives the program's statics can still leave it.
    static auto* set = new Camera::Set();
    return *set;
}
Vec2 g_screenSize{540.0f, 960.0f};

float aspectOf(Vec2 size) { return size.y > 0.0f ? size.x / size.y : 1.0f; }
}  // namespace

void Camera::describe(TypeBuilder<Camera>& t) {
    t.field("fieldOfView", &Camera::fieldOfView);
    t.field("nearClip", &Camera::nearClip);
    t.field("farClip", &Camera::farClip);
    t.field("clearColor", &Camera::clearColor);
    t.field("clearWithFog", &Camera::clearWithFog);
    t.field("widestAspect", &Camera::widestAspect);
}

// The copy is not in the live set; it joins through its own onEnable().
Camera::Camera(const Camera& other)
    : Component(other), fieldOfView(other.fieldOfView), nearClip(other.nearClip), farClip(other.farClip), clearColor(other.clearColor), clearWithFog(other.clearWithFog), widestAspect(other.widestAspect) {}

// Leaves the set here too, so that a camera destroyed while enabled leaves no dangling pointer
// behind.
Camera::~Camera() { liveSet().remove(this); }

void Camera::onEnable() { liveSet().add(this); }
void Camera::onDisable() { liveSet().remove(this); }
const Camera::Set& Camera::live() { return liveSet(); }

Camera* Camera::main(World& world) {
    Camera* first = nullptr;
    for (Camera* c : liveSet().items()) {
        if (&c->object().world() != &world) continue;
        if (c->object().tag == "MainCamera") return c;
        if (!first) first = c;
    }
    // Any live camera of this world, even untagged, wins over a tagged one that is not live yet.
    if (first) return first;
    // While a scene wakes, a component created before the camera's object
    // may ask for it before it is live.
    std::vector<Camera*> all;
    for (Object* root : world.roots()) root->getComponentsInChildren(all);
    for (Camera* c : all)
        if (c->enabled() && c->object().tag == "MainCamera") return c;
    for (Camera* c : all)
        if (c->enabled()) return c;
    return nullptr;
}

Camera* Camera::main() {
    World* w = World::currentOrNull();
    return w ? main(*w) : nullptr;
}

Vec2 Camera::screenSize() { return g_screenSize; }
void Camera::setScreenSize(Vec2 size) { g_screenSize = size; }

Mat4 Camera::viewMatrix() const {
    // The camera's pose without its scale; then +z forward becomes -z.
    const Object& o = object();
    // Normalized because a quaternion off unit length would bring scale into the rotation matrix.
    Mat4 pose = glm::mat4_cast(glm::normalize(o.rotation()));
    pose[3] = Vec4(o.position(), 1.0f);
    return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(pose);
}

Mat4 Camera::projectionMatrix(float aspect) const {
    const float fov = glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f));
    const float nearZ = std::max(nearClip, 1e-4f);
    // Keeps far beyond near, since equal planes divide by zero: near 10 with far 5 gives 10.01.
    const float farZ = std::max(farClip, nearZ * 1.001f);
    return glm::perspective(fov, aspect > 0.0f ? aspect : 1.0f, nearZ, farZ);
}

Vec3 Camera::worldToScreenPoint(const Vec3& world, Vec2 screenSize) const {
    const ScreenArea a = area(screenSize);
    const Vec2 size{a.width, a.height}, at{a.x, a.y};
    const Vec4 view = viewMatrix() * Vec4(world, 1.0f);
    const float depth = -view.z;
    const Vec4 clip = projectionMatrix(aspectOf(size)) * view;
    // A point level with the camera has w near 0 and no projection, so it lands at the area's
    // centre. Points behind it come out mirrored with negative depth.
    if (std::fabs(clip.w) < 1e-12f) return Vec3(at + size * 0.5f, depth);
    const Vec2 ndc = Vec2(clip) / clip.w;
    return Vec3(at.x + (ndc.x * 0.5f + 0.5f) * size.x, at.y + (0.5f - ndc.y * 0.5f) * size.y, depth);
}

Vec3 Camera::screenToWorldPoint(const Vec3& screen, Vec2 screenSize) const {
    const ScreenArea a = area(screenSize);
    const Vec2 size{a.width, a.height};
    const float aspect = aspectOf(size);
    const float tanHalf = std::tan(glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)) * 0.5f);
    const float nx = size.x > 0.0f ? (screen.x - a.x) / size.x * 2.0f - 1.0f : 0.0f;
    const float ny = size.y > 0.0f ? 1.0f - (screen.y - a.y) / size.y * 2.0f : 0.0f;
    const float d = screen.z;
    // Undoes the projection at depth d, where half the view's height is d * tanHalf: at 90 degrees
    // and depth 10, the top edge is y = 10.
    const Vec4 view(nx * d * tanHalf * aspect, ny * d * tanHalf, -d, 1.0f);
    return Vec3(glm::inverse(viewMatrix()) * view);
}

Ray Camera::screenPointToRay(Vec2 screen, Vec2 size) const {
    const float nearZ = std::max(nearClip, 1e-4f);
    const Vec3 a = screenToWorldPoint(Vec3(screen, nearZ), size);
    // The same pixel one unit deeper gives the direction; the ray starts on the near plane.
    const Vec3 b = screenToWorldPoint(Vec3(screen, nearZ + 1.0f), size);
    return Ray{a, glm::normalize(b - a)};
}

}  // namespace engine::render
