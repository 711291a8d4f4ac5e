// A replay against the play it recorded, each a whole run of the built
// program as a player starts it (a fresh process: nothing warmed by an
// earlier run in the same process):
//
//   BM_BotPlaysTenLevels   crumblo --headless --autoplay 10 --record FILE over
//                          a fresh data folder: content, store, every frame to
//                          the tenth win, the recording written as it goes
//   BM_ReplayTenLevels     crumblo --replay FILE: reading the file, a fresh
//                          data folder holding its starting store, the same
//                          frames without the bot, the end checked
//
// Counters: ms per whole run. Target: the replay takes less wall time than
// the bot (it asks the physics nothing before its taps).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

// Runs the built program quietly; its exit status.
int run(std::vector<std::string> args) {
    args.insert(args.begin(), CRUMBLO_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, CRUMBLO_BINARY, &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int botRun(int n) {
    const fs::path data = scratch().path / ("bot-" + std::to_string(n));
    return run({"--headless", "--autoplay", "10", "--data-dir", data.string(), "--record", replayFile().string()});
}

template <class Run>
void timeRuns(benchmark::State& state, Run&& one) {
    double ms = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        if (one(runs++) != 0) state.SkipWithError("the run failed");
        ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    }
    state.counters["ms_per_run"] = ms / runs;
}

void BM_BotPlaysTenLevels(benchmark::State& state) { timeRuns(state, botRun); }

void BM_ReplayTenLevels(benchmark::State& state) {
    if (!fs::exists(replayFile()) && botRun(-1) != 0) state.SkipWithError("the bot failed");
    timeRuns(state, [](int) { return run({"--replay", replayFile().string()}); });
}

BENCHMARK(BM_BotPlaysTenLevels)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReplayTenLevels)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
