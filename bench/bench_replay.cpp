// A replay against the play it recorded: the bot wins 10 levels of the
// shipped lists in one headless session, recorded as --record does, and the
// replay of that file plays the same frames without the bot.
//
//   BM_BotPlaysTenLevels   the bot's run: content, store, every frame to the
//                          tenth win (the recording written as it goes)
//   BM_ReplayTenLevels     reading the file and playing it from a fresh data
//                          folder holding its starting store to the same end
//
// Counters: frames, and ms per whole run. Target: the replay takes less wall
// time than the bot (it asks the physics nothing before its taps).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/autoplay.hpp"
#include "app/launch.hpp"
#include "app/options.hpp"
#include "app/replay.hpp"
#include "app/session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLevels = 10;

// A scratch folder for the runs, removed at exit.
struct Scratch {
    Scratch() : path(fs::temp_directory_path() / ("crumblo-bench-replay-" + std::to_string(getpid()))) {
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

fs::path replayFile() { return scratch().path / "bot.jsonl"; }

// One bot run over a fresh data folder, recorded; its frames.
std::uint64_t botRun(int run) {
    app::Options o;
    o.headless = true;
    o.autoplay = kLevels;
    o.dataDir = scratch().path / ("bot-" + std::to_string(run));
    o.recordFile = replayFile();
    std::FILE* quiet = std::fopen("/dev/null", "w");
    auto session = std::make_unique<app::Session>(app::sessionConfig(o));
    auto bot = std::make_unique<app::Autoplay>(*session, kLevels, quiet);
    session->world().addHooks(bot.get());
    app::startRecording(o, "headless", *session);
    session->start();
    while (!bot->done() && session->world().time().gameTime < 600.0 * kLevels) session->step();
    session->endRecording();
    const std::uint64_t frames = session->world().time().frameCount;
    session.reset();  // the world goes before the hooks it holds
    std::fclose(quiet);
    return frames;
}

void BM_BotPlaysTenLevels(benchmark::State& state) {
    std::uint64_t frames = 0;
    double ms = 0;
    int run = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        frames = botRun(run++);
        ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["ms_per_run"] = ms / static_cast<double>(run);
}

void BM_ReplayTenLevels(benchmark::State& state) {
    if (!fs::exists(replayFile())) botRun(-1);
    std::uint64_t frames = 0;
    double ms = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path data = scratch().path / ("replay-" + std::to_string(run++));
        fs::create_directories(data);
        const auto t = Clock::now();
        const app::Replay replay = app::readReplay(replayFile());
        const nlohmann::json end = app::playReplay(replay, data, true);
        ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        frames = end["frames"].get<std::uint64_t>();
        if (!app::differences(replay.expect, end).empty()) state.SkipWithError("the replay ended otherwise");
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["ms_per_run"] = ms / static_cast<double>(run);
}

BENCHMARK(BM_BotPlaysTenLevels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplayTenLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
