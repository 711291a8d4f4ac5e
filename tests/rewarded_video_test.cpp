// The built-in rewarded-video provider: loads on game time by the fill rate,
// playback with its countdown and close button, the events in order, and the
// queue that another thread may fill.
#include "engine/services/builtin_rewarded_video.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/session.hpp"
#include "engine/core/world.hpp"
#include "engine/services/settings.hpp"
#include "game_support.hpp"
#include "engine/services/recording_rewarded_video.hpp"
#include "engine/services/recording_analytics.hpp"

namespace {

using engine::services::BuiltInRewardedVideo;
using engine::services::RewardedVideoEvent;
using engine::services::VideoEventKind;

// Drops names and messages, so that a sequence of events can be compared in one expression.
std::vector<VideoEventKind> kindsOf(const std::vector<RewardedVideoEvent>& events) {
    std::vector<VideoEventKind> kinds;
    for (const auto& e : events) kinds.push_back(e.kind);
    return kinds;
}

// A 10 s video whose close button shows after 4 s, loads of 1 s that always fill.
class RewardedVideoTest : public testing::Test {
protected:
    // The settings are shared by the process. They are copied before the constructor's body
    // changes them, and the destructor puts the copy back, so the short times here do not reach
    // other tests.
    RewardedVideoTest() : saved_(engine::services::settings()) {
        engine::services::Settings s;
        s.videoSeconds = 10;
        s.closeButtonAfterSeconds = 4;
        s.loadSeconds = 1;
        s.fillRate = 1;
        engine::services::setSettings(s);
    }
    ~RewardedVideoTest() override { engine::services::setSettings(saved_); }

    static void setFillRate(double fill) {
        // Works on a copy of the current settings, so the fixture's durations stay as they are;
        // the destructor undoes this change as well.
        engine::services::Settings s = engine::services::settings();
        s.fillRate = fill;
        engine::services::setSettings(s);
    }
    // Loads and waits out the load: whether it found a video.
    static bool loadOnce(BuiltInRewardedVideo& video) {
        video.load("unit");
        // Advances by exactly the configured load time, 1 s here. A video that is already playing
        // moves on by the same second, which the test of a second show relies on.
        video.advance(engine::services::settings().loadSeconds);
        return video.isReady();
    }
    // Leaves the Opened event in the queue; a test that wants to see later events alone has to
    // take it first.
    void playing() {
        ASSERT_TRUE(loadOnce(video));
        video.show();
        ASSERT_TRUE(video.playback().playing);
    }

    BuiltInRewardedVideo video{7};

private:
    engine::services::Settings saved_;
};

TEST_F(RewardedVideoTest, LoadTakesTheConfiguredTime) {
    video.load("rewardedVideo");
    video.advance(0.5);
    EXPECT_TRUE(video.isLoading());
    EXPECT_FALSE(video.isReady());
    // This request comes at 0.5 s. The steps add up to 0.5 + 0.49 + 0.01 = 1 s from the first
    // request; had the clock started again, the video would not be ready before 1.5 s.
    video.load("rewardedVideo");  // a second request while loading does not start the clock again
    video.advance(0.49);
    EXPECT_FALSE(video.isReady());
    video.advance(0.01);
    EXPECT_TRUE(video.isReady());
    EXPECT_FALSE(video.isLoading());
    EXPECT_EQ(video.adUnit(), "rewardedVideo");
}

TEST_F(RewardedVideoTest, LoadsFindVideosByTheFillRate) {
    struct Case {
        double fill;
        bool someFill, someMiss;
    };
    const Case cases[] = {{0.0, false, true}, {1.0, true, false}, {0.5, true, true}};
    // At a rate of 0.5, the chance that 200 independent loads all go the same way is 2 in 2^200,
    // so both outcomes can be demanded.
    constexpr int kLoads = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE("fill rate " + std::to_string(c.fill));
        setFillRate(c.fill);
        // The outcomes of kLoads loads; a filled one is watched to make room for the next.
        auto outcomes = [](std::uint64_t seed) {
            // A new provider for each call, so its draws depend on the seed alone and not on loads
            // made earlier.
            BuiltInRewardedVideo v(seed);
            std::string seen;
            for (int i = 0; i < kLoads; ++i) {
                const bool filled = loadOnce(v);
                seen += filled ? '+' : '-';
                if (filled) {
                    v.show();
                    // Plays the video to its end, since a second show is ignored while one is
                    // playing.
                    v.advance(engine::services::settings().videoSeconds);
                }
            }
            return seen;
        };
        const std::string run = outcomes(3);
        EXPECT_EQ(run.find('+') != std::string::npos, c.someFill) << run;
        EXPECT_EQ(run.find('-') != std::string::npos, c.someMiss) << run;
        EXPECT_EQ(outcomes(3), run) << "the same seed draws the same fills";
        // At rates 0 and 1 every load ends the same way whatever the seed, so two seeds can differ
        // only at the rate in between.
        if (c.someFill && c.someMiss) {
            EXPECT_NE(outcomes(4), run) << "another seed, other fills";
        }
    }
}

TEST_F(RewardedVideoTest, ShowWithoutAReadyVideoDoesNothing) {
    video.show();
    video.load("unit");
    video.advance(0.5);
    video.show();  // still loading
    EXPECT_FALSE(video.playback().playing);
    EXPECT_TRUE(video.takeEvents().empty());
    // Together with the 0.5 s before the refused show this completes the load of 1 s, so that show
    // neither cancelled the load nor delayed it.
    video.advance(0.5);
    EXPECT_TRUE(video.isReady()) << "the refused shows did not spend the video";
}

// Watched in a world at 60 frames a second: the clock is the frames' own,
// unscaled, so a slowed game does not stretch the video.
TEST_F(RewardedVideoTest, AFullWatchReportsOpenedRewardedClosedAtItsEnd) {
    for (float timeScale : {1.0f, 0.5f}) {
        SCOPED_TRACE("time scale " + std::to_string(timeScale));
        BuiltInRewardedVideo v(1);
        // The flag passed here comes back as testMode in the playback state, which is checked on
        // each playing frame.
        v.start(true);
        engine::World world;
        world.time().timeScale = timeScale;
        world.addHooks(&v);
        auto frame = [&] { world.frame(1.0f / 60.0f); };

        frame();
        v.load("unit");
        int frames = 0;
        // A load of 1 s takes 60 frames of 1/60 s. On the scaled clock it would take 120 at half
        // speed, which the count below would show; the limit of 600 stops a load that never ends.
        while (!v.isReady() && frames < 600) {
            frame();
            ++frames;
        }
        EXPECT_EQ(frames, 60) << "a load of 1 s";

        v.show();
        // The world's unscaled time at the show is the zero point for the elapsed time that the
        // provider is compared with.
        const double shownAt = world.time().unscaledTime;
        std::vector<RewardedVideoEvent> opened = v.takeEvents();
        ASSERT_EQ(kindsOf(opened), std::vector{VideoEventKind::Opened});
        EXPECT_EQ(opened[0].name, "onRewardedVideoAdOpenedEvent");

        std::vector<RewardedVideoEvent> end;
        // The count includes the frame in which the end events arrive: 10 s at 60 frames a second
        // is 600. A video stretched by the half time scale would need about 1200, still under the
        // limit, and fail the count instead of running into it.
        for (frames = 0; end.empty() && frames < 2000; ++frames) {
            frame();
            const auto p = v.playback();
            const double elapsed = world.time().unscaledTime - shownAt;
            // In the last frame the video has already stopped, so there is no position left to
            // compare.
            if (p.playing) {
                EXPECT_NEAR(p.elapsedSeconds, elapsed, 1e-6);
                EXPECT_NEAR(p.secondsLeft, 10 - elapsed, 1e-6);
                EXPECT_EQ(p.closeAvailable, elapsed >= 4 - 1e-6) << "at " << elapsed << " s";
                EXPECT_TRUE(p.testMode);
            }
            end = v.takeEvents();
        }
        EXPECT_EQ(frames, 600) << "a video of 10 s";
        // The reward has to come before the close, so that a game which acts on the close already
        // knows whether the video paid.
        ASSERT_EQ(kindsOf(end), (std::vector{VideoEventKind::Rewarded, VideoEventKind::Closed}));
        EXPECT_EQ(end[0].name, "onRewardedVideoAdRewardedEvent");
        EXPECT_EQ(end[1].name, "onRewardedVideoAdClosedEvent");
        EXPECT_FALSE(v.playback().playing);
        EXPECT_FALSE(v.isReady()) << "the game loads the next video itself";
        EXPECT_FALSE(v.closeVideo());
        // The world holds a plain pointer to the provider, so the hook is taken out while both
        // still exist.
        world.removeHooks(&v);
    }
}

TEST_F(RewardedVideoTest, ACloseOnlyWorksOnceTheButtonShows) {
    EXPECT_FALSE(video.closeVideo()) << "nothing plays";
    playing();
    // Takes the Opened event away, so the empty queue below shows that the refused close reported
    // nothing.
    video.takeEvents();
    video.advance(3.9);
    EXPECT_FALSE(video.playback().closeAvailable);
    EXPECT_FALSE(video.closeVideo());
    EXPECT_TRUE(video.playback().playing);
    EXPECT_TRUE(video.takeEvents().empty());

    // Brings the video to 4 s, the moment the button shows; the limit itself already counts as
    // available.
    video.advance(0.1);
    EXPECT_TRUE(video.playback().closeAvailable);
    EXPECT_TRUE(video.closeVideo());
    EXPECT_EQ(kindsOf(video.takeEvents()), std::vector{VideoEventKind::Closed}) << "closed early: no reward";
    EXPECT_FALSE(video.playback().playing);
    // Far beyond the video's full 10 s: a reward still waiting on the clock would have arrived by
    // now.
    video.advance(20);
    EXPECT_TRUE(video.takeEvents().empty()) << "the closed video never pays later";
}

TEST_F(RewardedVideoTest, ASecondShowWhilePlayingDoesNothing) {
    playing();
    ASSERT_TRUE(loadOnce(video)) << "the next video loads while one plays";
    video.show();
    EXPECT_EQ(kindsOf(video.takeEvents()), std::vector{VideoEventKind::Opened});
    EXPECT_NEAR(video.playback().elapsedSeconds, 1.0, 1e-9) << "the playing video went on";
    // The second load moved the first video to 1 s, and 9 more end it at 10 s. Had the ignored
    // show restarted it, no end events would come here.
    video.advance(9);
    EXPECT_EQ(kindsOf(video.takeEvents()), (std::vector{VideoEventKind::Rewarded, VideoEventKind::Closed}));
    EXPECT_TRUE(video.isReady()) << "the second video is still there to show";
}

TEST_F(RewardedVideoTest, BannerRemovalsAreKept) {
    video.removeBanner("defaultBanner");
    // The same banner twice: the provider lists each call in order and does not merge repeats.
    video.removeBanner("defaultBanner");
    EXPECT_EQ(video.bannersRemoved(), (std::vector<std::string>{"defaultBanner", "defaultBanner"}));
}

// An SDK reports from its own thread while the game empties the queue.
TEST(RewardedVideoQueueTest, EventsFromOtherThreadsArriveInTheirOrder) {
    BuiltInRewardedVideo video;
    constexpr int kEach = 2000;
    auto sdk = [&](std::string who) {
        // Each message is the thread's letter and a running number, such as "a0" and "a1", which
        // lets the reader check each thread's order separately.
        for (int i = 0; i < kEach; ++i) video.deliver(VideoEventKind::Opened, who + std::to_string(i));
    };
    std::thread a(sdk, "a"), b(sdk, "b");
    int nextA = 0, nextB = 0;
    while (nextA + nextB < 2 * kEach) {
        for (const RewardedVideoEvent& e : video.takeEvents()) {
            EXPECT_EQ(e.name, "onRewardedVideoAdOpenedEvent");
            // How the two threads mix is left open. Each letter has its own counter, and its
            // numbers must arrive without a gap, a repeat or a swap.
            int& next = e.message[0] == 'a' ? nextA : nextB;
            EXPECT_EQ(e.message.substr(1), std::to_string(next)) << e.message;
            ++next;
        }
    }
    // Both threads end before the last look at the queue, so nothing can be added after it, and
    // before the provider they write to is destroyed.
    a.join();
    b.join();
    EXPECT_TRUE(video.takeEvents().empty());
}

// The session plays the built-in provider unless it is given another, and
// leaves none behind.
TEST(RewardedVideoSessionTest, TheSessionInstallsTheBuiltInProvider) {
    testsupport::TempDir dir;
    engine::services::RecordingAnalytics analytics;
    app::SessionConfig config;
    config.dataDir = dir.path();
    config.analytics = &analytics;
    {
        app::Session session(config);
        // The cast on a pointer gives null when another provider is installed, which the next line
        // turns into a failure.
        auto* video = dynamic_cast<BuiltInRewardedVideo*>(&engine::services::rewardedVideo());
        ASSERT_NE(video, nullptr);
        video->load("unit");
        // The load time in seconds becomes a number of frames at 60 a second. This test does not
        // use the fixture, so it reads whatever load time is currently set.
        session.step(static_cast<int>(std::lround(engine::services::settings().loadSeconds * 60)));
        EXPECT_TRUE(video->isReady()) << "its clock is the session's frames";
    }
    // The first session is gone after its block. A provider can still be asked, but it is not the
    // built-in one and has no video ready.
    EXPECT_EQ(dynamic_cast<BuiltInRewardedVideo*>(&engine::services::rewardedVideo()), nullptr);
    EXPECT_FALSE(engine::services::rewardedVideo().isReady());

    // Declared before the session that is given its address, so it is destroyed after that
    // session.
    engine::services::RecordingRewardedVideo recording;
    config.rewardedVideo = &recording;
    app::Session session(config);
    EXPECT_EQ(&engine::services::rewardedVideo(), &recording);
}

}  // namespace
