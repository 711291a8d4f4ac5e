#pragma once
// A perspective camera on its object: it looks along the object's forward
// axis (+z), with the object's up (+y) up and +x to the right.
//
// Screen points are in pixels with the origin at the top-left and y going
// down; the depth of a screen point is the distance in front of the camera
// along its forward axis.
//
// Content: {"type": "Camera", "fieldOfView": 60, "nearClip": 0.3, "farClip": 1000, "clearColor": "#ffd9e8",
//           "clearWithFog": true, "widestAspect": 0.5625}
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/screen_area.hpp"
#include "engine/core/types.hpp"
#include "engine/render/live_set.hpp"

namespace engine {
class World;
}

namespace engine::render {

struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
    Vec3 point(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    Camera() = default;
    Camera(const Camera& other);
    ~Camera() override;
    static void describe(TypeBuilder<Camera>& t);

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    Color clearColor{0.19f, 0.3f, 0.47f, 1.0f};
    // While the scene's fog is on, the sky behind everything is the fog's
    // colour, so that the far board fades into it without a seam.
    bool clearWithFog = false;
    // A nudge of the drawn view only (a shake), along the camera's own right,
    // up and forward axes. The screen and world conversions below, and so
    // every hit test and the simulation, never see it.
    Vec3 viewNudge{0.0f};
    // The widest width over height the view takes: a wider window shows it
    // in a centred band of its full height, the clear colour on either side
    // (screen_area.hpp). 0: the whole window.
    float widestAspect = 0.0f;
    ScreenArea area(Vec2 screenSize) const { return screenArea(screenSize, widestAspect); }

    // The main camera of a world: the first live camera on an object tagged
    // "MainCamera", else the first live camera; null when there is none.
    static Camera* main(World& world);
    static Camera* main();  // of the current world

    Mat4 viewMatrix() const;  // world to view space (the view looks down -z, as GL has it)
    Mat4 projectionMatrix(float aspect) const;

    // Conversions for a screen of `screenSize` pixels (the view's area of it).
    // A world point to (x px, y px, depth). A point behind the camera has a
    // negative depth (and its x, y mirrored).
    Vec3 worldToScreenPoint(const Vec3& world, Vec2 screenSize) const;
    // (x px, y px, depth) to the world point at that depth.
    Vec3 screenToWorldPoint(const Vec3& screen, Vec2 screenSize) const;
    // The ray from the near plane through a screen point.
    Ray screenPointToRay(Vec2 screen, Vec2 screenSize) const;

    // The same on the screen last drawn (540 × 960 until a renderer has drawn).
    Vec3 worldToScreenPoint(const Vec3& world) const { return worldToScreenPoint(world, screenSize()); }
    Vec3 screenToWorldPoint(const Vec3& screen) const { return screenToWorldPoint(screen, screenSize()); }
    Ray screenPointToRay(Vec2 screen) const { return screenPointToRay(screen, screenSize()); }
    static Vec2 screenSize();
    static void setScreenSize(Vec2 size);  // renderers call this every frame

    void onEnable() override;
    void onDisable() override;

    using Set = LiveSet<Camera, true>;
    static const Set& live();

private:
    friend Set;
    std::int32_t liveSlot_ = -1;
};

}  // namespace engine::render
