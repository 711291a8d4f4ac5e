#pragma once
// The OpenGL ES 3 renderer.
//
//   std::string error;
//   auto renderer = engine::render::GlRenderer::create(error);  // a GL ES 3 context is current
//   ...each frame:
//   renderer->render(world, window.drawableSize(), &drawList);   // then swap buffers
//   ...for a screenshot, before the swap:
//   engine::render::writePng("shot.png", size.x, size.y, renderer->readPixels());
//
// It draws into the framebuffer bound when render() is called (the window's,
// or one of the caller's). With multisampling asked for and a target that has
// fewer samples (an offscreen surface, a window the driver gave one sample),
// the frame is drawn into a multisampled framebuffer of its own and resolved
// into the target at the end by one blit; a target with enough samples of
// its own is drawn into directly. It clears the target to the main camera's clear colour, draws
// each batch with one instanced call (lambert light with a wrapped, soft
// edge, a hemisphere-tinted ambient, a soft highlight, an optional rim, then
// linear fog) and the UI draw list over it in one more call. Colours are lit
// in linear light and shown as display colours. Meshes are uploaded the first
// time they are drawn and let go a while after the last object using them
// has gone; the UI atlas is uploaded again only when its version changes.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/renderer.hpp"

namespace engine::render {

class GlRenderer : public Renderer {
public:
    // Needs a current OpenGL ES 3 context, which must outlive the renderer
    // (and still be current when it is destroyed). Null and one line in
    // `error` when the shaders do not build.
    static std::unique_ptr<GlRenderer> create(std::string& error);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    void render(World& world, IVec2 framebufferSize, const gui::DrawList* ui) override;
    // Samples per pixel to draw with (0 or 1: none). Drops to what the
    // context offers (GL_MAX_SAMPLES) and to none when it offers nothing.
    void setMultisamples(int samples) { wantedSamples_ = samples; }
    // The samples the last frame was drawn with (1 without multisampling).
    int frameSamples() const { return frameSamples_; }

    // The context's GL_VERSION text.
    std::string graphicsVersion() const override { return version_; }

    // The last frame's pixels as RGBA8, top row first (call before the buffers are swapped).
    std::vector<std::uint8_t> readPixels() const;
    IVec2 lastFramebufferSize() const { return size_; }

private:
    GlRenderer() = default;
    bool init(std::string& error);
    struct GpuMesh;
    GpuMesh& upload(const MeshPtr& mesh);
    void drawBatch(const Batch& batch, std::size_t instanceOffset);
    void drawUi(const gui::DrawList& ui);
    void releaseUnused();
    // Binds the multisampled framebuffer for a frame into `target` when it is
    // needed; false when the frame goes straight into the target.
    bool beginMultisampled(int target);
    void resolveMultisampled(int target);
    void releaseMultisampled();

    std::string version_;
    IVec2 size_{0, 0};
    std::uint64_t frame_ = 0;
    Vec3 fog_{0.0f};  // the frame's fog start, end and switch

    unsigned meshProgram_ = 0, uiProgram_ = 0;
    struct MeshUniforms {
        int viewProjection, cameraPosition, towardLight, lightColor, ambient, emission, surface, fogColor, fog;
    } mu_{};
    struct UiUniforms {
        int screen, atlas;
    } uu_{};

    struct GpuMesh {
        unsigned vao = 0, vertices = 0, indices = 0;
        int indexCount = 0;
        std::uint64_t lastFrame = 0;
        std::weak_ptr<const Mesh> mesh;
    };
    std::unordered_map<std::uint64_t, GpuMesh> gpuMeshes_;

    unsigned instanceBuffer_ = 0;
    std::vector<Instance> instanceData_;

    unsigned uiVao_ = 0, uiVertices_ = 0, uiIndices_ = 0;
    unsigned atlasTexture_ = 0;
    const void* atlasSource_ = nullptr;
    std::uint64_t atlasVersion_ = 0;
    int atlasWidth_ = 0, atlasHeight_ = 0;

    int wantedSamples_ = 0, frameSamples_ = 1;
    struct Multisampled {
        unsigned fbo = 0, color = 0, depth = 0;
        IVec2 size{0, 0};
        int samples = 0;
        unsigned colorFormat = 0;
        bool failed = false;  // the context refused: frames go straight to the target
    } ms_;

    FrameBuilder frames_;
};

}  // namespace engine::render
