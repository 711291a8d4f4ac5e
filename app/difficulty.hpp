#pragma once
// The difficulty report (--difficulty-report): the human-like player
// (app/human_player) plays every block set, or the levels A to B with the
// block sets the level cycle gives them, K times each, and a JSON report
// gives per block set and per level the win rate with its 95 % Wilson
// interval, the median taps and seconds of the won runs, and the shares of
// the runs lost to an obstacle and to running out of tries.
//
// Played by block set, each set is pinned (whatever list the cycle picks
// holds it alone), and the report's levels are 1 to the number of block
// sets, each with the figures of the set the cycle gives it: a run starts
// from the level's start, so the level number changes only its colours.
//
// A run is one attempt at a level: from its start (play pressed, the input
// open) to a win (the target reached) or a loss: the hammer broke on an
// obstacle, or the player ran out of tries (swung humanTriesPerLevel times,
// or a minute of game time went by, without reaching the target). Every run
// starts from a fresh level with the game's generator seeded anew from the
// seed and the level number, so the cycle gives a level the same block set
// in every run and the same command gives the same report; only the player's own seed changes
// from run to run. Runs go out to worker processes, one per core (the
// engine's state is process-wide), each with a data folder of its own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/options.hpp"
#include "app/session.hpp"

namespace app {

enum class RunEnd { won, obstacle, tries };

struct RunResult {
    RunEnd end = RunEnd::tries;
    int taps = 0;
    double seconds = 0;  // from the input opening to the end
};

// The figures of a set of runs. The medians are of the won runs (none: null).
struct RunFigures {
    int runs = 0;
    double winRate = 0, winRateLow = 0, winRateHigh = 0;
    std::optional<double> medianTaps, medianSeconds;
    double lostToObstacle = 0, lostToTries = 0;  // shares of all runs
};
RunFigures summarise(const std::vector<RunResult>& runs);

// The 95 % Wilson score interval of `wins` out of `runs` (0..1 when runs is 0).
void wilsonInterval(int wins, int runs, double& low, double& high);

struct DifficultyRequest {
    std::filesystem::path report;
    int runs = 30;
    int firstLevel = 0, lastLevel = 0;  // 0: every block set
    // The content, settings and seed of every run (each worker has a data folder of its own).
    SessionConfig session;
    bool perfectPlayer = false;  // the perfect bot plays instead (a yardstick)
    int workers = 0;             // 0: one per core this process may run on
    bool quiet = false;          // no progress lines and no table
};

// Plays the request and writes its report. Returns the exit status: 0, or 2
// after one line on stderr for a level range outside the shipped levels, a
// number of runs outside 1..10000, a report that cannot be written or
// broken content.
int runDifficultyReport(const DifficultyRequest& request);
DifficultyRequest difficultyRequest(const Options& options);

}  // namespace app
