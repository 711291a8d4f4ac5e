// The bot and the content validator, run as the program over a copy of the
// shipped content with block sets written by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "game/GameplayManager.hpp"
#include "state/StaticChecks.hpp"
#include "player/PlayerController.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"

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
        for (auto& o : game["objects"])
            if (o["name"] == "GameplayManager")
                for (const char* field : {"lowLevelsGraphicsPrefabs", "MediumLevelsGraphicsPrefabs", "HighLevelsGraphicsPrefabs"})
                    o["components"][0][field] = list;
        std::ofstream(scene) << game.dump(2);
    }
    Outcome run(std::vector<std::string> args) {
        args.insert(args.end(), {"--content", content.path().string(), "--data-dir", data.path().string()});
        return runCrumblo(args, scratch.path());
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
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("level 1:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"brokenObjCount\": 0"), std::string::npos);
    EXPECT_NE(r.out.find("\"canManualControl\": true"), std::string::npos) << "the hammer is whole";
}

TEST_F(AutoplayTest, ValidatorNamesABlockSetWithoutTarget) {
    blockSets({{{"name", "NoTarget"}, {"children", {floor()}}}}, {"NoTarget"});
    const Outcome r = run({"--validate-content"});
    EXPECT_EQ(r.exitCode, 2);
    const auto lines = r.errLines();
    ASSERT_EQ(lines.size(), 3u) << r.err;  // once per list
    for (const auto& l : lines) EXPECT_NE(l.find("block set \"NoTarget\""), std::string::npos) << l;
    EXPECT_NE(lines[0].find("no LevelsVariables"), std::string::npos);
}

TEST_F(AutoplayTest, ValidatorNamesABreakableWithoutCoinsOrPieces) {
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
    for (const auto& o : shipped["objects"])
        if (o["name"] == "GameplayManager") sets = o["components"][0][GetParam()];
    ASSERT_GE(sets.size(), 8u);
    const std::regex won(R"(level 1: won in )");
    for (const auto& name : sets) {
        SCOPED_TRACE(name.get<std::string>());
        json game = json::parse(std::ifstream(scene));
        for (auto& o : game["objects"])
            if (o["name"] == "GameplayManager") o["components"][0]["lowLevelsGraphicsPrefabs"] = json::array({name});
        std::ofstream(scene) << game.dump(2);
        fs::remove_all(data.path() / "store.db");
        const Outcome r = run({"--headless", "--autoplay", "1", "--seed", "1", "--seconds", "180"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(std::regex_search(r.out, won)) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ShippedBlockSets,
                         ::testing::Values("lowLevelsGraphicsPrefabs", "MediumLevelsGraphicsPrefabs", "HighLevelsGraphicsPrefabs"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find("Levels")); });

TEST_F(AutoplayTest, TenLevelsInOrderThenTheNextLaunchStartsAtTheEleventh) {
#ifdef CRUMBLO_SANITIZED
    GTEST_SKIP() << "ten levels of physics are played in the optimized test pass";
#endif
    fs::remove_all(content.path());
    fs::copy(CRUMBLO_CONTENT_DIR, content.path(), fs::copy_options::recursive);
    const Outcome first = run({"--headless", "--autoplay", "10", "--seed", "1"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::regex line(R"(level ([0-9]+): (won|lost) in )");
    std::vector<int> won;
    for (auto it = std::sregex_iterator(first.out.begin(), first.out.end(), line); it != std::sregex_iterator(); ++it)
        if ((*it)[2] == "won") won.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(won, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << first.out;
    std::smatch totals;
    ASSERT_TRUE(std::regex_search(first.out, totals, std::regex(R"(autoplay: 10 of 10 levels won in [0-9]+ runs, ([0-9]+) coins collected, ([0-9]+) coins in all)")))
        << first.out;
    EXPECT_EQ(totals[1], totals[2]) << "every level's coins reached the balance";

    const Outcome second = run({"--headless", "--seconds", "0.5", "--dump-state"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const json dump = json::parse(second.out.substr(second.out.find('{')));
    const json& state = dump["state"];
    EXPECT_EQ(state["currentLevel"], 11);
    EXPECT_EQ(state["HighestUnlockedLevel"], 11);
    EXPECT_EQ(state["totalCoins"], std::stoi(totals[2]));
    EXPECT_EQ(dump["texts"]["Canvas/MainMenuParent/CurrentLevelTxt"]["text"], "Level 11");
    EXPECT_EQ(dump["texts"]["Canvas/TopBar/CoinCounter/TotalCoinsTxt"]["text"], totals[2].str());
}

// Breaks the hammer the moment the input opens: every run is lost.
class Saboteur : public engine::FrameHooks {
public:
    void onInput(engine::World&) override {
        if (!StaticChecks::canManualControl) return;
        GameplayManager* gm = GameplayManager::_instance();
        PlayerController* hammer = PlayerController::_instance();
        if (!gm || !hammer) return;
        hammer->HammerBreakFunc();
        gm->CreateEfxFunc(hammer->object().position(), "playerdie");
    }
};

TEST_F(AutoplayTest, BotStopsAfterFiveLostRunsInARow) {
    testsupport::seedStore(data.path(), {{"HighestUnlockedLevel", 3}, {"totalCoins", 12}});
    app::SessionConfig config;
    config.dataDir = data.path();
    engine::services::RecordingAnalytics analytics;
    config.analytics = &analytics;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    Saboteur saboteur;
    {
        auto session = std::make_unique<app::Session>(config);
        app::Autoplay bot(*session, 2, out);
        // The bot looks at the frame before the saboteur strikes in it.
        session->world().addHooks(&bot);
        session->world().addHooks(&saboteur);
        session->start();
        while (!bot.done() && session->world().time().gameTime < 200) session->step();
        EXPECT_TRUE(bot.done());
        EXPECT_TRUE(bot.failed());
        EXPECT_EQ(bot.runs(), 5);
        EXPECT_EQ(StaticChecks::currentLevel, 3) << "each replay plays the same level";
        EXPECT_EQ(StaticChecks::totalCoins, 12) << "a lost run credits nothing";
        session.reset();
    }
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    const std::regex lost(R"(level 3: lost in [0-9.]+ s, [0-9]+ taps, [0-9]+/[0-9]+ broken, 0 coins)");
    EXPECT_EQ(std::distance(std::sregex_iterator(printed.begin(), printed.end(), lost), std::sregex_iterator()), 5)
        << printed;
    EXPECT_NE(printed.find("autoplay: level 3 lost 5 times in a row; stopping"), std::string::npos) << printed;
    EXPECT_NE(printed.find("autoplay: 0 of 2 levels won in 5 runs"), std::string::npos) << printed;
}

}  // namespace
