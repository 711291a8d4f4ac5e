// The pop-up message through the real game scene: its messages by key, its
// auto-close, and that closing it leaves the run's own routines alone.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "game/GameplayManager.hpp"
#include "state/GameEvents.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "ui/PopUpMessage.hpp"

namespace {

// Each case launches the game with atMenu(), which stores the controller and its pop-up in gm and
// popUp, then moves game time with runTo() and reads the result off the scene objects. Times are
// counted from the moment the first pop-up opens, and most checks sit slightly before or after the
// expected close. popUpShown() and message() read through the stored pointers, so atMenu() has to
// come first, and replay() renews them when the scene is replaced.
class PopUpTest : public testsupport::SoundGameTest {
protected:
    GameplayManager& atMenu() {
        launch();
        gm = GameplayManager::_instance();
        EXPECT_NE(gm, nullptr);
        popUp = gm->levelOffersRef->popUpMessageRef.get();
        EXPECT_NE(popUp, nullptr);
        return *gm;
    }
    double now() { return session->world().time().gameTime; }
    // Steps whole frames until game time reaches t. The 1e-6 slack keeps rounding in the summed
    // time from costing an extra frame; a t already passed steps nothing.
    void runTo(double t) {
        while (now() < t - 1e-6) session->step();
    }
    bool popUpShown() const { return popUp->popUpMsgParent->activeInHierarchy(); }
    const std::string& message() const { return popUp->popUpMsgTxt->text; }

    // Replays the level: the game scene comes again, with a new controller.
    GameplayManager& replay(GameplayManager& g) {
        // The Ref turns false once the old controller is destroyed, which is the signal that the
        // scene was swapped. After that g dangles, so callers must go on with the returned
        // reference.
        const engine::Ref<GameplayManager> old(&g);
        g.ReplayBtnFunc();
        for (int i = 0; i < 10 && old; ++i) session->step();
        EXPECT_FALSE(old);
        session->step();
        gm = GameplayManager::_instance();
        popUp = gm->levelOffersRef->popUpMessageRef.get();
        return *gm;
    }

    GameplayManager* gm = nullptr;
    PopUpMessage* popUp = nullptr;
};

TEST_F(PopUpTest, ShowsTheMessageOfItsKey) {
    struct Case {
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {"noInternet", "Please Check The Internet Connection"},
        {"adFail", "Ad Failed"},
        {"coinsAdded", "Coins Successfully Added"},
        {"levelSkipped", "Level Successfully Skiped"},
        {"lastLevelCompleted", "Thanks For Playing Our Game\nSee You Soon :)"},
        {"levelskipped", "parameter not match error!"},  // keys are matched case and all
        {"", "parameter not match error!"},
    };
    GameplayManager& g = atMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Closing first makes each row start hidden, so the shown check below can only be met by
        // this row's key.
        g.PopUpMsgParentDisableFunc();
        ASSERT_FALSE(popUpShown());
        g.PopUpMsgParentEnableFunc(c.key);
        EXPECT_TRUE(popUpShown());
        EXPECT_EQ(message(), c.message);
    }
}

TEST_F(PopUpTest, FirstAutoCloseClosesEveryPopUpOpenedSince) {
    GameplayManager& g = atMenu();
    const double t0 = now();
    g.PopUpMsgParentEnableFunc("adFail");
    runTo(t0 + 3);
    g.PopUpMsgParentEnableFunc("coinsAdded");
    EXPECT_EQ(message(), "Coins Successfully Added");
    // The second pop-up opened at t0 + 3 and would close by itself at t0 + 8, so a close between
    // 4.95 and 5.05 must be the first one's.
    runTo(t0 + 4.95);
    EXPECT_TRUE(popUpShown());
    runTo(t0 + 5.05);
    EXPECT_FALSE(popUpShown()) << "closed 2 s after the second, by the first one's close";

    // The second one's close was stopped with it: a third pop-up opened now
    // stays its full five seconds.
    const double t1 = now();
    g.PopUpMsgParentEnableFunc("noInternet");
    // Just past t0 + 8, when the second pop-up's own close was due. The third opened at about t0 +
    // 5.05 and is due only near t0 + 10.05.
    runTo(t0 + 8.1);
    EXPECT_TRUE(popUpShown());
    runTo(t1 + 5.05);
    EXPECT_FALSE(popUpShown());
}

TEST_F(PopUpTest, TapOnThePopUpClosesItAndItsPendingClose) {
    GameplayManager& g = atMenu();
    const double t0 = now();
    g.PopUpMsgParentEnableFunc("adFail");
    runTo(t0 + 1);
    ASSERT_TRUE(session->press("PopUpMsgParentDisableFunc"));
    EXPECT_FALSE(popUpShown());
    runTo(t0 + 2);
    g.PopUpMsgParentEnableFunc("coinsAdded");
    // t0 + 6 lies between the tapped pop-up's due close at t0 + 5 and this one's at t0 + 7.
    runTo(t0 + 6);
    EXPECT_TRUE(popUpShown()) << "the tapped pop-up's close must not close the next one";
    runTo(t0 + 7.05);
    EXPECT_FALSE(popUpShown());
}

TEST_F(PopUpTest, AutoCloseLeavesTheCelebrationRunning) {
    GameplayManager& g = atMenu();
    const double t0 = now();
    g.PopUpMsgParentEnableFunc("levelSkipped");
    runTo(t0 + 4);
    // The won level's celebration shows the panel 2.2 s after it starts,
    // 1.2 s after the pop-up closed itself.
    g.LevelCompletedFunc();
    runTo(t0 + 5.1);
    EXPECT_FALSE(popUpShown());
    EXPECT_FALSE(g.levelEndRef->levelPassFailMenuParent->activeSelf());
    // The panel is due at t0 + 6.2. It would stay hidden if the close at t0 + 5 had stopped the
    // controller's other routines too.
    runTo(t0 + 6.3);
    EXPECT_TRUE(g.levelEndRef->levelPassFailMenuParent->activeSelf());
}

TEST_F(PopUpTest, AutoCloseLeavesTheReviveCountdownRunning) {
    GameplayManager& g = atMenu();
    // Starting from false means the last check holds only if something set the flag during the
    // run.
    LevelRun::state().canManualControl = false;
    const double t0 = now();
    g.PopUpMsgParentEnableFunc("coinsAdded");
    runTo(t0 + 2);
    g.startRoutine(g.DelayGameplayManager(std::string(game_event::revive), 1.0f));
    // The countdown began at t0 + 2, so the pop-up's close at t0 + 5 falls in the middle of it.
    runTo(t0 + 5.1);
    EXPECT_FALSE(popUpShown());
    EXPECT_EQ(g.levelEndRef->reviveCountDownTxt->text, "G0");
    runTo(t0 + 6.1);
    EXPECT_FALSE(g.levelEndRef->reviveCountDownParent->activeSelf());
    EXPECT_TRUE(LevelRun::state().canManualControl) << "the countdown ended with the input open";
}

TEST_F(PopUpTest, SkippedLevelSaysSoOnceAtTheNextLevelStart) {
    GameplayManager& g = atMenu();
    EXPECT_FALSE(popUpShown());
    StaticChecks::canShowLevelSkipPopup = true;
    GameplayManager& next = replay(g);
    EXPECT_FALSE(StaticChecks::canShowLevelSkipPopup);
    EXPECT_TRUE(popUpShown());
    EXPECT_EQ(message(), "Level Successfully Skiped");

    // The first replay used up the flag, so this load finds it false and opens nothing.
    replay(next);
    EXPECT_FALSE(popUpShown());
}

}  // namespace
