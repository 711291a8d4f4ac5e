// Start-up of the whole program, measured from outside: the time from
// spawning crumblo to its first frame (the menu, headless; the screenshot,
// offscreen; the first presented frame, in a window when there is a display)
// and the peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    double firstFrameMs = -1;  // as the program's --timings line tells it
    double peakMb = 0;
    int status = -1;
};

Run spawnCrumblo(std::vector<std::string> args) {
    static const std::filesystem::path dataDir = std::filesystem::temp_directory_path() / "crumblo-bench-startup";
    std::filesystem::create_directories(dataDir);
    args.insert(args.begin(), CRUMBLO_BINARY);
    args.push_back("--data-dir");
    args.push_back(dataDir.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string errFile = (dataDir / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run run;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream err(errFile);
    for (std::string line; std::getline(err, line);) {
        const auto at = line.find("first frame presented ");
        if (at != std::string::npos) run.firstFrameMs = std::stod(line.substr(at + 22));
    }
    return run;
}

void report(benchmark::State& state, const std::vector<std::string>& args) {
    double peak = 0, firstFrame = 0;
    for (auto _ : state) {
        Run r = spawnCrumblo(args);
        if (r.status != 0) {
            state.SkipWithError("crumblo did not exit with 0");
            return;
        }
        state.SetIterationTime(r.seconds);
        peak = std::max(peak, r.peakMb);
        firstFrame = std::max(firstFrame, r.firstFrameMs);
    }
    state.counters["peak_MB"] = peak;
    if (firstFrame > 0) state.counters["first_frame_ms_worst"] = firstFrame;
}

// Zero seconds of game time: the process starts, runs its first frames and ends.
void BM_StartupHeadless(benchmark::State& state) { report(state, {"--headless", "--seconds", "0.05"}); }
BENCHMARK(BM_StartupHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartupOffscreenScreenshot(benchmark::State& state) {
    const std::string png = (std::filesystem::temp_directory_path() / "crumblo-bench-startup.png").string();
    report(state, {"--screenshot", png, "--seconds", "0.05"});
}
BENCHMARK(BM_StartupOffscreenScreenshot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// In a window (run under a virtual display: xvfb-run -s "-screen 0 1080x1920x24" bench_startup).
void BM_StartupWindowed(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run under xvfb-run for the windowed figures");
        return;
    }
    report(state, {"--seconds", "0.05", "--no-vsync", "--timings"});
}
BENCHMARK(BM_StartupWindowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
