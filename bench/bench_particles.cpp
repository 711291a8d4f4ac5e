// What the celebration's confetti costs on the CPU each frame: both side
// bursts of the shipped "ConfettiDirectional5" in flight (about 0.3 s after
// they went off, every piece alive), seen by the game's camera.
//
//   BM_ConfettiFrame   one frame of both systems: the simulation step, then
//                      the frame sorted into batches by the headless renderer
//                      (what the GL renderer builds before its calls).
//   BM_ConfettiSpent   the same frame once both bursts are over.
//
// Every 30 frames the bursts go off again outside the timing, so the timed
// frames stay between 0.3 s and 0.8 s of the flight.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/session.hpp"
#include "engine/content/library.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/render.hpp"
#include "game/register_types.hpp"

namespace {

using namespace engine;
using namespace engine::render;

constexpr float kFrame = 1.0f / 60.0f;

struct Celebration {
    World world;
    content::Library library;
    std::vector<ParticleSystem*> bursts;
    NullRenderer renderer;

    Celebration() {
        registerAllTypes();
        loadMaterials(app::defaultContentDir());
        library.loadDirectory(app::defaultContentDir());
        library.install(world);
        Object& cam = world.createObject("MainCamera");
        cam.tag = "MainCamera";
        cam.setPosition(Vec3(0, 11.5f, -12.5f));
        cam.setEulerAngles(Vec3(41, 0, 0));
        cam.addComponent<Camera>();
        world.createObject("Sun").addComponent<DirectionalLight>().object().setEulerAngles(Vec3(50, -30, 0));
        auto& settings = world.createObject("Settings").addComponent<RenderSettings>();
        settings.fog = true;
        settings.fogStartDistance = 10;
        settings.fogEndDistance = 70;
        for (float x : {-4.5f, 4.5f}) {
            Object& marker = world.createObject("Marker");
            marker.setPosition(Vec3(x, 0.5f, 0));
            marker.setEulerAngles(Vec3(0, 0, x < 0 ? -25.0f : 25.0f));
            Object* confetti = world.findTemplate("ConfettiDirectional5");
            if (!confetti) {
                std::fprintf(stderr, "no ConfettiDirectional5 template in the content\n");
                std::exit(1);
            }
            Object& fx = world.instantiate(*confetti, &marker);
            auto* p = fx.getComponent<ParticleSystem>();
            p->playOnStart = false;
            bursts.push_back(p);
        }
        world.frame(kFrame);
    }
    void goOff() {
        for (ParticleSystem* p : bursts) p->play();
        for (int i = 0; i < 18; ++i) frame();
    }
    void frame() {
        for (ParticleSystem* p : bursts) p->advance(kFrame);
        renderer.render(world, IVec2(540, 960), nullptr);
    }
};

void BM_ConfettiFrame(benchmark::State& state) {
    Celebration c;
    c.goOff();
    int frames = 0;
    for (auto _ : state) {
        if (++frames % 30 == 0) {
            state.PauseTiming();
            c.goOff();
            state.ResumeTiming();
        }
        c.frame();
        benchmark::DoNotOptimize(c.renderer.stats());
    }
    state.counters["particles"] = c.renderer.stats().particles;
    state.counters["drawCalls"] = c.renderer.stats().drawCalls;
}
BENCHMARK(BM_ConfettiFrame)->Unit(benchmark::kMicrosecond);

void BM_ConfettiSpent(benchmark::State& state) {
    Celebration c;
    c.goOff();
    for (int i = 0; i < 300; ++i) c.frame();
    for (auto _ : state) {
        c.frame();
        benchmark::DoNotOptimize(c.renderer.stats());
    }
    state.counters["particles"] = c.renderer.stats().particles;
    state.counters["drawCalls"] = c.renderer.stats().drawCalls;
}
BENCHMARK(BM_ConfettiSpent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
