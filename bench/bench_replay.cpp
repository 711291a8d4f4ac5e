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
// Counters: wall and processor ms per whole run. Target: the replay takes less wall time than
// the bot (it asks the physics nothing before its taps).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The processor time of the last run (user and system), which the other
// engineers' builds on a shared machine disturb less than wall time.
double lastCpuMs = 0;

// Runs the built program quietly; its exit status.
int run(std::vector<std::string> args) {
    args.insert(args.begin(), CRUMBLO_BINARY);
    std::vector<char*> argv(args.size() + 1, nullptr);
    std::transform(args.begin(), args.end(), argv.begin(), [](std::string& a) { return a.data(); });
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    for (int fd : {1, 2}) posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    rusage usage{};
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0) wait4(pid, &status, 0, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    lastCpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    posix_spawn_file_actions_destroy(&quiet);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int botRun(int n) {
    const fs::path data = scratch().path / ("bot-" + std::to_string(n));
    return run({"--headless", "--autoplay", "10", "--data-dir", data.string(), "--record", replayFile().string()});
}

template <class Run>
void timeRuns(benchmark::State& state, Run&& one) {
    double ms = 0, cpuMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        if (one(runs++) != 0) state.SkipWithError("the run failed");
        ms += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        cpuMs += lastCpuMs;
    }
    state.counters["ms_per_run"] = ms / runs;
    state.counters["cpu_ms_per_run"] = cpuMs / runs;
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
