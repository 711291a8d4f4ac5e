// Whole headless frames while the bot plays: every shipped block set is
// played as level 1 by the bot, in this process, over a copy of the shipped
// content whose first list holds just that set (a fresh data folder for
// each, seed 1). Every frame (Session::step: input, physics, components,
// tweens) from the launch scene to the end of the level is timed. The sets
// share one process as the levels of a game do: what is made once per
// process (fracture pieces, collision shapes) is made by the first set that
// needs it.
//
// Per set and over all sets:
//   median_ms, p99_ms, max_ms   the frames
//   avg_ms                      the average frame
//   break_ms                    the worst frame in which a breakable shatters
//                               (the pieces and the coins it reveals join)
//   after_break_ms              the worst of the three frames after a break
//                               (the first physics steps with them)
//   start_ms                    the worst frame of a level's start: the frame
//                               in which its scene is built and the second
//                               after it (the first one of the process included)
//   first_start_ms              the same over the first level's start only
//   awake_avg                   the moving bodies awake per frame, on average
//   awake_2s_med, awake_2s_max  the moving bodies awake 2 s after each break
//                               (a break within those 2 s leaves it uncounted)
//   breaks, frames
//   realtime_x                  game time / wall time of the frames
// The label is the bot's line for the level ("level 1: won in ...").
//
// BM_AutoplayLevels/50: the bot wins 50 levels of the shipped lists in one
// session, as `crumblo --headless --autoplay 50` does; the same counters.
//
// BM_RestOnTurningMount: the pieces of a break left alone on the turning
// mount (every shipped set's breakables stand on one). The bot plays each set
// but stops tapping after a break that does not win the level, until its
// pieces have come to rest (no moving body faster, in the frame of what it
// lies on, than the rest speeds) and 2 s more have passed, then plays on.
//   rest_s_med, rest_s_max      from the break until its pieces rest
//   awake_rest_med, awake_rest_max  the moving bodies awake 2 s after that
//   samples, unrested           the breaks measured; those whose pieces did
//                               not rest within 10 s
//
// BM_FirstLevelStartCold: the start of the very first level of a process,
// which nothing made before it: each run is a new process (this program
// again, with --first-level) playing the first shipped set, so what a
// process makes once is made in it. first_start_ms is the median of the runs'
// worst start frames, first_start_max_ms the worst of them.
//
// Targets, over all shipped sets and over the 50 levels (a phone is about
// three times slower than a desktop core): p99 at most 1.5 ms, the worst
// break frame and the worst frame after a break at most 2 ms each, the worst
// start frame at most 4 ms, and realtime_x at least 100; 2 s after a
// break's pieces rest on a turning mount, at most 5 bodies awake.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "app/session.hpp"
#include "engine/physics/physics_world.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Game time allowed per level, as the bot's test allows a set.
constexpr double kLimitSeconds = 180.0;
constexpr int kAfterBreakFrames = 3;
// The frames of a level's start: the one that builds its scene and a second's more.
constexpr int kStartFrames = 61;
// Frames from a break to the count of the bodies still awake.
constexpr int kAwakeCountFrames = 120;

const char* const kLists[] = {"lowLevelsGraphicsPrefabs", "MediumLevelsGraphicsPrefabs", "HighLevelsGraphicsPrefabs"};

// A copy of the shipped content the benchmark may rewrite, removed at exit.
class ContentCopy {
public:
    ContentCopy() {
        root_ = fs::temp_directory_path() / ("crumblo-bench-autoplay-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        fs::copy(CRUMBLO_CONTENT_DIR, content(), fs::copy_options::recursive);
        shipped_ = nlohmann::json::parse(std::ifstream(scene()));
    }
    ~ContentCopy() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path content() const { return root_ / "content"; }
    fs::path data() const { return root_ / "data"; }
    fs::path scene() const { return content() / "scenes" / "game.json"; }

    // Every shipped block set, in list order.
    std::vector<std::string> shippedSets() const {
        std::vector<std::string> out;
        for (const auto& o : shipped_["objects"])
            if (o["name"] == "GameplayManager")
                for (const char* list : kLists)
                    for (const auto& name : o["components"][0][list]) out.push_back(name.get<std::string>());
        return out;
    }

    // Level 1 plays `set` from now on (none: the shipped lists); the player starts afresh.
    void prepare(const std::string& set) {
        nlohmann::json game = shipped_;
        if (!set.empty())
            for (auto& o : game["objects"])
                if (o["name"] == "GameplayManager") o["components"][0][kLists[0]] = nlohmann::json::array({set});
        std::ofstream(scene()) << game.dump(2);
        std::error_code ec;
        fs::remove_all(data(), ec);
        fs::create_directories(data());
    }

private:
    fs::path root_;
    nlohmann::json shipped_;
};

ContentCopy& content() {
    static ContentCopy c;
    return c;
}

struct Frames {
    std::vector<double> ms;          // every frame
    std::vector<double> breakMs;     // frames in which a breakable shattered
    std::vector<double> afterMs;     // the frames just after those
    std::vector<double> startMs;     // the frames of a level's start
    std::vector<double> firstStartMs;  // those of the first level's start
    std::vector<double> awake;       // the moving bodies awake after each frame
    std::vector<double> awake2s;     // those 2 s after a break
    double gameSeconds = 0;
    bool finished = true;
    std::string botLine;

    void add(const Frames& o) {
        ms.insert(ms.end(), o.ms.begin(), o.ms.end());
        breakMs.insert(breakMs.end(), o.breakMs.begin(), o.breakMs.end());
        afterMs.insert(afterMs.end(), o.afterMs.begin(), o.afterMs.end());
        startMs.insert(startMs.end(), o.startMs.begin(), o.startMs.end());
        if (firstStartMs.empty()) firstStartMs = o.firstStartMs;
        awake.insert(awake.end(), o.awake.begin(), o.awake.end());
        awake2s.insert(awake2s.end(), o.awake2s.begin(), o.awake2s.end());
        gameSeconds += o.gameSeconds;
        finished = finished && o.finished;
    }
    double wallSeconds() const {
        double total = 0;
        for (double m : ms) total += m;
        return total / 1000.0;
    }
};

// Marks the frames in which a scene is built.
struct SceneWatch : engine::FrameHooks {
    bool loaded = false;
    void onSceneLoaded(engine::World&, int) override { loaded = true; }
};

// A session over the content copy with `set` as the first level (none: the
// shipped lists), a fresh data folder, seed 1.
std::unique_ptr<app::Session> sessionWith(const std::string& set) {
    ContentCopy& c = content();
    c.prepare(set);
    app::SessionConfig config;
    config.contentDir = c.content();
    config.dataDir = c.data();
    config.seed = 1;
    return std::make_unique<app::Session>(config);
}

// The bot plays `set` as level 1 (none: it wins `levels` levels of the
// shipped lists, in the game's order); every frame timed.
Frames play(const std::string& set, int levels = 1) {
    auto session = sessionWith(set);
    std::FILE* out = std::tmpfile();
    auto bot = std::make_unique<app::Autoplay>(*session, levels, out);
    session->world().addHooks(bot.get());
    auto watch = std::make_unique<SceneWatch>();
    session->world().addHooks(watch.get());
    session->start();

    Frames f;
    int after = 0, starting = 0, sinceBreak = -1, levelStarts = 0;
    while (!bot->done() && session->world().time().gameTime < kLimitSeconds * levels) {
        const int broken = LevelRun::state().brokenObjCount;
        watch->loaded = false;
        const auto t0 = Clock::now();
        session->step();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        f.ms.push_back(ms);
        if (watch->loaded) {
            starting = kStartFrames;
            ++levelStarts;
        }
        if (starting > 0) {
            f.startMs.push_back(ms);
            if (levelStarts == 1) f.firstStartMs.push_back(ms);
            --starting;
        }
        if (LevelRun::state().brokenObjCount > broken) {
            f.breakMs.push_back(ms);
            after = kAfterBreakFrames;
            sinceBreak = 0;
        } else if (after > 0) {
            f.afterMs.push_back(ms);
            --after;
        }
        const engine::physics::PhysicsWorld* physics = engine::physics::PhysicsWorld::of(session->world());
        const double awake = physics ? static_cast<double>(physics->awakeBodyCount()) : 0.0;
        f.awake.push_back(awake);
        if (sinceBreak >= 0 && ++sinceBreak == kAwakeCountFrames) {
            f.awake2s.push_back(awake);
            sinceBreak = -1;
        }
    }
    f.finished = bot->done();
    f.gameSeconds = static_cast<double>(f.ms.size()) * app::Session::kFrameTime;
    session.reset();  // the world goes before the hooks it holds (the bot)
    bot.reset();
    watch.reset();
    // The bot's last line: the level's result, or the totals of many.
    std::rewind(out);
    char line[256] = {};
    while (std::fgets(line, sizeof line, out)) {
        f.botLine = line;
        while (!f.botLine.empty() && (f.botLine.back() == '\n' || f.botLine.back() == '\r')) f.botLine.pop_back();
    }
    std::fclose(out);
    return f;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void report(benchmark::State& state, const Frames& f) {
    if (f.ms.empty()) return;
    const double wall = f.wallSeconds();
    state.counters["median_ms"] = percentile(f.ms, 0.5);
    state.counters["p99_ms"] = percentile(f.ms, 0.99);
    state.counters["max_ms"] = maxOf(f.ms);
    state.counters["avg_ms"] = wall * 1000.0 / static_cast<double>(f.ms.size());
    state.counters["break_ms"] = maxOf(f.breakMs);
    state.counters["after_break_ms"] = maxOf(f.afterMs);
    state.counters["start_ms"] = maxOf(f.startMs);
    state.counters["first_start_ms"] = maxOf(f.firstStartMs);
    double awake = 0;
    for (double a : f.awake) awake += a;
    state.counters["awake_avg"] = f.awake.empty() ? 0 : awake / static_cast<double>(f.awake.size());
    state.counters["awake_2s_med"] = percentile(f.awake2s, 0.5);
    state.counters["awake_2s_max"] = maxOf(f.awake2s);
    state.counters["breaks"] = static_cast<double>(f.breakMs.size());
    state.counters["frames"] = static_cast<double>(f.ms.size());
    state.counters["realtime_x"] = wall > 0 ? f.gameSeconds / wall : 0;
}

// One set, played once per iteration (the counters are the last play's).
void BM_AutoplaySet(benchmark::State& state, const std::string& set) {
    Frames f;
    for (auto _ : state) {
        f = play(set);
        state.SetIterationTime(f.wallSeconds());
    }
    if (!f.finished) {
        state.SkipWithError("the bot did not finish the level in time");
        return;
    }
    report(state, f);
    state.SetLabel(f.botLine);
}

// Every set, one after another: the frames of all of them together.
void BM_AutoplayAllSets(benchmark::State& state) {
    Frames all;
    for (auto _ : state) {
        all = Frames{};
        for (const std::string& set : content().shippedSets()) {
            Frames f = play(set);
            if (!f.finished) {
                state.SkipWithError(("the bot did not finish " + set + " in time").c_str());
                return;
            }
            all.add(f);
        }
        state.SetIterationTime(all.wallSeconds());
    }
    report(state, all);
    state.SetLabel(std::to_string(content().shippedSets().size()) + " sets");
}

// The bot wins `levels` levels one after another in one session, as
// `crumblo --headless --autoplay N` plays them.
void BM_AutoplayLevels(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    Frames f;
    for (auto _ : state) {
        f = play("", levels);
        state.SetIterationTime(f.wallSeconds());
    }
    if (!f.finished) {
        state.SkipWithError("the bot did not win the levels in time");
        return;
    }
    report(state, f);
    state.SetLabel(f.botLine);
}

// Taps as the perfect player does, except while paused.
class PausingPlayer : public app::TapPolicy {
public:
    bool paused = false;
    void beginRun(double now) override { perfect_.beginRun(now); }
    bool tapNow(engine::World& world, double now) override { return !paused && perfect_.tapNow(world, now); }

private:
    app::PerfectPlayer perfect_;
};

struct Rests {
    std::vector<double> restS;  // from a break until its pieces rest
    std::vector<double> awake;  // the moving bodies awake 2 s after that
    int unrested = 0;
    bool finished = false;
};

// The pieces are made in the step after their break: the rest is looked for
// from this many frames on.
constexpr int kRestFromFrames = 10;
constexpr int kRestLimitFrames = 600;

Rests restOnMount(const std::string& set) {
    auto session = sessionWith(set);
    std::FILE* out = std::tmpfile();
    PausingPlayer player;
    auto bot = std::make_unique<app::Autoplay>(*session, 1, out, false, &player);
    session->world().addHooks(bot.get());
    session->start();

    Rests r;
    int toRest = -1, sinceRest = -1;
    while (!bot->done() && session->world().time().gameTime < kLimitSeconds) {
        const int broken = LevelRun::state().brokenObjCount;
        session->step();
        const RunState& run = LevelRun::state();
        if (run.brokenObjCount > broken && run.brokenObjCount < run.minObjBreakToCompleteLevel) {
            player.paused = true;
            toRest = 0;
            sinceRest = -1;
        }
        const engine::physics::PhysicsWorld* physics = engine::physics::PhysicsWorld::of(session->world());
        if (!physics) continue;
        if (toRest >= 0) {
            if (++toRest >= kRestFromFrames && physics->restlessBodyCount() == 0) {
                r.restS.push_back(toRest * app::Session::kFrameTime);
                toRest = -1;
                sinceRest = 0;
            } else if (toRest > kRestLimitFrames) {
                ++r.unrested;
                toRest = -1;
                player.paused = false;
            }
        } else if (sinceRest >= 0 && ++sinceRest == kAwakeCountFrames) {
            r.awake.push_back(static_cast<double>(physics->awakeBodyCount()));
            sinceRest = -1;
            player.paused = false;
        }
    }
    r.finished = bot->done();
    session.reset();  // the world goes before the hooks it holds (the bot)
    bot.reset();
    std::fclose(out);
    return r;
}

void BM_RestOnTurningMount(benchmark::State& state) {
    Rests all;
    for (auto _ : state) {
        all = Rests{};
        const auto t0 = Clock::now();
        for (const std::string& set : content().shippedSets()) {
            Rests r = restOnMount(set);
            if (!r.finished) {
                state.SkipWithError(("the bot did not finish " + set + " in time").c_str());
                return;
            }
            all.restS.insert(all.restS.end(), r.restS.begin(), r.restS.end());
            all.awake.insert(all.awake.end(), r.awake.begin(), r.awake.end());
            all.unrested += r.unrested;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["rest_s_med"] = percentile(all.restS, 0.5);
    state.counters["rest_s_max"] = maxOf(all.restS);
    state.counters["awake_rest_med"] = percentile(all.awake, 0.5);
    state.counters["awake_rest_max"] = maxOf(all.awake);
    state.counters["samples"] = static_cast<double>(all.awake.size());
    state.counters["unrested"] = all.unrested;
    state.SetLabel(std::to_string(content().shippedSets().size()) + " sets");
}

// The first level of a new process: this program again, told to play it
// and print the worst frame of its start.
constexpr const char* kFirstLevelFlag = "--first-level";

int playFirstLevel() {
    const std::vector<std::string> sets = content().shippedSets();
    if (sets.empty()) return 1;
    const Frames f = play(sets.front());
    std::printf("%.6f\n", maxOf(f.firstStartMs));
    return f.finished ? 0 : 1;
}

double firstLevelStartInANewProcess() {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' " + kFirstLevelFlag + " 2>/dev/null";
    std::FILE* child = ::popen(command.c_str(), "r");
    if (!child) return -1;
    double ms = -1;
    if (std::fscanf(child, "%lf", &ms) != 1) ms = -1;
    return ::pclose(child) == 0 ? ms : -1;
}

void BM_FirstLevelStartCold(benchmark::State& state) {
    std::vector<double> runs;
    for (auto _ : state) {
        const double ms = firstLevelStartInANewProcess();
        if (ms < 0) {
            state.SkipWithError("the first level's process did not finish its level");
            return;
        }
        runs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["first_start_ms"] = percentile(runs, 0.5);
    state.counters["first_start_max_ms"] = maxOf(runs);
    state.SetLabel(content().shippedSets().front() + " as the first level of " + std::to_string(runs.size()) + " processes");
}

// The first level of new processes, one benchmark per shipped set, then all
// of them, then the long run.
const bool registered = [] {
    benchmark::RegisterBenchmark("BM_FirstLevelStartCold", BM_FirstLevelStartCold)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(9);
    for (const std::string& set : content().shippedSets())
        benchmark::RegisterBenchmark(("BM_AutoplaySet/" + set).c_str(), BM_AutoplaySet, set)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RegisterBenchmark("BM_AutoplayAllSets", BM_AutoplayAllSets)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_RestOnTurningMount", BM_RestOnTurningMount)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_AutoplayLevels", BM_AutoplayLevels)
        ->Arg(50)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == kFirstLevelFlag) return playFirstLevel();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
