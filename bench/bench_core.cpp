// The engine core under load: whole frames of the world and template copies.
//
// Targets: a frame of 10,000 objects each with one trivial frame-step
// component at most 0.1 ms; a frame while 10,000 timed routines wait on
// seconds at most 0.2 ms; instantiating and removing a 50-object template at
// most 50 us.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/world.hpp"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The least a frame step can do.
struct Ticker : engine::Component {
    int ticks = 0;
    void onFrame() override { ++ticks; }
};

// A part of a template that points at another part of it.
struct Part : engine::Component {
    int value = 0;
    engine::Ref<engine::Object> neighbour;
    engine::Ref<Part> sibling;
    static void describe(engine::TypeBuilder<Part>& t) {
        t.field("value", &Part::value);
        t.field("neighbour", &Part::neighbour);
        t.field("sibling", &Part::sibling);
    }
};

struct Host : engine::Component {};

// "T17" and the like (appended, as "T" + std::to_string(i) trips a false
// warning of GCC 12 at -O3).
std::string numbered(char prefix, int i) {
    std::string name(1, prefix);
    name.append(std::to_string(i));
    return name;
}

void BM_Frame10kFrameSteps(benchmark::State& state) {
    engine::World world;
    for (int i = 0; i < 10000; ++i) world.createObject(numbered('T', i)).addComponent<Ticker>();
    world.frame(kFrame);  // every component starts
    for (auto _ : state) world.frame(kFrame);
    state.counters["components"] = static_cast<double>(world.liveFrameComponents());
}
BENCHMARK(BM_Frame10kFrameSteps)->Unit(benchmark::kMicrosecond);

// Each routine waits between one and two seconds, over and over, so that in
// every frame a few of them (about 1 in 90) resume and wait again.
engine::Routine waitAndWaitAgain(double wait, int* resumes) {
    for (;;) {
        co_await engine::seconds(wait);
        ++*resumes;
    }
}

void BM_Frame10kWaitingRoutines(benchmark::State& state) {
    engine::World world;
    int resumes = 0;
    std::vector<Host*> hosts;
    for (int i = 0; i < 100; ++i) hosts.push_back(&world.createObject(numbered('H', i)).addComponent<Host>());
    for (int i = 0; i < 10000; ++i) hosts[i % 100]->startRoutine(waitAndWaitAgain(1.0 + (i % 997) / 997.0, &resumes));
    world.frame(kFrame);
    for (auto _ : state) world.frame(kFrame);
    state.counters["routines"] = static_cast<double>(world.routines().runningCount());
    state.counters["resumes/frame"] = benchmark::Counter(resumes, benchmark::Counter::kAvgIterations);
    for (Host* h : hosts) h->stopAllRoutines();
}
BENCHMARK(BM_Frame10kWaitingRoutines)->Unit(benchmark::kMicrosecond);

// A template of 50 objects: a root, 7 branches of 6 leaves each (1 + 7 + 42),
// each with a component that points at its parent and at a sibling's part.
void BM_InstantiateAndRemove50(benchmark::State& state) {
    engine::registerType<Part>("BenchPart");
    engine::World world;
    engine::Object& root = world.createTemplate("Crate50");
    root.addComponent<Part>();
    int made = 1;
    for (int b = 0; b < 7; ++b) {
        engine::Object& branch = world.createObject(numbered('B', b), &root);
        Part& bp = branch.addComponent<Part>();
        bp.neighbour = &root;
        ++made;
        Part* previous = &bp;
        for (int l = 0; l < 6; ++l) {
            engine::Object& leaf = world.createObject(numbered('L', l), &branch);
            leaf.setLocalPosition({static_cast<float>(l), 0, 0});
            Part& p = leaf.addComponent<Part>();
            p.value = l;
            p.neighbour = &branch;
            p.sibling = previous;
            previous = &p;
            ++made;
        }
    }
    if (made != 50) state.SkipWithError("the template does not have 50 objects");
    for (auto _ : state) {
        engine::Object& copy = world.instantiate(root);
        world.destroy(copy);
        world.frame(kFrame);  // the removal happens at the end of the frame
    }
}
BENCHMARK(BM_InstantiateAndRemove50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
