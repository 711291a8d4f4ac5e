/*
 * Measures how hard block sets and levels are by playing them many times and writing win rates,
 * medians and loss causes as JSON. One launch in the parent process yields the catalogue, which
 * becomes targets and then jobs of a few runs. Forked workers play the jobs, with a RunDriver
 * pressing and tapping inside a Session, and send text lines back through pipes. The parent files
 * those lines by run number and pools the runs by the block set that was placed. Seeds come from
 * the target and the run number, so the number of workers does not enter into them.
 */
#include "app/difficulty.hpp"

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "app/human_player.hpp"
#include "app/launch.hpp"
#include "app/session.hpp"
#include "engine/content/library.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/input/input.hpp"
#include "engine/store/store.hpp"
#include "game/GameplayManager.hpp"
#include "progress/LevelsHandler.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"

namespace app {
namespace {

using json = nlohmann::json;

// The main menu shows a moment before play is pressed.
constexpr double kMenuPause = 0.25;
// A swing that reached the target reports it within this time, even after
// the hammer broke in the same swing.
constexpr double kSettle = 1.0;
// A player who has not won after a minute has given up.
constexpr double kGiveUpSeconds = 60.0;
// Runs a worker plays in one go; the split does not change what they play.
constexpr int kRunsPerJob = 10;
// The message in runDifficultyReport spells this limit out as 10000, so the two change together.
constexpr int kMaxRuns = 10000;


struct BlockSet {
    std::string name;
    int family = 0;  // low, medium, high
    int level = 1;   // where it is played in the every-block-set report
};

// What the content ships: the block sets in cycle order and the levels of
// the level select.
struct Catalogue {
    std::vector<BlockSet> sets;
    int levels = 0;
};

// One thing to play: a level (its block set as the cycle gives it) or a
// block set on its own (`pinned`). No runs: only which block set it places.
struct Target {
    // Names the target in progress and error lines, and is hashed into the human player's seed:
    // renaming a target changes how its runs play out.
    std::string key;
    int level = 1;
    std::string pinned;
    int runs = 0;
};

// Runs `from` up to but not including `to`, numbered within the target. With from == to the worker
// reports the placed block set and plays nothing.
struct Job {
    std::size_t target = 0;
    int from = 0, to = 0;
};

// ---------------------------------------------------------------------------
// Figures.

std::optional<double> median(std::vector<double> v) {
    // No value rather than zero: a target without a single win has no median, and the report shows
    // null.
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An even count takes the mean of the middle two: 1, 2, 4, 10 gives (2 + 4) / 2 = 3.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::uint64_t mix(std::uint64_t x) {
    // splitmix64's finaliser: nearby inputs give unrelated seeds.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The key keeps run 3 of one target apart from run 3 of another. The run number is added after the
// first mix and mixed again, so neighbouring runs get unrelated players.
std::uint64_t playerSeed(std::uint64_t seed, const std::string& key, int run) {
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a of the target's name
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ULL;
    return mix(mix(seed ^ h) + static_cast<std::uint64_t>(run));
}

// ---------------------------------------------------------------------------
// Playing: one worker's runs of one target in one session.

class RunDriver : public engine::FrameHooks {
public:
    // Keeps references to the session, target and request, which must outlive the driver; of the
    // job it copies the run range.
    RunDriver(Session& session, const Target& target, const Job& job, const DifficultyRequest& rq, std::FILE* out)
        : session_(session), target_(target), run_(job.from), to_(job.to), rq_(rq), out_(out) {}

    void onInput(engine::World& world) override;
    bool done() const { return done_; }
    const std::string& error() const { return error_; }

private:
    // A run goes from menu to running, through ending if the input closes before the target is
    // met, then to leaving. The next GameplayManager brings it back to menu.
    enum class Phase { menu, running, ending, leaving };
    void fail(std::string why) {
        error_ = std::move(why);
        done_ = true;
    }
    void pin(GameplayManager& gm);
    void finish(RunEnd end, double now);
    // The count is compared as well as the flag. A target of 0 must not pass, or a level whose
    // goal is not set yet would be won at once, as 0 >= 0.
    static bool targetMet() {
        return LevelRun::state().isLevelFinish || (LevelRun::state().minObjBreakToCompleteLevel > 0 &&
                                               LevelRun::state().brokenObjCount >= LevelRun::state().minObjBreakToCompleteLevel);
    }

    Session& session_;
    const Target& target_;
    int run_, to_;
    const DifficultyRequest& rq_;
    std::FILE* out_;
    // namedSet_ holds for the whole job, so the B line is written once and not again for later
    // runs.
    bool done_ = false, namedSet_ = false;
    std::string error_;

    // The controller last seen; a different one in onInput means that a fresh game scene has
    // opened.
    engine::Ref<GameplayManager> level_;
    Phase phase_ = Phase::menu;
    // phaseAt_ is when the menu appeared or when the input closed, depending on the phase;
    // armedAt_ is when the input opened, the start of the run's clock.
    double phaseAt_ = 0, armedAt_ = 0, lastTapAt_ = 0;
    bool armed_ = false;
    int taps_ = 0, tries_ = INT_MAX;
    std::unique_ptr<TapPolicy> policy_;
};

void RunDriver::pin(GameplayManager& gm) {
    if (!gm.levelBoardRef) return fail("the game scene has no level board");
    LevelBoard& board = *gm.levelBoardRef;
    for (auto* list : {&board.lowLevelsGraphicsPrefabs, &board.MediumLevelsGraphicsPrefabs, &board.HighLevelsGraphicsPrefabs})
        for (const engine::TemplateRef& t : *list)
            if (t.name == target_.pinned) {
                // A copy, because `t` refers into one of the three lists, and assigning to them
                // destroys what it refers to. The return below also keeps the loops from going on
                // over a replaced list.
                const engine::TemplateRef only = t;
                // Whatever list the cycle picks, it holds this block set alone.
                board.lowLevelsGraphicsPrefabs = board.MediumLevelsGraphicsPrefabs = board.HighLevelsGraphicsPrefabs = {only};
                return;
            }
    fail("no block set \"" + target_.pinned + "\" in the game scene");
}

void RunDriver::onInput(engine::World& world) {
    if (done_ || world.activeSceneIndex() != 1) return;
    GameplayManager* gm = GameplayManager::_instance();
    if (!gm) return;
    const double now = world.time().gameTime;
    if (level_.get() != gm) {
        // A fresh level, before its controller has placed the block set: the
        // game's generator starts over from the level's own seed, so the
        // cycle gives a level the same block set in every run.
        level_ = gm;
        // Seeding and pinning act on the choice of block set, so they come too late once one is
        // placed; the report stops rather than record a wrong set.
        if (gm->currentLevelGraphics()) return fail("the level was placed before the report could set it up");
        engine::random().seed(mix(rq_.session.seed ^ mix(static_cast<std::uint64_t>(target_.level))));
        if (!target_.pinned.empty()) pin(*gm);
        phase_ = Phase::menu;
        phaseAt_ = now;
        // Leaves the controller time to place the block set; the menu phase looks for it after the
        // pause.
        return;
    }
    switch (phase_) {
    case Phase::menu:
        if (now - phaseAt_ < kMenuPause) return;
        if (!namedSet_) {
            const engine::Object* placed = gm->currentLevelGraphics();
            if (!placed) return fail("level " + std::to_string(target_.level) + " placed no block set");
            std::fprintf(out_, "B %s\n", placed->name.c_str());
            namedSet_ = true;
        }
        // Reached by a job without runs, which ends here before play is pressed. Other jobs end in
        // finish.
        if (run_ >= to_) {
            done_ = true;
            return;
        }
        if (!session_.press("PlayBtnFunc")) {
            // Something stands over the menu (the new-skin pop-up of level 7,
            // a message): the back key closes it, as a player would.
            engine::input::input().backKey();
            return;
        }
        if (rq_.perfectPlayer) {
            policy_ = std::make_unique<PerfectPlayer>();
            tries_ = INT_MAX;
        } else {
            // A new player for each run, seeded by the run number and not by the place in the job:
            // run 12 gets the same seed whichever worker plays it.
            const HumanTraits traits = HumanTraits::fromSettings();
            policy_ = std::make_unique<HumanPlayer>(traits, playerSeed(rq_.session.seed, target_.key, run_));
            tries_ = traits.triesPerLevel;
        }
        phase_ = Phase::running;
        armed_ = false;
        taps_ = 0;
        return;
    case Phase::running:
        if (!armed_) {
            if (!LevelRun::state().canManualControl) return;  // the input opens a moment after play
            // The clock starts when the input opens, so neither the menu nor the wait after play
            // counts towards the run's seconds or the give-up time.
            armed_ = true;
            armedAt_ = now;
            policy_->beginRun(now);
        }
        // Comes before the test for closed input, so a run that meets its target in the frame the
        // input closes counts as won right away.
        if (targetMet()) return finish(RunEnd::won, now);
        if (!LevelRun::state().canManualControl) {
            // The hammer broke; a break in the same swing may still reach the target.
            phase_ = Phase::ending;
            phaseAt_ = now;
            return;
        }
        // The last allowed tap may still reach the target, so the run stays open for kSettle after
        // it: a last tap at 20.0 s ends the run at 21.0 s at the earliest. Running out of time is
        // recorded as RunEnd::tries too.
        if ((taps_ >= tries_ && now - lastTapAt_ >= kSettle) || now - armedAt_ >= kGiveUpSeconds)
            return finish(RunEnd::tries, now);
        if (taps_ < tries_ && policy_->tapNow(world, now)) {
            engine::input::input().tapThisFrame(engine::input::input().screenSize() * 0.5f);
            ++taps_;
            lastTapAt_ = now;
        }
        return;
    case Phase::ending:
        if (targetMet()) return finish(RunEnd::won, now);
        if (now - phaseAt_ >= kSettle) finish(RunEnd::obstacle, now);
        return;
    case Phase::leaving:
        return;
    }
}

// A run lost to an obstacle is timed to the moment the input closed, without the settling wait.
// Armed at 2.0, closed at 14.5 and finished at 15.5, it reports 12.5 s.
void RunDriver::finish(RunEnd end, double now) {
    const double seconds = (end == RunEnd::obstacle ? phaseAt_ : now) - armedAt_;
    std::fprintf(out_, "R %d %d %d %.4f\n", run_, static_cast<int>(end), taps_, seconds);
    std::fflush(out_);
    if (++run_ >= to_) {
        done_ = true;
        return;
    }
    // Calls the handler on the controller itself, not through session_.press. The driver then
    // idles in leaving until onInput meets the next controller.
    if (GameplayManager* gm = level_.get()) gm->ReplayBtnFunc();
    phase_ = Phase::leaving;
}

// A data folder of the worker's own, removed when it goes.
struct ScratchDir {
    ScratchDir() {
        // mkdtemp writes the unique name over the six X's in place, so the string must be
        // writable, and workers running side by side get separate folders.
        std::string pattern = (std::filesystem::temp_directory_path() / "crumblo-difficulty-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a data folder under " + pattern);
        path = pattern;
    }
    ~ScratchDir() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

SessionConfig configFor(const DifficultyRequest& rq, const std::filesystem::path& dataDir) {
    SessionConfig c = rq.session;
    c.dataDir = dataDir;
    return c;
}

// Plays a job in this process and writes a line per run to `out`:
//   B <block set placed>    R <run> <end> <taps> <seconds>    E <why it stopped>
int playJob(const Target& target, const Job& job, const DifficultyRequest& rq, std::FILE* out) {
    try {
        // Declared before the session and so destroyed after it: the folder is removed once
        // nothing in this function uses it.
        ScratchDir dir;
        {
            // Writes the starting progress before the session exists. The inner scope ends this
            // store before the Session is made on the same folder.
            engine::Store store;
            store.open(dir.path / "store.db");
            store.setInt(stored_key::HighestUnlockedLevel, target.level);
        }
        Session session(configFor(rq, dir.path));
        RunDriver driver(session, target, job, rq, out);
        session.world().addHooks(&driver);
        session.start();
        // A bound in game time for a driver that gets stuck: ten runs allow 70 * 11 = 770 s, and a
        // job without runs still has 70 s.
        const double limit = (kGiveUpSeconds + 10.0) * (job.to - job.from + 1);
        while (!driver.done() && session.world().time().gameTime < limit) session.step();
        // The world holds a bare pointer to the driver, which is destroyed before the session, so
        // it is taken out first.
        session.world().removeHooks(&driver);
        if (!driver.error().empty()) throw std::runtime_error(driver.error());
        if (!driver.done()) throw std::runtime_error(target.key + " did not finish its runs in " + std::to_string(limit) + " s of game time");
    } catch (const std::exception& e) {
        // The parent gets the reason from this line and the failure itself from the exit status.
        std::fprintf(out, "E %s: %s\n", target.key.c_str(), e.what());
        std::fflush(out);
        return 3;
    }
    std::fflush(out);
    return 0;
}

// ---------------------------------------------------------------------------
// The worker processes.

int coresAvailable() {
#ifdef __linux__
    // The affinity mask counts the cores this process may use: 4 on a 16-core machine if it is
    // confined to four.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    // hardware_concurrency may return 0 when the count is unknown; at least one worker is needed
    // for the jobs to move on.
    return std::max(1u, std::thread::hardware_concurrency());
}

// The parent's side of a running child: `fd` is the read end of its pipe, and `text` gathers what
// has come through until end of file.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    Job job;
    std::string text;
};

// `runs` is indexed by run number and filled by several jobs in whatever order they finish; an
// empty entry has not been reported.
struct Played {
    std::string blockSet;
    std::vector<std::optional<RunResult>> runs;
};

void readLines(const std::string& text, Played& into, std::string& error) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("B ", 0) == 0) {
            into.blockSet = line.substr(2);
        } else if (line.rfind("E ", 0) == 0) {
            error = line.substr(2);
        } else if (line.rfind("R ", 0) == 0) {
            std::istringstream f(line.substr(2));
            int run = 0, end = 0;
            RunResult r;
            // A malformed line or a run number outside the target is dropped; playAll then finds
            // the gap it leaves.
            if (f >> run >> end >> r.taps >> r.seconds && run >= 0 && static_cast<std::size_t>(run) < into.runs.size()) {
                r.end = static_cast<RunEnd>(end);
                into.runs[static_cast<std::size_t>(run)] = r;
            }
        }
    }
}

// Plays every job on `workers` processes at a time. Returns an error line or nothing.
std::string playAll(const std::vector<Target>& targets, const std::vector<Job>& jobs, const DifficultyRequest& rq,
                    std::vector<Played>& played) {
    int total = 0;
    for (const Target& t : targets) total += t.runs;
    played.assign(targets.size(), {});
    for (std::size_t i = 0; i < targets.size(); ++i) played[i].runs.resize(static_cast<std::size_t>(targets[i].runs));

    const std::size_t workers = static_cast<std::size_t>(rq.workers > 0 ? rq.workers : coresAvailable());
    std::vector<Worker> busy;
    std::size_t next = 0;
    int finished = 0;
    std::string error;
    // After an error no new worker starts, but the busy ones are still read to their end and
    // reaped.
    while ((next < jobs.size() && error.empty()) || !busy.empty()) {
        while (busy.size() < workers && next < jobs.size() && error.empty()) {
            int fds[2];
            if (::pipe(fds) != 0) return "cannot open a pipe to a worker";
            // Text still in these buffers would be copied into the child, which could then print
            // it a second time.
            std::fflush(stdout);
            std::fflush(stderr);
            const Job job = jobs[next++];
            const pid_t pid = ::fork();
            if (pid < 0) return "cannot start a worker process";
            if (pid == 0) {
                ::close(fds[0]);
                // The child inherits the read ends of the other workers' pipes and has no use for
                // them.
                for (const Worker& w : busy) ::close(w.fd);
                engine::log::setStderrLevel(engine::log::Level::Error);
                std::FILE* out = ::fdopen(fds[1], "w");
                const int status = out ? playJob(targets[job.target], job, rq, out) : 3;
                if (out) std::fclose(out);
                // Leaves without running the exit handlers and static destructors copied from the
                // parent. Stream buffers need not be flushed either, hence the fclose before it.
                std::_Exit(status);
            }
            ::close(fds[1]);
            // The parent's write end is closed by now. Left open, it would keep the pipe from ever
            // reaching end of file, and later children would inherit it.
            busy.push_back({pid, fds[0], job, {}});
        }
        std::vector<pollfd> polls;
        for (const Worker& w : busy) polls.push_back({w.fd, POLLIN, 0});
        // A wait interrupted by a signal comes back negative and is started over.
        if (::poll(polls.data(), polls.size(), -1) < 0) continue;
        // Backwards, because erasing shifts the later entries: with worker 2 gone, 0 and 1 still
        // match their places in `polls`.
        for (std::size_t i = busy.size(); i-- > 0;) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = busy[i];
            char buf[4096];
            const ssize_t n = ::read(w.fd, buf, sizeof buf);
            if (n > 0) {
                // A read can stop in the middle of a line, so the text is parsed once the worker
                // has closed its end.
                w.text.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            ::close(w.fd);
            int status = 0;
            ::waitpid(w.pid, &status, 0);
            std::string why;
            readLines(w.text, played[w.job.target], why);
            if (error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                error = why.empty() ? "a worker playing " + targets[w.job.target].key + " stopped" : why;
            finished += w.job.to - w.job.from;
            // Run numbers start at 0 and are shown from 1: the job from 10 to 20 prints as 11-20.
            if (!rq.quiet && w.job.to > w.job.from)
                std::printf("difficulty: %d of %d runs played (%s %d-%d)\n", finished, total,
                            targets[w.job.target].key.c_str(), w.job.from + 1, w.job.to);
            std::fflush(stdout);
            busy.erase(busy.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (!error.empty()) return error;
    // A worker can exit with status 0 and still leave a gap. Once this check has passed, results()
    // may dereference every entry.
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (const auto& r : played[i].runs)
            if (!r) return "a worker playing " + targets[i].key + " left runs unreported";
    return {};
}

// ---------------------------------------------------------------------------
// The content, read from one launch.

Catalogue readCatalogue(const DifficultyRequest& rq) {
    ScratchDir dir;
    Session session(configFor(rq, dir.path));
    session.start();
    // Steps until the game scene has placed its block set, or 600 frames at most; the checks below
    // tell whether the scene opened.
    for (int i = 0; i < 600 && !(session.world().activeSceneIndex() == 1 && GameplayManager::_instance() &&
                                 GameplayManager::_instance()->currentLevelGraphics());
         ++i)
        session.step();
    const GameplayManager* gm = GameplayManager::_instance();
    if (!gm || !gm->levelBoardRef) throw std::runtime_error("the game scene did not open");
    Catalogue c;
    const std::vector<engine::TemplateRef>* lists[] = {&gm->levelBoardRef->lowLevelsGraphicsPrefabs,
                                                       &gm->levelBoardRef->MediumLevelsGraphicsPrefabs,
                                                       &gm->levelBoardRef->HighLevelsGraphicsPrefabs};
    // Levels are numbered from 1 straight through the three lists: with four low sets, the first
    // medium one gets level 5.
    for (int family = 0; family < 3; ++family)
        for (const engine::TemplateRef& t : *lists[family])
            c.sets.push_back({t.name, family, static_cast<int>(c.sets.size()) + 1});
    const LevelsHandler* levels = LevelsHandler::_instance();
    c.levels = levels ? levels->levelCount : 0;
    if (c.levels < 1) throw std::runtime_error("the game scene has no level select to count the levels by");
    return c;
}

bool canWrite(const std::filesystem::path& file) {
    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);
    bool ok = false;
    {
        // Append mode leaves an existing report's contents alone. A file that this test created is
        // removed again.
        std::ofstream f(file, std::ios::app);
        ok = f.good();
    }
    if (ok && !existed) std::filesystem::remove(file, ec);
    return ok;
}

json figuresJson(const RunFigures& f) {
    auto orNull = [](const std::optional<double>& v) { return v ? json(*v) : json(nullptr); };
    return {{"runs", f.runs},
            {"winRate", f.winRate},
            {"winRateLow", f.winRateLow},
            {"winRateHigh", f.winRateHigh},
            {"medianTaps", orNull(f.medianTaps)},
            {"medianSeconds", orNull(f.medianSeconds)},
            {"lostToObstacle", f.lostToObstacle},
            {"lostToTries", f.lostToTries}};
}

std::vector<RunResult> results(const Played& p) {
    std::vector<RunResult> out;
    for (const auto& r : p.runs) out.push_back(*r);
    return out;
}

void printTable(const json& report) {
    std::printf("%-16s %5s %6s %15s %6s %8s %9s %6s\n", "block set", "runs", "win", "95 % interval", "taps", "seconds",
                "obstacle", "tries");
    for (const json& b : report["blockSets"]) {
        // Cuts the six decimals of to_string to four characters, so 12.5 shows as 12.5 and 7 as
        // 7.00.
        auto num = [](const json& v) { return v.is_null() ? std::string("-") : std::to_string(v.get<double>()).substr(0, 4); };
        std::printf("%-16s %5d %5.0f%% %6.0f%% - %3.0f%% %6s %8s %8.0f%% %5.0f%%\n", b["blockSet"].get<std::string>().c_str(),
                    b["runs"].get<int>(), 100 * b["winRate"].get<double>(), 100 * b["winRateLow"].get<double>(),
                    100 * b["winRateHigh"].get<double>(), num(b["medianTaps"]).c_str(), num(b["medianSeconds"]).c_str(),
                    100 * b["lostToObstacle"].get<double>(), 100 * b["lostToTries"].get<double>());
    }
}

}  // namespace

void wilsonInterval(int wins, int runs, double& low, double& high) {
    // Without runs nothing is known, so the interval is the whole range from 0 to 1.
    if (runs <= 0) {
        low = 0;
        high = 1;
        return;
    }
    constexpr double z = 1.959963984540054;  // the 97.5 % point of the normal
    const double n = runs, p = wins / n, z2 = z * z;
    // The Wilson score interval: 5 wins in 10 give a centre of 0.5 and a half width of about 0.26,
    // so 0.24 to 0.76. Ten wins in ten give about 0.72 to 1.
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
    // At 0 and at every run won the bound is the end itself, not a rounding short of it.
    low = wins == 0 ? 0.0 : std::max(0.0, centre - half);
    high = wins == runs ? 1.0 : std::min(1.0, centre + half);
}

RunFigures summarise(const std::vector<RunResult>& runs) {
    RunFigures f;
    f.runs = static_cast<int>(runs.size());
    int wins = 0, obstacle = 0, tries = 0;
    std::vector<double> taps, seconds;
    for (const RunResult& r : runs) {
        // Lost runs stay out of the medians, which tell what a win takes.
        if (r.end == RunEnd::won) {
            ++wins;
            taps.push_back(r.taps);
            seconds.push_back(r.seconds);
        }
        obstacle += r.end == RunEnd::obstacle;
        tries += r.end == RunEnd::tries;
    }
    // A double, so the rates below are not integer divisions, and at least 1, so no runs give
    // rates of 0 instead of a division by zero.
    const double n = std::max(1, f.runs);
    f.winRate = wins / n;
    f.lostToObstacle = obstacle / n;
    f.lostToTries = tries / n;
    wilsonInterval(wins, f.runs, f.winRateLow, f.winRateHigh);
    f.medianTaps = median(taps);
    f.medianSeconds = median(seconds);
    return f;
}

DifficultyRequest difficultyRequest(const Options& o) {
    DifficultyRequest rq;
    rq.report = o.difficultyReport;
    rq.runs = o.difficultyRuns;
    rq.firstLevel = o.firstLevel;
    rq.lastLevel = o.lastLevel;
    rq.session = sessionConfig(o);
    rq.session.headless = true;  // the report opens no window, link or clipboard
    return rq;
}

int runDifficultyReport(const DifficultyRequest& rq) {
    if (rq.runs < 1 || rq.runs > kMaxRuns)
        return failLine("--runs takes a number of runs from 1 to 10000, not " + std::to_string(rq.runs));
    // Tried before the first run is played, so a bad path does not cost the whole report's playing
    // time.
    if (!canWrite(rq.report)) return failLine("cannot write the difficulty report " + rq.report.string());
    engine::log::setStderrLevel(engine::log::Level::Error);
    Catalogue cat;
    try {
        cat = readCatalogue(rq);
    } catch (const engine::content::ContentError& e) {
        return failLine(e.what());
    } catch (const std::exception& e) {
        return failLine(e.what());
    }
    // A first level of 0 or less selects the every-block-set report.
    const bool byLevel = rq.firstLevel > 0;
    if (byLevel && (rq.firstLevel > rq.lastLevel || rq.lastLevel > cat.levels))
        return failLine("--levels takes a range within the shipped levels 1-" + std::to_string(cat.levels) + ", not " +
                        std::to_string(rq.firstLevel) + "-" + std::to_string(rq.lastLevel));

    // Block sets first (played on their own), then the levels, which in the
    // every-block-set report only say which set each level places.
    std::vector<Target> targets;
    if (!byLevel)
        for (const BlockSet& b : cat.sets) targets.push_back({b.name, b.level, b.name, rq.runs});
    const int first = byLevel ? rq.firstLevel : 1;
    // Without a level range the list stops at one level per block set, or at the last shipped
    // level if that comes first.
    const int last = byLevel ? rq.lastLevel : std::min(cat.levels, static_cast<int>(cat.sets.size()));
    for (int level = first; level <= last; ++level)
        targets.push_back({"level " + std::to_string(level), level, {}, byLevel ? rq.runs : 0});
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The loop below makes no job for a target without runs, yet its block set must still be
        // learned from a worker.
        if (targets[i].runs == 0) jobs.push_back({i, 0, 0});
        // The last job takes what is left: 25 runs become 0-10, 10-20 and 20-25.
        for (int from = 0; from < targets[i].runs; from += kRunsPerJob)
            jobs.push_back({i, from, std::min(targets[i].runs, from + kRunsPerJob)});
    }
    std::vector<Played> played;
    if (std::string error = playAll(targets, jobs, rq, played); !error.empty()) return failLine(error);

    // The runs of each block set, and each level with its block set's runs.
    std::map<std::string, std::vector<RunResult>> bySet;
    // Pooled under the set a worker reported, not the one planned, so levels that place the same
    // set add to one sample.
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i].runs > 0) {
            std::vector<RunResult> r = results(played[i]);
            auto& all = bySet[played[i].blockSet];
            all.insert(all.end(), r.begin(), r.end());
        }
    json report = {{"levels", json::array()}, {"blockSets", json::array()}};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!targets[i].pinned.empty()) continue;
        // The two branches make this a temporary copy, kept alive by the reference. A level
        // without runs of its own borrows those of its block set.
        const auto& runs = targets[i].runs > 0 ? results(played[i]) : bySet[played[i].blockSet];
        json entry = {{"level", targets[i].level}, {"blockSet", played[i].blockSet}};
        entry.update(figuresJson(summarise(runs)));
        report["levels"].push_back(entry);
    }
    for (const BlockSet& b : cat.sets) {
        auto it = bySet.find(b.name);
        // In a report on a level range, sets that none of its levels placed are left out.
        if (it == bySet.end()) continue;
        json entry = {{"blockSet", b.name}};
        entry.update(figuresJson(summarise(it->second)));
        report["blockSets"].push_back(entry);
    }
    std::ofstream f(rq.report);
    f << report.dump(2) << '\n';
    // Closed before the check, since a full disk may show up only when the buffer is written out.
    f.close();
    if (!f) return failLine("cannot write the difficulty report " + rq.report.string());
    if (!rq.quiet) {
        printTable(report);
        std::printf("difficulty: report written to %s\n", rq.report.string().c_str());
    }
    return 0;
}

}  // namespace app
