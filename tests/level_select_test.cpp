// Level select through the real game scene: which buttons are open, a
// locked level, and choosing an older level.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/text.hpp"
#include "game/GameplayManager.hpp"
#include "ui/SettingsMenu.hpp"
#include "game_support.hpp"
#include "progress/LevelsHandler.hpp"
#include "state/StaticChecks.hpp"

namespace {

// Checks level select by seeding a store, launching the game and reading the buttons the running
// scene holds. openAt does the setup and returns the scene's LevelsHandler; open and number then
// read single buttons from it. What they return belongs to the current session, so a case that
// launches again resets the session first and fetches its objects anew.
class LevelSelectTest : public testsupport::GameTest {
protected:
    // The store is seeded before the launch because the launch takes its starting level from it.
    // The panel is then shown directly, without its menu button, and gets one frame.
    LevelsHandler& openAt(int highest) {
        testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", highest}});
        launch();
        GameplayManager::_instance()->settingsMenuRef->levelsMenuParent->setActive(true);
        session->step();
        LevelsHandler* levels = LevelsHandler::_instance();
        EXPECT_TRUE(levels);
        return *levels;
    }
    // Levels count from 1 and the button list from 0, so level 6 reads entry 5. Open needs
    // children 0 and 2 active and child 4 inactive; a button with any other mix counts as locked.
    static bool open(const LevelsHandler& h, int level) {
        const engine::Object* b = h.levelBtnParents[static_cast<std::size_t>(level - 1)].get();
        return b->child(0)->activeSelf() && b->child(2)->activeSelf() && !b->child(4)->activeSelf();
    }
    static std::string number(const LevelsHandler& h, int level) {
        return h.levelBtnParents[static_cast<std::size_t>(level - 1)]->child(2)->getComponent<engine::gui::Text>()->text;
    }
    std::string placedSet() const { return GameplayManager::_instance()->currentLevelGraphics()->name; }
};

TEST_F(LevelSelectTest, LevelsUpToTheHighestAreOpenAndNumbered) {
    struct Case {
        int highest, lastOpen;
    };
    // With 250 stored, the open levels end at 100, and a button past the hundredth would have to
    // be locked.
    for (const Case c : {Case{1, 1}, Case{5, 5}, Case{250, 100}}) {
        SCOPED_TRACE(c.highest);
        LevelsHandler& h = openAt(c.highest);
        ASSERT_GE(h.levelBtnParents.size(), 100u);
        for (int level = 1; level <= static_cast<int>(h.levelBtnParents.size()); ++level) {
            EXPECT_EQ(open(h, level), level <= c.lastOpen) << "level " << level;
            EXPECT_EQ(h.CheckUnlockedLevel(level), level <= c.lastOpen) << "level " << level;
        }
        EXPECT_EQ(number(h, c.lastOpen), std::to_string(c.lastOpen));
        session.reset();
    }
}

TEST_F(LevelSelectTest, ALockedLevelDoesNothing) {
    LevelsHandler& h = openAt(5);
    // With 5 as the highest, 6 is the first locked level. The handler is called directly, so it
    // has to refuse by itself.
    h.LevelSelectBtnFunc(6);
    // Several frames, so that a scene change started by mistake would show in the checks below.
    session->step(3);
    EXPECT_EQ(StaticChecks::currentLevel, 5);
    EXPECT_TRUE(GameplayManager::_instance()->settingsMenuRef->levelsMenuParent->activeSelf()) << "the same scene is still up";
}

TEST_F(LevelSelectTest, ChoosingThreeWhileSevenIsTheHighestPlaysThreeAndTheNextLaunchStartsAtSeven) {
    // What level 3 looks like when it is simply played.
    testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", 3}});
    launch();
    // Copied into a string, because the session that owns the set ends on the next line.
    const std::string levelThreeSet = placedSet();
    session.reset();

    LevelsHandler& h = openAt(7);
    // Kept just as a marker of the old scene: it is compared and never dereferenced.
    const engine::Object* before = GameplayManager::_instance()->hammerRef.get();
    // A tap on the button, as the player would.
    ASSERT_TRUE(h.levelBtnParents[2]->getComponent<engine::gui::Button>()->click());
    // Waits at most five frames for the new scene, recognised by a different hammer object; the
    // extra step after it gives that scene a frame of its own.
    for (int i = 0; i < 5 && GameplayManager::_instance()->hammerRef.get() == before; ++i) session->step();
    session->step();
    GameplayManager* gm = GameplayManager::_instance();
    EXPECT_EQ(StaticChecks::currentLevel, 3);
    EXPECT_EQ(StaticChecks::HighestUnlockedLevel, 7);
    EXPECT_EQ(gm->currentLevelTxt->text, "Level 3");
    EXPECT_EQ(placedSet(), levelThreeSet);
    EXPECT_FALSE(gm->settingsMenuRef->levelsMenuParent->activeSelf()) << "the new scene starts at its main menu";
    session.reset();

    // The same store serves this launch, so playing level 3 must not have lowered the stored 7.
    launch();
    EXPECT_EQ(StaticChecks::currentLevel, 7) << "a launch starts at the highest unlocked level";
}

}  // namespace
