// Progression analytics: the JSON-lines file and the process-wide service.
#include "engine/services/analytics.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/services/recording_analytics.hpp"

namespace {

namespace fs = std::filesystem;
using engine::services::FileAnalytics;
using engine::services::ProgressionStatus;
using engine::services::RecordingAnalytics;

// Follows progression events from call to result: the status names and UTC time text alone, then a
// file logger whose output is read back, then the lookup that decides which service the program
// talks to. The file tests share this fixture, which gives each test a fresh temporary folder and
// removes it afterwards. They send events, then compare the lines in the file with what a log
// capture collected meanwhile. The last test changes process-wide pointers and ends by clearing
// them, so that later tests start from the built-in service.
class AnalyticsFileTest : public testing::Test {
protected:
    // The process id and a random number keep folder names apart, both between test programs
    // running at once and between tests in one process.
    AnalyticsFileTest()
        : dir_(fs::temp_directory_path() /
               ("crumblo-analytics-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(dir_);
    }
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the whole test program.
    ~AnalyticsFileTest() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // getline drops the newline and gives no extra entry for a final one, so "a\nb\n" reads as two
    // lines. A file that cannot be opened gives an empty list.
    std::vector<std::string> linesOf(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path dir_;
};

TEST(AnalyticsTest, StatusNames) {
    EXPECT_EQ(toString(ProgressionStatus::Start), "start");
    EXPECT_EQ(toString(ProgressionStatus::Complete), "complete");
    EXPECT_EQ(toString(ProgressionStatus::Fail), "fail");
}

TEST(AnalyticsTest, TimesAreUtcWithMilliseconds) {
    using namespace std::chrono;
    struct Case {
        long long ms;  // since 1970
        const char* text;
    };
    // The negative case checks rounding towards the past: -1 ms is second -1 plus 999 ms, not
    // second 0 minus 1 ms. The 2000 case lands on a leap day and needs its 7 ms padded to "007".
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1234567890123, "2009-02-13T23:31:30.123Z"},
        {951782400007, "2000-02-29T00:00:00.007Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::services::isoTimeUtc(system_clock::time_point(milliseconds(c.ms))), c.text) << c.ms;
    }
}

TEST_F(AnalyticsFileTest, EachEventIsOneJsonLineAppended) {
    struct Case {
        ProgressionStatus status;
        std::string field1, field2;
        std::string read1, read2;  // what the line holds
    };
    // A raw line break inside a field would split an event over two lines, so it must be written
    // escaped. A byte that is not UTF-8 is replaced, and the event is kept.
    const std::vector<Case> cases = {
        {ProgressionStatus::Start, "1.0.0", "1", "1.0.0", "1"},
        {ProgressionStatus::Complete, "1.0.0", "12", "1.0.0", "12"},
        {ProgressionStatus::Fail, "say \"hi\"\\", "line\nbreak\ttab", "say \"hi\"\\", "line\nbreak\ttab"},
        {ProgressionStatus::Start, "niveau é ✓", "", "niveau é ✓", ""},
        {ProgressionStatus::Fail, "bad \xff byte", "7", "bad \xef\xbf\xbd byte", "7"},  // becomes U+FFFD
    };
    // The earlier line is written in a scope of its own, which closes the stream before the logger
    // opens the file. Finding it again at index 0 shows that the logger appends.
    const fs::path file = dir_ / "analytics.jsonl";
    { std::ofstream(file) << "{\"earlier\":true}\n"; }

    engine::log::Capture log;
    FileAnalytics a(file);
    a.initialise();
    EXPECT_TRUE(a.initialised());
    // Taken just before the events, and its partner just after, so each written time must lie
    // between the two.
    const std::string before = engine::services::isoTimeUtc(std::chrono::system_clock::now());
    for (const auto& c : cases) a.progressionEvent(c.status, c.field1, c.field2);
    const std::string after = engine::services::isoTimeUtc(std::chrono::system_clock::now());
    EXPECT_TRUE(log.lines().empty());

    const auto lines = linesOf(file);
    // Fatal on a mismatch, because the loop below indexes lines by case number plus one.
    ASSERT_EQ(lines.size(), cases.size() + 1);
    EXPECT_EQ(lines[0], "{\"earlier\":true}");
    static const std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string& line = lines[i + 1];
        SCOPED_TRACE(line);
        // Checked on the raw text because the parsed object sorts its keys and so no longer shows
        // the order written.
        EXPECT_EQ(line.rfind("{\"time\":\"", 0), 0u);  // fields in the documented order
        auto j = nlohmann::json::parse(line);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j.size(), 3u);
        const std::string time = j.at("time").get<std::string>();
        EXPECT_TRUE(std::regex_match(time, iso));
        EXPECT_LE(before, time);  // same format, so text order is time order
        EXPECT_LE(time, after);
        EXPECT_EQ(j.at("status"), std::string(toString(cases[i].status)));
        EXPECT_EQ(j.at("progression"), nlohmann::json::array({cases[i].read1, cases[i].read2}));
    }
}

TEST_F(AnalyticsFileTest, EventsBeforeInitialiseAreWrittenWithOneWarning) {
    const fs::path file = dir_ / "analytics.jsonl";
    engine::log::Capture log;
    FileAnalytics a(file);
    a.progressionEvent(ProgressionStatus::Start, "1.0.0", "1");
    a.progressionEvent(ProgressionStatus::Fail, "1.0.0", "1");
    // The second early event adds no warning, yet both events are in the file: the final count of
    // three lines includes them.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("initialise"));
    a.initialise();
    a.progressionEvent(ProgressionStatus::Start, "1.0.0", "1");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(linesOf(file).size(), 3u);
}

TEST_F(AnalyticsFileTest, AFailedWriteLogsOneLinePerEventAndGoesOn) {
    // The first two paths fail on opening. The last opens normally and fails only when the data is
    // flushed, so write errors must be noticed too.
    const fs::path cases[] = {
        dir_ / "missing" / "analytics.jsonl",  // no such folder
        dir_,                                  // a folder in the way
        "/dev/full",                           // a full disk
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.string());
        engine::log::Capture log;
        FileAnalytics a(file);
        a.initialise();
        a.progressionEvent(ProgressionStatus::Start, "1.0.0", "1");
        a.progressionEvent(ProgressionStatus::Complete, "1.0.0", "1");
        // Two events give two lines, which also shows that initialise itself logs nothing for a
        // bad path.
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.count(file.string()), 2u);
    }
}

TEST(AnalyticsTest, ProcessWideServiceFallsBackInOrder) {
    using engine::services::analytics;
    using engine::services::setAnalytics;
    using engine::services::setDefaultAnalytics;

    setDefaultAnalytics(nullptr);
    // Kept to compare at the end, where clearing both settings must lead back to this same object.
    auto* builtin = dynamic_cast<RecordingAnalytics*>(&analytics());
    ASSERT_NE(builtin, nullptr);  // a program that sets nothing still works

    RecordingAnalytics app, test;
    setDefaultAnalytics(&app);
    EXPECT_EQ(&analytics(), &app);
    // The service set here hides the default without replacing it: the event reaches only this
    // one, and clearing it brings the default back.
    setAnalytics(&test);
    analytics().initialise();
    analytics().progressionEvent(ProgressionStatus::Complete, "1.0.0", "4");
    EXPECT_EQ(test.initialiseCount(), 1);
    ASSERT_EQ(test.events().size(), 1u);
    EXPECT_EQ(test.events()[0], (RecordingAnalytics::Event{ProgressionStatus::Complete, "1.0.0", "4"}));
    EXPECT_TRUE(app.events().empty());

    setAnalytics(nullptr);
    EXPECT_EQ(&analytics(), &app);
    setDefaultAnalytics(nullptr);
    EXPECT_EQ(&analytics(), builtin);
}

}  // namespace
