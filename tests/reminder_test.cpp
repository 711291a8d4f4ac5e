// The reminder the launch schedules: its delay and message by the hour the
// game starts, its title, icon and colour, the test switch, and that a second
// launch leaves one reminder timed from itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/services/clock.hpp"
#include "engine/services/notifications.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"
#include "engine/services/recording_notifications.hpp"

namespace {

namespace svc = engine::services;
using nlohmann::json;

// Launches the game under a fixed clock and examines the reminder it schedules, first in a
// recorder held in memory and finally in the file written to the data folder. launchAt() sets the
// clock, makes a new recorder and runs one frame; only() then fetches the single pending entry.
// The session gets raw pointers to the clock and recorder, so cases reset it before launching
// again.
constexpr double kHour = 3600.0;
const std::string kMorning = "We are dying to get break, Please break us!!!";
const std::string kAfternoon = "Break it untill you make it!!!";
const std::string kNight = "Crumblo if you can!!!";

// The parse result is dereferenced unchecked, so the text must be a well-formed minute such as
// 2026-12-24T09:00.
svc::LocalTime at(const char* minute) { return *svc::parseLocalMinute(minute); }

class ReminderTest : public testsupport::GameTest {
protected:
    // Seed and settings file are copied from the fixture's members, so a case has to set them
    // before it launches.
    void configure(app::SessionConfig& c) override {
        c.clock = &clock;
        c.notifications = reminders.get();
        c.seed = seed;
        c.settingsFile = settingsFile;
    }
    // Launches at `now` and runs the launch scene's first frame.
    void launchAt(svc::LocalTime now) {
        clock.now = now;
        // A new recorder starts its counts at zero. The previous session must be gone by now, as
        // it still points at the recorder destroyed here.
        reminders = std::make_unique<svc::RecordingNotificationScheduler>();
        make().start();
        session->step();
    }
    const svc::RecordingNotificationScheduler::Scheduled& only() const {
        EXPECT_EQ(reminders->pending().size(), 1u);
        return reminders->pending().at(0);
    }

    svc::FixedClock clock{{}};
    std::unique_ptr<svc::RecordingNotificationScheduler> reminders;
    std::uint64_t seed = 1;
    std::filesystem::path settingsFile;
};

TEST_F(ReminderTest, TheHourOfTheLaunchChoosesTheDelayAndTheMessage) {
    struct Case {
        const char* now;
        std::vector<double> delayHours;  // the delays it may take
        const std::string& message;
    };
    // The rows are the first and last minute of each band, so a boundary moved by one minute
    // fails: 08:59 still gives 12 hours, 09:00 already 24.
    const Case cases[] = {
        {"2026-12-24T00:00", {12}, kNight},         {"2026-12-24T08:59", {12}, kNight},
        {"2026-12-24T09:00", {24}, kMorning},       {"2026-12-24T12:59", {24}, kMorning},
        {"2026-12-24T13:00", {21, 22, 23}, kAfternoon}, {"2026-12-24T20:59", {21, 22, 23}, kAfternoon},
        {"2026-12-24T21:00", {12}, kNight},         {"2026-12-24T23:59", {12}, kNight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        launchAt(at(c.now));
        const auto& r = only();
        EXPECT_EQ(reminders->cancelCount(), 1) << "the earlier reminders are cancelled first";
        EXPECT_EQ(r.title, "Crumblo");
        EXPECT_EQ(r.message, c.message);
        // A delay of 21.5 hours is 77400 seconds; rounded down to whole hours it is 75600, so the
        // two sides would differ.
        EXPECT_EQ(r.delaySeconds, std::floor(r.delaySeconds / kHour) * kHour) << "a whole number of hours";
        EXPECT_TRUE(std::count(c.delayHours.begin(), c.delayHours.end(), r.delaySeconds / kHour))
            << "delay " << r.delaySeconds / kHour << " h";
        EXPECT_EQ(r.colour, (svc::NotificationColour{1, 1, 1, 1}));
        session.reset();
    }
}

// Across launches every afternoon delay and every icon turns up, and nothing else.
TEST_F(ReminderTest, TheAfternoonDelayAndTheIconAreDrawnFromTheirWholeRange) {
    std::set<double> delays;
    std::set<std::string> icons;
    // The loop variable is the fixture's own seed, which configure() passes on, so every launch
    // draws anew. It stops once 3 delays and 6 icons were seen; the limit of 60 turns a value that
    // never comes into a failure instead of an endless loop.
    for (seed = 1; seed <= 60 && (delays.size() < 3 || icons.size() < 6); ++seed) {
        launchAt(at("2026-12-24T16:30"));
        delays.insert(only().delaySeconds / kHour);
        icons.insert(only().iconName);
        session.reset();
    }
    EXPECT_EQ(delays, (std::set<double>{21, 22, 23}));
    EXPECT_EQ(icons, (std::set<std::string>(svc::kNotificationIcons.begin(), svc::kNotificationIcons.end())));
}

TEST_F(ReminderTest, TheTestSwitchRingsTenSecondsAfterLaunchWithTheFirstMessageAtAnyHour) {
    settingsFile = dir.path() / "reminder-test.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // launch reads it.
    std::ofstream(settingsFile) << R"({"isTestingReminder": true})";
    // These hours fall in the night and afternoon bands, so the morning message can only come from
    // the switch.
    for (const char* now : {"2026-12-24T03:00", "2026-12-24T16:00", "2026-12-24T22:00"}) {
        SCOPED_TRACE(now);
        launchAt(at(now));
        EXPECT_EQ(only().delaySeconds, 10.0);
        EXPECT_EQ(only().message, kMorning);
        session.reset();
    }
}

// The desktop's scheduler in the data folder, as a real launch uses it.
class ReminderFileLaunchTest : public testsupport::GameTest {
protected:
    void configure(app::SessionConfig& c) override { c.clock = &clock; }
    svc::FixedClock clock{{}};
};

TEST_F(ReminderFileLaunchTest, ASecondLaunchLeavesOneReminderTimedFromItself) {
    const std::filesystem::path file = dir.path() / "reminder.json";
    for (const char* now : {"2026-12-24T10:15", "2026-12-24T10:16"}) {
        clock.now = at(now);
        make().start();
        session->step();
        session.reset();
    }
    // With exceptions turned off, broken text yields a discarded value that fails is_object(), and
    // the raw file is printed.
    const json r = json::parse(testsupport::readAll(file), nullptr, false);
    ASSERT_TRUE(r.is_object()) << testsupport::readAll(file);
    EXPECT_EQ(r["message"], kMorning);
    // Both launches are in the 24-hour band, so a reminder left by the first would be due at
    // 10:15, not 10:16.
    EXPECT_EQ(r["due"], svc::isoLocal(svc::localTimeAt(svc::toUnixSeconds(at("2026-12-25T10:16")))));
    // Counts names that begin with "reminder", so a leftover such as a temporary copy beside the
    // file would raise the total above 1.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.path().filename().string().rfind("reminder", 0) == 0;
    EXPECT_EQ(files, 1u) << "one reminder file and nothing beside it";
}

}  // namespace
