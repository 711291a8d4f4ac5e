// One frame of the real main menu over the board, offscreen at 540 × 960:
//
//   BM_MenuFrameOurCode   what our own code spends on the frame's drawing:
//                         the UI draw list and the sorting of the board into
//                         batches (the headless renderer does exactly that);
//   BM_MenuFrameGl        the whole GL frame on this machine's renderer,
//                         waited for to the end (with a software rasterizer
//                         this is mostly the rasterizer's own time).
// Both report the frame's draw calls; the board with its rivals and the
// crowd beside it must stay within kMaxDrawCalls (the crowd batches).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/launch.hpp"
#include "app/session.hpp"
#include "engine/gui/draw.hpp"
#include "engine/gui/font.hpp"
#include "engine/platform/desktop_sdl.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/render/renderer.hpp"

namespace {

constexpr int kMaxDrawCalls = 60;

struct Menu {
    std::unique_ptr<engine::platform::DesktopWindow> window;
    std::unique_ptr<engine::render::GlRenderer> gl;
    engine::render::NullRenderer null;
    std::unique_ptr<app::Session> session;
    engine::gui::DrawList list;
    std::filesystem::path data = std::filesystem::temp_directory_path() / "crumblo-bench-menu";

    Menu() {
        std::string error;
        engine::platform::WindowConfig wc;
        wc.offscreen = true;
        window = engine::platform::DesktopWindow::open(wc, error);
        if (!window) return;
        gl = engine::render::GlRenderer::create(error);
        engine::gui::loadUiFont(app::builtContentDir(), error);
        std::filesystem::remove_all(data);
        app::SessionConfig c;
        c.dataDir = data;
        session = std::make_unique<app::Session>(c);
        session->start();
        session->runUntil(1.0);  // the menu is up
    }
    bool ok() const { return window && gl && session; }
};

Menu& menu() {
    static Menu m;
    return m;
}

void BM_MenuFrameOurCode(benchmark::State& state) {
    Menu& m = menu();
    if (!m.ok()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const engine::IVec2 size = m.window->drawableSize();
    for (auto _ : state) {
        engine::gui::buildDrawList(m.session->world(), engine::Vec2(size), m.list);
        m.null.render(m.session->world(), size, &m.list);
        benchmark::DoNotOptimize(m.list.vertices.data());
    }
    state.counters["draw_calls"] = m.null.stats().drawCalls;
    state.counters["ui_vertices"] = static_cast<double>(m.list.vertices.size());
}
BENCHMARK(BM_MenuFrameOurCode)->Unit(benchmark::kMicrosecond);

void BM_MenuFrameGl(benchmark::State& state) {
    Menu& m = menu();
    if (!m.ok()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const engine::IVec2 size = m.window->drawableSize();
    for (auto _ : state) {
        engine::gui::buildDrawList(m.session->world(), engine::Vec2(size), m.list);
        m.gl->render(m.session->world(), size, &m.list);
        glFinish();
    }
    state.counters["draw_calls"] = m.gl->stats().drawCalls;
    state.counters["triangles"] = static_cast<double>(m.gl->stats().triangles);
    if (m.gl->stats().drawCalls > kMaxDrawCalls) state.SkipWithError("the menu frame takes more than 60 draw calls");
}
BENCHMARK(BM_MenuFrameGl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
