// The bot and the content validator, run as the program over a copy of the
// shipped content with block sets written by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <regex>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "game/GameplayManager.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "player/PlayerController.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"
#include "tests/scene_json.hpp"
#include "engine/services/recording_analytics.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::Outcome;
using testsupport::runCrumblo;

class AutoplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(CRUMBLO_CONTENT_DIR, content.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // Writes the block sets and makes `list` every list of the controller.
    void blockSets(const json& templates, const json& list) {
        std::ofstream(content.path() / "templates" / "zz_test_sets.json") << json{{"templates", templates}}.dump(2);
        const fs::path scene = content.path() / "scenes" / "game.json";
        json game = json::parse(std::ifstream(scene));
        for (const char* field : {"lowLevelsGraphicsPrefabs", "MediumLevelsGraphicsPrefabs", "HighLevelsGraphicsPrefabs"})
            testsupport::runPart(game, "LevelBoard")[field] = list;
        std::ofstream(scene) << game.dump(2);
    }
    Outcome run(std::vector<std::string> args) {
        args.insert(args.end(), {"--content", content.path().string(), "--data-dir", data.path().string()});
        return runCrumblo(args, scratch.path());
    }
    // The bot in this process, a frame of `dt` at a time, until it is done
    // or `seconds` of game time have passed; `also` acts after it in each frame.
    struct BotRun {
        std::string printed;
        bool done = false, failed = false;
        int runs = 0;
    };
    static BotRun runBot(app::SessionConfig config, int levels, float dt, double seconds,
                         engine::FrameHooks* also = nullptr) {
        engine::services::RecordingAnalytics analytics;
        config.analytics = &analytics;
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        BotRun r;
        if (!out) {
            ADD_FAILURE() << "no memory stream";
            return r;
        }
        {
            auto session = std::make_unique<app::Session>(config);
            app::Autoplay bot(*session, levels, out);
            session->world().addHooks(&bot);
            if (also) session->world().addHooks(also);
            session->start();
            while (!bot.done() && session->world().time().gameTime < seconds) session->advance(dt);
            r.done = bot.done();
            r.failed = bot.failed();
            r.runs = bot.runs();
            session.reset();  // the world goes before its hooks
        }
        std::fclose(out);
        r.printed.assign(text, size);
        std::free(text);
        return r;
    }
    static json floor() {
        return {{"name", "Floor"}, {"position", {0, -0.05, 0}}, {"components", {{{"type", "BoxCollider"}, {"size", {10, 0.1, 10}}}}}};
    }

    testsupport::TempDir content, data, scratch;
};

TEST_F(AutoplayTest, BotBreaksWhatLiesUnderTheHammerAndWins) {
    blockSets({{{"name", "OneClay"},
                {"components", {{{"type", "LevelsVariables"}, {"breakableObjCount", 1}}}},
                {"children", {floor(), {{"template", "BreakableClayNormal"}, {"name", "Clay"}, {"position", {0, 0.4, 0}}}}}}},
              {"OneClay"});
    const Outcome r = run({"--headless", "--autoplay", "1", "--seed", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::regex line(R"(level 1: won in [0-9]+\.[0-9] s, 1 taps, 1/1 broken, (2[4-9]|[3-9][0-9]) coins)");
    EXPECT_TRUE(std::regex_search(r.out, line)) << r.out;
    // The level assembly's cycle arithmetic is a debug line: a bot's run says nothing of it.
    EXPECT_EQ(r.err.find("serialwisenumberofX"), std::string::npos) << r.err;
}

TEST_F(AutoplayTest, BotNeverSwingsIntoAnObstacle) {
    // A breakable shares the strike spot with a mine: a swing would break the
    // hammer, so the bot waits (and the run times out unwon).
    blockSets({{{"name", "Trap"},
                {"components", {{{"type", "LevelsVariables"}, {"breakableObjCount", 1}}}},
                {"children", {floor(),
                              {{"template", "BreakableClayNormal"}, {"name", "Clay"}, {"position", {0.2, 0.4, 0}}},
                              {{"template", "ObstacleMine"}, {"name", "Mine"}, {"position", {-0.2, 0.6, 0}}}}}}},
              {"Trap"});
    const Outcome r = run({"--headless", "--autoplay", "1", "--seconds", "4", "--dump-state"});
    ASSERT_EQ(r.exitCode, 1) << "a bot that stops without winning its level says so: " << r.err;
    EXPECT_EQ(r.out.find("level 1:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"brokenObjCount\": 0"), std::string::npos);
    EXPECT_NE(r.out.find("\"canManualControl\": true"), std::string::npos) << "the hammer is whole";
}

TEST_F(AutoplayTest, ValidatorNamesABlockSetWithoutTarget) {
    // This set has a floor but no LevelsVariables. blockSets puts it in three lists, so the same
    // complaint is expected three times.
    blockSets({{{"name", "NoTarget"}, {"children", {floor()}}}}, {"NoTarget"});
    const Outcome r = run({"--validate-content"});
    EXPECT_EQ(r.exitCode, 2);
    const auto lines = r.errLines();
    ASSERT_EQ(lines.size(), 3u) << r.err;  // once per list
    for (const auto& l : lines) EXPECT_NE(l.find("block set \"NoTarget\""), std::string::npos) << l;
    EXPECT_NE(lines[0].find("no LevelsVariables"), std::string::npos);
}

TEST_F(AutoplayTest, ValidatorNamesABreakableWithoutCoinsOrPieces) {
    // The breakable is given two faults on purpose, only three coins and no pieces, and the
    // validator must report both in one run instead of stopping at the first.
    json coins = json::array();
    for (int i = 0; i < 3; ++i) coins.push_back({{"name", "Coin" + std::to_string(i)}, {"template", "Coin"}, {"active", false}});
    blockSets({{{"name", "Poor"},
                {"components", {{{"type", "BreakableObject"}}}},
                {"children", {{{"name", "coinsParent"}, {"children", coins}}}}},
               {{"name", "Set"},
                {"components", {{{"type", "LevelsVariables"}}}},
                {"children", {floor(), {{"template", "Poor"}, {"name", "P"}}}}}},
              {"Set"});
    const Outcome r = run({"--validate-content"});
    EXPECT_EQ(r.exitCode, 2);
    // The message names the template where the fault lies, not the set "Set" or the child "P" that
    // uses it.
    EXPECT_NE(r.err.find("template \"Poor\", object \"Poor\": its coin container \"coinsParent\" holds 3 coins"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("template \"Poor\", object \"Poor\": a breakable without pieces"), std::string::npos) << r.err;
}

// Every shipped block set, played as level 1 by the bot, is won.
class ShippedBlockSets : public AutoplayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShippedBlockSets, AreAllWonByTheBot) {
#ifdef CRUMBLO_SANITIZED
    // Minutes of physics per set under the sanitizers; the optimized pass
    // plays them all, and this pass runs every other test of the bot.
    GTEST_SKIP() << "the shipped levels are played in the optimized test pass";
#endif
    const fs::path scene = content.path() / "scenes" / "game.json";
    json sets;
    const json shipped = json::parse(std::ifstream(scene));
    sets = testsupport::runPart(shipped, "LevelBoard")[GetParam()];
    ASSERT_GE(sets.size(), 8u);
    const std::regex won(R"(level 1: won in )");
    for (const auto& name : sets) {
        SCOPED_TRACE(name.get<std::string>());
        json game = json::parse(std::ifstream(scene));
        testsupport::runPart(game, "LevelBoard")["lowLevelsGraphicsPrefabs"] = json::array({name});
        std::ofstream(scene) << game.dump(2);
        fs::remove_all(data.path() / "store.db");
        const Outcome r = run({"--headless", "--autoplay", "1", "--seed", "1", "--seconds", "180"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(std::regex_search(r.out, won)) << r.out;
    }
}

// The suffix of each test name is the part of the field before "Levels", which gives low, Medium
// and High.
INSTANTIATE_TEST_SUITE_P(Lists, ShippedBlockSets,
                         ::testing::Values("lowLevelsGraphicsPrefabs", "MediumLevelsGraphicsPrefabs", "HighLevelsGraphicsPrefabs"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find("Levels")); });

TEST_F(AutoplayTest, TenLevelsInOrderThenTheNextLaunchStartsAtTheEleventh) {
#ifdef CRUMBLO_SANITIZED
    GTEST_SKIP() << "ten levels of physics are played in the optimized test pass";
#endif
    fs::remove_all(content.path());
    fs::copy(CRUMBLO_CONTENT_DIR, content.path(), fs::copy_options::recursive);
    // The data directory is new, so the bot begins at level 1 with no coins.
    const Outcome first = run({"--headless", "--autoplay", "10", "--seed", "1"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::regex line(R"(level ([0-9]+): (won|lost) in )");
    std::vector<int> won;
    // Lost runs are allowed and skipped: a level may be replayed, but the wins must come exactly
    // once each and in order.
    for (auto it = std::sregex_iterator(first.out.begin(), first.out.end(), line); it != std::sregex_iterator(); ++it)
        if ((*it)[2] == "won") won.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(won, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << first.out;
    // The matches point into first.out, so they stay usable below only because first lives to the
    // end of the test.
    std::smatch totals;
    ASSERT_TRUE(std::regex_search(first.out, totals, std::regex(R"(autoplay: 10 of 10 levels won in [0-9]+ runs, ([0-9]+) coins collected, ([0-9]+) coins in all)")))
        << first.out;
    // The balance began at 0, so the coins collected and the coins in all must be the same number.
    EXPECT_EQ(totals[1], totals[2]) << "every level's coins reached the balance";

    // No bot this time: the launch only loads what the first one saved, and half a second is
    // enough to dump it.
    const Outcome second = run({"--headless", "--seconds", "0.5", "--dump-state"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // Other output may come before the dump, so parsing starts at the first brace. With no brace,
    // substr throws and the test fails.
    const json dump = json::parse(second.out.substr(second.out.find('{')));
    const json& state = dump["state"];
    EXPECT_EQ(state["currentLevel"], 11);
    EXPECT_EQ(state["HighestUnlockedLevel"], 11);
    EXPECT_EQ(state["totalCoins"], std::stoi(totals[2]));
    // The state may be right while the screen is stale, so the shown level and coin texts are
    // checked too.
    EXPECT_EQ(dump["texts"]["Canvas/MainMenuParent/CurrentLevelTxt"]["text"], "Level 11");
    EXPECT_EQ(dump["texts"]["Canvas/TopBar/CoinCounter/TotalCoinsTxt"]["text"], totals[2].str());
}

// The bot through a session stepped at 20, 30 and 60 frames a second: it
// wins every level, each level credits every coin it revealed, and the
// balance in the store is the sum of the coins the levels revealed. Six
// clays broken by one swing reveal more coins than a slow frame rate used
// to count before the bot presses next level.
TEST_F(AutoplayTest, TheBalanceIsTheSumOfTheCoinsTheLevelsRevealedAtAnyFrameRate) {
#ifdef CRUMBLO_SANITIZED
    constexpr int kShippedLevels = 2;  // minutes of physics per level under the sanitizers
#else
    constexpr int kShippedLevels = 10;
#endif
    json clays = json::array({floor()});
    // Two rows of three, 0.1 apart and centred on the strike spot. The integer division picks the
    // row: clay 4 gets x = 0 and z = 0.05, clay 0 gets x = -0.1 and z = -0.05.
    for (int i = 0; i < 6; ++i)
        clays.push_back({{"template", "BreakableClayNormal"},
                         {"name", "Clay" + std::to_string(i)},
                         {"position", {0.1 * (i % 3) - 0.1, 0.4, 0.1 * (i / 3) - 0.05}}});
    blockSets({{{"name", "SixClays"},
                {"components", {{{"type", "LevelsVariables"}, {"breakableObjCount", 6}}}},
                {"children", clays}}},
              {"SixClays"});
    struct Case {
        const char* name;
        fs::path contentDir;  // empty: the shipped content
        int levels;
        // The floor is 24 coins for each shipped level and 24 for each of the six clays, so 240
        // for ten levels and 144 for the clays.
        int atLeast;  // coins revealed in all
    };
    const Case cases[] = {{"the shipped levels", {}, kShippedLevels, 24 * kShippedLevels},
                          {"six clays in one swing", content.path(), 1, 6 * 24}};
    for (const Case& c : cases) {
        for (const int fps : {20, 30, 60}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(fps) + " fps");
            // Each combination gets its own store; a shared one would carry over levels and coins,
            // and neither the level numbers nor the balance would fit.
            testsupport::TempDir dataDir;
            app::SessionConfig config;
            config.contentDir = c.contentDir;
            config.dataDir = dataDir.path();
            // The rate becomes the length of a frame, 0.05 s at 20 fps. The limit is in game time,
            // 60 s a level, so ten levels may take 600 s at any rate.
            const BotRun r = runBot(config, c.levels, 1.0f / static_cast<float>(fps), 60.0 * c.levels);
            EXPECT_TRUE(r.done);
            EXPECT_FALSE(r.failed);
            const std::string& printed = r.printed;
            // The dot does not match a line end, so one match cannot join the start of one level's
            // line to the coins of another's.
            const std::regex line(R"(level ([0-9]+): won in .* broken, ([0-9]+) coins revealed, ([0-9]+) credited)");
            std::vector<int> won;
            int revealed = 0;
            for (auto it = std::sregex_iterator(printed.begin(), printed.end(), line); it != std::sregex_iterator(); ++it) {
                won.push_back(std::stoi((*it)[1]));
                // Revealed and credited are compared level by level, so that a shortfall in one
                // level cannot be hidden by a surplus in the next.
                EXPECT_EQ((*it)[2], (*it)[3]) << "a won level credits what it revealed: " << it->str();
                revealed += std::stoi((*it)[2]);
            }
            // Filled with 1 up to the number of levels, which demands every win once and in order.
            std::vector<int> expected(static_cast<std::size_t>(c.levels));
            std::iota(expected.begin(), expected.end(), 1);
            EXPECT_EQ(won, expected) << printed;
            EXPECT_GE(revealed, c.atLeast) << printed;
            // Opened only now that runBot has destroyed its session, so this reads what was really
            // saved.
            engine::Store store;
            ASSERT_TRUE(store.open(dataDir.path() / "store.db"));
            // The default of -1 cannot be a sum of coins, so a balance that was never written
            // shows up as a failure.
            EXPECT_EQ(store.getInt("totalCoins", -1), revealed) << printed;
            const std::string totals =
                std::to_string(revealed) + " coins collected, " + std::to_string(revealed) + " coins in all";
            EXPECT_NE(printed.find(totals), std::string::npos) << printed;
        }
    }
}

// Breaks the hammer the moment the input opens: every run is lost.
class Saboteur : public engine::FrameHooks {
public:
    void onInput(engine::World&) override {
        if (!LevelRun::state().canManualControl) return;
        GameplayManager* gm = GameplayManager::_instance();
        PlayerController* hammer = PlayerController::_instance();
        if (!gm || !hammer) return;
        hammer->HammerBreakFunc();
        gm->CreateEfxFunc(hammer->object().position(), "playerdie");
    }
};

// The memory line of a long run reads what the process holds: memory that
// is touched shows at once.
TEST(AutoplayMemoryTest, ResidentBytesFollowTheMemoryTheProcessTouches) {
    const std::size_t before = app::Autoplay::residentBytes();
    // A reading of 0 would make the comparison below meaningless, so the test stops here.
    ASSERT_GT(before, 0u) << "readable on this system";
    constexpr std::size_t kBlock = 64u << 20;
    auto block = std::make_unique<char[]>(kBlock);
    // One write every 4096 bytes reaches each page of that size or larger, since memory that is
    // only reserved need not be resident. For 64 MiB that makes 16384 writes.
    for (std::size_t i = 0; i < kBlock; i += 4096) block[i] = static_cast<char>(i);
    const std::size_t held = app::Autoplay::residentBytes();
    // Only half the block, 32 MiB, has to show, which leaves room for other memory the process
    // gives back between the two readings.
    EXPECT_GT(held, before + kBlock / 2);
}

TEST_F(AutoplayTest, BotStopsAfterFiveLostRunsInARow) {
    // The seeded level and coins differ from those of a new store, so the checks can tell a kept
    // value from a reset one.
    testsupport::seedStore(data.path(), {{"HighestUnlockedLevel", 3}, {"totalCoins", 12}});
    app::SessionConfig config;
    config.dataDir = data.path();
    Saboteur saboteur;
    // The bot looks at the frame before the saboteur strikes in it.
    const BotRun r = runBot(config, 2, app::Session::kFrameTime, 200, &saboteur);
    // Giving up also counts as done, so failed is what separates it from success. The 200 s limit
    // must not be what ends the run.
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.runs, 5);
    // These are statics, so they can still be read after runBot has destroyed the session.
    EXPECT_EQ(StaticChecks::currentLevel, 3) << "each replay plays the same level";
    EXPECT_EQ(StaticChecks::totalCoins, 12) << "a lost run credits nothing";
    const std::string& printed = r.printed;
    const std::regex lost(R"(level 3: lost in [0-9.]+ s, [0-9]+ taps, [0-9]+/[0-9]+ broken, 0 coins)");
    // The distance between the iterators is the number of lost lines: one for each run, all at
    // level 3 and all with 0 coins.
    EXPECT_EQ(std::distance(std::sregex_iterator(printed.begin(), printed.end(), lost), std::sregex_iterator()), 5)
        << printed;
    EXPECT_NE(printed.find("autoplay: level 3 lost 5 times in a row; stopping"), std::string::npos) << printed;
    // The summary counts runs and levels apart: five runs were spent on the first of the two
    // levels asked for, and none was won.
    EXPECT_NE(printed.find("autoplay: 0 of 2 levels won in 5 runs"), std::string::npos) << printed;
}

}  // namespace
