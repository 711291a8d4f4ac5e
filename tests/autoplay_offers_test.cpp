// The bot with --take-offers, in this process, against a provider that plays
// its videos in game time: it takes the coin reward after each win and the
// revive after a lost run, watches each video to its end, and says what the
// offer paid.
#include <gtest/gtest.h>

#include <regex>

#include "app/autoplay.hpp"
#include "app/options.hpp"
#include "app/session.hpp"
#include "engine/services/rewarded_video.hpp"
#include "engine/services/web_probe.hpp"
#include "game/GameplayManager.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"

namespace {

using engine::services::RewardedVideoEvent;
using engine::services::VideoEventKind;
using VideoPlayback = engine::services::RewardedVideo::Playback;

// Always has a video; one plays for `frames` of the wrapper's frames and pays
// at its end. The close button never shows, so only watching pays.
class FramedVideo final : public engine::services::RewardedVideo {
public:
    void start(bool) override {}
    // Ready means that nothing is playing, so the next video can start as soon as the last one has
    // ended.
    bool isReady() const override { return left_ == 0; }
    void load(const std::string&) override {}
    // A call while a video plays is ignored and not counted, so shows is the number of videos
    // started, which the tests compare with the offers taken.
    void show() override {
        if (left_ > 0) return;
        left_ = frames;
        ++shows;
        queue_.push_back({VideoEventKind::Opened, "opened", {}});
    }
    void removeBanner(const std::string&) override {}
    // The countdown moves once for each call here and not by a clock, so a video gets on only
    // while its events are polled. With frames at 120, the first call after show() hands out
    // Opened and leaves 119; the 120th call brings the count to 0 and hands out Rewarded, then
    // Closed.
    std::vector<RewardedVideoEvent> takeEvents() override {
        if (left_ > 0 && --left_ == 0) {
            queue_.push_back({VideoEventKind::Rewarded, "rewarded", {}});
            queue_.push_back({VideoEventKind::Closed, "closed", {}});
        }
        std::vector<RewardedVideoEvent> out;
        // The swap leaves the queue empty, so no event is delivered twice.
        out.swap(queue_);
        return out;
    }
    // Sixty polls count as one second: a video just started with 120 frames reports 2.0 seconds
    // left.
    VideoPlayback playback() const override { return {.playing = left_ > 0, .secondsLeft = left_ / 60.0}; }

    int frames = 120;
    int shows = 0;

private:
    int left_ = 0;
    std::vector<RewardedVideoEvent> queue_;
};

// Breaks the hammer once, a moment after the first run's input opens.
struct BreakTheHammerOnce : engine::FrameHooks {
    // Hooks are called again and again, so the state is kept in the fields: the break waits until
    // the input has been open for 0.05 s of game time and then happens once.
    void onInput(engine::World& world) override {
        if (done || world.activeSceneIndex() != 1 || !StaticChecks::canManualControl) return;
        // A negative openedAt means the input has not been seen open yet; the first open frame
        // fixes the start of the wait.
        if (openedAt < 0) openedAt = world.time().gameTime;
        if (world.time().gameTime - openedAt < 0.05) return;
        if (GameplayManager* gm = GameplayManager::_instance()) {
            // Input is closed before the hit is reported. done is set only when a manager was
            // there to take the hit, so a frame without one leaves the break for a later frame.
            StaticChecks::canManualControl = false;
            gm->ObstacleHitFunc(engine::Vec3(0.0f));
            done = true;
        }
    }
    double openedAt = -1;
    bool done = false;
};

class AutoplayOffersTest : public ::testing::Test {
protected:
    // The services receive the addresses of fixture members, so TearDown has to take them back
    // before the members are destroyed; otherwise a later test in this process could reach a dead
    // object.
    void SetUp() override {
        engine::services::setRewardedVideo(&video);
        engine::services::setWebProbe(&probe);
    }
    void TearDown() override {
        engine::services::setRewardedVideo(nullptr);
        engine::services::setWebProbe(nullptr);
    }
    // Runs the bot to its end and returns what it printed. `also` is added after the bot, and both
    // are added before start().
    std::string play(int levels, engine::FrameHooks* also = nullptr) {
        engine::services::RecordingAnalytics analytics;
        app::SessionConfig config;
        config.dataDir = dir.path();
        config.analytics = &analytics;
        config.rewardedVideo = &video;
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        {
            // The session lives in an inner scope and is reset by hand at its end, so the world is
            // gone while the bot and the other hooks it points to still exist.
            auto session = std::make_unique<app::Session>(config);
            // The last argument makes this bot take offers; the bot in autoplay_test.cpp is built
            // without it.
            app::Autoplay bot(*session, levels, out, true);
            session->world().addHooks(&bot);
            if (also) session->world().addHooks(also);
            session->start();
            while (!bot.done() && session->world().time().gameTime < 120) session->step();
            EXPECT_TRUE(bot.done());
            session.reset();
        }
        // The memory stream settles text and size when it is closed, so they are read only
        // afterwards. The buffer comes from malloc and is released with free.
        std::fclose(out);
        std::string printed(text, size);
        std::free(text);
        return printed;
    }

    testsupport::TempDir dir;
    FramedVideo video;
    engine::services::FixedWebProbe probe{true};
};

TEST_F(AutoplayOffersTest, TakesTheCoinRewardAfterEveryWinAndCreditsItFiveTimes) {
    const std::string printed = play(2);
    // Group 2 is the coins before the reward and group 3 the coins after it.
    const std::regex took(R"(level (\d+): took 2X COINS, (\d+) coins became (\d+)\n)");
    const std::regex won(R"(level (\d+): won in [0-9.]+ s, \d+ taps, \d+/\d+ broken, (\d+) coins revealed, (\d+) credited\n)");
    int offers = 0, wins = 0;
    for (auto it = std::sregex_iterator(printed.begin(), printed.end(), took); it != std::sregex_iterator(); ++it) {
        // The offer is labelled 2X, yet the result must be five times the coins: 24 would have to
        // become 120.
        EXPECT_EQ(std::stoi((*it)[3]), 5 * std::stoi((*it)[2])) << printed;
        ++offers;
    }
    for (auto it = std::sregex_iterator(printed.begin(), printed.end(), won); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::stoi((*it)[3]), 5 * std::stoi((*it)[2])) << "the level credits the reward";
        ++wins;
    }
    // The loops above pass when nothing matches, so these counts prove that both levels printed
    // their lines.
    EXPECT_EQ(offers, 2) << printed;
    EXPECT_EQ(wins, 2) << printed;
    EXPECT_EQ(video.shows, 2);
    EXPECT_NE(printed.find("autoplay: 2 offers taken, 2 paid\n"), std::string::npos) << printed;
}

TEST_F(AutoplayOffersTest, TakesTheReviveAfterALostRunAndPlaysOn) {
    BreakTheHammerOnce breaker;
    const std::string printed = play(1, &breaker);
    // Without the break there would be no lost run, and the checks below would say nothing about
    // the revive.
    ASSERT_TRUE(breaker.done);
    EXPECT_NE(printed.find("level 1: took REVIVE, revived\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("level 1: won in"), std::string::npos) << "the revived run goes on to win: " << printed;
    // The revived run must not be reported as lost as well.
    EXPECT_EQ(printed.find("lost in"), std::string::npos) << printed;
    // One level gives two offers here: the revive, then the coin reward after the win.
    EXPECT_NE(printed.find("autoplay: 2 offers taken, 2 paid\n"), std::string::npos) << printed;
}

TEST_F(AutoplayOffersTest, SaysWhenAnOfferPaidNothing) {
    // The probe goes offline before play() builds the session. The bot still reports the offer as
    // taken, but show() is never reached.
    probe.online = false;
    const std::string printed = play(1);
    EXPECT_NE(printed.find("level 1: took 2X COINS, nothing paid (no video played)\n"), std::string::npos) << printed;
    EXPECT_EQ(video.shows, 0);
}

TEST(TakeOffersOption, IsForTheBotOnly) {
    std::string error;
    // The count given to parseOptions includes the program name.
    const char* alone[] = {"crumblo", "--headless", "--take-offers"};
    EXPECT_FALSE(app::parseOptions(3, alone, error));
    EXPECT_EQ(error, "--take-offers is for the bot: give --autoplay N too");
    const char* withBot[] = {"crumblo", "--headless", "--take-offers", "--autoplay", "2"};
    const auto o = app::parseOptions(5, withBot, error);
    // An empty result must stop the test here, because the next lines dereference it.
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->takeOffers);
    EXPECT_EQ(o->autoplay, 2);
}

}  // namespace
