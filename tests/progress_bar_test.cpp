// The level progress bar: the fill fraction, the badges, the two themes the
// play button paints, the fill's easing, and the block indicators.
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/corner_gradient.hpp"
#include "engine/gui/image.hpp"
#include "engine/gui/text.hpp"
#include "game/GameplayManager.hpp"
#include "progress/LevelProgressHandler.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"

namespace {

using engine::Color;
using engine::gui::CornerGradient;
using Theme = LevelProgressHandler::ProgressBarTheme;

// Tests the fraction function directly on the static LevelRun counters, and everything else on the
// widgets of a launched game scene. atLevel() seeds the saved level and launches, reload() brings
// a new handler within the same session, and play() presses the button that shows the bar and
// paints its theme. The counters, the theme and the target fill are static, while the widgets
// belong to one scene, so a handler reference has to be fetched anew after each load.
TEST(ProgressBarFraction, WholePercentTruncatedAndCappedBelowFull) {
    struct Case {
        int broken, target;
        float fraction;
    };
    // 2 of 3 is 66.67 percent, cut to 66 and returned as 0.66; 100 of 100 would be 1.0 and is held
    // at 0.99. The INT_MAX row needs arithmetic wider than int, since INT_MAX times 100 does not
    // fit.
    const Case cases[] = {
        {0, 3, 0.0f},       {1, 3, 0.33f},     {2, 3, 0.66f},  // truncated, not rounded
        {1, 20, 0.05f},     {9, 100, 0.09f},   {10, 100, 0.10f}, {29, 100, 0.29f},
        {99, 100, 0.99f},   {100, 100, 0.99f}, {5, 3, 0.99f},  // a finished level never shows full
        {INT_MAX, 1, 0.99f},                                   // far above the target
        {-1, 3, 0.0f},      {INT_MIN, 3, 0.0f},
        {1, 0, 0.99f},                                         // a target below 1 counts as 1
    };
    for (const Case& c : cases) {
        LevelRun::state().brokenObjCount = c.broken;
        LevelRun::state().minObjBreakToCompleteLevel = c.target;
        EXPECT_FLOAT_EQ(LevelProgressHandler::GetAllPlayersInPercentageFunc(), c.fraction)
            << c.broken << " of " << c.target;
    }
    // A plain TEST has no fixture to tidy up after it, so the shared statics are put back here;
    // otherwise the last row's counters would stay for later cases.
    StaticChecks::resetToDefaults();
    LevelRun::resetState();
}

class ProgressBarTest : public testsupport::GameTest {
protected:
    // The game scene of a launch at `level`, on its main menu.
    LevelProgressHandler& atLevel(int level) {
        // Seeding has to come before launch(), because the launch reads the level from the store.
        testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", level}});
        launch();
        return handler();
    }
    LevelProgressHandler& handler() {
        LevelProgressHandler* h = LevelProgressHandler::_instance();
        EXPECT_NE(h, nullptr);
        return *h;
    }
    // The game scene loaded again, as the next level or a replay loads it.
    LevelProgressHandler& reload() {
        // The step lets the load take effect before the new handler is looked up. Handlers and
        // widgets fetched earlier must not be used afterwards.
        session->world().loadScene(1);
        session->step();
        return handler();
    }
    void play() {
        // A failed ASSERT_TRUE returns from play() only: the test is marked as failed, but its
        // caller carries on.
        ASSERT_TRUE(session->press("PlayBtnFunc"));
        session->step();
    }
    // Whether the corner gradient is on, for the current-level text, the
    // next-level text, the badge, the fill and the track.
    using Switches = std::array<bool, 5>;
    static Switches gradientsOn(const LevelProgressHandler& bar) {
        // Generic because the widgets are both texts and images. The widget's type is therefore
        // dependent, and getComponent needs the template keyword to parse.
        auto on = [](const auto& widget) { return widget->object().template getComponent<CornerGradient>()->enabled(); };
        return {on(bar.levelProgressBarCurrentLevelTxt), on(bar.levelProgressBarNextLevelTxt),
                on(bar.levelProgressBarCurrentLevelImage), on(bar.levelProgressBarFillImage),
                on(bar.levelProgressBarUnFillImage)};
    }
    static void expectColor(Color actual, Color expected, const char* what) {
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " channel " << i;
    }
    static constexpr Color kBlack{0, 0, 0, 1};
};

TEST_F(ProgressBarTest, HiddenOnTheMainMenuWithAnEmptyFill) {
    LevelProgressHandler& bar = atLevel(1);
    EXPECT_FALSE(bar.levelProgressBarParent->activeInHierarchy());
    EXPECT_FALSE(bar.lastLevelImage->object().activeSelf());
    EXPECT_TRUE(bar.levelProgressBarNextLevelTxt->object().activeSelf());
    EXPECT_FLOAT_EQ(bar.levelProgressBarFillImage->fillAmount(), 0.0f);
    EXPECT_FLOAT_EQ(LevelProgressHandler::currentFillAmount, 0.0f);
    EXPECT_EQ(LevelProgressHandler::currentProgressBarTheme, Theme::themeSingleColorStyleTwo2);
    // Thirty more frames show that the bar does not appear by itself while nobody presses play.
    session->step(30);
    EXPECT_FALSE(bar.levelProgressBarParent->activeInHierarchy());
}

TEST_F(ProgressBarTest, BadgesReadTheLevelAndTheNextInOneSize) {
    struct Case {
        int level;
        const char *current, *next;
        int fontSize;
    };
    // The rows sit where the digit count changes. The size follows the current level and serves
    // both badges: 99 keeps 35 although the next badge already reads 100, and 999 keeps 30 beside
    // 1000.
    const Case cases[] = {
        {99, "99", "100", 35}, {100, "100", "101", 30}, {999, "999", "1000", 30}, {1000, "1000", "1001", 25}};
    for (const Case& c : cases) {
        session.reset();  // the next launch reads the level seeded into the same store
        LevelProgressHandler& bar = atLevel(c.level);
        EXPECT_EQ(bar.levelProgressBarCurrentLevelTxt->text, c.current) << c.level;
        EXPECT_EQ(bar.levelProgressBarNextLevelTxt->text, c.next) << c.level;
        EXPECT_EQ(bar.levelProgressBarCurrentLevelTxt->fontSize, c.fontSize) << c.level;
        EXPECT_EQ(bar.levelProgressBarNextLevelTxt->fontSize, c.fontSize) << c.level;
    }
}

TEST_F(ProgressBarTest, SingleColourThemePaintsTheBadgeAndFillInTheLevelColour) {
    LevelProgressHandler& bar = atLevel(2);
    // Taken before play() so that the check further down can show that painting the theme leaves
    // the track's colour alone.
    const Color track = bar.levelProgressBarUnFillImage->color;
    play();

    GameplayManager& gm = *GameplayManager::_instance();
    const Color level = gm.outerColorTable().at(LevelBoard::currentOuterColor);
    EXPECT_TRUE(bar.levelProgressBarParent->activeInHierarchy());
    // current-level text, next-level text, badge, fill, track
    EXPECT_EQ(gradientsOn(bar), (Switches{true, false, false, false, false}));
    expectColor(bar.levelProgressBarCurrentLevelImage->color, level, "badge");
    expectColor(bar.levelProgressBarFillImage->color, level, "fill");
    expectColor(bar.levelProgressBarUnFillImage->color, track, "track");
    expectColor(bar.levelProgressBarCurrentLevelTxt->color, kBlack, "current level");
    expectColor(bar.levelProgressBarNextLevelTxt->color, kBlack, "next level");

    // The badge keeps a translucent colour's alpha; the fill is always opaque.
    bar.LevelProgressBarSetSingleColorFunc(Color(0.2f, 0.4f, 0.6f, 0.5f));
    expectColor(bar.levelProgressBarCurrentLevelImage->color, Color(0.2f, 0.4f, 0.6f, 0.5f), "badge");
    expectColor(bar.levelProgressBarFillImage->color, Color(0.2f, 0.4f, 0.6f, 1.0f), "fill");
}

TEST_F(ProgressBarTest, RandomColourSkinKeepsTheRainbowAndBlacksOnlyTheCurrentLevel) {
    atLevel(2);
    // The first handler fixed its theme before this flag was set, so its reference is dropped and
    // the reload creates one that sees the skin.
    StaticChecks::isRandomColorsSkinSelected = 1;
    LevelProgressHandler& bar = reload();
    EXPECT_EQ(LevelProgressHandler::currentProgressBarTheme, Theme::thememultiColorStyleZero0);
    // These four colours are recorded before play(), since this theme must leave them as they are
    // and blacken just the current-level text.
    const Color fill = bar.levelProgressBarFillImage->color;
    const Color track = bar.levelProgressBarUnFillImage->color;
    const Color badge = bar.levelProgressBarCurrentLevelImage->color;
    const Color next = bar.levelProgressBarNextLevelTxt->color;
    play();

    EXPECT_TRUE(bar.levelProgressBarParent->activeInHierarchy());
    // The exact reverse of the single-colour theme: there only the current-level text keeps its
    // gradient, here it is the only one to lose it.
    EXPECT_EQ(gradientsOn(bar), (Switches{false, true, true, true, true}));
    expectColor(bar.levelProgressBarCurrentLevelTxt->color, kBlack, "current level");
    expectColor(bar.levelProgressBarFillImage->color, fill, "fill");
    expectColor(bar.levelProgressBarUnFillImage->color, track, "track");
    expectColor(bar.levelProgressBarCurrentLevelImage->color, badge, "badge");
    expectColor(bar.levelProgressBarNextLevelTxt->color, next, "next level");

    // The theme is the one of the scene's creation: the skin turned off mid-level waits for the next load.
    StaticChecks::isRandomColorsSkinSelected = 0;
    bar.LevelProgressBarSetSingleColorFunc(Color(1, 0, 0, 1));
    expectColor(bar.levelProgressBarFillImage->color, fill, "fill");
    reload();
    EXPECT_EQ(LevelProgressHandler::currentProgressBarTheme, Theme::themeSingleColorStyleTwo2);
}

TEST_F(ProgressBarTest, FillEasesTowardTheTargetEachFrame) {
    LevelProgressHandler& bar = atLevel(1);
    play();
    engine::gui::Image& fill = *bar.levelProgressBarFillImage;
    // The share of the remaining distance covered in one frame. At 0 the fill would never move and
    // at 1 it would arrive in a single frame, so either would leave no easing to test.
    const float s = bar.fillTime * session->frameTime();
    ASSERT_GT(s, 0.0f);
    ASSERT_LT(s, 1.0f);

    // 1 of 2 broken is 50 percent, which makes the target 0.5.
    LevelRun::state().minObjBreakToCompleteLevel = 2;
    LevelRun::state().brokenObjCount = 1;
    float expected = fill.fillAmount();
    for (int frame = 0; frame < 20; ++frame) {
        session->step();
        // Each frame closes the share s of the gap that is left. With s = 0.1 and a start at 0,
        // the fill would go 0.05, 0.095, 0.1355, so the steps shrink as it nears 0.5.
        expected += (0.5f - expected) * s;
        ASSERT_NEAR(fill.fillAmount(), expected, 1e-5f) << "frame " << frame;
    }
    // The static holds the target, so it is already at 0.5 while the image still lags behind.
    EXPECT_FLOAT_EQ(LevelProgressHandler::currentFillAmount, 0.5f);
    EXPECT_LT(fill.fillAmount(), 0.5f);
    session->step(600);
    EXPECT_NEAR(fill.fillAmount(), 0.5f, 1e-3f);

    // A step that would overshoot stops at the target; none leaves the fill where it is.
    LevelRun::state().brokenObjCount = 2;
    // With frames longer than a millisecond this puts the share above 1, so an unlimited step
    // would pass the target. It has to land on 0.99, the capped fraction for 2 of 2.
    bar.fillTime = 1000;
    session->step();
    EXPECT_FLOAT_EQ(fill.fillAmount(), 0.99f);
    // With a share of 0 the fill must stay at 0.99 even though the target has dropped back to 0.
    bar.fillTime = 0;
    LevelRun::state().brokenObjCount = 0;
    session->step(5);
    EXPECT_FLOAT_EQ(fill.fillAmount(), 0.99f);
}

TEST_F(ProgressBarTest, BlockIndicatorsHideWhateverTheListLengths) {
    LevelProgressHandler& bar = atLevel(1);
    engine::World& world = session->world();
    // Builds n new objects with an Image under the bar's parent. The world keeps the objects; the
    // list holds just references to them.
    auto images = [&](int n) {
        std::vector<engine::Ref<engine::gui::Image>> list;
        for (int i = 0; i < n; ++i)
            list.emplace_back(&world.createObject("Block", bar.levelProgressBarParent.get())
                                   .addComponent<engine::gui::Image>());
        return list;
    };
    // Looks at activeSelf() because the parent is itself hidden on the main menu;
    // activeInHierarchy() would be false there even if no indicator had been switched off.
    auto allHidden = [&] {
        for (const auto* list : {&bar.filledLevelBlockImages, &bar.unfilledLevelBlockImages, &bar.currentLevelBlockImages})
            for (const auto& image : *list)
                if (image->object().activeSelf()) return false;
        return true;
    };

    bar.filledLevelBlockImages = images(3);
    bar.unfilledLevelBlockImages = images(3);
    bar.currentLevelBlockImages = images(3);
    {
        // The inner scope ends this capture before the next one opens, so each counts the messages
        // of its own call.
        engine::log::Capture log;
        bar.DisableAllBlocksProgressFunc();
        EXPECT_TRUE(allHidden());
        EXPECT_EQ(log.count("block indicator"), 0u);
    }

    // With lengths 3, 1 and 0, a loop that ran all lists to the longest length would read past the
    // shorter two. Each must be hidden to its own end, and the mismatch logged once.
    bar.filledLevelBlockImages = images(3);
    bar.unfilledLevelBlockImages = images(1);
    bar.currentLevelBlockImages = {};
    engine::log::Capture log;
    play();  // the play button hides them too
    EXPECT_TRUE(allHidden());
    EXPECT_EQ(log.count("block indicator lists differ in length (filled 3, unfilled 1, current 0)"), 1u);
}

}  // namespace
