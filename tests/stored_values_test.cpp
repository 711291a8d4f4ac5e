// Stored progress out of range never plays a level below 1, shows a negative
// balance, or wraps past the top of the int range.
#include <climits>

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/gui/text.hpp"
#include "game/GameplayManager.hpp"
#include "state/Counters.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "tests/game_support.hpp"

namespace {

using testsupport::GameTest;

// Checks the arithmetic of the counters at both ends of the int range, then the same limits
// through a running game. The game tests seed a store first and start a session on it afterwards,
// then compare the static counters, the level label or the store with the expected values. Between
// those steps the counters are shared static state, so each session has to start from its own
// seeded folder.
TEST(Counters, SaturateAtTheEndsOfTheIntRange) {
    EXPECT_EQ(saturatingAdd(2, 3), 5);
    EXPECT_EQ(saturatingAdd(INT_MAX, 152), INT_MAX);
    // This sum lands exactly on INT_MAX, while the one above would overshoot it by 152.
    EXPECT_EQ(saturatingAdd(INT_MAX - 1, 1), INT_MAX);
    EXPECT_EQ(saturatingAdd(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(saturatingAdd(-5, 3), -2);
}

TEST_F(GameTest, StoredLevelAndBalanceOutOfRangeReadAsTheNearestSoundValue) {
    struct Case {
        const char* name;
        int storedLevel, storedCoins;
        int level, coins;
        // Counted per bad value: INT_MIN for both gives level 1, balance 0 and 2 warnings.
        int warnings;
    };
    const Case cases[] = {
        {"level 0", 0, 10, 1, 10, 1},
        {"level -1", -1, 10, 1, 10, 1},
        {"level 10^9 is a level like any other", 1000000000, 10, 1000000000, 10, 0},
        {"the top level", INT_MAX, 0, INT_MAX, 0, 0},
        {"a negative balance", 3, -5, 3, 0, 1},
        {"both", INT_MIN, INT_MIN, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir d;
        testsupport::seedStore(d.path(), {{stored_key::HighestUnlockedLevel, c.storedLevel},
                                          {stored_key::totalCoins, c.storedCoins}});
        app::SessionConfig config;
        config.dataDir = d.path();
        config.analytics = &analytics;
        engine::log::Capture log;
        session = std::make_unique<app::Session>(config);
        session->start();
        // Ten steps at most, so a scene that never becomes active fails the checks below instead
        // of hanging the test.
        for (int i = 0; i < 10 && session->world().activeSceneIndex() != 1; ++i) session->step();
        session->step();
        EXPECT_EQ(StaticChecks::HighestUnlockedLevel, c.level);
        EXPECT_EQ(StaticChecks::currentLevel, c.level);
        EXPECT_EQ(StaticChecks::totalCoins, c.coins);
        EXPECT_EQ(log.count("stored \""), static_cast<std::size_t>(c.warnings));
        GameplayManager* gm = GameplayManager::_instance();
        ASSERT_NE(gm, nullptr);
        ASSERT_TRUE(gm->currentLevelTxt);
        EXPECT_EQ(gm->currentLevelTxt->text, "Level " + std::to_string(c.level));
        // The session belongs to the fixture and would outlive this pass, so it ends while its
        // folder and the log capture still exist.
        session.reset();
    }
}

// The top of the range: a won level and the way out keep the counters there.
TEST_F(GameTest, CountersAtTheTopStayThereInsteadOfWrapping) {
    testsupport::seedStore(dir.path(), {{stored_key::HighestUnlockedLevel, INT_MAX}, {stored_key::totalCoins, INT_MAX}});
    launch();
    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_NE(gm, nullptr);
    // With the balance already at INT_MAX, any positive amount would overflow a plain int
    // addition.
    gm->coinCounterRef->collectedCoins = 152;
    gm->LevelCompletedFunc();
    EXPECT_EQ(StaticChecks::HighestUnlockedLevel, INT_MAX);
    EXPECT_EQ(engine::store().getInt(stored_key::HighestUnlockedLevel, 0), INT_MAX);
    gm->NextLevelBtnFunc();
    EXPECT_EQ(StaticChecks::currentLevel, INT_MAX);
    EXPECT_EQ(StaticChecks::totalCoins, INT_MAX);
    EXPECT_EQ(engine::store().getInt(stored_key::totalCoins, 0), INT_MAX);
}

}  // namespace
