// The tweening facility under load: 10,000 running requests advanced by one
// frame, with the mix of kinds a level uses (mostly endless spins, then
// sliding gears, pulses, rises and jolts), on objects that sit under 100
// parents as level objects do.
//
// Target: the facility's share of a frame at most 1 ms, allocating nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/tween/tweener.hpp"

namespace {

using namespace engine::tween;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kRequests = 10000;

std::string numbered(char prefix, int i) {
    std::string name(1, prefix);
    name.append(std::to_string(i));
    return name;
}

void fill(engine::World& world) {
    tweener().clear();
    install(world);
    engine::Object* parents[100];
    for (int p = 0; p < 100; ++p) {
        parents[p] = &world.createObject(numbered('P', p));
        parents[p]->setPosition({static_cast<float>(p % 10), 0, static_cast<float>(p / 10)});
    }
    for (int i = 0; i < kRequests; ++i) {
        engine::Object& o = world.createObject(numbered('T', i), parents[i % 100]);
        o.setLocalPosition({0.01f * static_cast<float>(i % 7), 0.5f, 0});
        const auto delay = static_cast<float>(i % 3) * 0.1f;
        switch (i % 10) {
            case 0: case 1: case 2: case 3:
                tweener().rotateBy(o, {0, 0, 360}, {.time = 900, .delay = delay, .ease = Ease::Linear, .loop = Loop::Restart});
                break;
            case 4: case 5:
                tweener().moveTo(o, {o.position().x + 0.6f, 0, 0}, {.time = 2, .delay = delay, .ease = Ease::Linear, .loop = Loop::PingPong}, Axes::X);
                break;
            case 6: case 7:
                tweener().punchScale(o, {0.5f, 0.5f, 0}, {.time = 1, .delay = 0.5f, .loop = Loop::PingPong});
                break;
            case 8:
                tweener().moveBy(o, {0.2f, 1, 0}, {.time = 1, .ease = Ease::OutBack, .loop = Loop::PingPong});
                break;
            default:
                tweener().shakePosition(o, {0.1f, 0.1f, 0}, {.time = 0.2f, .loop = Loop::Restart});
                break;
        }
    }
    world.frame(kFrame);  // past the frame the requests were made in
}

// The facility's own pass over 10,000 requests.
void BM_Advance10kRequests(benchmark::State& state) {
    engine::World world;
    fill(world);
    for (auto _ : state) tweener().onTween(world, kFrame);
    state.counters["requests"] = static_cast<double>(tweener().size());
    tweener().clear();
}
BENCHMARK(BM_Advance10kRequests)->Unit(benchmark::kMicrosecond);

// A whole frame of the world with those requests running.
void BM_Frame10kRequests(benchmark::State& state) {
    engine::World world;
    fill(world);
    for (auto _ : state) world.frame(kFrame);
    state.counters["requests"] = static_cast<double>(tweener().size());
    tweener().clear();
}
BENCHMARK(BM_Frame10kRequests)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
