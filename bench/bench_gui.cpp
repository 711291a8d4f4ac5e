// The UI's triangles for one frame: buildDrawList over the main menu of the
// shipped game scene (title, level caption, coin pill, play button), with the
// frame-rate overlay on top, at the window size and at a phone's size. Also a
// first frame's glyph rasterisation, from an empty atlas.
//
// Target: at most 50 us for the menu (a frame at 60 Hz has 16.7 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/session.hpp"
#include "engine/core/log.hpp"
#include "engine/gui/draw.hpp"
#include "engine/gui/font.hpp"
#include "engine/input/input.hpp"
#include "ui/FPSDisplay.hpp"

namespace {

namespace fs = std::filesystem;

// The game run to its main menu, in a data folder of its own.
class Menu {
public:
    Menu() {
        dir_ = fs::temp_directory_path() / ("bench-gui-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        app::SessionConfig config;
        config.dataDir = dir_;
        session_ = std::make_unique<app::Session>(config);
        session_->start();
        for (int i = 0; i < 30 && !session_->menuShown(); ++i) session_->step();
        session_->world().createObject("Fps").addComponent<FPSDisplay>();
        session_->step(10);
    }
    ~Menu() {
        session_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    engine::World& world() { return session_->world(); }

private:
    fs::path dir_;
    std::unique_ptr<app::Session> session_;
};

bool loadFont(benchmark::State& state) {
    std::string error;
    if (engine::gui::uiFont().loaded() || engine::gui::loadUiFont(CRUMBLO_BUILT_CONTENT_DIR, error)) return true;
    state.SkipWithError(("no UI font (build crumblo_content first): " + error).c_str());
    return false;
}

void BM_MenuDrawList(benchmark::State& state) {
    if (!loadFont(state)) return;
    const engine::Vec2 screen{static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
    Menu menu;
    engine::input::input().setScreenSize(screen);
    engine::gui::DrawList list;
    engine::gui::buildDrawList(menu.world(), screen, list);  // glyphs into the atlas once
    for (auto _ : state) {
        engine::gui::buildDrawList(menu.world(), screen, list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(list.vertices.size());
    state.counters["triangles"] = static_cast<double>(list.indices.size() / 3);
}
BENCHMARK(BM_MenuDrawList)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMicrosecond);

// The menu's text laid out from an empty atlas: every glyph rasterised.
void BM_MenuGlyphsFromColdAtlas(benchmark::State& state) {
    if (!loadFont(state)) return;
    const engine::Vec2 screen{1080, 1920};
    Menu menu;
    engine::gui::DrawList list;
    std::string error;
    for (auto _ : state) {
        state.PauseTiming();
        engine::gui::loadUiFont(CRUMBLO_BUILT_CONTENT_DIR, error);  // a fresh face, an empty atlas
        state.ResumeTiming();
        engine::gui::buildDrawList(menu.world(), screen, list);
    }
    state.counters["glyphs"] = static_cast<double>(engine::gui::uiFont().cachedGlyphs());
}
BENCHMARK(BM_MenuGlyphsFromColdAtlas)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
