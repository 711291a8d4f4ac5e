// The crumblo program itself, run headless as a player's machine or a check
// would run it: exit status, what it prints, and what it leaves in the data
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/store/store.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testsupport::linesOf;
using testsupport::Outcome;
using testsupport::readAll;
using testsupport::runCrumblo;

// Starts the program once or more per test and judges it from outside, by its exit code, its two
// output streams and the files it leaves. run() puts the fixed options in front of the test's own,
// and dumpOf() turns the printed state into JSON. Runs within one test share a data folder unless
// another is given, so what an earlier run stored is there for the next. Any store a test opens
// itself has to be closed before the program starts.
class CliTest : public ::testing::Test {
protected:
    // A headless run over `data` (this test's data folder unless given).
    Outcome run(std::vector<std::string> args, const fs::path& data = {}) {
        // An empty path stands for this test's own folder. A test that needs a run without a past
        // passes a fresh folder instead.
        std::vector<std::string> all{"--headless", "--data-dir", (data.empty() ? dataDir() : data).string()};
        all.insert(all.end(), args.begin(), args.end());
        return runCrumblo(all, scratch.path());
    }
    fs::path dataDir() const { return dataFolder.path(); }

    // Parsing is told not to throw, so bad output becomes a failed check that shows the text. The
    // whole of standard output must be one JSON document; a stray line printed beside the dump
    // would fail here.
    static json dumpOf(const Outcome& r) {
        json j = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "not JSON:\n" << r.out;
        return j;
    }

    // Kept apart so that the files a test prepares never mix with what the program writes to its
    // data folder. Both are new for each test.
    testsupport::TempDir scratch, dataFolder;
};

// Play is pressed at 1.0 s of a 2 s run, which leaves the menu a second to come up and the level a
// second to start before the dump.
const std::vector<std::string> kPlay = {"--seconds", "2", "--press", "PlayBtnFunc@1.0", "--dump-state"};

TEST_F(CliTest, PlayPressOpensTheGateAndSendsOneStartEvent) {
    const Outcome r = run(kPlay);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json dump = dumpOf(r);
    EXPECT_EQ(dump["state"]["canManualControl"], true);
    EXPECT_EQ(dump["state"]["currentLevel"], 1);
    EXPECT_EQ(dump["scene"], 1);
    const json& caption = dump["texts"]["Canvas/MainMenuParent/CurrentLevelTxt"];
    EXPECT_EQ(caption["text"], "Level 1");
    EXPECT_EQ(caption["active"], false) << "the main menu closed on play";

    // The file holds one JSON object on each line, so counting lines counts events.
    const auto events = linesOf(readAll(dataDir() / "analytics.jsonl"));
    ASSERT_EQ(events.size(), 1u);
    const json e = json::parse(events[0]);
    EXPECT_EQ(e["status"], "start");
    ASSERT_TRUE(e["progression"].is_array());
    // The level is the second part of the progression and is written as text, not as a number.
    ASSERT_EQ(e["progression"].size(), 2u);
    EXPECT_EQ(e["progression"][1], "1");
}

TEST_F(CliTest, BadArgumentsAndBrokenContentExitWithOneLine) {
    // A copy of the shipped content with one wrong value in the launch scene.
    const fs::path broken = scratch.path() / "content";
    fs::copy(CRUMBLO_CONTENT_DIR, broken, fs::copy_options::recursive);
    const fs::path launch = broken / "scenes" / "launch.json";
    std::string text = readAll(launch);
    // The match is exact, spacing included. If the scene is written differently, the check below
    // stops the test before it runs against unbroken content.
    const std::string good = "\"mainMenuSceneNumber\": 1";
    const auto at = text.find(good);
    ASSERT_NE(at, std::string::npos) << "the launch scene changed: pick another value to break";
    // 1.5 is valid JSON but no integer, so the parser accepts the file and the refusal has to come
    // from the check of the field, which can name the object and the component.
    text.replace(at, good.size(), "\"mainMenuSceneNumber\": 1.5");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the program reads it.
    std::ofstream(launch, std::ios::trunc) << text;
    const fs::path unknownKey = scratch.path() / "unknown.json", wrongType = scratch.path() / "wrong.json";
    // One good key stands beside the misspelt one, to show that the message picks out the wrong
    // key.
    std::ofstream(unknownKey) << R"({"probeTimeoutSeconds": 1, "fillRatee": 0.5})";
    std::ofstream(wrongType) << R"({"isTestingAds": "yes"})";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Every fragment must appear in the same single line of error output, in any order.
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {"unknown option", {"--fast"}, {"unknown argument \"--fast\""}},
        {"bad number for --seconds", {"--seconds", "two"}, {"--seconds", "\"two\""}},
        {"negative --seconds", {"--seconds", "-1"}, {"--seconds", "\"-1\""}},
        {"--seconds without a value", {"--seconds"}, {"--seconds needs a value"}},
        {"--press without @T", {"--press", "PlayBtnFunc"}, {"--press takes HANDLER[:ARG]@SECONDS", "\"PlayBtnFunc\""}},
        {"--press with an empty argument", {"--press", "SoundOnAndOffBtnFunc:@1"}, {"--press", "an empty argument"}},
        {"--back with a bad time", {"--back", "soon"}, {"--back takes a game time in seconds", "\"soon\""}},
        {"--press with a bad time", {"--press", "PlayBtnFunc@soon"}, {"--press", "\"PlayBtnFunc@soon\""}},
        {"unknown handler", {"--press", "PlayBtnFunx@1.0"}, {"unknown handler \"PlayBtnFunx\""}},
        {"--fps of 0", {"--fps", "0"}, {"--fps takes a frame rate from 1 to 240", "\"0\""}},
        {"--fps above 240", {"--fps", "241"}, {"--fps", "\"241\""}},
        {"negative --fps", {"--fps", "-5"}, {"--fps", "\"-5\""}},
        {"--fps not a number", {"--fps", "abc"}, {"--fps", "\"abc\""}},
        {"--fps without a value", {"--fps"}, {"--fps needs a value"}},
        {"--now on a day the month lacks", {"--now", "2026-02-30T10:00"},
         {"--now takes a local date and time YYYY-MM-DDTHH:MM", "\"2026-02-30T10:00\""}},
        {"--settings with an unknown key",
         {"--settings", unknownKey.string()},
         {unknownKey.string() + ": key \"fillRatee\": unknown key"}},
        {"--settings with a wrong type",
         {"--settings", wrongType.string()},
         {wrongType.string() + ": key \"isTestingAds\": expected true or false"}},
        {"--settings naming no file", {"--settings", (scratch.path() / "none.json").string()}, {"none.json: is missing"}},
        {"broken content",
         {"--content", broken.string()},
         {"content/scenes/launch.json", "object \"Initialiser\"", "component \"Initialiser\"",
          "field \"mainMenuSceneNumber\"", "expected an integer, got 1.5"}},
    };
    // All cases share one data folder, and none may leave an event in it. That is checked once
    // after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        const auto lines = r.errLines();
        ASSERT_EQ(lines.size(), 1u) << r.err;
        for (const auto& f : c.fragments) EXPECT_NE(lines[0].find(f), std::string::npos) << "no " << f << " in: " << lines[0];
        // Nothing may reach standard output, so a caller that reads dumps never takes a refusal
        // for one.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_FALSE(fs::exists(dataDir() / "analytics.jsonl")) << "a refused start plays nothing";
}

// A fixed local time runs like any other, and a headless run opens and
// shares nothing by itself.
TEST_F(CliTest, NowIsTakenAndTheDumpListsNoLinksOrShares) {
    // No button is pressed in this run, so both lists must be present in the dump and empty.
    const Outcome r = run({"--now", "2026-05-01T08:59", "--seconds", "0.5", "--dump-state"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json dump = dumpOf(r);
    EXPECT_EQ(dump["opened"], json::array());
    EXPECT_EQ(dump["shared"], json::array());
}

// A press that no button takes is one line in the log, and the run goes on to
// its dump: what a press could click now, and how the sound is set.
TEST_F(CliTest, APressNoButtonTakesIsLoggedAndTheRunGoesOn) {
    // The handler exists, so the arguments are accepted, unlike a misspelt handler, which is
    // refused at the start. But the play button is bound without an argument, so the argument 1
    // matches no button when 0.5 s comes.
    const Outcome r = run({"--seconds", "1", "--press", "PlayBtnFunc:1@0.5", "--back", "0.6", "--dump-state"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::size_t missed = 0;
    for (const auto& l : r.errLines())
        missed += l.find("no active button is bound to PlayBtnFunc with the argument 1") != std::string::npos;
    EXPECT_EQ(missed, 1u) << r.err;
    const json dump = dumpOf(r);
    EXPECT_EQ(dump["state"]["canManualControl"], false) << "play was not pressed";
    const json& buttons = dump["buttons"];
    ASSERT_TRUE(buttons.is_array());
    // The dump lists the play button with a null argument. So the button was there to be pressed,
    // and only the argument kept the press from reaching it.
    const auto play = std::find_if(buttons.begin(), buttons.end(), [](const json& b) {
        return b["handler"] == "PlayBtnFunc" && b["arg"].is_null();
    });
    EXPECT_NE(play, buttons.end()) << buttons.dump();
    EXPECT_EQ(dump["audio"], (json{{"volume", 1.0}, {"muted", false}}));
}

TEST_F(CliTest, SameSeedAndInputRepeatExactly) {
    const std::vector<std::string> args = {"--seconds", "3", "--seed", "77", "--press", "PlayBtnFunc@0.5",
                                           "--tap", "1.25", "--tap", "2", "--dump-state"};
    // The first run leaves its files behind in its folder. The second gets an empty one, so that
    // both begin from the same state.
    testsupport::TempDir other;
    const Outcome a = run(args);
    const Outcome b = run(args, other.path());
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Two equal outputs that were not JSON would pass the comparison below, so one of them is
    // parsed first.
    EXPECT_FALSE(dumpOf(a).is_discarded());
    EXPECT_EQ(a.out, b.out);
}

TEST_F(CliTest, ALaterRunKeepsWhatTheStoreHolds) {
    {
        // The inner block closes the store before the program opens the same file. The values
        // differ from a new game's, which starts at level 1, so falling back to defaults would be
        // noticed.
        engine::Store s;
        ASSERT_TRUE(s.open(dataDir() / "store.db"));
        s.setInt("HighestUnlockedLevel", 4);
        s.setInt("totalCoins", 250);
        s.setInt("musicOnOrOff", 0);
    }
    // The second launch shows that the first did not overwrite the stored values. The event file
    // grows from one line to two, since it is appended to and not replaced.
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        const Outcome r = run(kPlay);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json dump = dumpOf(r);
        EXPECT_EQ(dump["state"]["HighestUnlockedLevel"], 4);
        EXPECT_EQ(dump["state"]["currentLevel"], 4);
        EXPECT_EQ(dump["state"]["totalCoins"], 250);
        EXPECT_EQ(dump["state"]["musicOnOrOff"], 0);
        EXPECT_EQ(dump["texts"]["Canvas/MainMenuParent/CurrentLevelTxt"]["text"], "Level 4");
        EXPECT_EQ(linesOf(readAll(dataDir() / "analytics.jsonl")).size(), static_cast<std::size_t>(launch))
            << "each run appends its start event";
    }
    engine::Store s;
    ASSERT_TRUE(s.open(dataDir() / "store.db"));
    // The fallback of -1 is none of the stored values, so a key that was lost cannot pass for one
    // that was kept.
    EXPECT_EQ(s.getInt("HighestUnlockedLevel", -1), 4);
    EXPECT_EQ(s.getInt("totalCoins", -1), 250);
    EXPECT_EQ(s.getInt("musicOnOrOff", -1), 0);
}

TEST_F(CliTest, DamagedStoreIsMovedAsideAndTheGameStarts) {
    const std::string garbage = "this is not a database \x01\x02\x03\xff\xfe garbage garbage garbage";
    std::ofstream(dataDir() / "store.db", std::ios::binary) << garbage;
    const Outcome r = run(kPlay);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json dump = dumpOf(r);
    EXPECT_EQ(dump["state"]["currentLevel"], 1) << "the defaults";
    EXPECT_EQ(dump["state"]["canManualControl"], true);

    // The expected name is the old one plus eight digits, a dash and six digits, with an optional
    // further number at the end. Exactly one such file may exist.
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dataDir()))
        if (std::regex_match(e.path().filename().string(), std::regex(R"(store\.db\.damaged-\d{8}-\d{6}(-\d+)?)")))
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readAll(aside[0]), garbage) << "the damaged file is kept as it was";

    // The player is told once, and that line must name the file under which the old data can be
    // found.
    std::size_t said = 0;
    for (const auto& l : r.errLines())
        if (l.find("damaged") != std::string::npos) {
            ++said;
            EXPECT_NE(l.find(aside[0].filename().string()), std::string::npos) << l;
        }
    EXPECT_EQ(said, 1u) << r.err;

    // A working store must stand in the old place again, one that really saves to disk, and not
    // only a game that runs on defaults.
    engine::Store fresh;
    EXPECT_TRUE(fresh.open(dataDir() / "store.db"));
    EXPECT_TRUE(fresh.persistent());
}

TEST_F(CliTest, ScreenshotThatCannotBeWrittenExitsWithOneLineAndNoCrash) {
    // The run stops after its frames, with the world, its hooks, the renderer
    // and the window all still open: they must come down in order.
    const std::string png = "/nonexistent/dir/x.png";
    // This run leaves out --headless, because only a run that draws can take a screenshot.
    const Outcome r = testsupport::runDrawing(
        {"--screenshot", png, "--seconds", "0.1", "--data-dir", dataDir().string()}, scratch.path());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    std::vector<std::string> said;
    // Other libraries may write to the error stream while drawing, so only lines that begin with
    // the program's own prefix are counted.
    for (const auto& l : r.errLines())
        if (l.rfind("crumblo: ", 0) == 0) said.push_back(l);
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_NE(said[0].find(png), std::string::npos) << said[0];
    // In a build with sanitizers, a wrong order of closing down would leave a report that contains
    // this word.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

// A slower or faster device replayed: every frame is 1/N s long, and --seconds
// still counts game time. Below 3 frames a second a frame counts as 1/3 s, as
// it does on such a device.
TEST_F(CliTest, FpsSetsTheFrameTimeAndSecondsStayGameTime) {
    struct Case {
        std::vector<std::string> args;
        std::uint64_t frames;
        // The dump gives the time at which the last frame began, one frame short of the full run:
        // 60 frames of 1/60 s end at 1 s, but the last begins at 59/60. At --fps 1 a frame counts
        // as 1/3 s, so 2 s take 6 frames and the last begins at 5/3.
        double lastFrameBegins;  // game time
    };
    const Case cases[] = {
        {{"--seconds", "1"}, 60, 59.0 / 60},
        {{"--fps", "30", "--seconds", "1"}, 30, 29.0 / 30},
        {{"--fps", "240", "--seconds", "0.5"}, 120, 119.0 / 240},
        {{"--fps", "1", "--seconds", "2"}, 6, 5.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        args.push_back("--dump-state");
        const Outcome r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const json dump = dumpOf(r);
        EXPECT_EQ(dump["frames"], c.frames);
        // The small tolerance absorbs the rounding that builds up when many frame times are added.
        EXPECT_NEAR(dump["gameTime"].get<double>(), c.lastFrameBegins, 1e-4);
    }
    // The screenshot runs the same frames before it draws the last.
    const Outcome shot = testsupport::runDrawing({"--screenshot", (scratch.path() / "shot.png").string(), "--fps",
                                                  "30", "--seconds", "1", "--dump-state", "--data-dir",
                                                  dataDir().string()},
                                                 scratch.path());
    ASSERT_EQ(shot.exitCode, 0) << shot.err;
    // 30 frames for one second at 30 a second, the same count as the headless case above.
    EXPECT_EQ(dumpOf(shot)["frames"], 30u);
}

}  // namespace
