// What animating a crowd costs on the CPU each frame: 100 shipped
// "DancerFigure" copies seen by the game's camera, each crossfading between
// two dances all the time (a blend is the dearest frame: two poses sampled
// and mixed), their hats carried on their heads. Joints are posed when
// asked for and parts when drawn, so a frame nobody draws poses only the
// joints down to each head.
//
//   BM_AnimateCrowd   the animation step of a frame that nobody draws
//                     (transitions, clip times, blends, the hats' joints).
//   BM_PoseCrowd      the same with every figure posed whole: every joint
//                     sampled and blended, forward kinematics, the parts'
//                     matrices (what a drawn frame needs).
//   BM_CrowdFrame     the step plus the frame sorted into batches by the
//                     headless renderer, which poses the figures it draws.
//
// Target: BM_PoseCrowd at most 0.5 ms per frame (500 us).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/session.hpp"
#include "engine/anim/anim.hpp"
#include "engine/anim/anim_system.hpp"
#include "engine/content/library.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/render/render.hpp"
#include "game/register_types.hpp"

namespace {

using namespace engine;

constexpr float kFrame = 1.0f / 60.0f;

struct Crowd {
    World world;
    content::Library library;
    std::vector<anim::Animator*> animators;
    std::vector<anim::Figure*> figures;
    render::NullRenderer renderer;
    int frames = 0;

    Crowd() {
        registerAllTypes();
        render::loadMaterials(app::defaultContentDir());
        library.loadDirectory(app::defaultContentDir());
        library.install(world);
        Object& cam = world.createObject("MainCamera");
        cam.tag = "MainCamera";
        cam.setPosition(Vec3(0, 11.5f, -12.5f));
        cam.setEulerAngles(Vec3(41, 0, 0));
        cam.addComponent<render::Camera>();
        Object* dancer = world.findTemplate("DancerFigure");
        if (!dancer) {
            std::fprintf(stderr, "no DancerFigure template in the content\n");
            std::exit(1);
        }
        for (int i = 0; i < 100; ++i) {
            Object& d = world.instantiate(*dancer, Vec3(static_cast<float>(i % 10) - 4.5f, 0, static_cast<float>(i / 10) - 4.5f),
                                          Quat(1, 0, 0, 0));
            if (Object* hat = d.find("Hats/Hat0")) hat->setActive(true);
            animators.push_back(d.getComponent<anim::Animator>());
            figures.push_back(d.getComponentInChildren<anim::Figure>());
        }
        world.frame(kFrame);
    }
    // Every 0.2 s each dancer switches dance; the blends last 0.3 s, so every frame blends.
    void switchDances() {
        const int n = (frames / 12) % 2;
        for (anim::Animator* a : animators) {
            a->SetBool("idledance2", n == 0);
            a->SetBool("idledance5", n == 1);
        }
    }
    void animate() {
        if (frames++ % 12 == 0) switchDances();
        anim::AnimationSystem::step(world, kFrame);
    }
};

void BM_AnimateCrowd(benchmark::State& state) {
    Crowd c;
    for (int i = 0; i < 30; ++i) c.animate();
    for (auto _ : state) c.animate();
    state.counters["blending"] = static_cast<double>(c.animators.front()->blendProgress() < 1.0f);
}
BENCHMARK(BM_AnimateCrowd)->Unit(benchmark::kMicrosecond);

void BM_PoseCrowd(benchmark::State& state) {
    Crowd c;
    for (int i = 0; i < 30; ++i) c.animate();
    for (auto _ : state) {
        c.animate();
        for (anim::Figure* f : c.figures) f->updatePose();
    }
}
BENCHMARK(BM_PoseCrowd)->Unit(benchmark::kMicrosecond);

void BM_CrowdFrame(benchmark::State& state) {
    Crowd c;
    for (int i = 0; i < 30; ++i) c.animate();
    for (auto _ : state) {
        c.animate();
        c.renderer.render(c.world, IVec2(540, 960), nullptr);
        benchmark::DoNotOptimize(c.renderer.stats());
    }
    state.counters["parts"] = c.renderer.stats().parts;
    state.counters["drawCalls"] = c.renderer.stats().drawCalls;
}
BENCHMARK(BM_CrowdFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
