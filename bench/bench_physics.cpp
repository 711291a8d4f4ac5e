// Physics under load: the pile, fracture pieces and the frame of a break.
//
// The pile: 1,000 convex hulls (icosahedra of circumradius 0.2) in layers of
// 20 × 20 at 0.6 spacing, layers 0.6 apart, the lowest centred 1.0 above the
// top of a static 60 × 1 × 60 board; one physics step of 0.02 s per frame,
// 300 frames. Target: at most 8 ms per frame through the engine (the frame,
// the components and the physics world). BM_PileBulletDefaults runs the same
// pile on Bullet alone with its default settings, for comparison.
//
// Fracture: the pieces of a breakable made from scratch, at most 20 ms (they
// are made once per template); the frame of a break (enable the fracture, one
// frame) at most 4 ms with the coins.
//
// The coin heap: the 28 coins of a breakable (radius 0.16, 0.032 thick) fall
// from a 4 × 7 stack onto a turntable and settle, 150 frames; /0 coins and
// turntable as cylinders (as shipped), /1 as the hulls of their meshes (as
// before). Target: /0 at most half the frame time of /1, and its heap asleep
// (awake_at_end 0) by the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/world.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace {

using engine::Object;
using engine::Vec3;
using engine::World;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 300;
constexpr float kStep = 0.02f;
constexpr float kRadius = 0.2f;

std::vector<Vec3> icosahedronPoints() {
    const float phi = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vec3> p;
    for (float a : {-1.0f, 1.0f})
        for (float b : {-phi, phi}) {
            p.emplace_back(0, a, b);
            p.emplace_back(a, b, 0);
            p.emplace_back(b, 0, a);
        }
    for (Vec3& v : p) v = glm::normalize(v) * kRadius;
    return p;
}

engine::render::MeshData icosahedron() {
    engine::render::MeshData m;
    m.positions = icosahedronPoints();
    for (const Vec3& v : m.positions) m.normals.push_back(glm::normalize(v));
    // The 20 faces: every triple of mutually nearest vertices.
    const float edge = kRadius * 1.0515f;  // R / sin(72°)
    for (std::uint32_t i = 0; i < 12; ++i)
        for (std::uint32_t j = i + 1; j < 12; ++j)
            for (std::uint32_t k = j + 1; k < 12; ++k) {
                const Vec3 a = m.positions[i], b = m.positions[j], c = m.positions[k];
                const float e = edge * 1.01f;
                if (glm::distance(a, b) > e || glm::distance(b, c) > e || glm::distance(a, c) > e) continue;
                const bool out = glm::dot(glm::cross(b - a, c - a), a) > 0;
                m.indices.insert(m.indices.end(), {i, out ? j : k, out ? k : j});
            }
    return m;
}

Vec3 pilePosition(int i) {
    const int layer = i / 400, row = (i % 400) / 20, col = i % 20;
    return Vec3((static_cast<float>(col) - 9.5f) * 0.6f, 1.0f + 0.6f * static_cast<float>(layer),
                (static_cast<float>(row) - 9.5f) * 0.6f);
}

void report(benchmark::State& state, const std::vector<double>& frameMs, std::size_t awake) {
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double ms : frameMs) total += ms;
    state.counters["ms_per_frame"] = total / static_cast<double>(frameMs.size());
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["max_ms"] = sorted.back();
    state.counters["awake_at_end"] = static_cast<double>(awake);
}

// The pile through the engine: objects, components, the frame and its physics.
void BM_PileEngine(benchmark::State& state) {
    auto mesh = std::make_shared<engine::render::Mesh>("icosahedron", icosahedron());
    std::vector<double> frameMs;
    std::size_t awake = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        auto physics = engine::physics::install(*world);
        Object& board = world->createObject("Board");
        board.setPosition(Vec3(0, -0.5f, 0));
        board.addComponent<engine::physics::BoxCollider>().size = Vec3(60, 1, 60);
        for (int i = 0; i < 1000; ++i) {
            Object& o = world->createObject("Hull", nullptr, true);
            o.setPosition(pilePosition(i));
            auto& c = o.addComponent<engine::physics::MeshCollider>();
            c.mesh = mesh;
            c.convex = true;
            o.addComponent<engine::physics::Rigidbody>();
            world->wake(o);
        }
        frameMs.clear();
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) {
            const auto t0 = Clock::now();
            world->frame(kStep);
            frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        state.PauseTiming();
        awake = physics->awakeBodyCount();
        physics.reset();
        world.reset();
        state.ResumeTiming();
    }
    report(state, frameMs, awake);
}
BENCHMARK(BM_PileEngine)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same pile on Bullet alone, every setting at its default.
void BM_PileBulletDefaults(benchmark::State& state) {
    const auto points = icosahedronPoints();
    std::vector<double> frameMs;
    std::size_t awake = 0;
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld dynamics(&dispatcher, &broadphase, &solver, &config);
        dynamics.setGravity(btVector3(0, -9.81f, 0));
        gDeactivationTime = 2.0f;
        btBoxShape boardShape(btVector3(30, 0.5f, 30));
        btRigidBody board(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &boardShape));
        board.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
        dynamics.addRigidBody(&board);
        btConvexHullShape hull;
        for (const Vec3& p : points) hull.addPoint(btVector3(p.x, p.y, p.z));
        btVector3 inertia;
        hull.calculateLocalInertia(1, inertia);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int i = 0; i < 1000; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &hull, inertia);
            const Vec3 p = pilePosition(i);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            dynamics.addRigidBody(bodies.back().get());
        }
        frameMs.clear();
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) {
            const auto t0 = Clock::now();
            dynamics.stepSimulation(kStep, 1, kStep);
            frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        state.PauseTiming();
        awake = 0;
        for (auto& b : bodies) awake += b->isActive() ? 1 : 0;
        for (auto& b : bodies) dynamics.removeRigidBody(b.get());
        dynamics.removeRigidBody(&board);
        state.ResumeTiming();
    }
    report(state, frameMs, awake);
}
BENCHMARK(BM_PileBulletDefaults)->Unit(benchmark::kMillisecond)->Iterations(3);

// A breakable's pieces made from nothing: a rounded block cut in 12, a big
// sphere in 24 and the hammer head in 10.
void BM_FracturePieces(benchmark::State& state) {
    struct Case {
        const char* mesh;
        engine::Mat4 place;
        int count;
    };
    const Case cases[] = {
        {"roundedBox", glm::scale(engine::Mat4(1.0f), Vec3(0.8f, 1.2f, 0.8f)), 12},
        {"sphere", glm::scale(engine::Mat4(1.0f), Vec3(1.6f)), 24},
        {"hammerHead", engine::Mat4(1.0f), 10},
    };
    const Case& c = cases[state.range(0)];
    auto mesh = engine::render::meshes().find(c.mesh);
    std::size_t pieces = 0;
    for (auto _ : state) {
        auto set = engine::physics::makeFractureSet(mesh->data(), c.place, c.count, 7);
        pieces = set.pieces.size();
        benchmark::DoNotOptimize(set);
    }
    state.SetLabel(c.mesh);
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_FracturePieces)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The frame of a break: a breakable on the board shatters into 16 pieces and
// one frame runs (the pieces join the simulation and take their first step).
void BM_BreakFrame(benchmark::State& state) {
    World world;
    auto physics = engine::physics::install(world);
    Object& board = world.createObject("Board");
    board.setPosition(Vec3(0, -0.5f, 0));
    board.addComponent<engine::physics::BoxCollider>().size = Vec3(60, 1, 60);
    for (int i = 0; i < 60; ++i) {  // a level's worth of standing colliders
        Object& o = world.createObject("Block");
        o.setPosition(Vec3(static_cast<float>(i % 10) * 2 - 9, 0.5f, static_cast<float>(i / 10) * 2 - 5));
        o.addComponent<engine::physics::BoxCollider>().isTrigger = i % 2 == 0;
    }
    auto make = [&]() -> Object& {
        Object& o = world.createObject("Vase", nullptr, true);
        o.setPosition(Vec3(0, 0.7f, 0));
        o.addComponent<engine::physics::BoxCollider>().isTrigger = true;
        auto& r = o.addComponent<engine::render::MeshRenderer>();
        r.mesh = engine::render::meshes().find("roundedBox");
        auto& f = o.addComponent<engine::physics::Fracture>();
        f.setEnabled(false);
        f.pieces = 16;
        world.wake(o);
        return o;
    };
    make();  // the pieces' shapes are made once, as for every copy of a template
    world.frame(kStep);
    for (auto _ : state) {
        state.PauseTiming();
        Object& vase = make();
        world.frame(kStep);
        state.ResumeTiming();
        vase.getComponent<engine::physics::Fracture>()->setEnabled(true);
        world.frame(kStep);
        state.PauseTiming();
        world.destroy(vase);
        world.frame(kStep);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BreakFrame)->Unit(benchmark::kMicrosecond);

// The heap a break leaves: coins falling on each other and on the turntable.
void BM_CoinHeap(benchmark::State& state) {
    const bool hulls = state.range(0) == 1;
    double perFrame = 0, awake = 0;
    for (auto _ : state) {
        state.PauseTiming();
        World world;
        auto physics = engine::physics::install(world);
        Object& disc = world.createObject("Disc");
        disc.setLocalScale(Vec3(5.2f, 0.24f, 5.2f));
        if (hulls) {
            auto& mc = disc.addComponent<engine::physics::MeshCollider>();
            mc.mesh = engine::render::meshes().find("cylinder");
            mc.convex = true;
        } else {
            disc.addComponent<engine::physics::CylinderCollider>();
        }
        for (int i = 0; i < 28; ++i) {
            Object& coin = world.createObject("Coin");
            coin.setLocalScale(Vec3(0.32f));
            coin.setPosition(Vec3(i % 2 ? 0.17f : -0.17f, 0.6f + 0.07f * static_cast<float>(i / 4), i % 4 < 2 ? -0.17f : 0.17f));
            coin.setRotation(engine::quatFromEulerDegrees(Vec3(i % 2 ? 4.0f : -4.0f, 37.0f * static_cast<float>(i), 4.0f)));
            if (hulls) {
                auto& mc = coin.addComponent<engine::physics::MeshCollider>();
                mc.mesh = engine::render::meshes().find("coin");
                mc.convex = true;
            } else {
                auto& c = coin.addComponent<engine::physics::CylinderCollider>();
                c.height = 0.1f;
            }
            coin.addComponent<engine::physics::Rigidbody>().mass = 0.05f;
        }
        world.frame(kStep);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        for (int f = 0; f < 150; ++f) world.frame(kStep);
        perFrame = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 150.0;
        awake = static_cast<double>(physics->awakeBodyCount());
    }
    state.counters["frame_ms"] = perFrame;
    state.counters["awake_at_end"] = awake;
}
BENCHMARK(BM_CoinHeap)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
