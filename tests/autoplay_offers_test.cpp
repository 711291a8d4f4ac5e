// The bot with --take-offers, in this process, against a provider that plays
// its videos in game time: it takes the coin reward after each win and the
// revive after a lost run, watches each video to its end, and says what the
// offer paid.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "app/options.hpp"
#include "app/session.hpp"
#include "engine/services/rewarded_video.hpp"
#include "engine/services/web_probe.hpp"
#include "game/GameplayManager.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "tests/game_support.hpp"
#include "tests/net_support.hpp"
#include "tests/process_support.hpp"
#include "engine/services/recording_analytics.hpp"

namespace {

using engine::services::RewardedVideoEvent;
using engine::services::VideoEventKind;
using VideoPlayback = engine::services::RewardedVideo::Playback;

// Always has a video; one plays for `frames` of the wrapper's frames and pays
// at its end. The close button never shows, so only watching pays.
class FramedVideo final : public engine::services::RewardedVideo {
public:
    void start(bool) override {}
    // Ready whenever nothing is playing, so an offer fails here only if something outside the
    // provider stops it.
    bool isReady() const override { return left_ == 0; }
    void load(const std::string&) override {}
    // A call during a video is ignored and not counted. The Opened event waits in the queue until
    // the next takeEvents.
    void show() override {
        if (left_ > 0) return;
        left_ = frames;
        ++shows;
        queue_.push_back({VideoEventKind::Opened, "opened", {}});
    }
    void removeBanner(const std::string&) override {}
    // Each call is one frame of the video, so it must be called once per frame for the length to
    // be right. With 120 frames the first call hands out Opened, and the 120th hands out Rewarded
    // and then Closed. The reward comes before the close, and afterwards the provider is ready
    // again.
    std::vector<RewardedVideoEvent> takeEvents() override {
        if (left_ > 0 && --left_ == 0) {
            queue_.push_back({VideoEventKind::Rewarded, "rewarded", {}});
            queue_.push_back({VideoEventKind::Closed, "closed", {}});
        }
        std::vector<RewardedVideoEvent> out;
        // Swapping leaves the queue empty, so each event is delivered once.
        out.swap(queue_);
        return out;
    }
    // Frames are turned into seconds at 60 per second: 120 frames are 2 s.
    VideoPlayback playback() const override { return {.playing = left_ > 0, .secondsLeft = left_ / 60.0}; }

    int frames = 120;
    int shows = 0;

private:
    int left_ = 0;
    std::vector<RewardedVideoEvent> queue_;
};

// Breaks the hammer once, a moment after the first run's input opens.
struct BreakTheHammerOnce : engine::FrameHooks {
    void onInput(engine::World& world) override {
        // Waits until scene 1 is active and the player has control. Before that there is no run to
        // lose.
        if (done || world.activeSceneIndex() != 1 || !LevelRun::state().canManualControl) return;
        // Game time starts at 0, so -1 can stand for "input not seen open yet".
        if (openedAt < 0) openedAt = world.time().gameTime;
        if (world.time().gameTime - openedAt < 0.05) return;
        // With no manager yet, done stays false and the next frame tries again.
        if (GameplayManager* gm = GameplayManager::_instance()) {
            // Control is taken away before the hit, so no further tap is accepted from a run that
            // is ending.
            LevelRun::state().canManualControl = false;
            gm->ObstacleHitFunc(engine::Vec3(0.0f));
            // Set once for good, so the revived run is not broken a second time and can go on to
            // win.
            done = true;
        }
    }
    double openedAt = -1;
    bool done = false;
};

class AutoplayOffersTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::services::setRewardedVideo(&video);
        engine::services::setWebProbe(&probe);
    }
    // The services hold the addresses of members of this fixture, so they are cleared before those
    // members are destroyed.
    void TearDown() override {
        engine::services::setRewardedVideo(nullptr);
        engine::services::setWebProbe(nullptr);
    }
    // Runs a whole session with the bot and returns what it printed. The loop stops after 120 s of
    // game time, so a stuck bot fails the check below it and does not hang the test.
    std::string play(int levels, engine::FrameHooks* also = nullptr) {
        engine::services::RecordingAnalytics analytics;
        app::SessionConfig config;
        config.dataDir = dir.path();
        config.analytics = &analytics;
        config.rewardedVideo = &video;
        char* text = nullptr;
        std::size_t size = 0;
        // The stream grows a buffer of its own. `text` and `size` are reliable only after fclose,
        // and the buffer must then be freed here.
        std::FILE* out = open_memstream(&text, &size);
        {
            auto session = std::make_unique<app::Session>(config);
            app::Autoplay bot(*session, levels, out, true);
            session->world().addHooks(&bot);
            if (also) session->world().addHooks(also);
            session->start();
            while (!bot.done() && session->world().time().gameTime < 120) session->step();
            EXPECT_TRUE(bot.done());
            // The session goes first, while the bot and the other hooks its world points to are
            // still alive and the output stream is still open.
            session.reset();
        }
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
    // The groups are the level, the coins before and the coins after. A line with 12 coins must
    // say they became 60.
    const std::regex took(R"(level (\d+): took 2X COINS, (\d+) coins became (\d+)\n)");
    const std::regex won(R"(level (\d+): won in [0-9.]+ s, \d+ taps, \d+/\d+ broken, (\d+) coins revealed, (\d+) credited\n)");
    int offers = 0, wins = 0;
    for (auto it = std::sregex_iterator(printed.begin(), printed.end(), took); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::stoi((*it)[3]), 5 * std::stoi((*it)[2])) << printed;
        ++offers;
    }
    for (auto it = std::sregex_iterator(printed.begin(), printed.end(), won); it != std::sregex_iterator(); ++it) {
        // The offer's own line was checked above. This checks the level's line, so the reward has
        // to reach the credited coins and not just be announced.
        EXPECT_EQ(std::stoi((*it)[3]), 5 * std::stoi((*it)[2])) << "the level credits the reward";
        ++wins;
    }
    EXPECT_EQ(offers, 2) << printed;
    EXPECT_EQ(wins, 2) << printed;
    // One video for each win, so no offer was paid without one or shown twice.
    EXPECT_EQ(video.shows, 2);
    EXPECT_NE(printed.find("autoplay: 2 offers taken, 2 paid\n"), std::string::npos) << printed;
}

TEST_F(AutoplayOffersTest, TakesTheReviveAfterALostRunAndPlaysOn) {
    BreakTheHammerOnce breaker;
    const std::string printed = play(1, &breaker);
    ASSERT_TRUE(breaker.done);
    EXPECT_NE(printed.find("level 1: took REVIVE, revived\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("level 1: won in"), std::string::npos) << "the revived run goes on to win: " << printed;
    // A run that is revived is not reported as lost: the level prints only its final win.
    EXPECT_EQ(printed.find("lost in"), std::string::npos) << printed;
    // Two offers for one level: the revive, then the coin reward after the win.
    EXPECT_NE(printed.find("autoplay: 2 offers taken, 2 paid\n"), std::string::npos) << printed;
}

TEST_F(AutoplayOffersTest, SaysWhenAnOfferPaidNothing) {
    // The provider still has a video ready, so it is the failed probe alone that keeps it from
    // being shown.
    probe.online = false;
    const std::string printed = play(1);
    EXPECT_NE(printed.find("level 1: took 2X COINS, nothing paid (no video played)\n"), std::string::npos) << printed;
    EXPECT_EQ(video.shows, 0);
}

// The bot takes every offer for 30 levels with the built-in provider, online
// (a web server of the test's own answers the probe), once with a video for
// every load and once with one for every other: each level credits exactly
// what its lines say, and the balance is their sum.
TEST(TakeOffersBot, ThirtyLevelsPayExactlyWhatTheirLinesSay) {
    testsupport::AnsweringServer web("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    for (const double fill : {1.0, 0.5}) {
        SCOPED_TRACE("fill rate " + std::to_string(fill));
        // A new data folder for each fill rate starts the balance at zero, and the check of the
        // total coins depends on that.
        testsupport::TempDir dir, scratch;
        const std::filesystem::path settings = scratch.path() / "settings.json";
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before the program starts.
        std::ofstream(settings) << nlohmann::json{{"probeUrl", web.url()}, {"fillRate", fill}, {"videoSeconds", 2.0},
                                                  {"loadSeconds", 0.5}}.dump();
        const testsupport::Outcome r = testsupport::runCrumblo(
            {"--headless", "--autoplay", "30", "--take-offers", "--settings", settings.string(), "--data-dir",
             dir.path().string()},
            scratch.path(), {{"no_proxy", "127.0.0.1"}});
        ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
        // Matches both outcomes of the offer. The coin groups are filled only when it paid, and
        // that is how the loop below tells them apart.
        const std::regex took(R"(^level (\d+): took 2X COINS, (?:(\d+) coins became (\d+)|nothing paid.*)$)");
        const std::regex ended(R"(^level (\d+): (won|lost) in .* (\d+) coins revealed, (\d+) credited$)");
        const std::regex all(R"(^autoplay: 30 of 30 levels won in \d+ runs, (\d+) coins collected, (\d+) coins in all)");
        const std::regex offers(R"(^autoplay: (\d+) offers taken, (\d+) paid$)");
        std::istringstream lines(r.out);
        std::string line;
        // The offer's line is printed before the line that ends its level, so the value is carried
        // from one to the other. -1 is used because 0 coins is a possible result.
        int multiplied = -1;  // what the coin reward of the level under way made of its coins, -1 for none
        long long credited = 0;
        int paidLines = 0, unpaidLines = 0, wins = 0;
        std::smatch m;
        bool sawTotals = false, sawOffers = false;
        while (std::getline(lines, line)) {
            if (std::regex_match(line, m, took)) {
                if (m[2].matched) {
                    EXPECT_EQ(std::stoi(m[3]), 5 * std::stoi(m[2])) << line;
                    multiplied = std::stoi(m[3]);
                    ++paidLines;
                } else {
                    ++unpaidLines;
                }
            } else if (line.find("took REVIVE, revived") != std::string::npos) {
                ++paidLines;
            } else if (line.find("took REVIVE, nothing paid") != std::string::npos) {
                ++unpaidLines;
            } else if (std::regex_match(line, m, ended)) {
                const int revealed = std::stoi(m[3]), levelCredited = std::stoi(m[4]);
                if (m[2] == "won") {
                    ++wins;
                    // With 12 coins revealed, a paid offer must credit 60. An offer that paid
                    // nothing must credit the plain 12.
                    EXPECT_EQ(levelCredited, multiplied >= 0 ? multiplied : revealed) << line;
                } else {
                    EXPECT_EQ(levelCredited, 0) << "a lost run credits nothing: " << line;
                }
                credited += levelCredited;
                // Reset at the end of each level, or the next one would be checked against this
                // level's reward.
                multiplied = -1;
            } else if (std::regex_search(line, m, all)) {
                sawTotals = true;
                // The totals are printed after the levels, so `credited` is already the full sum
                // when this line is read.
                EXPECT_EQ(std::stoll(m[1]), credited) << line;
                EXPECT_EQ(std::stoll(m[2]), credited) << "a fresh balance is the levels' sum: " << line;
            } else if (std::regex_match(line, m, offers)) {
                sawOffers = true;
                // Both kinds of offer count here, revives as well as coin rewards, paid or not.
                EXPECT_EQ(std::stoi(m[1]), paidLines + unpaidLines) << line;
                EXPECT_EQ(std::stoi(m[2]), paidLines) << line;
            }
        }
        EXPECT_EQ(wins, 30) << r.out;
        // The checks of the totals sit inside branches that run only if their lines appear.
        // Without this, output lacking them would pass.
        EXPECT_TRUE(sawTotals && sawOffers) << r.out;
        EXPECT_GT(paidLines, 0) << r.out;
        // Only the half fill rate is sure to leave some offers without a video. At 1.0 none is
        // required to go unpaid.
        if (fill < 1.0) {
            EXPECT_GT(unpaidLines, 0) << "half the loads find no video: " << r.out;
        }
        std::printf("fill rate %.1f: %d offers paid, %d not, %lld coins credited\n", fill, paidLines, unpaidLines, credited);
    }
}

TEST(TakeOffersOption, IsForTheBotOnly) {
    std::string error;
    const char* alone[] = {"crumblo", "--headless", "--take-offers"};
    EXPECT_FALSE(app::parseOptions(3, alone, error));
    EXPECT_EQ(error, "--take-offers is for the bot: give --autoplay N too");
    const char* withBot[] = {"crumblo", "--headless", "--take-offers", "--autoplay", "2"};
    const auto o = app::parseOptions(5, withBot, error);
    // An ASSERT, because the lines below read through the optional.
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->takeOffers);
    EXPECT_EQ(o->autoplay, 2);
}

}  // namespace
