// Many levels in a row, headless, as `crumblo --headless --autoplay N` plays
// them: the wall time of the whole process and how much faster than real
// time the game runs (game time over wall time). And one frame of the
// busiest shipped level in play, its rivals patrolling and the crowd
// dancing beside the board: the median frame, headless, with the sorting of
// the scene into batches that a drawn frame adds (the null renderer's).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/session.hpp"
#include "engine/core/object.hpp"
#include "engine/render/renderer.hpp"
#include "engine/store/store.hpp"
#include "game/GameplayManager.hpp"

extern char** environ;

namespace {

struct Played {
    double wallSeconds = 0, gameSeconds = 0;
    int won = 0, runs = 0, status = -1;
};

Played play(int levels) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "crumblo-bench-levels";
    fs::remove_all(dir);  // every run starts from level 1
    fs::create_directories(dir);
    std::vector<std::string> args{CRUMBLO_BINARY, "--headless", "--autoplay", std::to_string(levels), "--seed", "1",
                                  "--data-dir", dir.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outFile = (dir / "stdout.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Played p;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    p.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream out;
    out << std::ifstream(outFile).rdbuf();
    const std::string text = out.str();
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(autoplay: ([0-9]+) of [0-9]+ levels won in ([0-9]+) runs.*, ([0-9.]+) s of game time)"))) {
        p.won = std::stoi(m[1]);
        p.runs = std::stoi(m[2]);
        p.gameSeconds = std::stod(m[3]);
    }
    return p;
}

void BM_ProcessAutoplay(benchmark::State& state) {
    Played p;
    for (auto _ : state) p = play(static_cast<int>(state.range(0)));
    if (p.status != 0 || p.won != state.range(0)) state.SkipWithError("the bot did not win every level");
    state.counters["wall_s"] = p.wallSeconds;
    state.counters["game_s"] = p.gameSeconds;
    state.counters["times_real_time"] = p.wallSeconds > 0 ? p.gameSeconds / p.wallSeconds : 0;
    state.counters["runs"] = p.runs;
}
BENCHMARK(BM_ProcessAutoplay)->Arg(50)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The block set with the most objects, rivals included; level 16 plays it
// when the draw between the medium and the high list picks high.
constexpr const char* kBusiestBlockSet = "HighLevel08";
constexpr int kBusiestLevel = 16;

struct BusiestLevel {
    std::unique_ptr<app::Session> session;
    bool ok = false;

    BusiestLevel() {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / "crumblo-bench-busiest";
        for (std::uint64_t seed = 1; seed <= 32 && !ok; ++seed) {
            session.reset();
            fs::remove_all(dir);
            fs::create_directories(dir);
            {
                engine::Store store;
                store.open(dir / "store.db");
                store.setInt("HighestUnlockedLevel", kBusiestLevel);
            }
            app::SessionConfig c;
            c.dataDir = dir;
            c.seed = seed;
            session = std::make_unique<app::Session>(c);
            session->start();
            session->runUntil(1.0);
            const GameplayManager* run = GameplayManager::_instance();
            const engine::Object* placed = run ? run->currentLevelGraphics() : nullptr;
            ok = placed && placed->name == kBusiestBlockSet;
        }
        if (!ok) return;
        session->press("PlayBtnFunc");
        session->runUntil(3.0);  // in play, the rivals on patrol
    }
};

void BM_BusiestLevelFrame(benchmark::State& state) {
    static BusiestLevel level;
    if (!level.ok) {
        state.SkipWithError("no seed plays the busiest block set");
        return;
    }
    std::vector<double> frames;
    engine::render::NullRenderer batches;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        level.session->step();
        batches.render(level.session->world(), engine::IVec2(540, 960), nullptr);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(frames.size() / 2), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["draw_calls"] = batches.stats().drawCalls;
}
BENCHMARK(BM_BusiestLevelFrame)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
