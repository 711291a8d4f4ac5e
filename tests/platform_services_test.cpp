// The platform services behind the sharing, link and reminder buttons: which
// links the desktop opens and how it starts its opener, the share sheet, the
// reminder file, and what a run's dump says was opened and shared.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/services/clock.hpp"
#include "engine/platform/desktop/desktop_link_opener.hpp"
#include "engine/services/link_opener.hpp"
#include "engine/services/notifications.hpp"
#include "engine/services/share_sheet.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"
#include "engine/services/recording_notifications.hpp"
#include "engine/services/recording_link_opener.hpp"
#include "engine/services/recording_share_sheet.hpp"

namespace {

namespace fs = std::filesystem;
namespace svc = engine::services;
using nlohmann::json;

// Every case goes through isAllowedLink, the desktop opener and the recording opener, and all
// three must agree. A link that only one of them accepted would make a headless run's record
// differ from what a window does.
TEST(LinkOpenerTest, OpensOnlyTheGamesSchemesEachAsOneArgumentOfXdgOpen) {
    struct Case {
        std::string url;
        // The expected verdict, for the link check as well as for both openers.
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/privacy", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"mailto:feedback@example.com?subject=Feedback%20%22CRUMBLO%22&body=Model%3a%20desktop", true},
        {"market://details?id=com.example.crumblo", true},
        {"itms-apps://itunes.apple.com/app/id123", true},
        {"Itms-Apps://apps.apple.com/developer/id9", true},
        {"https://example.com/a b\"c'd;$(rm -rf ~)", true},  // stays one argument, never a command
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"example.com/no-scheme", false},
        {"", false},
        {":nothing", false},
        {"https:no-slashes", false},
        {"https://", false},
        {"mailto:", false},
        {"-https://example.com", false},
        {"https://example.com/\nsecond line", false},
        {"ftp://example.com", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        // A web link names its host; a link is short and has no hidden bytes.
        {"https:///privacy", false},
        {"https://?q=1", false},
        {"http://#top", false},
        {"https://exa mple.com/", false},
        {"https://example.com:8443/a?b#c", true},
        {std::string("mailto:a@example.com\0hidden", 27), false},
        {"https://example.com/" + std::string(svc::kMaxLinkBytes - 20, 'a'), true},
        {"https://example.com/" + std::string(svc::kMaxLinkBytes - 19, 'a'), false},
        {"https://example.com/" + std::string(1 << 20, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<std::vector<std::string>> started;
        // Stands in for the process starter: it keeps the argument vector and starts nothing. The
        // pid 0 it returns must count as a successful start, since an allowed link is expected in
        // opened() afterwards.
        svc::DesktopLinkOpener opener([&](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return pid_t{0};
        });
        // Capturing starts before either opener runs, so a refused link leaves two lines, with the
        // desktop opener's at index 0 because it goes first.
        engine::log::Capture log;
        opener.open(c.url);
        EXPECT_EQ(svc::isAllowedLink(c.url), c.opens);
        // A headless run records what the window opens, and nothing else.
        svc::RecordingLinkOpener recording;
        recording.open(c.url);
        EXPECT_EQ(recording.opened(), opener.opened());
        if (c.opens) {
            // Stops the test here if nothing was started, since the next line indexes the first
            // element.
            ASSERT_EQ(started.size(), 1u);
            // Comparing the whole vector shows that quotes, spaces and $( ) in a link reach the
            // program unchanged within a single argument, with no shell to interpret them.
            EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.url}));
            EXPECT_EQ(opener.opened(), std::vector<std::string>{c.url});
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(started.empty());
            EXPECT_TRUE(opener.opened().empty());
            ASSERT_EQ(log.lines().size(), 2u) << "one line from each opener";
            EXPECT_NE(log.lines()[0].find("refused to open"), std::string::npos) << log.lines()[0];
            // The longest refused case is over a mebibyte, so the line can't simply quote the link
            // in full.
            EXPECT_LT(log.lines()[0].size(), 400u) << "a refused link is shown short";
            // One refused link contains a newline, which must not break the log entry into two.
            EXPECT_EQ(log.lines()[0].find('\n'), std::string::npos) << log.lines()[0];
        }
    }
}

TEST(LinkOpenerTest, AnOpenerThatCannotStartIsNotCountedAsOpened) {
    // A pid of -1 is how the starter reports failure, as fork does. The link itself is allowed, so
    // only the failed start can keep it out of opened().
    svc::DesktopLinkOpener opener([](const std::vector<std::string>&) { return pid_t{-1}; });
    opener.open("https://example.com");
    EXPECT_TRUE(opener.opened().empty());
}

// Finished openers are collected without waiting, so none stays a zombie.
TEST(LinkOpenerTest, FinishedOpenersAreReaped) {
    std::vector<pid_t> children;
    svc::DesktopLinkOpener opener([&](const std::vector<std::string>&) {
        // Starts a real child that exits at once and hands its pid to the opener, while the test
        // keeps a copy to check on later.
        const pid_t child = svc::DesktopLinkOpener::spawnProcess({"true"});
        children.push_back(child);
        return child;
    });
    opener.open("https://example.com/1");
    opener.open("https://example.com/2");
    ASSERT_EQ(children.size(), 2u);
    ASSERT_GT(children[0], 0);
    std::size_t running = 2;
    // Children end in their own time, so this polls: at most 2000 rounds with a 5 ms pause, about
    // 10 seconds, before the test gives up and fails below.
    for (int i = 0; i < 2000 && running > 0; ++i) {
        // The result is the number of openers still running, so 0 means that all have been
        // collected.
        running = opener.reapFinished();
        if (running > 0) {
            const timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    EXPECT_EQ(running, 0u);
    for (pid_t child : children) {
        errno = 0;
        // With WNOHANG, waitpid gives 0 for a child still running and its pid for a zombie. Only
        // -1 with ECHILD shows that the opener has already collected it. errno is cleared first so
        // that an older value can't pass for this one.
        EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1) << "child " << child << " was left to wait for";
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST(ShareSheetTest, RecordsEveryShareAndConfirms) {
    svc::RecordingShareSheet sheet;
    EXPECT_EQ(sheet.lastConfirmation(), "");
    // Quotes, newlines and the line holding a single space must be recorded exactly as given.
    sheet.share("\"CRUMBLO\"", "Hey\n \nAndroid : x");
    sheet.share("b", "c");
    EXPECT_EQ(sheet.shared(), (std::vector<svc::SharedText>{{"\"CRUMBLO\"", "Hey\n \nAndroid : x"}, {"b", "c"}}));
    EXPECT_EQ(sheet.lastConfirmation(), "Copied to the clipboard");
}

TEST(ShareSheetTest, WithoutAWindowTheClipboardSheetSaysSoOnceAndConfirmsNothing) {
    // With video running the clipboard could work, and the failure this test expects would not
    // happen.
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "SDL video is running in this process";
    svc::ClipboardShareSheet sheet;
    engine::log::Capture log;
    sheet.share("s", "t");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(sheet.lastConfirmation(), "");
    // The share is recorded even though the copy failed; only the confirmation stays empty.
    EXPECT_EQ(sheet.shared(), (std::vector<svc::SharedText>{{"s", "t"}}));
}

// Central Europe, written out so that no zone database is needed: +01:00,
// and +02:00 from the last Sunday of March at 02:00.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved = tz;
        // POSIX counts offsets westward, so CET-1 is one hour ahead of UTC. Summer time ends on
        // the last Sunday of October at 03:00.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // Makes the C library read the changed TZ; TearDown does the same after restoring it.
        tzset();
    }
    void TearDown() override {
        if (saved) setenv("TZ", saved->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // Empty when TZ was not set at all, which TearDown restores by unsetting it; a TZ set to an
    // empty string is kept as a value.
    std::optional<std::string> saved;
};

class ReminderFileTest : public ZoneTest {
protected:
    void SetUp() override {
        // The zone has to be in place first, because the next line reads its text as local time.
        ZoneTest::SetUp();
        clock.now = *svc::parseLocalMinute("2026-03-28T20:30");  // the evening before the clocks go forward
        svc::setClock(&clock);
    }
    void TearDown() override {
        // The installed clock is a member of this fixture, so it is uninstalled before the fixture
        // is destroyed.
        svc::setClock(nullptr);
        ZoneTest::TearDown();
    }
    // The default delay of 12 hours crosses the change to summer time.
    void scheduleOne(const std::string& message = "Crumblo if you can!!!", double delay = 12 * 3600.0) {
        scheduler.schedule("Crumblo", message, delay, "star", {1, 1, 1, 1});
    }
    // Parsing without exceptions turns damaged text into a discarded value, so the parse itself
    // doesn't throw.
    json reminder() const { return json::parse(testsupport::readAll(file), nullptr, false); }

    // Declaration order matters: file is built from dir, and scheduler from file.
    testsupport::TempDir dir;
    fs::path file = dir.path() / "reminder.json";
    svc::FileNotificationScheduler scheduler{file};
    svc::FixedClock clock{{}};
};

TEST_F(ReminderFileTest, ScheduleWritesTheReminderDueInLocalTimeWithItsOffset) {
    scheduleOne();
    const json r = reminder();
    // 20:30 at +01:00 plus 12 real hours is 08:30 at +01:00, which the clocks show as 09:30 at
    // +02:00. Adding 12 to the wall time would give 08:30, an hour early.
    EXPECT_EQ(r, json::parse(R"({"title":"Crumblo","message":"Crumblo if you can!!!",
        "due":"2026-03-29T09:30:00+02:00","icon":"star","colour":[1.0,1.0,1.0,1.0]})"));
    // Exactly one entry may remain in the folder, the reminder itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "the temporary file is left behind";
}

TEST_F(ReminderFileTest, EachScheduleReplacesTheLastAndCancelAllRemovesIt) {
    scheduleOne("first");
    clock.now = *svc::parseLocalMinute("2026-03-28T20:31");
    scheduleOne("Break it untill you make it!!!", 22 * 3600.0);
    EXPECT_EQ(reminder()["message"], "Break it untill you make it!!!");
    // 22 hours after 20:31 is 18:31 in winter time, shown as 19:31 once the clocks have changed.
    EXPECT_EQ(reminder()["due"], "2026-03-29T19:31:00+02:00");
    scheduler.cancelAll();
    EXPECT_FALSE(fs::exists(file));
    engine::log::Capture log;
    scheduler.cancelAll();  // nothing pending: nothing to say
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ReminderFileTest, ADamagedFileOrAnEmptyFolderInItsPlaceIsReplaced) {
    // The temporary stream closes at the end of this statement, so the cut-off JSON is on disk
    // before the scheduler runs.
    std::ofstream(file) << "{\"title\": \"Crum";
    scheduleOne();
    EXPECT_EQ(reminder()["icon"], "star");
    fs::remove(file);
    // A file can't be renamed over a directory, so the empty folder has to go before the reminder
    // can take its place.
    fs::create_directory(file);
    scheduleOne();
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(reminder()["title"], "Crumblo");
}

TEST_F(ReminderFileTest, AFolderWithSomethingInItIsLeftAloneWithOneLine) {
    // Makes reminder.json itself a folder with something inside, which must not be deleted to make
    // room.
    fs::create_directories(file / "keep");
    engine::log::Capture log;
    scheduleOne();
    scheduler.cancelAll();
    // The failed schedule and the cancel after it share this single line between them.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(fs::is_directory(file / "keep"));
    EXPECT_FALSE(fs::exists(dir.path() / "reminder.json.tmp"));
}

TEST(RecordingNotificationsTest, CancelAllLeavesOnlyWhatIsScheduledAfter) {
    svc::RecordingNotificationScheduler scheduler;
    scheduler.schedule("Crumblo", "a", 10, "bell", {});
    scheduler.cancelAll();
    scheduler.schedule("Crumblo", "b", 20, "heart", {1, 0, 0, 1});
    EXPECT_EQ(scheduler.cancelCount(), 1);
    // Only "b" is left: the cancel dropped "a" but did not stop later scheduling.
    EXPECT_EQ(scheduler.pending(),
              (std::vector<svc::RecordingNotificationScheduler::Scheduled>{{"Crumblo", "b", 20, "heart", {1, 0, 0, 1}}}));
}

// A session installs its own services, or those a test gives it, and its
// dump lists what the run opened and shared.
class SessionServicesTest : public testsupport::GameTest {};

TEST_F(SessionServicesTest, ASessionRecordsLinksAndSharesAndDumpsThemInOrder) {
    make();
    svc::linkOpener().open("https://example.com/more");
    svc::linkOpener().open("file:///etc/passwd");  // refused here as a window refuses it
    svc::shareSheet().share("\"CRUMBLO\"", "Get it Here.");
    const json dump = session->dumpState();
    EXPECT_EQ(dump["opened"], json::parse(R"(["https://example.com/more"])"));
    EXPECT_EQ(dump["shared"], json::parse(R"([{"subject": "\"CRUMBLO\"", "text": "Get it Here."}])"));
}

TEST_F(SessionServicesTest, TheConfigsServicesAndClockAreInstalledForTheSessionOnly) {
    // The session gets plain pointers to these locals, so it must be gone before they are; the
    // reset below sees to that.
    svc::RecordingLinkOpener opener;
    svc::RecordingNotificationScheduler reminders;
    app::SessionConfig c;
    c.dataDir = dir.path();
    c.analytics = &analytics;
    c.linkOpener = &opener;
    c.notifications = &reminders;
    c.now = svc::LocalTime{2026, 5, 1, 8, 59, 0, 120};
    session = std::make_unique<app::Session>(c);
    svc::linkOpener().open("https://example.com");
    svc::notifications().cancelAll();
    EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://example.com"});
    EXPECT_EQ(reminders.cancelCount(), 1);
    EXPECT_EQ(svc::clock().localNow(), (svc::LocalTime{2026, 5, 1, 8, 59, 0, 120}));
    // Ending the session must also take its services and clock out of the global accessors, which
    // would otherwise still refer to this test's locals.
    session.reset();
    EXPECT_NE(&svc::linkOpener(), &opener);
    EXPECT_NE(&svc::notifications(), &reminders);
    EXPECT_NE(svc::clock().localNow(), (svc::LocalTime{2026, 5, 1, 8, 59, 0, 120})) << "the fixed clock outlived its run";
}

TEST_F(SessionServicesTest, TheSessionsOwnReminderGoesInTheDataFolder) {
    make();
    svc::notifications().schedule("Crumblo", "m", 10, "bell", {});
    // The reminder goes through the global accessor, so finding the file in dir shows which folder
    // the session's scheduler writes to.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "reminder.json"));
}

}  // namespace
