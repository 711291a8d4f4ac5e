// The human-like player and the difficulty report.
#include <cmath>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/difficulty.hpp"
#include "app/human_player.hpp"
#include "engine/content/library.hpp"
#include "engine/core/random.hpp"
#include "engine/services/settings.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"

namespace {

using app::HumanPlayer;
using app::HumanTraits;
using app::SwingView;
using json = nlohmann::json;

// Time step of the simulated runs. It is also the tolerance on tap times, since a tap can only
// fall on a frame and so may come up to one frame after the moment it is due.
constexpr double kFrame = 1.0 / 60.0;

struct Spread {
    double mean = 0, sd = 0;
};

// Keeps all the samples, because the second pass over them needs the mean of the first. n must be
// at least 2, as the spread divides by n - 1.
template <class Draw>
Spread spreadOf(int n, Draw draw) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = draw();
    Spread s;
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / n;
    for (double x : v) s.sd += (x - s.mean) * (x - s.mean);
    // Until here sd holds the sum of squared distances. Draws of 1, 2 and 3 have mean 2 and sum 2,
    // which gives sqrt(2 / 2) = 1.
    s.sd = std::sqrt(s.sd / (n - 1));
    return s;
}

// ---------------------------------------------------------------------------
// The player's draws.

TEST(HumanPlayerDraws, ReactionAndTimingErrorFollowTheirSettings) {
    const struct {
        double reaction, spread, error;
    } cases[] = {{0.25, 0.06, 0.03}, {0.4, 0.1, 0.0}, {0.15, 0.02, 0.08}};
    constexpr int n = 4000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reaction " << c.reaction << " spread " << c.spread << " error " << c.error);
        HumanTraits t;
        t.reactionSeconds = c.reaction;
        t.reactionSpreadSeconds = c.spread;
        t.timingErrorSeconds = c.error;
        // The fixed seed repeats the same draws in each run, so these statistical bounds do not
        // fail now and then by chance.
        HumanPlayer p(t, 7);
        // Four standard errors of the mean; a tenth of the spread.
        const Spread r = spreadOf(n, [&] { return p.drawReaction(); });
        // In the first case this is 4 * 0.06 / sqrt(4000), so the mean must be within about 0.0038
        // s of 0.25; the spread must lie between 0.054 and 0.066.
        EXPECT_NEAR(r.mean, c.reaction, 4 * c.spread / std::sqrt(n));
        EXPECT_NEAR(r.sd, c.spread, 0.1 * c.spread);
        const Spread e = spreadOf(n, [&] { return p.drawTimingError(); });
        // With a timing error of 0 the rest of the tolerance is 0 too; the 1e-12 leaves room for
        // rounding.
        EXPECT_NEAR(e.mean, 0.0, 4 * c.error / std::sqrt(n) + 1e-12);
        EXPECT_NEAR(e.sd, c.error, 0.1 * c.error + 1e-12);
    }
}

TEST(HumanPlayerDraws, TheSeedGivesTheSameDrawsAndLeavesTheGameGeneratorAlone) {
    HumanPlayer a(HumanTraits{}, 42), b(HumanTraits{}, 42), c(HumanTraits{}, 43);
    // The shared generator is seeded before the players draw. If a player took even one value from
    // it, its next value would no longer be the first one of seed 5, which gameDraw holds.
    engine::random().seed(5);
    const float gameDraw = engine::Random(5).value();
    bool differs = false;
    for (int i = 0; i < 20; ++i) {
        const double x = a.drawReaction();
        EXPECT_EQ(x, b.drawReaction());
        // One different draw in twenty is enough. Once it is found the || stops c from drawing,
        // which matters to nothing else here.
        differs = differs || x != c.drawReaction();
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(engine::random().value(), gameDraw);
}

TEST(HumanPlayerDraws, SettingsCarryTheTraitsAndRefuseABadCount) {
    // A copy of the settings in force, used both as the base of the merge and to put things back.
    const engine::services::Settings before = engine::services::settings();
    engine::services::setSettings(engine::services::mergeSettings(
        before, json{{"humanReactionSeconds", 0.4}, {"humanEarlyTapChance", 0.5}, {"humanTriesPerLevel", 3}}, "over.json"));
    const HumanTraits t = HumanTraits::fromSettings();
    // Put back before the checks, so that a failure below cannot leave the changed values to later
    // tests; t already holds its own.
    engine::services::setSettings(before);
    EXPECT_EQ(t.reactionSeconds, 0.4);
    EXPECT_EQ(t.earlyTapChance, 0.5);
    EXPECT_EQ(t.triesPerLevel, 3);
    // A key the override does not name keeps the value of the base.
    EXPECT_EQ(t.reactionSpreadSeconds, before.humanReactionSpreadSeconds);
    // Zero tries, a fraction and a number written as text are each refused, with an error that
    // names the key.
    for (const json& bad : {json(0), json(2.5), json("3")}) {
        try {
            engine::services::mergeSettings(before, json{{"humanTriesPerLevel", bad}}, "over.json");
            // Reached only when nothing was thrown. The failure does not end the test, so the
            // other bad values are still tried.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const engine::content::ContentError& e) {
            EXPECT_NE(std::string(e.what()).find("humanTriesPerLevel"), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------------------
// The player's decisions, on what it is shown frame by frame.

// An exact player: no spread, no timing error, no impatience.
HumanTraits exact(double reaction = 0.25) {
    // Traits not set here, triesPerLevel among them, keep their defaults.
    HumanTraits t;
    t.reactionSeconds = reaction;
    t.reactionSpreadSeconds = 0;
    t.timingErrorSeconds = 0;
    t.earlyTapChance = 0;
    return t;
}

// Plays `seconds` at 60 frames a second; `seen(t)` is what is under the hammer.
template <class Seen>
std::vector<double> tapTimes(HumanPlayer& p, double seconds, Seen seen) {
    std::vector<double> taps;
    // The run starts at time 0, as the frame clock below does.
    p.beginRun(0);
    // The time is worked out from the frame number instead of added up, so rounding does not build
    // up over a long run.
    for (int f = 0; f * kFrame < seconds; ++f)
        if (p.decide(seen(f * kFrame), f * kFrame)) taps.push_back(f * kFrame);
    return taps;
}

// The first flag says a target is under the hammer, the second an obstacle.
SwingView targetIf(bool on) { return {on, false}; }

TEST(HumanPlayerDecisions, ReactsAReactionTimeAfterATargetArrives) {
    HumanPlayer p(exact(0.25), 1);
    // The target arrives at 1.0 and stays, so the first tap is due at 1.0 + 0.25 = 1.25, inside
    // the 1.4 s played.
    const auto taps = tapTimes(p, 1.4, [](double t) { return targetIf(t >= 1.0); });
    ASSERT_FALSE(taps.empty());
    EXPECT_NEAR(taps[0], 1.25, kFrame);
}

TEST(HumanPlayerDecisions, CatchesTheRhythmOfAWindowShorterThanItsReaction) {
    // A target under the hammer for 0.05 s once a second: reacting always
    // comes too late; once two gaps agree, the taps go into the windows.
    HumanPlayer p(exact(0.25), 1);
    // The windows open at 1, 2, 3 and so on, for about three frames each; the first condition
    // drops the one fmod would give at time 0.
    auto inWindow = [](double t) { return t >= 1.0 && std::fmod(t, 1.0) < 0.05; };
    const auto taps = tapTimes(p, 8.0, [&](double t) { return targetIf(inWindow(t)); });
    ASSERT_GE(taps.size(), 4u);
    // The first tap is a plain reaction, due near 1.25, when the window has closed at 1.05.
    EXPECT_FALSE(inWindow(taps[0]));
    int late = 0, caught = 0;
    // The conditional picks the counter to raise. Any tap outside a window counts as late, even
    // one that comes before it.
    for (double t : taps) (inWindow(t) ? caught : late) += 1;
    // Seven windows open in the 8 s, from 1 to 7. Three caught and a last tap inside one show a
    // rhythm that was learnt and kept.
    EXPECT_GE(caught, 3);
    EXPECT_LE(late, 3);  // the reactions before it had the rhythm
    EXPECT_TRUE(inWindow(taps.back()));
}

TEST(HumanPlayerDecisions, ImpatienceTapsRightAfterAnObstacleHasPassed) {
    // No target is ever shown, so a tap can only come from impatience.
    auto obstacleThenNothing = [](double t) { return SwingView{false, t >= 1.0 && t < 1.5}; };
    HumanTraits impatient = exact(0.25);
    // A chance of 1 makes the early tap certain, whatever the seed draws.
    impatient.earlyTapChance = 1.0;
    HumanPlayer eager(impatient, 1), calm(exact(0.25), 1);
    const auto taps = tapTimes(eager, 3.0, obstacleThenNothing);
    ASSERT_EQ(taps.size(), 1u);
    // The reaction time runs from the obstacle's leaving: 1.5 + 0.25 = 1.75.
    EXPECT_NEAR(taps[0], 1.75, kFrame);
    EXPECT_TRUE(tapTimes(calm, 3.0, obstacleThenNothing).empty());
}

TEST(HumanPlayerDecisions, StopsAtItsTriesPerLevel) {
    // Ten seconds are fifty reaction times of 0.2 s, so it is the limit of three that ends the
    // tapping and not the clock.
    HumanTraits t = exact(0.2);
    t.triesPerLevel = 3;
    HumanPlayer p(t, 1);
    // A target that never breaks: re-aimed after every swing, until the tries run out.
    EXPECT_EQ(tapTimes(p, 10.0, [](double) { return targetIf(true); }).size(), 3u);
    EXPECT_TRUE(p.outOfTries());
}

// ---------------------------------------------------------------------------
// The report.

class DifficultyReport : public ::testing::Test {
protected:
    // Both levels are included in the range. The report path is the same for every request of a
    // test, so a later report replaces the earlier one.
    app::DifficultyRequest request(int first, int last, int runs) {
        app::DifficultyRequest rq;
        rq.report = dir.path() / "report.json";
        rq.firstLevel = first;
        rq.lastLevel = last;
        rq.runs = runs;
        rq.workers = 2;
        rq.quiet = true;
        return rq;
    }
    json play(const app::DifficultyRequest& rq) {
        // An ASSERT cannot be used in a function that returns a value, so a failed report is noted
        // here and the reading goes on.
        EXPECT_EQ(app::runDifficultyReport(rq), 0);
        return json::parse(testsupport::readAll(rq.report));
    }
    testsupport::TempDir dir;
};

TEST_F(DifficultyReport, TwoLevelsGiveEveryFieldOfEachLevelAndBlockSet) {
    const auto rq = request(1, 2, 4);
    const json report = play(rq);
    // The raw text is kept now, because the second play below writes to the same path.
    const std::string first = testsupport::readAll(rq.report);
    ASSERT_EQ(report["levels"].size(), 2u);
    ASSERT_EQ(report["blockSets"].size(), 2u);
    const char* names[] = {"LowLevel01", "LowLevel02"};
    for (std::size_t i = 0; i < 2; ++i) {
        // Levels 1 and 2 each have a block set of their own, so the two lists line up by index and
        // both entries count the same 4 runs.
        for (const json* entry : {&report["levels"][i], &report["blockSets"][i]}) {
            const json& e = *entry;
            SCOPED_TRACE(e.dump());
            EXPECT_EQ(e["blockSet"], names[i]);
            EXPECT_EQ(e["runs"], 4);
            for (const char* rate : {"winRate", "winRateLow", "winRateHigh", "lostToObstacle", "lostToTries"}) {
                // This must stop the test, since get<double> throws on a value that is not a
                // number.
                ASSERT_TRUE(e[rate].is_number()) << rate;
                EXPECT_GE(e[rate].get<double>(), 0.0) << rate;
                EXPECT_LE(e[rate].get<double>(), 1.0) << rate;
            }
            EXPECT_LE(e["winRateLow"].get<double>(), e["winRate"].get<double>());
            EXPECT_GE(e["winRateHigh"].get<double>(), e["winRate"].get<double>());
            // A run ends in exactly one of three ways, so the rates add up to 1, as 0.5 + 0.25 +
            // 0.25 would.
            EXPECT_NEAR(e["winRate"].get<double>() + e["lostToObstacle"].get<double>() + e["lostToTries"].get<double>(),
                        1.0, 1e-9);
            // Medians are taken over won runs, so only an entry without a win may lack them.
            EXPECT_TRUE(e["medianTaps"].is_number() || e["winRate"] == 0);
            EXPECT_TRUE(e["medianSeconds"].is_number() || e["winRate"] == 0);
        }
        EXPECT_EQ(report["levels"][i]["level"], static_cast<int>(i) + 1);
        EXPECT_FALSE(report["blockSets"][i].contains("level"));
    }
    // The same command gives the same report, on however many workers.
    auto again = rq;
    // One worker against two: the order in which runs finish must not show in the file, which is
    // compared byte for byte.
    again.workers = 1;
    play(again);
    EXPECT_EQ(testsupport::readAll(rq.report), first);
}

// Level 7 opens with the new-skin pop-up over the menu: the player closes it
// with the back key, as a person would, and plays the level.
TEST_F(DifficultyReport, ALevelThatOpensWithThePopUpIsPlayed) {
    // Whether the run is won is left open; what counts is that it was played to an end and
    // reported.
    const json report = play(request(7, 7, 1));
    ASSERT_EQ(report["levels"].size(), 1u);
    EXPECT_EQ(report["levels"][0]["level"], 7);
    EXPECT_EQ(report["levels"][0]["runs"], 1);
}

TEST(DifficultyFigures, WilsonIntervalAndMedians) {
    double low = 0, high = 0;
    // The expected bounds are those of a 95 per cent interval (z = 1.96): 15 of 30 gives 0.5 plus
    // or minus 0.1685.
    app::wilsonInterval(15, 30, low, high);
    EXPECT_NEAR(low, 0.3315, 1e-3);
    EXPECT_NEAR(high, 0.6685, 1e-3);
    app::wilsonInterval(30, 30, low, high);
    EXPECT_NEAR(low, 0.8865, 1e-3);
    // At all or none won the outer bound must be exactly 1 or 0. The inner bounds mirror each
    // other: 1 - 0.8865 = 0.1135.
    EXPECT_EQ(high, 1.0);
    app::wilsonInterval(0, 30, low, high);
    EXPECT_EQ(low, 0.0);
    EXPECT_NEAR(high, 0.1135, 1e-3);

    using app::RunEnd;
    // Two of four runs are won and one is lost in each way. With an even number of wins the median
    // is the mean of the middle two: (3 + 5) / 2 taps and (2 + 4) / 2 seconds.
    const app::RunFigures f = app::summarise(
        {{RunEnd::won, 3, 2.0}, {RunEnd::won, 5, 4.0}, {RunEnd::obstacle, 1, 1.0}, {RunEnd::tries, 25, 9.0}});
    EXPECT_EQ(f.winRate, 0.5);
    EXPECT_EQ(f.lostToObstacle, 0.25);
    EXPECT_EQ(f.lostToTries, 0.25);
    EXPECT_EQ(f.medianTaps, 4.0);      // of the won runs only
    EXPECT_EQ(f.medianSeconds, 3.0);
    // Without a win the median is absent, not 0.
    EXPECT_FALSE(app::summarise({{RunEnd::obstacle, 1, 1.0}}).medianTaps.has_value());
}

// A level whose two pieces each pass the hammer between two posts, with a
// window only a frame-perfect tap meets: a person's reaction lands on a post.
TEST_F(DifficultyReport, ATinyWindowIsWonByThePerfectPlayerOnly) {
    // The test changes a copy of the content, never the shipped folder.
    const std::filesystem::path content = dir.path() / "content";
    std::filesystem::copy(CRUMBLO_CONTENT_DIR, content, std::filesystem::copy_options::recursive);
    json low = json::parse(testsupport::readAll(content / "templates" / "blocksets_low.json"));
    const auto fixture = std::filesystem::path(CRUMBLO_CONTENT_DIR).parent_path() / "tests" / "fixtures" / "difficulty" /
                         "tiny_window_blockset.json";
    // The fixture replaces the first low template, which the test counts on level 1 to play.
    low["templates"][0] = json::parse(testsupport::readAll(fixture));
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // report reads it.
    std::ofstream(content / "templates" / "blocksets_low.json") << low.dump();

    auto rq = request(1, 1, 10);
    rq.session.contentDir = content;
    const json human = play(rq)["levels"][0];
    // Of ten runs at most one may be won and at least nine must end on an obstacle.
    EXPECT_LE(human["winRate"].get<double>(), 0.1) << human.dump();
    EXPECT_GE(human["lostToObstacle"].get<double>(), 0.9) << human.dump();
    // Only the player changes; the human figures are already parsed, so overwriting the report
    // does not touch them.
    rq.perfectPlayer = true;
    const json perfect = play(rq)["levels"][0];
    EXPECT_EQ(perfect["winRate"], 1.0) << perfect.dump();
}

TEST(DifficultyBadInput, ExitsTwoWithOneLine) {
    testsupport::TempDir dir;
    // A path that could be written, so in the cases that use it the fault lies in the other
    // arguments.
    const std::string report = (dir.path() / "r.json").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--difficulty-report", report, "--runs", "0"},
        {"--difficulty-report", report, "--runs", "10001"},
        {"--difficulty-report", report, "--levels", "0-3"},
        {"--difficulty-report", report, "--levels", "5-2"},
        {"--difficulty-report", report, "--levels", "1to3"},
        {"--difficulty-report", report, "--levels", "1-101"},  // the level select offers 100
        {"--difficulty-report", report, "--levels", "150-160"},
        {"--difficulty-report", (dir.path() / "no-such-folder" / "r.json").string(), "--levels", "1-1"},
        {"--difficulty-report", dir.path().string(), "--levels", "1-1"},  // a folder
        {"--runs", "3"},
        {"--headless", "--human"},  // the human-like player is the bot's
    };
    for (const auto& args : cases) {
        // Names the case by its last two arguments, so each case needs at least two.
        SCOPED_TRACE(args[args.size() - 2] + " " + args.back());
        const auto r = testsupport::runCrumblo(args, dir.path());
        EXPECT_EQ(r.exitCode, 2);
        ASSERT_EQ(r.errLines().size(), 1u) << r.err;
        // rfind with position 0 looks at the start only, so this asks whether the line begins with
        // the prefix.
        EXPECT_EQ(r.errLines()[0].rfind("crumblo: ", 0), 0u) << r.err;
        // A refused command must not leave a report behind.
        EXPECT_FALSE(std::filesystem::exists(report));
    }
}

TEST(DifficultyBadInput, TheBotPlaysAsAPersonWithHuman) {
    testsupport::TempDir dir;
    // The fresh data folder means the bot starts without saved progress, at level 1.
    const auto r = testsupport::runCrumblo(
        {"--headless", "--autoplay", "2", "--human", "--data-dir", (dir.path() / "data").string()}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("level 1: won"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("autoplay: 2 of 2 levels won"), std::string::npos) << r.out;
}

}  // namespace
