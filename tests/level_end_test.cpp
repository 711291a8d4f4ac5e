// The end of a level through the real game scene: the panel a won or lost run
// shows, the revive window, the ways out and what they credit, and the
// feedback (coin counter, effects, vibration, camera shake, celebration).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "engine/audio/vibration.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/image.hpp"
#include "engine/physics/physics.hpp"
#include "engine/tween/tweener.hpp"
#include "game/CameraShake.hpp"
#include "game/GameplayManager.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/NonBreakable.hpp"
#include "player/PlayerController.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "engine/audio/recording_vibration.hpp"

namespace {

using engine::Object;
using Status = engine::services::ProgressionStatus;
using engine::audio::RecordingVibrator;

class LevelEndTest : public testsupport::SoundGameTest {
protected:
    // The vibrator is a global pointer to the member buzz. It is installed after the base set-up,
    // stays in place through the base tear-down, and is cleared before the fixture and its
    // recorder go.
    void SetUp() override {
        SoundGameTest::SetUp();
        engine::audio::setVibrator(&buzz);
    }
    void TearDown() override {
        SoundGameTest::TearDown();
        engine::audio::setVibrator(nullptr);
    }

    // The game scene of a launch whose newest level is `highest`, playing `level`.
    GameplayManager& atLevel(int level, int highest, int coins = 0) {
        testsupport::seedStore(dir.path(), {{"HighestUnlockedLevel", highest}, {"totalCoins", coins}});
        launch();
        // Set after the launch, so that it replaces the level the launch chose. A level below the
        // highest one stands for replaying an older level.
        StaticChecks::currentLevel = level;
        gm = GameplayManager::_instance();
        EXPECT_NE(gm, nullptr);
        // The launch may have made sounds, buzzes and events of its own. Clearing the recorders
        // lets a test expect exact lists for what it does next.
        sounds.clear();
        buzz.clear();
        analytics.clear();
        return *gm;
    }
    engine::World& world() { return session->world(); }
    double now() { return world().time().gameTime; }
    // Frames until `seconds` of game time have passed since `from`.
    void runTo(double from, double seconds) {
        while (now() < from + seconds - 1e-6) session->step();
    }
    // The level won or lost now, and `after` seconds of game time run.
    void endLevel(GameplayManager& g, bool won, double after) {
        // The moment is taken before the end is triggered, so `after` counts from the win or loss
        // itself. A win is a plain call, while game over is a routine that has to be started.
        const double endedAt = now();
        if (won)
            g.LevelCompletedFunc();
        else
            g.startRoutine(g.GameOverFunc());
        runTo(endedAt, after);
    }
    // Asks about the whole parent chain, so an element that is switched on inside a hidden panel
    // counts as not shown. An empty reference counts as not shown too.
    static bool shown(const engine::Ref<Object>& o) { return o && o->activeInHierarchy(); }
    // Reads the title's own switch and ignores its parents, unlike shown().
    bool titleShown() const { return gm->levelEndRef->passOrFailTxt->object().activeSelf(); }

    RecordingVibrator buzz;
    GameplayManager* gm = nullptr;
};

// What the level-end panel shows, element by element.
struct Panel {
    bool panel, title;
    const char* titleText;  // when the title shows
    std::optional<bool> xPercent;  // nullopt: left as it was
    bool revive, next, coins2x, skip, replay;
};

// Each case ends level 4 in one way, waits, and compares every element of the panel. The waits
// fall just after the changes: 2.25 s follows the 2.2 s celebration, and 4.05 s follows the TRY
// AGAIN at 4 s.
TEST_F(LevelEndTest, PanelOfEachEndOfALevel) {
    struct Case {
        const char* name;
        bool won;
        bool canRevive;
        double after;  // seconds after the end
        Panel expect;
        bool runLost;  // what the controller tells the bot
        std::vector<std::string> heard;  // of the offer's and the lost run's sounds
    };
    const Case cases[] = {
        {"won", true, true, 2.25, {true, true, "LEVEL 4 COMPLETED", false, false, true, true, false, false}, false, {}},
        {"lost, revive on offer", false, true, 0.05, {true, false, "", false, true, false, false, false, false}, false,
         {"revive_offer"}},
        {"lost, 4 s after the offer", false, true, 4.05, {true, true, "TRY AGAIN", false, false, false, false, true, true}, true,
         {"revive_offer", "try_again"}},
        {"lost, no revive left", false, false, 0.05, {true, true, "TRY AGAIN", std::nullopt, false, false, false, true, true}, true,
         {"try_again"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameplayManager& g = atLevel(4, 4);
        g.levelEndRef->canRevive = c.canRevive;
        // The progress label is left shown, to see who hides it.
        g.levelEndRef->XPercentCompletedTxt->object().setActive(true);
        sounds.clear();
        if (c.won) g.coinCounterRef->collectedCoins = 12;  // the coin reward is offered only with coins to multiply
        endLevel(g, c.won, c.after);
        // Other clips may play in between, so the two names of interest are filtered out with
        // their order and repeats kept.
        std::vector<std::string> heard;
        for (const std::string& clip : sounds.clips())
            if (clip == "revive_offer" || clip == "try_again") heard.push_back(clip);
        EXPECT_EQ(heard, c.heard);
        const Panel& e = c.expect;
        EXPECT_EQ(shown(g.levelEndRef->levelPassFailMenuParent), e.panel);
        EXPECT_EQ(titleShown(), e.title);
        if (e.title) {
            EXPECT_EQ(g.levelEndRef->passOrFailTxt->text, e.titleText);
        }
        // The label was switched on before the end. An expected false therefore means this path
        // hid it, and nullopt falls back to true, meaning the path left it alone.
        EXPECT_EQ(g.levelEndRef->XPercentCompletedTxt->object().activeSelf(), e.xPercent.value_or(true));
        EXPECT_EQ(shown(g.levelEndRef->reviveBtn), e.revive);
        EXPECT_EQ(shown(g.levelEndRef->nextLevelBtn), e.next);
        EXPECT_EQ(shown(g.levelEndRef->coins2xBtn), e.coins2x);
        EXPECT_EQ(shown(g.levelEndRef->skipLevelBtn), e.skip);
        EXPECT_EQ(shown(g.levelEndRef->replayBtn), e.replay);
        // For a lost run this requires the game-over check to be off. For a won run the expression
        // is false whatever the flag holds, so the flag is not tested there.
        EXPECT_FALSE(LevelRun::state().canCheckForGameOver && !c.won);
        // While the revive is still on offer the run does not count as lost. It does once the
        // offer has lapsed or when there was none.
        EXPECT_EQ(g.runLost(), c.runLost);
        end();
    }
}

// The card behind the title (with the level's coins) shows only with its
// title: the revive disc stands alone, and no empty card waits for TRY AGAIN.
TEST_F(LevelEndTest, TheCardShowsOnlyWithItsTitle) {
    struct Case {
        const char* name;
        bool won;
        double after;  // seconds after the end
        bool card;
    };
    // The revive window closes about 3.1 s after the loss and the title comes at 4 s, so 3.6 s
    // falls in the gap where neither of them shows.
    const Case cases[] = {
        {"won", true, 2.25, true},
        {"revive on offer", false, 1.0, false},
        {"after the revive window, before TRY AGAIN", false, 3.6, false},
        {"TRY AGAIN", false, 4.1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameplayManager& g = atLevel(4, 4);
        endLevel(g, c.won, c.after);
        // Found by its path in the scene. The lookup has to return the card while it is hidden as
        // well, since two of the cases expect exactly that.
        Object* card = world().findObject("Canvas/LevelPassFailMenuParent/Card");
        ASSERT_NE(card, nullptr);
        // The panel around the card is up at all four moments, so a hidden card is hidden by
        // itself and not by its parent.
        EXPECT_TRUE(shown(g.levelEndRef->levelPassFailMenuParent));
        EXPECT_EQ(card->activeInHierarchy(), c.card);
        // The limit of 3.2 s lies just past the end of the window: a loss at 1.0 s still shows the
        // button, at 3.6 s and 4.1 s it does not.
        EXPECT_EQ(shown(g.levelEndRef->reviveBtn), !c.won && c.after < 3.2);
        end();
    }
}

// A lost run credits no coins, so an older level has no coin reward to offer.
TEST_F(LevelEndTest, LostRunOffersSkipOnTheNewestLevelAndNoCoinRewardOnAnOlderOne) {
    struct Case {
        int level, highest;
        bool skip;
    };
    // Level 5 of 5 is the newest and may be skipped. Level 3 of 5 has already been passed, so
    // there is nothing to skip.
    for (const Case c : {Case{5, 5, true}, Case{3, 5, false}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        GameplayManager& g = atLevel(c.level, c.highest);
        // Without a revive the game-over routine goes straight to the final panel, so one frame is
        // enough and the window need not run out.
        g.levelEndRef->canRevive = false;
        g.startRoutine(g.GameOverFunc());
        session->step();
        EXPECT_EQ(shown(g.levelEndRef->skipLevelBtn), c.skip);
        EXPECT_FALSE(shown(g.levelEndRef->coins2xBtn));
        EXPECT_TRUE(shown(g.levelEndRef->replayBtn));
        ASSERT_EQ(analytics.events().size(), 1u) << "no revive left: the run has failed";
        EXPECT_EQ(analytics.events()[0].status, Status::Fail);
        // The event carries the level number as text in field2, and it must be the level played,
        // not the highest one unlocked.
        EXPECT_EQ(analytics.events()[0].field2, std::to_string(c.level));
        end();
    }
}

// Runs the timer routine by itself and notes when the fill moves. 31 steps of 0.1 s give the 3.1 s
// that the other tests allow for the offer.
TEST_F(LevelEndTest, ReviveWindowFillsInThirtyOneSteps) {
    GameplayManager& g = atLevel(1, 1);
    auto* fill = g.levelEndRef->reviveBtn->getComponent<engine::gui::Image>();
    ASSERT_NE(fill, nullptr);
    // The button is switched on by hand because the game-over routine, which would show it, is
    // bypassed here.
    g.levelEndRef->reviveBtn->setActive(true);
    const double start = now();
    g.startRoutine(g.ReviveTimerFunc());
    std::vector<double> steps;  // when the fill changed
    float last = fill->fillAmount();
    // The limit of 5 s ends the loop if the routine never hides the button, and the step count
    // below then reports the failure.
    while (g.levelEndRef->reviveBtn->activeSelf() && now() < start + 5) {
        session->step();
        // The last step may leave a fill that is already full unchanged, so the button going away
        // counts as a step too.
        if (fill->fillAmount() != last || !g.levelEndRef->reviveBtn->activeSelf()) {
            steps.push_back(now() - start);
            last = fill->fillAmount();
        }
    }
    ASSERT_EQ(steps.size(), 31u) << "the last step fills to the end and hides the button";
    // A wait ends on a whole frame, so the times can come slightly late. The tolerance is wider
    // for the last step because 31 waits add up their delays.
    EXPECT_NEAR(steps.front(), 0.1, 0.02);
    EXPECT_NEAR(steps.back(), 3.1, 0.05);
    EXPECT_FLOAT_EQ(last, 1.0f) << "past 1 shows a full fill";
    EXPECT_FALSE(g.levelEndRef->reviveBtn->activeSelf());
    // Letting the window run out fails the run, and this must be reported once.
    ASSERT_EQ(analytics.events().size(), 1u);
    EXPECT_EQ(analytics.events()[0].status, Status::Fail);
}

TEST_F(LevelEndTest, WinningUnlocksOnlyTheNewestLevel) {
    struct Case {
        int level, highest, storedAfter;
    };
    // Winning level 5 of 5 moves the highest level to 6. Winning level 3 of 5 leaves it at 5, so
    // replaying an old level neither raises nor lowers the progress.
    for (const Case c : {Case{5, 5, 6}, Case{3, 5, 5}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        GameplayManager& g = atLevel(c.level, c.highest);
        g.LevelCompletedFunc();
        // Everything here is read without a step after the win: the unlock, its stored copy and
        // the title are written at once, not when the panel appears. The default of -1 would
        // expose a key that was never stored.
        EXPECT_EQ(StaticChecks::HighestUnlockedLevel, c.storedAfter);
        EXPECT_EQ(engine::store().getInt("HighestUnlockedLevel", -1), c.storedAfter);
        EXPECT_EQ(g.levelEndRef->passOrFailTxt->text, "LEVEL " + std::to_string(c.level) + " COMPLETED");
        ASSERT_EQ(analytics.events().size(), 1u);
        EXPECT_EQ(analytics.events()[0].status, Status::Complete);
        end();
    }
}

// Starts with 100 coins and 40 collected, so one credit gives 140 and a second would show as 180.
// Next moves from level 3 to 4, while replay stays on 3.
TEST_F(LevelEndTest, EachWayOutCreditsTheLevelsCoinsOnce) {
    struct Case {
        const char* handler;
        int levelAfter;
    };
    for (const Case c : {Case{"NextLevelBtnFunc", 4}, Case{"ReplayBtnFunc", 3}}) {
        SCOPED_TRACE(c.handler);
        GameplayManager& g = atLevel(3, 5, 100);
        g.coinCounterRef->collectedCoins = 40;
        // The two share a place on the panel: only the one of this way out shows.
        (std::string(c.handler) == "NextLevelBtnFunc" ? g.levelEndRef->nextLevelBtn : g.levelEndRef->replayBtn)->setActive(true);
        g.levelEndRef->levelPassFailMenuParent->setActive(true);
        runTo(now(), GameplayManager::kPanelTapDelay);  // the panel's buttons take taps from then
        ASSERT_TRUE(session->press(c.handler));
        // A second press, and the skip reward's own call, while the level reloads.
        session->press(c.handler);
        // These direct calls do not go through the button press, so the handlers themselves must
        // ignore a second way out. The level must not advance twice, and the single click sound
        // shows that the repeats were silent.
        g.NextLevelBtnFunc();
        g.ReplayBtnFunc();
        EXPECT_EQ(StaticChecks::totalCoins, 140);
        EXPECT_EQ(engine::store().getInt("totalCoins", -1), 140);
        EXPECT_EQ(StaticChecks::currentLevel, c.levelAfter);
        EXPECT_EQ(sounds.clips(), std::vector<std::string>{"ButtonClick"});
        // The reference empties when the old manager is destroyed, which is how the reload is
        // noticed. After that g dangles, and the checks go through the new instance.
        const engine::Ref<GameplayManager> old(&g);
        for (int i = 0; i < 5 && old; ++i) session->step();
        EXPECT_FALSE(old) << "the game scene was loaded again";
        session->step(2);
        GameplayManager* fresh = GameplayManager::_instance();
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->coinCounterRef->collectedCoins, 0);
        EXPECT_EQ(fresh->currentLevelTxt->text, "Level " + std::to_string(c.levelAfter));
        EXPECT_TRUE(shown(fresh->mainMenuParent));
        // Checked again after the reload, because the new scene must not credit the old level's
        // coins a second time.
        EXPECT_EQ(StaticChecks::totalCoins, 140);
        end();
    }
}

// A won level's coins all reach the balance at any frame rate: the count
// credits one coin per 0.01 s of game time however long the frames, and the
// way out adds whatever it has not credited yet.
TEST_F(LevelEndTest, EveryRevealedCoinReachesTheBalanceAtAnyFrameRate) {
    // The three moments at which the level is left: after the full count, in the middle of it, and
    // after it with coins that the counter never saw.
    enum class Leave { atThePanel, duringTheCount, afterALateBreak };
    struct Way {
        const char* name;
        Leave leave;
        int stored;  // coins the level adds to the balance
    };
    // The first two ways must both bring 152 coins, since leaving early loses nothing. The late
    // break adds 30 more, which makes 152 + 30 = 182.
    const Way ways[] = {
        {"next level when the panel shows", Leave::atThePanel, 152},
        {"out 0.3 s into the count", Leave::duringTheCount, 152},
        {"a break after the count ended", Leave::afterALateBreak, 182},
    };
    // At 20 fps a frame lasts 0.05 s and has to credit about five coins, at 60 fps one or two. A
    // count of one coin per frame would fall behind at the lower rates.
    for (const int fps : {20, 30, 60}) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::to_string(fps) + " fps, " + w.name);
            const float dt = 1.0f / static_cast<float>(fps);
            GameplayManager& g = atLevel(2, 2, 100);
            // Kept to see the reload at the end. The plain reference g says nothing about whether
            // the manager still exists.
            const engine::Ref<GameplayManager> level(&g);
            // The breaks of the level revealed 152 coins; the last one won it.
            LevelRun::state().collectedCoinsTemp = 152;
            const double wonAt = now();
            // Both routines are started at the win with their own delays, so the count runs ahead
            // of the completion and the panel.
            g.startRoutine(g.DelayGameplayManager("coincollected", 2.5f));
            g.startRoutine(g.DelayGameplayManager("levelcompleted", 5.0f));
            int countingFrames = 0;
            // The limit is counted from the win, not from the call, so successive calls share one
            // clock. A frame in which the counter rises is counted once, however many coins it
            // credited.
            auto until = [&](const std::function<bool()>& done, double limit) {
                while (!done() && now() < wonAt + limit) {
                    const int before = g.coinCounterRef->collectedCoins;
                    session->advance(dt);
                    if (g.coinCounterRef->collectedCoins > before) ++countingFrames;
                }
            };
            // The checks confirm that this moment falls inside the count. The handler is called
            // directly because the panel with its button is not up yet, and it has to add the
            // coins still uncounted.
            if (w.leave == Leave::duringTheCount) {
                until([] { return false; }, 3.3);
                ASSERT_GT(g.coinCounterRef->collectedCoins, 0);
                ASSERT_LT(g.coinCounterRef->collectedCoins, 152) << "still counting";
                g.NextLevelBtnFunc();  // as the skip reward calls it
            } else {
                // Counted by about 1.5 s after the count began, at every rate.
                until([] { return false; }, 4.8);
                EXPECT_EQ(g.coinCounterRef->collectedCoins, 152);
                // These 30 coins arrive when the counter has already finished at 152. The counter
                // stays there, and the way out must still find them.
                if (w.leave == Leave::afterALateBreak) LevelRun::state().collectedCoinsTemp += 30;
                until([&] { return shown(g.levelEndRef->nextLevelBtn); }, 10.0);
                ASSERT_TRUE(shown(g.levelEndRef->nextLevelBtn));
                EXPECT_EQ(g.coinCounterRef->collectedCoins, 152) << "the count had ended before the late break";
                const double shownAt = now();
                // The panel's buttons ignore taps for a short time after it appears, so the press
                // waits that long.
                until([&] { return now() >= shownAt + GameplayManager::kPanelTapDelay; }, 11.0);
                ASSERT_TRUE(session->press("NextLevelBtnFunc"));
            }
            // From 100 coins this gives 252, or 282 with the late break, both in memory and in the
            // store.
            EXPECT_EQ(StaticChecks::totalCoins, 100 + w.stored);
            EXPECT_EQ(engine::store().getInt("totalCoins", -1), 100 + w.stored);
            // Every coin popped up; the buzzes come once a frame.
            std::size_t countBuzzes = 0, popUpBuzzes = 0;
            // Requests of 15 belong to the count and those of 10 to the coin pop-ups. Each kind
            // must match the number of frames that counted, not the number of coins, or several
            // coins in one frame would stack their buzzes.
            for (int r : buzz.requests()) {
                if (r == 15) ++countBuzzes;
                if (r == 10) ++popUpBuzzes;
            }
            EXPECT_EQ(countBuzzes, static_cast<std::size_t>(countingFrames));
            EXPECT_EQ(popUpBuzzes, countBuzzes);
            // Exactly once: the count stops, and the reload adds nothing more.
            for (int i = 0; i < 10 && level; ++i) session->advance(dt);
            EXPECT_FALSE(level) << "the next level loaded";
            session->advance(dt);
            EXPECT_EQ(StaticChecks::totalCoins, 100 + w.stored);
            EXPECT_EQ(StaticChecks::currentLevel, 3);
            end();
        }
    }
}

// Counts the contacts a trigger hears from the hammer (in a count that
// outlives the trigger: a won level's obstacles go).
struct HammerContacts : engine::Component {
    // Points at a counter owned by the test, so the count can still be read after this component
    // is destroyed. Null means nobody is counting.
    int* heard = nullptr;
    void onTriggerContact(engine::Collider& other) override {
        if (heard && other.tag() == "Player") ++*heard;
    }
};

// Hands the hammer's head to a breakable and an obstacle in one frame, in a given order.
struct OneFrameContacts : engine::FrameHooks {
    // The components are borrowed and called in the order listed. The list is emptied after the
    // calls, so a contact is reported in one frame and not repeated in the next.
    std::vector<engine::Component*> order;
    engine::Collider* head = nullptr;
    void onInput(engine::World&) override {
        for (engine::Component* c : order) c->onTriggerContact(*head);
        order.clear();
    }
};

// One swing that breaks the last required object and touches a post: the
// level is won and stays won, in whichever order the frame reports them.
TEST_F(LevelEndTest, ASwingThatWinsTheLevelCannotLoseIt) {
    enum class Contacts { oneSwing, breakThenPost, postThenBreak, postAFrameBefore };
    const std::pair<const char*, Contacts> cases[] = {
        {"one swing over both", Contacts::oneSwing},
        {"the break, then the post", Contacts::breakThenPost},
        {"the post, then the break", Contacts::postThenBreak},
        // The swing's way back breaks the clay after the post broke the hammer.
        {"the post a frame before the break", Contacts::postAFrameBefore},
    };
    for (const auto& [name, contacts] : cases) {
        // The hammer is lost in one case only, where the post is touched a whole frame before the
        // break. When both come in the same frame the win spares it in either order, and the
        // checks below turn on this flag.
        const bool hammerLost = contacts == Contacts::postAFrameBefore;
        SCOPED_TRACE(name);
        atLevel(1, 1);
        ASSERT_TRUE(session->press("PlayBtnFunc"));
        // Control comes some frames after the play button, and a tap before that would not swing.
        // The wait is capped at 30 frames.
        for (int i = 0; i < 30 && !LevelRun::state().canManualControl; ++i) session->step();
        ASSERT_TRUE(LevelRun::state().canManualControl);
        PlayerController& hammer = *PlayerController::_instance();
        Object& head = *hammer.object().find("Top_Breakable");
        // Where the head's middle stands in the hit pose.
        const Object& h = hammer.object();
        // The turn takes the hammer from its present rotation to the hit rotation. Applied to the
        // head's offset from the hammer's position, it gives the landing place: an offset of (0,
        // 2, 0) turned 90 degrees about z becomes (-2, 0, 0).
        const engine::Quat turn = hammer.hammerHitLastPosRef->rotation() * glm::inverse(h.rotation());
        const engine::Vec3 spot = h.position() + turn * (head.position() - h.position());
        // The clay stands 0.3 to one side of the landing place and the post 0.3 to the other, so
        // that a single swing can reach both.
        Object& clay = world().instantiate(*world().findTemplate("BreakableClayNormal"), spot + engine::Vec3(0.3f, 0, 0),
                                           engine::Quat(1, 0, 0, 0));
        Object& post = world().instantiate(*world().findTemplate("ObstaclePost"), spot - engine::Vec3(0.3f, 0, 0),
                                           engine::Quat(1, 0, 0, 0));
        int postHeard = 0;
        post.addComponent<HammerContacts>().heard = &postHeard;
        // Two frames let the new objects start before anything touches them. The target is set
        // afterwards to one more than the broken count, so that the next break wins.
        session->step(2);
        LevelRun::state().minObjBreakToCompleteLevel = LevelRun::state().brokenObjCount + 1;
        analytics.clear();
        sounds.clear();

        // The world is given the address of this local object, so it has to be removed again
        // before the case's scope ends.
        OneFrameContacts hook;
        world().addHooks(&hook);
        hook.head = head.getComponent<engine::Collider>();
        auto* breakable = clay.getComponent<BreakableObject>();
        auto* obstacle = post.getComponent<NonBreakable>();
        // This case lets physics report the contacts of a real swing. The others leave the hammer
        // alone and pass the contacts in through the hook, which fixes their order.
        if (contacts == Contacts::oneSwing) session->tapAt(0);
        if (contacts == Contacts::breakThenPost) hook.order = {breakable, obstacle};
        if (contacts == Contacts::postThenBreak) hook.order = {obstacle, breakable};
        // The obstacle gets a frame of its own here. The shared step further down then delivers
        // the break one frame later.
        if (hammerLost) {
            hook.order = {obstacle};
            session->step();
            hook.order = {breakable};
        }
        session->step();
        world().removeHooks(&hook);
        const double wonAt = now();
        // The counter is checked for the real swing alone, because the hook calls NonBreakable
        // directly and passes the counting component by.
        if (contacts == Contacts::oneSwing) {
            ASSERT_EQ(postHeard, 1) << "the swing touched the post";
        }
        // The breakable's flag drops when it breaks. The static flag of NonBreakable, checked
        // below, stays up unless the post really broke the hammer.
        ASSERT_FALSE(breakable->onlyOnce) << "the swing broke the clay";
        ASSERT_TRUE(LevelRun::state().isLevelFinish);
        EXPECT_EQ(LevelRun::state().canManualControl, !hammerLost) << "the hammer is whole";
        EXPECT_EQ(head.getComponent<engine::physics::Fracture>()->shattered(), hammerLost);
        EXPECT_EQ(NonBreakable::onlyOnce, !hammerLost);

        // Through the celebration and 10 s of the won panel.
        bool reviveOffered = false, panelSeen = false, titleKept = true;
        // The sum is 5 s until the completion, 2.2 s of celebration and 10 s with the panel up.
        // That is far longer than a revive window, so a game over still pending would show itself.
        while (now() < wonAt + 5.0 + 2.2 + 10.0) {
            session->step();
            reviveOffered |= shown(gm->levelEndRef->reviveBtn);
            // Frames before the panel are left out of the title check. panelSeen is needed as
            // well, since titleKept would stay true if no panel ever came.
            if (!shown(gm->levelEndRef->levelPassFailMenuParent)) continue;
            panelSeen = true;
            titleKept &= titleShown() && gm->levelEndRef->passOrFailTxt->text == "LEVEL 1 COMPLETED" && shown(gm->levelEndRef->nextLevelBtn) &&
                         !shown(gm->levelEndRef->replayBtn);
        }
        EXPECT_TRUE(panelSeen);
        EXPECT_TRUE(titleKept) << "the won panel, all along";
        EXPECT_FALSE(reviveOffered);
        EXPECT_EQ(StaticChecks::HighestUnlockedLevel, 2);
        EXPECT_EQ(engine::store().getInt("HighestUnlockedLevel", -1), 2) << "the win is stored";
        // The list must hold the completion and nothing else, so a failure reported before or
        // after the win is caught too.
        std::vector<Status> statuses;
        for (const auto& e : analytics.events()) statuses.push_back(e.status);
        EXPECT_EQ(statuses, std::vector<Status>{Status::Complete});
        const std::vector<std::string> clips = sounds.clips();
        EXPECT_EQ(std::count(clips.begin(), clips.end(), "BallDie"), hammerLost ? 1 : 0) << "the death sound";
        end();
    }
}

// The label is compared each frame with the text the count should have, and a difference rewrites
// it and jolts the panel. The tweens running on the panel serve as the number of jolts.
TEST_F(LevelEndTest, CoinCounterReadsPlusTheCountAndJoltsOncePerChange) {
    GameplayManager& g = atLevel(1, 1);
    Object& panel = *g.coinCounterRef->collectedCoinsStatusParent;
    engine::gui::Text& label = *g.coinCounterRef->collectedCoinsTxt;
    auto jolts = [&] { return engine::tween::tweener().countOf(panel); };
    session->step();
    EXPECT_EQ(label.text, "+0");
    ASSERT_TRUE(session->press("PlayBtnFunc"));  // the counter shows from play on
    session->step(20);                            // the first jolt is over
    ASSERT_EQ(jolts(), 0u);

    session->step();
    EXPECT_EQ(jolts(), 0u) << "an unchanged count costs no tween";
    g.coinCounterRef->collectedCoins = 3;
    session->step();
    EXPECT_EQ(label.text, "+3");
    EXPECT_EQ(jolts(), 1u);
    session->step();
    EXPECT_EQ(jolts(), 1u) << "one jolt per change";

    // The level completion writes the plain number; the next frame turns it back.
    session->step(20);
    // The count is still 3, so the foreign text alone sets off the rewrite and its single jolt.
    label.text = "3";
    session->step();
    EXPECT_EQ(label.text, "+3");
    EXPECT_EQ(jolts(), 1u);
    session->step(20);
    EXPECT_EQ(jolts(), 0u) << "a jolt lasts 0.2 s";
}

TEST_F(LevelEndTest, EffectKinds) {
    GameplayManager& g = atLevel(1, 1);
    Object& parent = *g.levelBoardRef->allLevelGraphicParent;
    // New effects are appended, so the old child count is also the index of the next one made.
    const std::size_t children = parent.childCount();
    engine::log::Capture log;

    g.CreateEfxFunc(engine::Vec3(1, 2, 3), "coincollected");
    EXPECT_EQ(g.coinCounterRef->collectedCoins, 1);
    EXPECT_EQ(sounds.clips(), std::vector<std::string>{"coin_tick"}) << "a coin counted in ticks";
    ASSERT_EQ(parent.childCount(), children + 1) << "a pop-up under the level's graphics";
    EXPECT_EQ(parent.child(children)->position(), engine::Vec3(1, 2, 3));
    EXPECT_EQ(buzz.requests(), (std::deque<int>{10}));
    // No frame has passed since the first coin. The second is counted all the same, while its
    // sound is held back.
    g.CreateEfxFunc(engine::Vec3(1, 2, 3), "coincollected");
    EXPECT_EQ(sounds.clips(), std::vector<std::string>{"coin_tick"}) << "one tick a frame at most";
    EXPECT_EQ(g.coinCounterRef->collectedCoins, 2);
    // Set back to 1 so that the bonus below can be seen to leave the count unchanged.
    g.coinCounterRef->collectedCoins = 1;
    sounds.clear();

    buzz.clear();
    g.CreateEfxFunc(engine::Vec3(0.0f), "playerBonus");
    EXPECT_EQ(buzz.requests(), (std::deque<int>{45}));
    EXPECT_EQ(g.coinCounterRef->collectedCoins, 1) << "a bonus counts no coin";

    buzz.clear();
    // Kinds are matched exactly, including case: "PlayerDie" is not "playerdie", and "coin" is not
    // "coincollected".
    for (const char* other : {"PlayerDie", "coin", ""}) g.CreateEfxFunc(engine::Vec3(0.0f), other);
    EXPECT_TRUE(buzz.requests().empty());
    EXPECT_TRUE(sounds.clips().empty());
    EXPECT_TRUE(log.lines().empty()) << "unknown kinds are silent";

    const double died = now();
    g.CreateEfxFunc(engine::Vec3(0.0f), "playerdie");
    EXPECT_EQ(sounds.clips(), std::vector<std::string>{"BallDie"});
    EXPECT_EQ(buzz.requests(), (std::deque<int>{RecordingVibrator::kDefault}));
    // The two times close in on the 2 s delay from both sides, with 0.02 s left over for frame
    // rounding.
    runTo(died, 1.98);
    EXPECT_FALSE(shown(g.levelEndRef->levelPassFailMenuParent));
    runTo(died, 2.02);
    EXPECT_TRUE(shown(g.levelEndRef->levelPassFailMenuParent)) << "the game-over panel 2 s after the death";
    EXPECT_TRUE(shown(g.levelEndRef->reviveBtn));
}

TEST_F(LevelEndTest, VibrationLengthsAndTheSwitch) {
    GameplayManager& g = atLevel(1, 1);
    struct Case {
        int percentage;
        int expect;
    };
    // Values below 100 are passed on as the length of the buzz. From 100 upward the default
    // vibration is used, so 250 does not become a longer one.
    const Case cases[] = {{10, 10}, {15, 15}, {45, 45}, {99, 99}, {100, RecordingVibrator::kDefault},
                          {250, RecordingVibrator::kDefault}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        buzz.clear();
        g.GamePlayVibrate(c.percentage);
        EXPECT_EQ(buzz.requests(), (std::deque<int>{c.expect}));
    }

    // Switched off, nothing buzzes; the death still sounds and still ends the run.
    StaticChecks::vibrateOnOrOff = 0;
    buzz.clear();
    // With the switch off the same values must request nothing. The death that follows shows that
    // the switch silences the vibration and not the sound or the game over.
    for (const Case& c : cases) g.GamePlayVibrate(c.percentage);
    const double died = now();
    g.CreateEfxFunc(engine::Vec3(0.0f), "playerdie");
    EXPECT_EQ(buzz.total(), 0u);
    EXPECT_EQ(sounds.clips(), std::vector<std::string>{"BallDie"});
    runTo(died, 2.02);
    EXPECT_TRUE(shown(g.levelEndRef->levelPassFailMenuParent));
    // The switch is static and outlives this test, so it is turned on again for whichever test
    // runs next in the same process.
    StaticChecks::vibrateOnOrOff = 1;
}

// A second shake begins 0.1 s into the first. The shake moves the camera inside the rig, and the
// rig drifts on its own, so neither may overwrite the other's position.
TEST_F(LevelEndTest, CameraShakeRestartsAndLeavesTheRigsDriftAlone) {
    GameplayManager& g = atLevel(1, 1);
    Object& rig = *g.mainCameraRef;
    auto* shake = rig.getComponent<CameraShake>();
    ASSERT_NE(shake, nullptr);
    Object* camera = shake->camTransform.get();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera, &rig) << "the shaken camera sits inside the drifting rig";
    // The rest position is local to the rig, so the drift does not enter the offsets measured
    // against it.
    const engine::Vec3 rest = camera->localPosition();

    rig.setPosition(engine::Vec3(0, 0, 4));  // the rig drifts back to the origin meanwhile
    g.ShakeMainCameraFunc();
    const double first = now();
    runTo(first, 0.1);
    EXPECT_NE(camera->localPosition(), rest);
    g.ShakeMainCameraFunc();
    const double second = now();
    double settled = -1;
    float farthest = 0;
    // Follows the camera for 0.4 s, twice the length of a shake, and notes the first frame at
    // rest. The exact comparison with 0 demands that the camera returns to its rest position
    // itself, not just close to it.
    while (now() < second + 0.4) {
        session->step();
        const float off = glm::length(camera->localPosition() - rest);
        farthest = std::max(farthest, off);
        if (off == 0.0f && settled < 0) settled = now() - second;
    }
    // If the second call did not restart the clock, the camera would settle about 0.1 s after it,
    // which is outside the tolerance.
    EXPECT_NEAR(settled, 0.2, 0.05) << "0.2 s after the second call, not 0.3 s after the first";
    EXPECT_LE(farthest, shake->shakeAmount + 1e-4f);
    EXPECT_LT(glm::length(rig.position()), 0.1f) << "the rig drifted to the origin meanwhile";
    EXPECT_EQ(camera->localPosition(), rest);
}

TEST_F(LevelEndTest, CelebrationShowsThePanelAfterTwoPointTwoSecondsWithoutReplay) {
    GameplayManager& g = atLevel(2, 2);
    ASSERT_TRUE(session->press("PlayBtnFunc"));
    EXPECT_EQ(g.confettiVariant(), 5);
    sounds.clear();
    // Switched on beforehand, so that finding it hidden at the end proves the win panel hides it.
    g.levelEndRef->replayBtn->setActive(true);
    Object& confetti = *g.levelEndRef->All_Position_Reference_Objs_Parent;
    const std::size_t markers = confetti.childCount();
    const double start = now();
    g.LevelCompletedFunc();
    EXPECT_EQ(sounds.clips(), std::vector<std::string>{"LevelComplete"}) << "the sound comes with the bursts";
    // No frame has run since the win, so the sound and both bursts come from the call itself. The
    // number in their name is the variant checked after play began.
    ASSERT_EQ(confetti.childCount(), markers + 2) << "one burst from each side, at once";
    for (std::size_t i = markers; i < markers + 2; ++i) EXPECT_EQ(confetti.child(i)->name, "ConfettiDirectional5");
    // Closes in on the 2.2 s delay: hidden at 2.18 s, shown at 2.22 s.
    runTo(start, 2.18);
    EXPECT_FALSE(shown(g.levelEndRef->levelPassFailMenuParent));
    runTo(start, 2.22);
    EXPECT_TRUE(shown(g.levelEndRef->levelPassFailMenuParent));
    EXPECT_FALSE(shown(g.levelEndRef->replayBtn));
    EXPECT_TRUE(shown(g.levelEndRef->nextLevelBtn));
}

TEST_F(LevelEndTest, FreeConfettiOfEachFamily) {
    struct Case {
        const char* type;
        const char* made;  // nullptr: nothing
        bool staysAfter3s;
    };
    // The directional effect removes itself after 3 s and the other two stay. The capital letter
    // and the empty string match no family and make nothing.
    const Case cases[] = {{"directional", "ConfettiDirectional5", false},
                          {"fountain", "ConfettiFountain5", true},
                          {"explosion", "ConfettiExplosion5", true},
                          {"Directional", nullptr, false},
                          {"", nullptr, false}};
    GameplayManager& g = atLevel(1, 1);
    Object& parent = *g.levelBoardRef->allLevelGraphicParent;
    Object& at = *g.levelEndRef->LevelCompletedExplosionconfettiEfxPosRef;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::size_t before = parent.childCount();
        g.ShowConfetti(&at, &parent, c.type);
        ASSERT_EQ(parent.childCount(), before + (c.made ? 1 : 0));
        if (!c.made) continue;
        // The reference empties when the effect is destroyed, so it can be asked at 2.9 s and
        // again at 3.05 s without touching a dead object.
        const engine::Ref<Object> effect(parent.child(before));
        EXPECT_EQ(effect->name, c.made);
        EXPECT_EQ(effect->position(), at.position());
        const double start = now();
        runTo(start, 2.9);
        EXPECT_TRUE(effect);
        runTo(start, 3.05);
        EXPECT_EQ(static_cast<bool>(effect), c.staysAfter3s);
        // Effects that stay are removed by hand, and the step after it lets the removal happen, so
        // the next case counts its children from a settled parent.
        if (effect) world().destroy(*effect);
        session->step();
    }
}

TEST_F(LevelEndTest, CheerUpBannerShowsOneOfItsTextsForOneSecond) {
    GameplayManager& g = atLevel(1, 1);
    const double start = now();
    // Starting the routine runs it up to its first wait. The text and the half-transparent
    // background are therefore ready at once, a second before the banner appears.
    g.startRoutine(g.ShowRandomCheerUpTextFunc());
    EXPECT_NE(std::find(g.cheerUpDialogues.begin(), g.cheerUpDialogues.end(), g.cheerUpTxt->text),
              g.cheerUpDialogues.end());
    EXPECT_FLOAT_EQ(g.cheerUpTxtBGImage->color.a, 0.5f);
    // The four times bracket both edges of the banner: it comes 1 s after the start and goes at 2
    // s.
    runTo(start, 0.98);
    EXPECT_FALSE(shown(g.cheerUpDialogueParent));
    runTo(start, 1.02);
    EXPECT_TRUE(shown(g.cheerUpDialogueParent));
    runTo(start, 2.02);
    EXPECT_FALSE(shown(g.cheerUpDialogueParent));
}

// The flight direction is the spawn point minus the marker, so the projectile moves away from the
// marker and not toward it.
TEST_F(LevelEndTest, ProjectileLeavesAwayFromTheDirectionMarker) {
    GameplayManager& g = atLevel(1, 1);
    Object& parent = *g.levelBoardRef->allLevelGraphicParent;
    const std::size_t before = parent.childCount();
    g.FireBulletFunc();
    ASSERT_EQ(parent.childCount(), before + 1);
    Object& bullet = *parent.child(before);
    // Taken from the spawn marker before any frame runs, so the distance is measured from where
    // the projectile starts.
    const engine::Vec3 from = g.bulletSpawnPosRef->position();
    const engine::Vec3 away = glm::normalize(from - g.bulletDirectionPosRef->position());
    session->step(6);
    const engine::Vec3 moved = bullet.position() - from;
    // The dot product with a unit vector is the distance covered along that line. A move of 1.2
    // straight away gives 1.2, one toward the marker is negative, and sideways motion adds
    // nothing.
    EXPECT_GT(glm::dot(moved, away), 0.5f) << "it flew along the markers' line";
}

}  // namespace
