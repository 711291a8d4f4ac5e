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
// or one of the caller's), clears it to the main camera's clear colour, draws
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

    FrameBuilder frames_;
};

}  // namespace engine::render
