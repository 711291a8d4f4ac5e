// The rewarded-video wrapper through the real launch and game scenes: one per
// launch, a video kept loaded, the sound around a video, the payout routing,
// events that wait for a game scene, and the video card.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/gui/rect.hpp"
#include "engine/store/store.hpp"
#include "services/RewardedVideoCard.hpp"
#include "tests/offers_support.hpp"

namespace {

using engine::Object;
using testsupport::VideoEventKind;

// Adds nothing to the shared offers fixture; it only gives these cases a suite name of their own.
class AdManagerTest : public testsupport::OffersTest {};

TEST_F(AdManagerTest, StartsOncePerLaunchAndSurvivesTheReloads) {
    // Set before atLevel brings the game up, because the wrapper takes its mode and its ad unit
    // from the settings when it starts.
    settings.isTestingAds = true;
    atLevel(1, 1);
    AdManager* ads = AdManager::_instance();
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(video.starts, 1);
    EXPECT_TRUE(video.startedInTestMode);
    EXPECT_EQ(ads->adUnit(), settings.rewardedTestAdUnit);
    // The level start asks for a video and removes the banner.
    EXPECT_EQ(video.loads, (std::vector<std::string>{settings.rewardedTestAdUnit}));
    EXPECT_EQ(video.bannersRemoved, (std::vector<std::string>{"defaultBanner"}));

    video.ready = true;  // the video loaded: the next level start asks for none
    // The handle empties if its object is destroyed, so it tells a surviving wrapper from a new
    // one made in its place.
    const engine::Ref<AdManager> kept(ads);
    for (int reload = 0; reload < 2; ++reload) {
        const engine::Ref<GameplayManager> old(&controller());
        controller().ReplayBtnFunc();
        // A reload takes a few frames. The loop stops as soon as the old controller is gone, and
        // its bound keeps a reload that never happens from hanging the test; the assertion below
        // then reports it.
        for (int i = 0; i < 5 && old; ++i) session->step();
        session->step();
        ASSERT_FALSE(old);
    }
    EXPECT_TRUE(kept) << "the same wrapper after two reloads";
    EXPECT_EQ(AdManager::_instance(), kept.get());
    EXPECT_EQ(video.starts, 1);
    EXPECT_EQ(video.loads.size(), 1u);
    // One removal per level start: the first level and two reloads make three, while the loads
    // stay at one because a video was ready.
    EXPECT_EQ(video.bannersRemoved.size(), 3u);
}

TEST_F(AdManagerTest, PublisherUnitOutsideTestMode) {
    atLevel(1, 1);
    EXPECT_FALSE(video.startedInTestMode);
    EXPECT_EQ(AdManager::_instance()->adUnit(), settings.rewardedAdUnit);
}

// The video silences the game without touching the player's setting, so a
// game killed while a video plays starts with the sound the player chose.
TEST_F(AdManagerTest, AVideoSilencesTheGameButNeverTheStoredSetting) {
    struct Case {
        int before;
        bool killedDuringTheVideo;
    };
    for (const Case c : {Case{1, false}, Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(std::string(c.before ? "sound on" : "sound off") + (c.killedDuringTheVideo ? ", killed" : ""));
        // The store is filled before the launch, which is when the setting is read from it.
        testsupport::seedStore(dir.path(), {{"musicOnOrOff", c.before}});
        video.ready = true;
        lostWithReviveOnOffer();
        ASSERT_EQ(StaticChecks::musicOnOrOff, c.before);
        ASSERT_TRUE(session->press("ReviveBtnFunc"));
        session->step();
        deliver({VideoEventKind::Opened});
        EXPECT_TRUE(sounds.muted()) << "silent while the video plays";
        EXPECT_EQ(sounds.masterVolume(), 0.0f);
        EXPECT_EQ(StaticChecks::musicOnOrOff, c.before) << "the setting stays the player's";
        // The fallback of -1 is neither setting, so a missing key cannot pass for a stored 0 or 1.
        EXPECT_EQ(engine::store().getInt("musicOnOrOff", -1), c.before);
        if (c.killedDuringTheVideo) {
            // The game ends with the video still open. Neither a reward nor a close arrives, so
            // nothing could put a changed setting back before the next launch.
            end();
            launch();
            EXPECT_EQ(StaticChecks::musicOnOrOff, c.before);
        } else {
            deliver({VideoEventKind::Rewarded, VideoEventKind::Closed});
            EXPECT_EQ(StaticChecks::musicOnOrOff, c.before);
            EXPECT_EQ(engine::store().getInt("musicOnOrOff", -1), c.before);
        }
        // Checked on both paths, after the close and after the relaunch: the sound follows the
        // setting again, so a player who had it off stays muted.
        EXPECT_EQ(sounds.muted(), c.before == 0);
        EXPECT_EQ(sounds.masterVolume(), c.before == 1 ? 1.0f : 0.0f);
        end();
    }
}

TEST_F(AdManagerTest, ASecondRewardForTheSameVideoPaysNothing) {
    video.ready = true;
    // The reward multiplies the level's coins by five, so 10 become 50. It is paid on the Rewarded
    // event, before the video closes.
    GameplayManager& g = wonWith(10);
    ASSERT_TRUE(session->press("coins2XBtnFunc"));
    deliver({VideoEventKind::Opened, VideoEventKind::Rewarded});
    ASSERT_EQ(g.coinCounterRef->collectedCoins, 50);
    engine::log::Capture log;
    // The first payout used up the pending purpose, so this second reward matches no offer and is
    // only logged; paid again, the 50 would have grown. The close that follows finds the video
    // already rewarded and reports no failure.
    deliver({VideoEventKind::Rewarded, VideoEventKind::Closed});
    EXPECT_EQ(g.coinCounterRef->collectedCoins, 50);
    EXPECT_EQ(log.count("current video ad watching purpose is not matching please check here"), 1u);
    EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), "null");
    EXPECT_EQ(popUp(), "Coins Successfully Added") << "a rewarded video is no failure";
}

TEST_F(AdManagerTest, AFailureForNoOfferIsOnlyLogged) {
    atLevel(1, 1);
    engine::log::Capture log;
    // A close with no reward before it counts as a failure. No offer is pending here, so the
    // player gets no message.
    deliver({VideoEventKind::Opened, VideoEventKind::Closed});
    EXPECT_EQ(log.count("ad Failed Calls for some other purpose"), 1u);
    EXPECT_EQ(popUp(), "");
}

TEST_F(AdManagerTest, EventsWaitForAGameSceneAndReachTheNewController) {
    // Before the game scene has loaded there is no run: the events wait. The
    // run that takes them never asked for a video, so a reward pays nothing.
    engine::services::setSettings(settings);
    make().start();
    engine::log::Capture log;
    // Handed to the service while the launch scene is still active; the pending count below shows
    // that the wrapper has not taken it.
    video.deliver(VideoEventKind::Rewarded);
    session->step();
    ASSERT_NE(session->world().activeSceneIndex(), 1);
    EXPECT_EQ(video.pending.size(), 1u) << "still with the service";
    for (int i = 0; i < 10 && session->world().activeSceneIndex() != 1; ++i) session->step();
    // One more frame after the game scene becomes active, for the waiting event to be taken and
    // routed to the run.
    session->step();
    EXPECT_TRUE(video.pending.empty());
    EXPECT_EQ(log.count("current video ad watching purpose is not matching please check here"), 1u);
    EXPECT_EQ(popUp(), "");

    // After a reload the next event reaches the new scene's controller.
    const engine::Ref<GameplayManager> old(&controller());
    // The old run gets coins and a pending offer, so a reward or a purpose carried over the reload
    // would show in the checks on the new one.
    old->coinCounterRef->collectedCoins = 4;
    LevelRun::state().rewardedVideAdsWatchPurpose = Reward::coins2x;
    controller().ReplayBtnFunc();
    for (int i = 0; i < 5 && old; ++i) session->step();
    ASSERT_FALSE(old);
    session->step();
    GameplayManager& fresh = controller();
    EXPECT_EQ(rewardName(LevelRun::state().rewardedVideAdsWatchPurpose), "null") << "the old level's offer went with it";
    fresh.coinCounterRef->collectedCoins = 3;
    // The offer is set by hand, as no button was pressed in this run. With 3 coins the payout
    // gives 15, which proves that the new controller was paid.
    LevelRun::state().rewardedVideAdsWatchPurpose = Reward::coins2x;
    deliver({VideoEventKind::Rewarded});
    EXPECT_EQ(fresh.coinCounterRef->collectedCoins, 15);
}

TEST_F(AdManagerTest, TheCardShowsThePlayingVideoAndItsClose) {
    atLevel(1, 1);
    Object* canvas = session->world().findObject("AdManager/VideoCardCanvas");
    ASSERT_NE(canvas, nullptr);
    auto* card = canvas->getComponent<RewardedVideoCard>();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->cardParent->activeSelf()) << "nothing plays";

    // The card follows the service's view, so the test drives it by changing the view and stepping
    // a frame. The countdown rounds up: 7.2 seconds left reads as 8.
    video.view = {.playing = true, .secondsLeft = 7.2, .closeAvailable = false, .testMode = false};
    session->step();
    EXPECT_TRUE(card->cardParent->activeInHierarchy());
    EXPECT_EQ(card->countdownTxt->text, "Reward in 8 s");
    EXPECT_FALSE(card->closeBtn->activeSelf());
    // While the close button is inactive the press reaches no handler, so the video cannot be
    // closed early from the card.
    EXPECT_FALSE(session->press("CloseRewardedVideoBtnFunc"));
    const engine::Vec2 before = card->hammers[0]->getComponent<engine::gui::Rect>()->anchoredPosition;
    session->step(10);
    EXPECT_NE(card->hammers[0]->getComponent<engine::gui::Rect>()->anchoredPosition, before) << "the hammers bounce";

    video.view.closeAvailable = true;
    video.view.secondsLeft = 0;
    session->step();
    EXPECT_EQ(card->countdownTxt->text, "Reward earned!");
    EXPECT_TRUE(card->closeBtn->activeSelf());
    ASSERT_TRUE(session->press("CloseRewardedVideoBtnFunc"));
    // The press only asks the service to close. The card goes away once the view, reset below, no
    // longer reports a playing video.
    EXPECT_EQ(video.closes, 1);

    video.view = {};
    session->step();
    EXPECT_FALSE(card->cardParent->activeSelf());
}

}  // namespace
