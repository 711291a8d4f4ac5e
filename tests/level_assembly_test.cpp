// Level assembly and colour themes: which block set a level gets, its target,
// and the colours of the materials and the fog.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_settings.hpp"
#include "game/GameplayManager.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "tests/scene_json.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Color;

// The position is (n - 1) mod r, because levels count from 1 and list indexes from 0. Level 6 over
// 4 entries gives 5 mod 4 = 1, and level 17 over 16 gives 16 mod 16 = 0.
TEST(LevelCycle, PositionsAndRounding) {
    struct Case {
        int n, r, position;
    };
    // A number or list length of zero or less must give position 0, with no division by zero and
    // no negative index. The last case is large enough to wrap many times: 1000000 mod 7 is 1.
    const Case cases[] = {{1, 5, 0}, {5, 5, 4}, {6, 5, 0}, {6, 4, 1}, {17, 16, 0}, {16, 16, 15},
                          {0, 5, 0}, {-3, 5, 0}, {4, 0, 0}, {4, -2, 0}, {1, 1, 0}, {1000001, 7, 1000000 % 7}};
    for (const Case& c : cases)
        EXPECT_EQ(GameplayManager::FindSerialwiseNumOfXByRoutineOfX(c.n, c.r), c.position) << c.n << " of " << c.r;

    // The capture starts after the table has run, so it holds the line of this single call and the
    // count of 1 is exact.
    engine::log::Capture log;
    GameplayManager::FindSerialwiseNumOfXByRoutineOfX(6, 4);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("serialwisenumberofX : 6 and routine of x : 4"), std::string::npos);

    struct Round {
        int roundOf, number, result;
    };
    // Rounding goes toward zero to a multiple of roundOf: 17 by 5 gives 15 and -17 gives -15. The
    // sign of roundOf does not matter, and a roundOf of 0 gives 0. The last case guards the edge
    // where INT_MIN / -1 does not fit in an int.
    const Round rounds[] = {{5, 17, 15}, {5, -17, -15}, {0, 17, 0}, {-5, 17, 15}, {3, 2, 0}, {-1, INT_MIN, INT_MIN}};
    for (const Round& c : rounds) EXPECT_EQ(GameplayManager::GetRoundOfX(c.roundOf, c.number), c.result);
}

// The shipped game scene with block sets of our own: 3 low, 2 medium, 2 high,
// each with its own target, told apart by name.
class LevelAssemblyTest : public testsupport::GameTest {
protected:
    testsupport::TempDir content;

    // The shipped content is copied to a temporary directory and edited there before a session
    // reads it. contentDir is set last, so a launch after this sees the finished files.
    void SetUp() override {
        GameTest::SetUp();
        fs::copy(CRUMBLO_CONTENT_DIR, content.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        nlohmann::json templates = nlohmann::json::array();
        // Adds one template and returns its name, so that the lists below are filled while the
        // templates are made. The targets differ from set to set, so a wrong set also shows as a
        // wrong target.
        auto blockSet = [&](const std::string& name, int target) {
            templates.push_back({{"name", name},
                                 {"components", {{{"type", "LevelsVariables"}, {"breakableObjCount", target}}}},
                                 {"children", {{{"name", "Block"}}}}});
            return name;
        };
        nlohmann::json low = {blockSet("Low1", 1), blockSet("Low2", 2), blockSet("Low3", 4)};
        nlohmann::json medium = {blockSet("Medium1", 5), blockSet("Medium2", 6)};
        nlohmann::json high = {blockSet("High1", 7), blockSet("High2", 8)};
        templates.push_back({{"name", "NoTarget"}, {"children", {{{"name", "Block"}}}}});
        fs::create_directories(content.path() / "templates");
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before a session opens the file. The scene is written back below in the same way.
        std::ofstream(content.path() / "templates" / "test_block_sets.json") << nlohmann::json{{"templates", templates}}.dump(2);

        const fs::path scene = content.path() / "scenes" / "game.json";
        nlohmann::json game = nlohmann::json::parse(std::ifstream(scene));
        nlohmann::json& board = testsupport::runPart(game, "LevelBoard");
        board["lowLevelsGraphicsPrefabs"] = low;
        board["MediumLevelsGraphicsPrefabs"] = medium;
        board["HighLevelsGraphicsPrefabs"] = high;
        // The key counts come from the shipped scene, and the colour cases are computed from them.
        // A palette with more or fewer keys then needs no new numbers in the tests.
        outer1 = board["outerColorGradient1"].size();
        outer2 = board["outerColorGradient2"].size();
        fogKeys = board["fogColorGradient"].size();
        std::ofstream(scene) << game.dump(2);
        contentDir = content.path();
    }

    // Seeds the save with the highest unlocked level and launches, which makes that level the one
    // played. The returned reference belongs to the running session, so nothing may use it after
    // session.reset().
    GameplayManager& at(int level) {
        testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", level}});
        launch();
        GameplayManager* gm = GameplayManager::_instance();
        EXPECT_NE(gm, nullptr);
        return *gm;
    }
    // A missing block set comes back as a readable name, so a comparison fails with a message and
    // does not dereference null.
    std::string placed() {
        engine::Object* o = GameplayManager::_instance()->currentLevelGraphics();
        return o ? o->name : std::string("<none>");
    }

    std::size_t outer1 = 0, outer2 = 0, fogKeys = 0;
};

// Levels 1 to 3 walk through the three low sets in order. After that the index comes from the
// level and the list from a draw, so a case names one candidate from each list.
TEST_F(LevelAssemblyTest, LowListPlaysInOrderThenMediumOrHigh) {
    struct Case {
        int level;
        std::vector<std::string> allowed;
        int target;  // 0: depends on the set drawn
    };
    // Level 5 gives (5 - 1) mod 2 = 0, the first set of either list. Targets from level 4 on
    // depend on the draw, so 0 skips that check.
    const Case cases[] = {
        {1, {"Low1"}, 1}, {2, {"Low2"}, 2}, {3, {"Low3"}, 4},
        {4, {"Medium2", "High2"}, 0},  // index (4 - 1) mod 2 = 1
        {5, {"Medium1", "High1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        GameplayManager& gm = at(c.level);
        const std::string name = placed();
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), name), c.allowed.end()) << name;
        engine::Object* set = gm.currentLevelGraphics();
        ASSERT_NE(set, nullptr);
        // Parent and start position are checked before the first extra step, while the set still
        // stands where it was placed.
        EXPECT_EQ(set->parent(), gm.levelBoardRef->allLevelGraphicParent.get());
        EXPECT_EQ(set->position(), gm.levelBoardRef->levelGraphicsStartSpawnPosRef->position());
        session->step();  // the block set's components start
        EXPECT_EQ(LevelRun::state().brokenObjCount, 0);
        if (c.target) {
            EXPECT_EQ(LevelRun::state().minObjBreakToCompleteLevel, c.target);
        }
        // Ending the session here lets the next case seed its own level and start from a new
        // launch.
        session.reset();
    }
}

// Repeats level 5 with the fixed seeds 1 to 12 and collects the sets placed. The session is built
// by hand because each run needs its own seed.
TEST_F(LevelAssemblyTest, LaterLevelsDrawBothListsOverReloads) {
    std::set<std::string> seen;
    for (int seed = 1; seed <= 12; ++seed) {
        testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", 5}});
        app::SessionConfig c;
        c.dataDir = dir.path();
        c.contentDir = contentDir;
        c.analytics = &analytics;
        c.seed = static_cast<std::uint64_t>(seed);
        session = std::make_unique<app::Session>(c);
        session->start();
        session->runUntil(0.5);
        seen.insert(placed());
        session.reset();
    }
    // Equality checks two things at once: both lists were drawn at least once, and no draw left
    // index 0.
    EXPECT_EQ(seen, (std::set<std::string>{"Medium1", "High1"}));
}

// The outer colour is indexed by (level - 1) mod the keys of both outer gradients together, and
// fog and ground by (level - 1) mod the fog keys. The two cycles wrap at different levels when
// their lengths differ.
TEST_F(LevelAssemblyTest, ColoursCycleOverTheLevels) {
    // With a single outer colour level 2 would wrap to index 0, and the first case below could not
    // expect 1.
    ASSERT_GT(outer1 + outer2, 1u);
    GameplayManager& first = at(1);
    const std::vector<Color> outerTable = first.outerColorTable();
    ASSERT_EQ(outerTable.size(), outer1 + outer2);
    EXPECT_EQ(outerTable.front(), first.levelBoardRef->outerColorGradient1.keyColor(0));
    EXPECT_EQ(outerTable[outer1], first.levelBoardRef->outerColorGradient2.keyColor(0)) << "the second gradient follows the first";
    // These colours are copied by value because the session that owns the materials ends before
    // the later levels are compared with them.
    const Color level1Outer = first.levelBoardRef->outerMat->color(engine::render::Material::kColor);
    const Color level1Fog = engine::render::RenderSettings::active(session->world())->fogColor;
    EXPECT_EQ(level1Outer, outerTable[0]);
    EXPECT_EQ(first.levelBoardRef->innerMat->color(engine::render::Material::kColor), first.innerColorTable()[0]);
    EXPECT_EQ(first.levelBoardRef->groundMat->color(engine::render::Material::kColor), first.levelBoardRef->groundColorGradient.keyColor(0));
    session.reset();

    struct Case {
        int level;
        std::size_t outer, fog;
    };
    // With 6 outer and 4 fog keys, for example, level 7 gives outer 0 and fog 6 mod 4 = 2, while
    // level 5 gives outer 4 and fog 0. So each cycle is seen at its own wrap.
    const Case cases[] = {{2, 1, 1}, {static_cast<int>(outer1 + outer2) + 1, 0, (outer1 + outer2) % fogKeys},
                          {static_cast<int>(fogKeys) + 1, fogKeys % (outer1 + outer2), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        GameplayManager& gm = at(c.level);
        EXPECT_EQ(LevelBoard::currentOuterColor, static_cast<int>(c.outer));
        EXPECT_EQ(gm.levelBoardRef->outerMat->color(engine::render::Material::kColor), gm.outerColorTable()[c.outer]);
        auto* air = engine::render::RenderSettings::active(session->world());
        ASSERT_NE(air, nullptr);
        EXPECT_TRUE(air->fog);
        EXPECT_EQ(air->fogStartDistance, 10);
        EXPECT_EQ(air->fogEndDistance, 70);
        EXPECT_EQ(air->fogColor, gm.levelBoardRef->fogColorGradient.keyColor(c.fog));
        EXPECT_EQ(gm.levelBoardRef->groundMat->color(engine::render::Material::kColor), gm.levelBoardRef->groundColorGradient.keyColor(c.fog));
        // At a wrap the colour must equal the one saved from level 1's session, which does not
        // rely on the table of the session under test.
        if (c.outer == 0) {
            EXPECT_EQ(gm.levelBoardRef->outerMat->color(engine::render::Material::kColor), level1Outer);
        }
        if (c.fog == 0) {
            EXPECT_EQ(air->fogColor, level1Fog);
        }
        session.reset();
    }
}

TEST_F(LevelAssemblyTest, BlockSetWithoutTargetKeepsThePreviousOne) {
    // Level 1 with the low list's first set without a target. Content like
    // that is refused at start-up, so the set loses its target after the
    // checks: the template is made again, empty.
    LevelRun::state().minObjBreakToCompleteLevel = 1;
    testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", 1}});
    make().world().createTemplate("Low1");
    session->start();
    // The loop stops after ten frames, so a game scene that never becomes active fails the checks
    // below and does not hang the test.
    for (int i = 0; i < 10 && session->world().activeSceneIndex() != 1; ++i) session->step();
    session->step();
    // The values 3 and 9 differ from a fresh count of 0 and from the target of 1 set above.
    // Finding them again after the next step shows that a set without a target wrote neither.
    LevelRun::state().brokenObjCount = 3;
    LevelRun::state().minObjBreakToCompleteLevel = 9;  // what a previous level left
    session->step();
    EXPECT_EQ(placed(), "Low1");
    EXPECT_EQ(LevelRun::state().brokenObjCount, 3);
    EXPECT_EQ(LevelRun::state().minObjBreakToCompleteLevel, 9);
}

}  // namespace
