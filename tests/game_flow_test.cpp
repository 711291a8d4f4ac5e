// The launch, the level start and the play button, through the real game
// scene run headless.
#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/gui/gui.hpp"
#include "game/GameplayManager.hpp"
#include "game/Initialiser.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "engine/services/recording_analytics.hpp"

using testsupport::GameTest;
using Status = engine::services::ProgressionStatus;

// The cases build their sessions by hand instead of through make(), because a case needs a data
// folder of its own: in the fixture's shared folder the keys stored by one case would still be
// there for the next.
TEST_F(GameTest, LaunchReadsTheStoredKeys) {
    struct Case {
        const char* name;
        // An empty list leaves the store without keys, so the first case checks the defaults:
        // music and vibration on, level 1, no coins, skin 0.
        std::vector<std::pair<const char*, int>> stored;
        int music, vibrate, highest, coins, skin;
    };
    const Case cases[] = {
        {"first launch", {}, 1, 1, 1, 0, 0},
        {"returning player",
         {{"musicOnOrOff", 0}, {"vibrateOnOrOff", 0}, {"HighestUnlockedLevel", 7}, {"totalCoins", 250},
          {"currentSelectedSkin", 3}, {"isSkinsUnlocked3", 1}},
         0, 0, 7, 250, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir d;
        {
            // The store sits in a block of its own so that it is closed, with its writes in the
            // file, before the session reads the same folder.
            engine::Store s;
            s.open(d.path() / "store.db");
            for (auto& [k, v] : c.stored) s.setInt(k, v);
        }
        app::SessionConfig config;
        config.dataDir = d.path();
        config.analytics = &analytics;
        session = std::make_unique<app::Session>(config);
        session->start();
        session->step();
        EXPECT_EQ(StaticChecks::musicOnOrOff, c.music);
        EXPECT_EQ(StaticChecks::vibrateOnOrOff, c.vibrate);
        EXPECT_EQ(StaticChecks::HighestUnlockedLevel, c.highest);
        EXPECT_EQ(StaticChecks::currentLevel, c.highest) << "a launch starts at the highest unlocked level";
        EXPECT_EQ(StaticChecks::totalCoins, c.coins);
        EXPECT_EQ(StaticChecks::currentSelectedSkin, c.skin) << "an owned selected skin comes back at launch";
        EXPECT_TRUE(StaticChecks::isRandomColorsSkinUnlocked);
        EXPECT_EQ(StaticChecks::isRandomColorsSkinSelected, 0);
        // The session is a fixture member and would outlive d, so it has to end here, before d's
        // destructor removes the folder it works in.
        session.reset();
    }
}

TEST_F(GameTest, LaunchSetsThePlatformAndClearsThePendingSkipMessage) {
    engine::services::deviceFacts().graphicsVersion = "OpenGL ES 3.2 Mesa 22.3.6";
    StaticChecks::canShowLevelSkipPopup = true;
    app::Session& s = make();
    // Setting the flag again after make() means it is true when start() runs, whatever building
    // the session did to it. The false below therefore comes from the launch itself.
    StaticChecks::canShowLevelSkipPopup = true;  // as a skip reward left it earlier in the process
    s.start();
    s.step();
    EXPECT_TRUE(StaticChecks::velmoAndroid);
    EXPECT_FALSE(StaticChecks::velmoIOS);
    EXPECT_FALSE(StaticChecks::velmoEditor);
    EXPECT_EQ(StaticChecks::deviceGraphicApi, "OpenGL ES 3.2 Mesa 22.3.6");
    EXPECT_FALSE(StaticChecks::canShowLevelSkipPopup);
}

// The rows fit a step of 0.04 s times the time scale when the graphics version names "OpenGL ES
// 2.0", and a plain 0.02 s otherwise. At scale 0.5 the first branch gives 0.04 * 0.5 = 0.02.
TEST_F(GameTest, PhysicsStepRuleAtLaunch) {
    struct Case {
        const char* graphics;
        float timeScale;
        float expectedStep;
    };
    const Case cases[] = {
        {"OpenGL ES 2.0 Mesa 22.3.6", 1.0f, 0.04f},
        {"OpenGL ES 2.0", 0.5f, 0.02f},
        {"OpenGL ES 3.0 Mesa 22.3.6", 1.0f, 0.02f},
        {"opengl es 2.0", 1.0f, 0.02f},  // the test is case-sensitive
        {"Null renderer", 1.0f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graphics);
        engine::services::deviceFacts().graphicsVersion = c.graphics;
        app::Session& s = make();
        // The time belongs to the session's world, so the scale can be set after make() at the
        // earliest, and it must be set before start() because the launch works out the step from
        // it.
        s.world().time().timeScale = c.timeScale;
        s.start();
        s.step();
        EXPECT_FLOAT_EQ(s.world().time().fixedDeltaTime, c.expectedStep);
        // Assigning a new session in make() would build it before the old one is destroyed. The
        // reset keeps two sessions from being alive at once on the same data folder.
        session.reset();
    }
}

// The host object exists in both builds and the switch decides just whether it is active, so a
// lookup by name succeeds either way.
TEST_F(GameTest, AnalyticsHostFollowsThePartnerTestSwitch) {
    for (bool partnerBuild : {false, true}) {
        SCOPED_TRACE(partnerBuild ? "partner test build" : "store build");
        app::Session& s = make();
        StaticChecks::isTestingWithTessaro = partnerBuild;
        s.start();
        s.step();
        engine::Object* host = s.world().findObject("AnalyticsHost");
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->activeSelf(), !partnerBuild);
        session.reset();
        // TearDown restores the session and the device facts but not this static, so it is put
        // back by hand for the tests that follow in the same process.
        StaticChecks::isTestingWithTessaro = false;
    }
}

TEST_F(GameTest, LoadingLabelPulses) {
    // A triangle wave over two seconds of game time.
    const std::pair<double, float> samples[] = {{0.0, 0.0f}, {0.5, 0.5f}, {1.0, 1.0f}, {1.5, 0.5f}, {2.0, 0.0f}, {3.25, 0.75f}};
    // Alpha climbs from 0 to 1 in the first second of a period and falls back in the next. For t =
    // 3.25 the time into the period is 1.25, and 2 - 1.25 gives 0.75.
    for (auto [t, alpha] : samples) EXPECT_NEAR(Initialiser::loadingAlpha(t), alpha, 1e-6) << "t = " << t;

    app::Session& s = make();
    s.start();
    s.step();  // the first frame, at game time 0
    engine::Object* label = s.world().findObject("Canvas/LoadingText");
    ASSERT_NE(label, nullptr);
    auto* text = label->getComponent<engine::gui::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Loading...");
    EXPECT_FLOAT_EQ(text->color.a, 0.0f);
}

TEST_F(GameTest, LaunchLoadsTheGameSceneInTheBackground) {
    app::Session& s = make();
    s.start();
    EXPECT_EQ(s.world().activeSceneIndex(), 0);
    s.step();
    EXPECT_EQ(s.world().activeSceneIndex(), 0) << "the load completes on a later frame";
    // The count bounds the wait: a load that does not complete ends the loop after five frames and
    // fails the check below instead of hanging the test.
    for (int i = 0; i < 5 && s.world().activeSceneIndex() != 1; ++i) s.step();
    EXPECT_EQ(s.world().activeSceneIndex(), 1);
    EXPECT_EQ(s.world().findObject("Initialiser"), nullptr) << "the launch scene is gone";
    EXPECT_NE(s.world().findObject("AnalyticsHost"), nullptr) << "the analytics host stays";
}

TEST_F(GameTest, LevelStartResetsTheLevelAndWritesTheCaptions) {
    testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", 7}, {"totalCoins", 42}});
    app::Session& s = make();
    // Leftovers of an earlier level in this process.
    LevelRun::state().isLevelFinish = true;
    // The leftovers differ from what a level start is expected to write (9 against 0 or 1, flags
    // inverted), so a field the start forgets to reset shows up as a failure.
    LevelRun::state().canCheckForGameOver = false;
    LevelRun::state().bonusPuckLaunchCount = 9;
    LevelRun::state().currentLevelBlockCount = 9;
    LevelRun::state().collectedCoinsTemp = 9;
    LevelRun::state().isGoalCompleted = true;
    s.start();
    for (int i = 0; i < 5; ++i) s.step();
    ASSERT_EQ(s.world().activeSceneIndex(), 1);

    EXPECT_FALSE(LevelRun::state().isLevelFinish);
    EXPECT_TRUE(LevelRun::state().canCheckForGameOver);
    EXPECT_EQ(LevelRun::state().bonusPuckLaunchCount, 1);
    EXPECT_EQ(LevelRun::state().currentLevelBlockCount, 0);
    EXPECT_EQ(LevelRun::state().collectedCoinsTemp, 0);
    EXPECT_FALSE(LevelRun::state().isGoalCompleted);

    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_NE(gm, nullptr);
    // Two coin figures are kept apart here: the level's own count starts at 0, while the caption
    // further down shows the stored balance of 42.
    EXPECT_EQ(gm->coinCounterRef->collectedCoins, 0);
    ASSERT_TRUE(gm->currentLevelTxt && gm->levelAtGameplayTxt && gm->coinCounterRef->totalCoinsTxt);
    EXPECT_EQ(gm->currentLevelTxt->text, "Level 7");
    EXPECT_TRUE(gm->currentLevelTxt->object().activeInHierarchy());
    EXPECT_EQ(gm->levelAtGameplayTxt->text, "Level 7");
    EXPECT_FALSE(gm->levelAtGameplayTxt->object().activeInHierarchy());
    EXPECT_EQ(gm->coinCounterRef->totalCoinsTxt->text, "42");
    EXPECT_FALSE(gm->coinCounterRef->collectedCoinsStatusParent->activeSelf());
    EXPECT_FALSE(gm->PlayerLifeStatusParent->activeSelf());
    EXPECT_FALSE(gm->cheerUpDialogueParent->activeSelf());
    // The size together with the first and last entries pins the list and its order without
    // repeating it in full.
    ASSERT_EQ(gm->cheerUpDialogues.size(), 13u);
    EXPECT_EQ(gm->cheerUpDialogues.front(), "GOOOAAAL!");
    EXPECT_EQ(gm->cheerUpDialogues.back(), "WOOOOOOW!");
    EXPECT_EQ(analytics.initialiseCount(), 1);
    EXPECT_TRUE(analytics.events().empty()) << "nothing is sent before play";
    EXPECT_FALSE(LevelRun::state().canManualControl);
}

TEST_F(GameTest, CoinBalanceIsShownEveryFrame) {
    app::Session& s = launch();
    // The balance is changed behind the controller's back, with no call to tell it. One frame is
    // enough for the label to follow, so the caption is refreshed from the static and not on a
    // coin event.
    StaticChecks::totalCoins = 1234;
    s.step();
    EXPECT_EQ(GameplayManager::_instance()->coinCounterRef->totalCoinsTxt->text, "1234");
}

TEST_F(GameTest, PlaySendsTheStartEventAndOpensTheGateAfterADelay) {
    testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", 3}});
    app::Session& s = make();
    // The press is queued for game time 1.0 before the session starts. runUntil(1.0) stops short
    // of the frame that delivers it, which is why the event list is still empty afterwards and the
    // next step() fills it.
    s.pressAt("PlayBtnFunc", 1.0);
    s.start();
    s.runUntil(1.0);
    EXPECT_TRUE(analytics.events().empty());
    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_TRUE(gm->mainMenuParent->activeSelf());

    s.step();  // the frame at 1.0 s: the press
    ASSERT_EQ(analytics.events().size(), 1u);
    // The event carries the status, the application version and the level as text. The "3" comes
    // from the seeded highest level, which the launch makes the current one.
    EXPECT_EQ(analytics.events()[0], (engine::services::RecordingAnalytics::Event{
                                         Status::Start, engine::services::deviceFacts().applicationVersion, "3"}));
    EXPECT_FALSE(gm->mainMenuParent->activeSelf());
    EXPECT_TRUE(gm->coinCounterRef->collectedCoinsStatusParent->activeSelf());
    EXPECT_FALSE(LevelRun::state().canManualControl);

    // The gate opens at the first frame 0.2 s after the press.
    const double pressedAt = s.world().time().gameTime;
    // At 1/60 s a frame the delay takes 12 frames. The 1e-6 absorbs rounding in the summed game
    // time, which could otherwise leave the 12th frame just under 0.2 and send the loop round once
    // more with the gate already open.
    while (s.world().time().gameTime < pressedAt + 0.2 - 1e-6) {
        EXPECT_FALSE(LevelRun::state().canManualControl) << "at " << s.world().time().gameTime;
        s.step();
    }
    EXPECT_TRUE(LevelRun::state().canManualControl);
    EXPECT_NEAR(s.world().time().gameTime - pressedAt, 0.2, 1e-6);
}

TEST_F(GameTest, NoAnalyticsInAPartnerTestBuild) {
    app::Session& s = make();
    StaticChecks::isTestingWithTessaro = true;
    s.pressAt("PlayBtnFunc", 0.5);
    s.start();
    // Half a second passes after the press, well beyond the 0.2 s delay of the gate, so the run
    // has started by the time the checks are made.
    s.runUntil(1.0);
    EXPECT_EQ(analytics.initialiseCount(), 0);
    EXPECT_TRUE(analytics.events().empty());
    EXPECT_TRUE(LevelRun::state().canManualControl) << "the run itself starts as usual";
    StaticChecks::isTestingWithTessaro = false;
}

TEST_F(GameTest, PhysicsStepRuleAtPlay) {
    // The play step applies the rule again with the time scale of that moment.
    engine::services::deviceFacts().graphicsVersion = "OpenGL ES 2.0 Mesa";
    app::Session& s = launch();
    s.world().time().timeScale = 0.5f;
    // The launch ran at scale 1, for which the rule gives 0.04, so reading 0.02 here shows that
    // the press worked the step out anew. No frame is needed between the press and the check.
    ASSERT_TRUE(s.press("PlayBtnFunc"));
    EXPECT_FLOAT_EQ(s.world().time().fixedDeltaTime, 0.02f);
}

TEST_F(GameTest, DelayedEventPurposesAreComparedExactly) {
    app::Session& s = launch();
    GameplayManager* gm = GameplayManager::_instance();
    // The near misses differ from "gameStart" just by letter case or a trailing space, so a
    // comparison that folds case or trims would open the gate and fail.
    for (const char* purpose : {"GameStart", "gamestart", "gameStart ", "nothing"}) {
        SCOPED_TRACE(purpose);
        engine::RoutineHandle h = gm->startRoutine(gm->DelayGameplayManager(purpose, 0.2f));
        EXPECT_TRUE(h.running());
        s.step();
        EXPECT_FALSE(h.running()) << "an unknown purpose ends after one frame";
        // Thirty frames are 0.5 s, more than twice the delay passed in, so a gate that was going
        // to open would have done so by now.
        s.step(30);
        EXPECT_FALSE(LevelRun::state().canManualControl);
    }
    gm->startRoutine(gm->DelayGameplayManager("gameStart", 0.2f));
    // The delay of 0.2 s is 12 frames, and the 13th leaves room for rounding.
    s.step(13);
    EXPECT_TRUE(LevelRun::state().canManualControl);
}

TEST_F(GameTest, LevelCompletedEventFinishesTheLevelAndClosesTheGate) {
    app::Session& s = launch();
    GameplayManager* gm = GameplayManager::_instance();
    LevelRun::state().canManualControl = true;
    gm->startRoutine(gm->DelayGameplayManager("levelcompleted", 5.0f));
    EXPECT_TRUE(LevelRun::state().isLevelFinish) << "set the moment it is requested";
    // Five seconds are 300 frames. Checking after 299 and again after 301 leaves a frame on either
    // side for rounding while still pinning the delay.
    s.step(299);
    EXPECT_TRUE(LevelRun::state().canManualControl);
    s.step(2);
    EXPECT_FALSE(LevelRun::state().canManualControl);
}

TEST_F(GameTest, ReviveCountdownLabels) {
    app::Session& s = launch();
    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_TRUE(gm->levelEndRef->reviveCountDownParent && gm->levelEndRef->reviveCountDownTxt);
    const double started = s.world().time().gameTime;
    gm->startRoutine(gm->DelayGameplayManager("revive", 1.0f));
    EXPECT_TRUE(gm->levelEndRef->reviveCountDownParent->activeSelf());
    // The labels last a second each, and sampling them at the half second keeps the checks clear
    // of the changes. The last label is spelled with the digit zero, and the comparison is exact.
    const std::pair<double, const char*> expected[] = {{0.5, "3"}, {1.5, "2"}, {2.5, "1"}, {3.5, "G0"}};
    for (auto [at, label] : expected) {
        while (s.world().time().gameTime < started + at) s.step();
        EXPECT_EQ(gm->levelEndRef->reviveCountDownTxt->text, label) << "at " << at << " s";
        EXPECT_TRUE(gm->levelEndRef->reviveCountDownParent->activeSelf());
    }
    while (s.world().time().gameTime < started + 4.05) s.step();
    EXPECT_EQ(gm->levelEndRef->reviveCountDownTxt->text, "");
    EXPECT_FALSE(gm->levelEndRef->reviveCountDownParent->activeSelf());
}

TEST_F(GameTest, ReloadKeepsTheGameStateAndRefreshesTheController) {
    app::Session& s = launch();
    GameplayManager* first = GameplayManager::_instance();
    ASSERT_NE(first, nullptr);
    engine::Ref<GameplayManager> firstRef(first);
    StaticChecks::totalCoins = 77;
    // Nothing is stored in this test, so a launch gives level 1. Level 2 in the caption after the
    // reload therefore comes from the static that survived, not from the store.
    StaticChecks::currentLevel = 2;
    LevelRun::state().collectedCoinsTemp = 5;
    s.world().loadSceneAsync(1);
    s.step(3);
    GameplayManager* second = GameplayManager::_instance();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(firstRef) << "the old controller went with its scene";
    // Ids are compared and not addresses, since the new controller may be allocated where the old
    // one was.
    EXPECT_NE(second->handleId(), firstRef.id);
    EXPECT_EQ(StaticChecks::totalCoins, 77);
    EXPECT_EQ(StaticChecks::currentLevel, 2);
    EXPECT_EQ(LevelRun::state().collectedCoinsTemp, 0);
    EXPECT_EQ(second->currentLevelTxt->text, "Level 2");
}

TEST_F(GameTest, CameraRigDriftsToTheOrigin) {
    app::Session& s = launch();
    GameplayManager* gm = GameplayManager::_instance();
    ASSERT_TRUE(gm->mainCameraRef);
    // The frame takes off a share of the remaining distance, so the rig slows as it nears the
    // origin: from 8 it moves 8 * 8/60 = 1.067 and ends at about 6.933.
    gm->mainCameraRef->setPosition({0, 8, 0});
    s.step();
    // One frame of 1/60 s moves it 8/60 of the way.
    EXPECT_NEAR(gm->mainCameraRef->position().y, 8.0f * (1.0f - 8.0f / 60.0f), 1e-4);
}
