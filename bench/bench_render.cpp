// What a frame of drawing costs on the CPU: a board of about 100 mesh objects
// and a menu's worth of UI (about 2000 vertices), offscreen at 540 × 960.
//
//   BM_GlRender      GlRenderer::render (sorting, uploads, GL calls); the GPU's
//                    work is waited for outside the timing.
//   BM_NullRender    the same frame through the headless renderer: the sorting
//                    into batches alone.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/draw_list.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/render/render.hpp"
#include "tests/render_gl_support.hpp"

namespace {

using namespace engine;
using namespace engine::render;

constexpr IVec2 kSize{540, 960};

// A camera over a round board with 100 objects of 6 meshes and 8 materials,
// some of them glass, under a turning light.
struct Scene {
    World world;
    gui::DrawList ui;
    gui::UiAtlas atlas;

    Scene() {
        registerTypes();
        Object& cam = world.createObject("MainCamera");
        cam.tag = "MainCamera";
        cam.setPosition(Vec3(0, 11, -11));
        cam.setEulerAngles(Vec3(45, 0, 0));
        cam.addComponent<Camera>();
        world.createObject("Sun").addComponent<DirectionalLight>().object().setEulerAngles(Vec3(50, -30, 0));
        auto& settings = world.createObject("Settings").addComponent<RenderSettings>();
        settings.fog = true;
        settings.fogStartDistance = 10;
        settings.fogEndDistance = 70;

        const char* meshNames[] = {"roundedBox", "box", "cylinder", "sphere", "coin", "capsule"};
        std::vector<MaterialPtr> mats;
        for (int i = 0; i < 8; ++i) {
            auto m = std::make_shared<Material>("M" + std::to_string(i));
            m->transparent = i >= 6;
            m->smoothness = 0.1f * static_cast<float>(i);
            mats.push_back(m);
        }
        for (int i = 0; i < 100; ++i) {
            Object& o = world.createObject("Block" + std::to_string(i));
            const float a = static_cast<float>(i) * 0.61f, r = 0.5f + static_cast<float>(i % 10) * 0.4f;
            o.setPosition(Vec3(r * std::cos(a), 0.5f + static_cast<float>(i / 25), r * std::sin(a)));
            o.setEulerAngles(Vec3(0, static_cast<float>(i) * 17.0f, 0));
            o.setLocalScale(Vec3(0.6f));
            auto& mr = o.addComponent<MeshRenderer>();
            mr.mesh = meshes().find(meshNames[i % 6]);
            mr.sharedMaterial = mats[static_cast<std::size_t>(i % 8)];
            if (i % 5 == 0) mr.setColor(Color(1, 0.5f, 0.2f, 1));
        }

        // 500 quads: panels and glyph-sized pieces, sampling a 256² atlas.
        atlas.width = atlas.height = 256;
        atlas.pixels.assign(256 * 256, 200);
        atlas.version = 1;
        ui.atlas = &atlas;
        for (int q = 0; q < 500; ++q) {
            const float x = static_cast<float>((q * 37) % 500), y = static_cast<float>((q * 53) % 900);
            const auto base = static_cast<std::uint32_t>(ui.vertices.size());
            for (Vec2 p : {Vec2(x, y), Vec2(x + 24, y), Vec2(x + 24, y + 30), Vec2(x, y + 30)})
                ui.vertices.push_back(gui::UiVertex{p, p / 540.0f, 255, 255, 255, 220});
            ui.indices.insert(ui.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
};

// A GL renderer drawing into an offscreen target of kSize; empty (and the
// benchmark skipped) without a context.
struct GlStage {
    std::unique_ptr<testsupport::OffscreenTarget> target;
    std::unique_ptr<GlRenderer> renderer;
};
GlStage glStage(benchmark::State& state) {
    GlStage stage;
    std::string reason;
    if (!testsupport::GlContext::get(&reason)) {
        state.SkipWithError(("no GL context: " + reason).c_str());
        return stage;
    }
    stage.target = std::make_unique<testsupport::OffscreenTarget>(kSize);
    std::string error;
    stage.renderer = GlRenderer::create(error);
    if (!stage.renderer) state.SkipWithError(error.c_str());
    return stage;
}

void BM_GlRender(benchmark::State& state) {
    GlStage stage = glStage(state);
    if (!stage.renderer) return;
    GlRenderer* renderer = stage.renderer.get();
    Scene scene;
    renderer->render(scene.world, kSize, &scene.ui);  // the meshes and the atlas go up once
    glFinish();
    for (auto _ : state) {
        renderer->render(scene.world, kSize, &scene.ui);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["draw_calls"] = renderer->stats().drawCalls;
    state.counters["triangles"] = static_cast<double>(renderer->stats().triangles);
    state.counters["objects"] = renderer->stats().objects;
    state.counters["ui_vertices"] = static_cast<double>(scene.ui.vertices.size());
}
BENCHMARK(BM_GlRender)->Unit(benchmark::kMicrosecond);

// A whole frame, the GPU's part included (glFinish inside the timing), with
// 1 or 4 samples a pixel: what multisampling costs the frame on this context.
void BM_GlFrameWithSamples(benchmark::State& state) {
    GlStage stage = glStage(state);
    if (!stage.renderer) return;
    GlRenderer* renderer = stage.renderer.get();
    Scene scene;
    renderer->setMultisamples(static_cast<int>(state.range(0)));
    renderer->render(scene.world, kSize, &scene.ui);
    glFinish();
    for (auto _ : state) {
        renderer->render(scene.world, kSize, &scene.ui);
        glFinish();
    }
    state.counters["samples"] = renderer->frameSamples();
}
BENCHMARK(BM_GlFrameWithSamples)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_NullRender(benchmark::State& state) {
    Scene scene;
    NullRenderer renderer;
    for (auto _ : state) renderer.render(scene.world, kSize, &scene.ui);
    state.counters["draw_calls"] = renderer.stats().drawCalls;
    state.counters["objects"] = renderer.stats().objects;
}
BENCHMARK(BM_NullRender)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
