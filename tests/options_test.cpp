// The command line: what each option takes, and the one line it refuses
// anything else with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/options.hpp"

namespace {

// Runs the parser as main would: the program name takes slot 0, so {"--headless"} arrives with a
// count of 2. The pointers in argv borrow the text of args, which therefore has to live until the
// call returns. There is no closing null pointer, so the count is the only end mark. A refusal
// shows as an empty optional, with its reason in error.
std::optional<app::Options> parse(const std::vector<std::string>& args, std::string& error) {
    std::vector<const char*> argv{"crumblo"};
    for (const auto& a : args) argv.push_back(a.c_str());
    return app::parseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(OptionsTest, FpsTakesAWholeFrameRateFrom1To240ForFixedFrameRuns) {
    struct Case {
        std::vector<std::string> args;
        // Zero can stand for a refusal here because it lies outside the accepted range of 1 to
        // 240.
        int fps;               // 0: refused
        const char* fragment;  // in the refusal
    };
    // The first row pins the default of 60 when the option is absent. 1 and 240 are the accepted
    // ends, 0 and 241 their nearest refused neighbours. The last row has a good value but no run
    // mode that would use it.
    const Case cases[] = {
        {{"--headless"}, 60, ""},
        {{"--headless", "--fps", "1"}, 1, ""},
        {{"--headless", "--fps", "60"}, 60, ""},
        {{"--headless", "--fps", "240"}, 240, ""},
        {{"--screenshot", "x.png", "--fps", "30"}, 30, ""},
        {{"--headless", "--fps", "0"}, 0, "--fps takes a frame rate from 1 to 240 frames a second, not \"0\""},
        {{"--headless", "--fps", "241"}, 0, "\"241\""},
        {{"--headless", "--fps", "-5"}, 0, "\"-5\""},
        {{"--headless", "--fps", "abc"}, 0, "\"abc\""},
        {{"--headless", "--fps", "29.97"}, 0, "\"29.97\""},
        {{"--headless", "--fps"}, 0, "--fps needs a value"},
        {{"--fps", "30"}, 0, "--fps is for --headless and --screenshot runs"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        std::string error;
        const auto o = parse(c.args, error);
        if (c.fps == 0) {
            EXPECT_FALSE(o);
            EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
            // The refusal has to stay on a single line, so a line break anywhere in it fails the
            // case.
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        } else {
            // This has to be fatal, since the next line reads through o.
            ASSERT_TRUE(o) << error;
            EXPECT_EQ(o->fps, c.fps);
        }
    }
}

// Times and seconds are plain decimal numbers, all of the text, read the same
// by every standard library the game is built with.
TEST(OptionsTest, SecondsTakeAWholeFiniteDecimalNumber) {
    struct Case {
        const char* text;
        // A refusal needs its own state here: "0" is a valid time, so zero can't mark it as it
        // does in the frame rate table.
        std::optional<double> seconds;  // nothing: refused
    };
    // Several refused rows are texts that strtod would take in full or in part: it skips leading
    // blanks, reads a plus sign, hexadecimal, "inf" and "nan", and stops at the comma of "1,5"
    // with 1 in hand. "1e999" is well formed but too large for a double, so it is refused as not
    // finite.
    const Case cases[] = {
        {"2", 2.0},          {"0.25", 0.25},       {".5", 0.5},          {"3.", 3.0},
        {"1e1", 10.0},       {"2.5E-1", 0.25},     {"0", 0.0},           {"", std::nullopt},
        {"two", std::nullopt}, {"1,5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"+1", std::nullopt}, {"-1", std::nullopt},  {"1e", std::nullopt}, {"0x10", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt}, {"1..2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        std::string error;
        const auto o = parse({"--headless", "--seconds", c.text}, error);
        if (c.seconds) {
            ASSERT_TRUE(o) << error;
            EXPECT_DOUBLE_EQ(o->seconds, *c.seconds);
        } else {
            EXPECT_FALSE(o);
            // The search includes the quotes, so for " 1" the message has to show the blank as it
            // was typed.
            EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
        }
        // --tap and --press read their times the same way.
        const auto tap = parse({"--headless", "--tap", c.text}, error);
        // Only taking or refusing is compared here; the values that --tap and --press store are
        // checked in the tests below.
        EXPECT_EQ(tap.has_value(), c.seconds.has_value());
        const auto press = parse({"--headless", "--press", std::string("PlayBtnFunc@") + c.text}, error);
        EXPECT_EQ(press.has_value(), c.seconds.has_value());
    }
}

// --press HANDLER[:ARG]@T: an ARG that reads as an integer asks for an integer
// argument, anything else for a text; the time is read as --tap reads it.
TEST(OptionsTest, PressTakesAHandlerAnArgumentAndAGameTime) {
    using Arg = std::optional<engine::HandlerArgValue>;
    struct Case {
        const char* value;
        const char* handler;  // nullptr: refused
        Arg arg;
        double time;
        const char* fragment;  // in the refusal
    };
    // The first colon ends the handler and the last @ starts the time, so "a:b@c@3" after the
    // handler's colon gives the text "a:b@c" and the time 3. "1a" and "-" aren't whole integers
    // and stay text. 2147483648 is one past the largest 32-bit integer and is refused, not turned
    // into text.
    const Case cases[] = {
        {"PlayBtnFunc@1.0", "PlayBtnFunc", std::nullopt, 1.0, ""},
        {"SoundOnAndOffBtnFunc:0@2", "SoundOnAndOffBtnFunc", 0, 2.0, ""},
        {"SoundOnAndOffBtnFunc:1@0.5", "SoundOnAndOffBtnFunc", 1, 0.5, ""},
        {"SkinSelectBtnFunc:-3@1", "SkinSelectBtnFunc", -3, 1.0, ""},
        {"SkinSelectBtnFunc:2147483647@1", "SkinSelectBtnFunc", 2147483647, 1.0, ""},
        {"PopUpMsgParentEnableFunc:noInternet@3", "PopUpMsgParentEnableFunc", std::string("noInternet"), 3.0, ""},
        {"PopUpMsgParentEnableFunc:1a@3", "PopUpMsgParentEnableFunc", std::string("1a"), 3.0, ""},
        {"PopUpMsgParentEnableFunc:-@3", "PopUpMsgParentEnableFunc", std::string("-"), 3.0, ""},
        {"PopUpMsgParentEnableFunc:a:b@c@3", "PopUpMsgParentEnableFunc", std::string("a:b@c"), 3.0, ""},
        {"PlayBtnFunc", nullptr, {}, 0, "--press takes HANDLER[:ARG]@SECONDS, such as PlayBtnFunc@1.0"},
        {"@1", nullptr, {}, 0, "\"@1\": no handler"},
        {":1@1", nullptr, {}, 0, "\":1@1\": no handler"},
        {"SoundOnAndOffBtnFunc:@1", nullptr, {}, 0, "\"SoundOnAndOffBtnFunc:@1\": an empty argument after \":\""},
        {"SkinSelectBtnFunc:2147483648@1", nullptr, {}, 0, "the argument 2147483648 is beyond the integer range"},
        {"PlayBtnFunc@", nullptr, {}, 0, "\"PlayBtnFunc@\""},
        {"PlayBtnFunc@soon", nullptr, {}, 0, "\"PlayBtnFunc@soon\""},
        {"PlayBtnFunc:1@-1", nullptr, {}, 0, "\"PlayBtnFunc:1@-1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string error;
        const auto o = parse({"--headless", "--press", c.value}, error);
        if (!c.handler) {
            EXPECT_FALSE(o);
            EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            // A refused case has no options to look at, so the checks below must not run for it.
            continue;
        }
        ASSERT_TRUE(o) << error;
        // Fatal, because the lines below index the first press.
        ASSERT_EQ(o->presses.size(), 1u);
        EXPECT_EQ(o->presses[0].handler, c.handler);
        EXPECT_EQ(o->presses[0].arg, c.arg);
        EXPECT_DOUBLE_EQ(o->presses[0].time, c.time);
    }
}

TEST(OptionsTest, BackTakesGameTimesInOrder) {
    std::string error;
    const auto o = parse({"--headless", "--back", "1.5", "--tap", "2", "--back", "0"}, error);
    ASSERT_TRUE(o) << error;
    // The times keep the order of the command line and aren't sorted: 1.5 stays ahead of 0. The
    // --tap between them goes to its own list.
    EXPECT_EQ(o->backs, (std::vector<double>{1.5, 0.0}));
    EXPECT_EQ(o->taps, std::vector<double>{2.0});
    for (const char* bad : {"soon", "-1", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse({"--headless", "--back", bad}, error));
        // The whole message is compared while error is reused from the round before, so the parser
        // has to replace old text, not add to it.
        EXPECT_EQ(error, std::string("--back takes a game time in seconds, not \"") + bad + "\"");
    }
    // A missing value and an unusable value get different messages.
    EXPECT_FALSE(parse({"--headless", "--back"}, error));
    EXPECT_EQ(error, "--back needs a value");
}

TEST(OptionsTest, SettingsTakeAFile) {
    std::string error;
    const auto o = parse({"--headless", "--settings", "run.json"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->settingsFile, "run.json");
    // An empty settingsFile means that the option wasn't given. An empty name on the command line
    // is refused below, so the two can't be confused.
    EXPECT_TRUE(parse({"--headless"}, error)->settingsFile.empty()) << "the shipped settings alone";

    EXPECT_FALSE(parse({"--settings"}, error));
    EXPECT_EQ(error, "--settings needs a value");
    EXPECT_FALSE(parse({"--settings", ""}, error));
    EXPECT_EQ(error, "--settings takes a JSON file");
}

// --now fixes the local date and time; the offset is this machine's on that
// date (here Central Europe, written out so no zone database is needed).
TEST(OptionsTest, NowTakesARealLocalMinuteWithTheMachinesOffsetForThatDate) {
    const char* before = std::getenv("TZ");
    // The value is copied because the setenv below may invalidate the pointer that getenv
    // returned. The empty optional remembers that TZ wasn't set at all.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    // In this notation -1 means one hour ahead of UTC. Summer time runs from the last Sunday of
    // March, at 02:00 by default, to the last Sunday of October at 03:00.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library read the changed TZ; the setting holds for the whole process.
    tzset();
    using engine::services::LocalTime;
    struct Case {
        const char* value;
        std::optional<LocalTime> now;  // nothing: refused
    };
    // The last number of each time is the offset in minutes, 60 in winter and 120 in summer. On
    // 2026-03-29 the clock jumps from 02:00 to 03:00, so 01:59 has 60 and 03:00 has 120. 2028 is a
    // leap year; 2100 isn't, as it divides by 100 but not by 400.
    const Case cases[] = {
        {"2026-05-01T08:59", LocalTime{2026, 5, 1, 8, 59, 0, 120}},
        {"2026-01-31T23:59", LocalTime{2026, 1, 31, 23, 59, 0, 60}},
        {"2028-02-29T00:00", LocalTime{2028, 2, 29, 0, 0, 0, 60}},
        {"2026-03-29T01:59", LocalTime{2026, 3, 29, 1, 59, 0, 60}},
        {"2026-03-29T03:00", LocalTime{2026, 3, 29, 3, 0, 0, 120}},
        {"2026-02-29T10:00", std::nullopt},
        {"2100-02-29T10:00", std::nullopt},
        {"2026-04-31T10:00", std::nullopt},
        {"2026-13-01T10:00", std::nullopt},
        {"2026-00-10T10:00", std::nullopt},
        {"2026-05-01T24:00", std::nullopt},
        {"2026-05-01T12:60", std::nullopt},
        {"2026-05-01 12:00", std::nullopt},
        {"2026-05-01T12:00:00", std::nullopt},
        {"2026-5-1T8:59", std::nullopt},
        {"2026-05-01T+8:59", std::nullopt},
        {"1969-12-31T23:59", std::nullopt},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string error;
        const auto o = parse({"--headless", "--now", c.value}, error);
        if (c.now) {
            ASSERT_TRUE(o) << error;
            EXPECT_EQ(o->now, c.now);
        } else {
            EXPECT_FALSE(o);
            EXPECT_EQ(error, "--now takes a local date and time YYYY-MM-DDTHH:MM, such as 2026-05-01T08:59, not \"" +
                                 std::string(c.value) + "\"");
        }
    }
    std::string error;
    EXPECT_FALSE(parse({"--headless", "--now"}, error));
    EXPECT_EQ(error, "--now needs a value");
    EXPECT_EQ(parse({"--headless"}, error)->now, std::nullopt) << "without --now the system's clock runs";
    // Puts the zone back for tests that run later in this process. A TZ that was absent is removed
    // again, not set to an empty text.
    if (saved) setenv("TZ", saved->c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
