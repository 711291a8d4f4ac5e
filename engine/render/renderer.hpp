#pragma once
// Renderers draw a world as its main camera sees it, then the UI draw list
// over it.
//
//   NullRenderer  headless: touches no graphics API. It still sorts the frame
//                 into batches, so its stats say what a GL frame would cost.
//   GlRenderer    OpenGL ES 3 (gl_renderer.hpp).
//
// A frame, for both: the main camera (Camera::main), the first directional
// light, the scene's RenderSettings, and every live MeshRenderer with a mesh,
// grouped into batches of the same mesh and the same kind of surface (a
// batch is one instanced draw; colours are per object, so recoloured objects
// do not break batches), and the particles of every live ParticleSystem
// (particles.hpp), one batch for all systems of the same shading, and the
// parts of every jointed figure (part_list.hpp) in the batches of their
// meshes, coloured per part. Solid
// batches first; then the transparent ones, far to near, each drawn far to near.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat3x3.hpp>

#include "engine/core/screen_area.hpp"
#include "engine/core/types.hpp"
#include "engine/render/mesh.hpp"

namespace engine {
class World;
}
namespace engine::gui {
struct DrawList;
}

namespace engine::render {

struct RenderStats {
    int drawCalls = 0;          // 3D batches plus one for the UI when it has anything
    std::int64_t triangles = 0;  // 3D and UI
    int objects = 0;            // mesh renderers drawn
    int particles = 0;          // particles drawn
    int parts = 0;              // parts of jointed figures drawn (part_list.hpp)
    int batches = 0;
    // What the frame cleared to: the sky, and the bands beside a game
    // narrower than its window.
    Color clearColor{0.0f, 0.0f, 0.0f, 1.0f};
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Draws one frame into the framebuffer of this size (pixels). `ui` may be null.
    virtual void render(World& world, IVec2 framebufferSize, const gui::DrawList* ui) = 0;
    // What the last frame cost.
    const RenderStats& stats() const { return stats_; }
    virtual std::string graphicsVersion() const = 0;

protected:
    RenderStats stats_;
};

// One object in a batch, laid out as the GL renderer's instance buffer wants it.
struct Instance {
    Mat4 model;
    glm::mat3 normalMatrix;  // inverse transpose of the model's 3 × 3
    Color color;
    float depth;             // distance along the camera's view, for sorting
};

// What makes a batch: one mesh, one kind of surface, one winding.
struct SurfaceKey {
    std::uint64_t meshId = 0;
    bool unlit = false, transparent = false;
    bool mirrored = false;  // a model with a negative determinant: wound the other way
    bool twoSided = false;  // both faces drawn (particles)
    bool fogged = true;     // the scene's fog applies
    float shading = 1;      // how much light shapes the colour of a lit surface: 0 flat .. 1 fully lit
    float smoothness = 0, rim = 0;
    Color emission{0.0f};
    friend bool operator==(const SurfaceKey&, const SurfaceKey&) = default;
};

struct Batch {
    SurfaceKey key;
    MeshPtr mesh;
    std::vector<Instance> instances;
    float farthest = 0;  // deepest instance (transparent batches are drawn far first)
};

// The frame as a renderer draws it, made without any graphics API.
struct FrameView {
    bool hasCamera = false;
    Color clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    ScreenArea area;  // where the view is drawn (the whole window, or a band of it)
    Mat4 view{1.0f}, projection{1.0f}, viewProjection{1.0f};
    Vec3 cameraPosition{0.0f};
    Vec3 towardLight{0.0f, 1.0f, 0.0f};  // unit, against the light's travel
    Color lightColor{0.0f};              // display colour
    float lightIntensity = 0;            // 0: no light
    Color ambient{0.5f, 0.5f, 0.55f, 1.0f};
    bool fog = false;
    Color fogColor{0.0f};
    float fogStart = 0, fogEnd = 0;
    std::vector<Batch*> opaque, transparent;  // in drawing order
    int objects = 0;
    int particles = 0;
    int parts = 0;
};

// Sorts a world's frame into batches; keeps its storage from frame to frame.
class FrameBuilder {
public:
    const FrameView& build(World& world, IVec2 framebufferSize);

private:
    struct KeyHash {
        std::size_t operator()(const SurfaceKey& k) const;
    };
    Batch& batchFor(const SurfaceKey& key, const MeshPtr& mesh);
    FrameView view_;
    std::vector<std::unique_ptr<Batch>> pool_;
    std::size_t used_ = 0;
    std::unordered_map<SurfaceKey, Batch*, KeyHash> byKey_;
};

class NullRenderer : public Renderer {
public:
    void render(World& world, IVec2 framebufferSize, const gui::DrawList* ui) override;
    std::string graphicsVersion() const override { return "Null renderer"; }

private:
    FrameBuilder frames_;
};

// Writes RGBA8 pixels (top row first) as a PNG. False when it cannot.
bool writePng(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace engine::render
