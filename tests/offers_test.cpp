// The level-end panel's rewarded offers through the real game scene: the
// revive, the coin reward and the skip, online and offline, with a video
// watched to the end, closed early or not ready, and in a build without ads.
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/image.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/store/store.hpp"
#include "objects/NonBreakable.hpp"
#include "player/PlayerController.hpp"
#include "tests/offers_support.hpp"

namespace {

using engine::Object;
using Status = engine::services::ProgressionStatus;

// Drives each offer the same way: a helper launches the game and brings up the panel, a press
// names its button's handler, one step lets the probe answer, and delivered video events decide
// the outcome. Whatever a test changes in `settings` or `waitForProbes` has to be set before the
// helper, because the launch takes both over. Tests that loop over cases call `end()` after each
// one, so that the next helper can launch again, while the fixture's `video` and `probe` carry on
// from case to case.
class Offers : public testsupport::OffersTest {};

// False for an empty reference and for an object without a button. It reads the button's own flag
// and not its visibility, so a button can be shown and still give false, as the used coin reward
// does.
bool takesPresses(const engine::Ref<Object>& o) {
    const auto* b = o ? engine::gui::Button::within(*o) : nullptr;
    return b && b->interactable;
}

TEST_F(Offers, ReviveOnlinePlaysAVideoAndCountsDownToAFreshHammer) {
    video.ready = true;
    GameplayManager& g = lostWithReviveOnOffer();
    ASSERT_TRUE(session->press("ReviveBtnFunc"));
    session->step();  // the probe answers in the next frame
    EXPECT_EQ(probe.asked, 1);
    EXPECT_EQ(probe.lastUrl, settings.probeUrl);
    EXPECT_EQ(video.shows, 1);
    EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), "revive");
    // Used up as soon as the video starts, before any reward arrives, so closing the video early
    // cannot win the revive back.
    EXPECT_FALSE(g.levelEndRef->canRevive) << "one revive per level";

    // Delivers opened, rewarded and closed, then runs a single frame, so what follows is the state
    // right after the reward: the countdown still stands at its first number.
    watchedToTheEnd();
    EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), "null");
    EXPECT_FALSE(shown(g.levelEndRef->levelPassFailMenuParent)) << "the revive hides the panel";
    EXPECT_TRUE(shown(g.levelEndRef->reviveCountDownParent));
    EXPECT_EQ(g.levelEndRef->reviveCountDownTxt->text, "3");
    EXPECT_EQ(popUp(), "");

    // The panel of the next death offers no revive: a press does nothing.
    const int shows = video.shows;
    // The same launch goes on here. A new one would start a fresh level and hide whether the used
    // revive stays used.
    g.startRoutine(g.GameOverFunc());
    session->step();
    EXPECT_FALSE(shown(g.levelEndRef->reviveBtn));
    EXPECT_EQ(g.levelEndRef->passOrFailTxt->text, "TRY AGAIN");
    // Called directly because the button is hidden and could not be pressed; the handler itself
    // has to refuse a second revive.
    g.ReviveBtnFunc();
    session->step();
    EXPECT_EQ(video.shows, shows);
}

TEST_F(Offers, ReviveOfflineEndsTheOfferWithTheLostRunsButtons) {
    probe.online = false;
    // With a video ready, the zero shows below can only come from the probe's offline answer.
    video.ready = true;
    GameplayManager& g = lostWithReviveOnOffer(4, 4);
    // Drops what the launch and the lost run have sent so far, so that `events()[0]` is the first
    // event after the press.
    analytics.clear();
    ASSERT_TRUE(session->press("ReviveBtnFunc"));
    session->step();
    EXPECT_EQ(popUp(), "Please Check The Internet Connection");
    EXPECT_EQ(video.shows, 0);
    EXPECT_FALSE(g.levelEndRef->canRevive);
    EXPECT_EQ(g.levelEndRef->passOrFailTxt->text, "TRY AGAIN");
    EXPECT_TRUE(g.levelEndRef->passOrFailTxt->object().activeSelf());
    EXPECT_TRUE(shown(g.levelEndRef->replayBtn));
    EXPECT_TRUE(shown(g.levelEndRef->skipLevelBtn)) << "the newest level offers the skip";
    EXPECT_FALSE(shown(g.levelEndRef->reviveBtn));
    ASSERT_FALSE(analytics.events().empty());
    EXPECT_EQ(analytics.events()[0].status, Status::Fail);
}

TEST_F(Offers, CoinRewardPaysFiveTimesOnceAndNextLevelCreditsIt) {
    video.ready = true;
    GameplayManager& g = wonWith(30);
    // Set after the launch, so the sum below starts from a known total: 100 here plus the level's
    // 30 x 5 = 150 makes 250.
    StaticChecks::totalCoins = 100;
    ASSERT_TRUE(session->press("coins2XBtnFunc"));
    session->step();
    EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), "coins2x");
    watchedToTheEnd();
    // The reward multiplies the level's own count, 30 to 150. The player's total takes it in with
    // the next-level press further down.
    EXPECT_EQ(g.coinCounterRef->collectedCoins, 150);
    EXPECT_EQ(popUp(), "Coins Successfully Added");
    EXPECT_TRUE(shown(g.levelEndRef->coins2xBtn)) << "it stays, but takes no more presses";
    EXPECT_FALSE(takesPresses(g.levelEndRef->coins2xBtn));
    // Goes past the disabled button straight to the handler. If that paid again, a second video
    // would show.
    g.coins2XBtnFunc();
    session->step();
    EXPECT_EQ(video.shows, 1);

    ASSERT_TRUE(session->press("NextLevelBtnFunc"));
    EXPECT_EQ(StaticChecks::totalCoins, 250);
    // The total is checked in the store as well as in memory, since only the stored value outlives
    // the launch.
    EXPECT_EQ(engine::store().getInt("totalCoins", 0), 250);
}

// Five times nothing is no reward: the coin reward shows only where the
// level has coins to multiply, and the panel keeps its way out.
TEST_F(Offers, TheCoinRewardIsOfferedOnlyWhereItWouldPaySomething) {
    struct Case {
        const char* name;
        bool won;
        int coins;
        bool offered;
    };
    for (const Case c : {Case{"lost run of an older level", false, 0, false}, Case{"won with no coins", true, 0, false},
                         Case{"won with coins", true, 4, true}}) {
        SCOPED_TRACE(c.name);
        // Without ads the handler pays at once, so the cases need no video events. It is set
        // before the helper because the launch copies it.
        settings.testingKPINoAds = true;
        // `wonWithCoins` is used in place of `wonWith`, which expects the coin button to show and
        // would fail the case with no coins. Level 2 with 5 as the highest makes the lost run one
        // of an older level.
        GameplayManager& g = c.won ? wonWithCoins(c.coins) : lostForGood(2, 5);
        EXPECT_EQ(shown(g.levelEndRef->coins2xBtn), c.offered);
        EXPECT_TRUE(shown(c.won ? g.levelEndRef->nextLevelBtn : g.levelEndRef->replayBtn)) << "the way out stays";
        // A press that reaches the handler anyway pays nothing and says nothing.
        g.coins2XBtnFunc();
        session->step();
        // Worked through: 4 coins offered the reward become 4 x 5 = 20, and the two cases without
        // an offer stay at 0 x 1 = 0.
        EXPECT_EQ(g.coinCounterRef->collectedCoins, c.coins * (c.offered ? 5 : 1));
        EXPECT_EQ(popUp(), c.offered ? "Coins Successfully Added" : "");
        end();
    }
}

TEST_F(Offers, SkipStoresTheNextLevelAndItsStartSaysSo) {
    video.ready = true;
    GameplayManager& g = lostForGood(9, 9);
    ASSERT_TRUE(shown(g.levelEndRef->skipLevelBtn));
    ASSERT_TRUE(session->press("skipLevelBtnFunc"));
    session->step();
    EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), "skiplevel");
    // Turns empty once the old scene's manager is destroyed, which is how the reload is noticed.
    // The plain reference `g` gives no such sign and must not be used after it.
    const engine::Ref<GameplayManager> old(&g);
    watchedToTheEnd();
    EXPECT_EQ(StaticChecks::HighestUnlockedLevel, 10);
    EXPECT_EQ(engine::store().getInt("HighestUnlockedLevel", 0), 10);
    EXPECT_EQ(StaticChecks::currentLevel, 10);
    // Has to be read before the frames below, while the old scene and its panel still exist.
    EXPECT_FALSE(takesPresses(g.levelEndRef->skipLevelBtn));
    // Gives the reload up to five frames and stops at the first one in which the old manager is
    // gone.
    for (int i = 0; i < 5 && old; ++i) session->step();
    ASSERT_FALSE(old) << "the game scene reloaded";
    // One more frame for the new scene to put up its message; `popUp()` looks the manager up anew,
    // so it reads the new scene's.
    session->step();
    EXPECT_EQ(popUp(), "Level Successfully Skiped");
    EXPECT_FALSE(StaticChecks::canShowLevelSkipPopup);
}

TEST_F(Offers, AVideoClosedEarlyPaysNothingAndSaysAdFailed) {
    struct Case {
        const char* handler;
        const char* purpose;
        bool won;
    };
    for (const Case c : {Case{"ReviveBtnFunc", "revive", false}, Case{"coins2XBtnFunc", "coins2x", true},
                         Case{"skipLevelBtnFunc", "skiplevel", false}}) {
        SCOPED_TRACE(c.purpose);
        video.ready = true;
        // Each helper leaves a different button in reach: the win plays level 3 by default, and
        // the lost runs play level 1, where being the newest level brings the skip.
        GameplayManager& g = c.won ? wonWith(7) : std::string(c.purpose) == "revive" ? lostWithReviveOnOffer()
                                                                                     : lostForGood(1, 1);
        const int coins = g.coinCounterRef->collectedCoins;
        ASSERT_TRUE(session->press(c.handler));
        session->step();
        closedEarly();
        EXPECT_EQ(popUp(), "Ad Failed");
        EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), c.purpose) << "the purpose stays the offer's";
        EXPECT_EQ(g.coinCounterRef->collectedCoins, coins);
        // No case may move the level on: the win stays at 1 + 2 = 3 and the two lost runs stay at
        // 1.
        EXPECT_EQ(StaticChecks::currentLevel, 1 + (c.won ? 2 : 0));
        EXPECT_EQ(video.loads.back(), settings.rewardedAdUnit) << "the next video loads at the close";
        if (std::string(c.purpose) == "revive") {
            EXPECT_FALSE(shown(g.levelEndRef->reviveBtn));
            EXPECT_TRUE(shown(g.levelEndRef->replayBtn));
            EXPECT_EQ(g.levelEndRef->passOrFailTxt->text, "TRY AGAIN");
        }
        if (std::string(c.purpose) == "coins2x") {
            EXPECT_FALSE(takesPresses(g.levelEndRef->coins2xBtn)) << "used up, and it looks it";
        }
        // The revive and the coin reward had their one chance; the skip asks again.
        video.ready = true;
        const int shows = video.shows;
        // The result is not checked because a refusal is right for two of the cases: the revive
        // button is hidden and the coin button is disabled. The count of shows tells whether the
        // press led to a video.
        session->press(c.handler);
        session->step();
        EXPECT_EQ(video.shows, shows + (std::string(c.purpose) == "skiplevel" ? 1 : 0));
        end();
    }
}

// A press with no video loaded is not an offer used: it asks for a video,
// says "Ad Failed", and the same button plays the video once it has loaded.
TEST_F(Offers, NoVideoReadyKeepsTheOfferSaysAdFailedAndLoadsOne) {
    struct Case {
        const char* handler;
        const char* offer;
    };
    // Nothing in the loop sets `ready` back to false, so the second and third cases count on the
    // video played at the end of the case before having used it up.
    for (const Case c : {Case{"ReviveBtnFunc", "revive"}, Case{"coins2XBtnFunc", "coins2x"},
                         Case{"skipLevelBtnFunc", "skiplevel"}}) {
        SCOPED_TRACE(c.offer);
        const std::string offer = c.offer;
        GameplayManager& g = offer == "revive" ? lostWithReviveOnOffer() : offer == "coins2x" ? wonWith(7) : lostForGood(1, 1);
        // Refers to the reference inside the panel, so it is good only until `end()` closes this
        // case's launch.
        const engine::Ref<Object>& button = offer == "revive" ? g.levelEndRef->reviveBtn : offer == "coins2x" ? g.levelEndRef->coins2xBtn : g.levelEndRef->skipLevelBtn;
        const float fillBefore = g.levelEndRef->reviveBtn->getComponent<engine::gui::Image>()->fillAmount();
        // The recorder serves all three cases and its counts add up, so each case compares with
        // the numbers it started from.
        const std::size_t loads = video.loads.size();
        const int shows = video.shows;
        ASSERT_TRUE(session->press(c.handler));
        session->step();
        EXPECT_EQ(video.shows, shows);
        EXPECT_EQ(video.loads.size(), loads + 1) << "a video is asked for";
        EXPECT_EQ(popUp(), "Ad Failed");
        // The revive and the coin reward each keep a flag that must still be set; for the skip
        // there is no flag to look at, so it passes here and relies on the button check below.
        EXPECT_TRUE(offer == "revive" ? g.levelEndRef->canRevive : offer == "coins2x" ? g.levelOffersRef->can2xCoins : true);
        EXPECT_TRUE(takesPresses(button)) << "the offer is still there";
        if (offer == "revive") {
            // A few frames are enough for the fill to pass its value from before the press; a
            // window stopped by the failed press would leave it where it was.
            session->step(6);
            EXPECT_GT(g.levelEndRef->reviveBtn->getComponent<engine::gui::Image>()->fillAmount(), fillBefore)
                << "the revive window keeps running";
        }
        video.ready = true;
        // The message stands over the panel: the player taps it away first.
        ASSERT_TRUE(session->press("PopUpMsgParentDisableFunc"));
        ASSERT_TRUE(session->press(c.handler));
        session->step();
        EXPECT_EQ(video.shows, shows + 1) << "the loaded video plays";
        EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), c.offer);
        end();
    }
}

TEST_F(Offers, WithoutAdsTheOffersPayAtOnce) {
    settings.testingKPINoAds = true;
    GameplayManager& g = lostWithReviveOnOffer();
    EXPECT_TRUE(StaticChecks::testingKPINoAds) << "the launch copies the setting";
    EXPECT_TRUE(video.loads.empty());
    EXPECT_TRUE(video.bannersRemoved.empty());
    ASSERT_TRUE(session->press("ReviveBtnFunc"));
    session->step();
    EXPECT_FALSE(shown(g.levelEndRef->levelPassFailMenuParent));
    EXPECT_TRUE(shown(g.levelEndRef->reviveCountDownParent));
    EXPECT_EQ(video.shows, 0);
    end();

    // A skip paid at once raises no flag: the next level says nothing.
    GameplayManager& skip = lostForGood(3, 3);
    const engine::Ref<GameplayManager> old(&skip);
    ASSERT_TRUE(session->press("skipLevelBtnFunc"));
    for (int i = 0; i < 5 && old; ++i) session->step();
    // Leaves the reloaded scene the same extra frame in which a skip paid by video shows its
    // message, so the empty text below means something.
    session->step();
    EXPECT_EQ(StaticChecks::currentLevel, 4);
    EXPECT_EQ(popUp(), "");
    EXPECT_EQ(video.shows, 0);
}

TEST_F(Offers, TheNetCheckEventSaysOnlyWhenOffline) {
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        probe.online = online;
        GameplayManager& g = atLevel(1, 1);
        // The event is due after 0.5 s: the probe must be untouched right away and asked exactly
        // once by 0.6 s.
        g.startRoutine(g.DelayGameplayManager("initNetCheck", 0.5f));
        EXPECT_EQ(probe.asked, 0);
        stepSeconds(0.6);
        EXPECT_EQ(probe.asked, 1);
        EXPECT_EQ(popUp(), online ? "" : "Please Check The Internet Connection");
        end();
        // The probe outlives the launch, so its count is cleared for the next case to find 0
        // again.
        probe.asked = 0;
    }
}

// While the probe of a press is on its way the frames go on, the panel takes
// no other press, the pressed button shows it waits, and the revive window
// does not run out under the player's thumb; the answer carries the press on.
TEST_F(Offers, APressWaitingForTheProbeClosesThePanelAndGoesOnWhenTheAnswerComes) {
    // Set before the launch, which reads it in `configure`; otherwise the session would wait for
    // the held probe instead of letting frames go on.
    waitForProbes = false;
    probe.held = true;
    video.ready = true;
    GameplayManager& g = lostWithReviveOnOffer(4, 4);
    engine::gui::Button* face = engine::gui::Button::within(*g.levelEndRef->reviveBtn);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(session->press("ReviveBtnFunc"));
    const std::uint64_t pressedAt = session->world().time().frameCount;
    session->step(5 * 60);  // longer than the revive window and the panel's 4 s
    EXPECT_EQ(session->world().time().frameCount, pressedAt + 5 * 60) << "the frames go on";
    EXPECT_TRUE(face->waiting());
    EXPECT_FALSE(session->press("ReviveBtnFunc")) << "the panel takes no press meanwhile";
    EXPECT_TRUE(shown(g.levelEndRef->reviveBtn)) << "the revive window waits for the answer";
    EXPECT_FALSE(shown(g.levelEndRef->replayBtn));
    EXPECT_EQ(video.shows, 0);
    // The state dump has to agree with the refused press: a button that waits must not be listed
    // there as one to press.
    const nlohmann::json dump = session->dumpState();
    for (const auto& b : dump["buttons"]) EXPECT_NE(b["handler"], "ReviveBtnFunc") << "not pressable while it waits";

    // Releases the answer. The probe is online and a video is ready, so the one frame that follows
    // is enough to start the video.
    probe.held = false;
    session->step();
    EXPECT_FALSE(face->waiting());
    EXPECT_EQ(video.shows, 1) << "the answer carries the press on";
    EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), "revive");
}

// The panel comes up under a thumb that was swinging at the board: a tap in
// its first 0.3 s starts no video and leaves no level; one after it does.
TEST_F(Offers, ALevelEndButtonTakesTapsOnlyAMomentAfterItAppears) {
    struct Case {
        const char* handler;
        bool won;
    };
    for (const Case c : {Case{"ReviveBtnFunc", false}, Case{"NextLevelBtnFunc", true}}) {
        SCOPED_TRACE(c.handler);
        video.ready = true;
        const int shows = video.shows;
        GameplayManager& g = atLevel(3, 3);
        const engine::Ref<Object>& button = c.won ? g.levelEndRef->nextLevelBtn : g.levelEndRef->reviveBtn;
        if (c.won) {
            g.coinCounterRef->collectedCoins = 5;
            // Not done through `wonWith`, since that helper already waits out the tap delay this
            // test measures.
            g.LevelCompletedFunc();
        } else {
            g.startRoutine(g.GameOverFunc());
        }
        // Stops in the very frame the button appears, so the times below count from there. The
        // limit of 300 frames leaves room for the confetti that comes before a won panel.
        for (int i = 0; i < 5 * 60 && !shown(button); ++i) session->step();
        ASSERT_TRUE(shown(button));
        EXPECT_FALSE(session->press(c.handler)) << "the tap meant for the board";
        stepSeconds(0.25);
        EXPECT_FALSE(session->press(c.handler));
        // Runs a frame so that a tap taken by mistake would have shown its video or changed the
        // level before the checks.
        session->step();
        EXPECT_EQ(video.shows, shows);
        EXPECT_EQ(StaticChecks::currentLevel, 3);
        // Adds up to just over the limit: 0.25 s, the single frame above and 0.05 s come to about
        // 0.32 s, past the 0.3 s.
        stepSeconds(0.05);
        EXPECT_TRUE(session->press(c.handler)) << "0.3 s on, the button takes the tap";
        session->step();
        // Each case has its own sign of success: the win moves from level 3 to 4, and the revive
        // shows one more video.
        EXPECT_EQ(c.won ? StaticChecks::currentLevel : video.shows, c.won ? 4 : shows + 1);
        end();
    }
}

// The level's "fail" goes out once for a run that ends, never for a run that
// a paid revive carries on.
TEST_F(Offers, ARevivedRunSendsNoFailAndALostOneSendsItOnce) {
    struct Case {
        const char* name;
        bool press, online, paid;
        int fails;
    };
    for (const Case c : {Case{"revive paid", true, true, true, 0}, Case{"revive offline", true, false, false, 1},
                         Case{"revive closed early", true, true, false, 1}, Case{"window ran out", false, true, false, 1}}) {
        SCOPED_TRACE(c.name);
        probe.online = c.online;
        video.ready = true;
        lostWithReviveOnOffer();
        // Counting starts with the revive still on offer, so a "fail" sent from here on belongs to
        // how the offer ended.
        analytics.clear();
        if (c.press) {
            ASSERT_TRUE(session->press("ReviveBtnFunc"));
            session->step();
            // Offline no video plays, so there are no video events to deliver.
            if (c.online) c.paid ? watchedToTheEnd() : closedEarly();
        }
        stepSeconds(5.0);  // past the revive window and the panel's 4 s
        int fails = 0;
        for (const auto& e : analytics.events()) fails += e.status == Status::Fail ? 1 : 0;
        EXPECT_EQ(fails, c.fails);
        end();
    }
}

// A lost run on an obstacle, revived by a video: the countdown, then a new
// head and the input open again.
TEST_F(Offers, ARevivedRunPlaysOnWithANewHammerHead) {
    video.ready = true;
    atLevel(1, 1);
    ASSERT_TRUE(session->press("PlayBtnFunc"));
    for (int i = 0; i < 30 && !LevelRun::state().canManualControl; ++i) session->step();
    ASSERT_TRUE(LevelRun::state().canManualControl);
    PlayerController* hammer = PlayerController::_instance();
    ASSERT_NE(hammer, nullptr);
    Object& h = hammer->object();
    // Kept as a reference to the head itself, because a later search by name is meant to find its
    // replacement.
    const engine::Ref<Object> firstHead(h.find("Top_Breakable"));
    ASSERT_TRUE(firstHead);
    // The rotation that carries the hammer from its present pose to the pose at the end of its
    // swing: the end rotation times the inverse of the present one.
    const engine::Quat turn = hammer->hammerHitLastPosRef->rotation() * glm::inverse(h.rotation());
    // Turns the head's offset from the hammer's position by that rotation, which gives where the
    // head will land. A quarter turn, for example, takes an offset straight up to one lying flat.
    const engine::Vec3 spot = h.position() + turn * (firstHead->position() - h.position());
    // Set out of reach so that objects broken on the way cannot win the level before the obstacle
    // ends the run.
    LevelRun::state().minObjBreakToCompleteLevel = 1000;
    session->world().instantiate(*session->world().findTemplate("ObstacleMine"), spot, engine::Quat(1, 0, 0, 0));
    session->step(2);
    session->tapAt(0);
    session->step();
    ASSERT_FALSE(LevelRun::state().canManualControl) << "the hammer broke";
    EXPECT_TRUE(firstHead->getComponent<engine::physics::Fracture>()->shattered());

    GameplayManager& g = controller();
    stepSeconds(2.1 + GameplayManager::kPanelTapDelay);
    ASSERT_TRUE(shown(g.levelEndRef->reviveBtn)) << "the lost run offers the revive";
    ASSERT_TRUE(session->press("ReviveBtnFunc"));
    watchedToTheEnd();
    std::vector<std::string> counted;
    for (int i = 0; i < 6 * 60 && !LevelRun::state().canManualControl; ++i) {
        const std::string& t = g.levelEndRef->reviveCountDownTxt->text;
        // Notes a text only when it differs from the last one, so a number that stands for many
        // frames is listed once and the order of the countdown remains.
        if (!t.empty() && (counted.empty() || counted.back() != t)) counted.push_back(t);
        session->step();
    }
    EXPECT_EQ(counted, (std::vector<std::string>{"3", "2", "1", "G0"}));
    EXPECT_TRUE(LevelRun::state().canManualControl) << "the input opens";
    EXPECT_TRUE(NonBreakable::onlyOnce) << "the obstacles are armed again";
    session->step();
    // Searched again by name: the head found now must be whole, while the first one was seen
    // shattered above, so it cannot be the same head left in place.
    const Object* second = h.find("Top_Breakable");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->activeInHierarchy());
    EXPECT_FALSE(second->getComponent<engine::physics::Fracture>()->shattered()) << "a new head";
    EXPECT_FALSE(shown(g.levelEndRef->levelPassFailMenuParent));
}

}  // namespace
