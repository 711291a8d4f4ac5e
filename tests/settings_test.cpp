// The publisher's settings: the shipped file, a file laid over it for one
// run, and the one line that refuses a bad key or value, naming file and key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/validate.hpp"
#include "engine/content/json_file.hpp"
#include "engine/services/settings.hpp"
#include "tests/game_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine::services::Settings;
using engine::services::loadSettings;

// Settings are process-wide: each test puts back what it found.
class SettingsTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test body early, so settings installed by one test cannot
    // leak into the next.
    void TearDown() override { engine::services::setSettings(before); }

    // Truncating lets one name be written again and again, as the table of bad files does. The
    // stream is a temporary, so it is closed at the end of its statement and the text is on disk
    // before the path is returned.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = dir.path() / name;
        std::ofstream(p, std::ios::trunc) << text;
        return p;
    }
    // What loading refuses, or "" when it loads.
    static std::string refusal(const fs::path& contentDir, const fs::path& overrideFile = {}) {
        // Only a ContentError counts as a refusal. Another exception type leaves this function and
        // fails the test, so a load that breaks in some other way is not taken for a proper
        // message.
        try {
            loadSettings(contentDir, overrideFile);
        } catch (const engine::content::ContentError& e) {
            return e.what();
        }
        return "";
    }

    // A copy, taken while the fixture is built and so ahead of the test body. A reference would
    // follow later changes and leave TearDown nothing to restore.
    const Settings before = engine::services::settings();
    testsupport::TempDir dir;
};

TEST_F(SettingsTest, ShippedFileLoadsAndAnOverrideChangesOnlyItsKeys) {
    // Serves as the baseline for the merge below, so the untouched keys can be compared without
    // repeating their shipped values here.
    const Settings shipped = loadSettings(CRUMBLO_CONTENT_DIR);
    EXPECT_EQ(shipped.probeTimeoutSeconds, 2.0) << "a dropped packet must not hold the frame for long";
    // rfind with position 0 looks at the start of the text only, so a result of 0 means "begins
    // with". An https address would give npos and fail.
    EXPECT_EQ(shipped.probeUrl.rfind("http://", 0), 0u) << shipped.probeUrl;
    EXPECT_FALSE(shipped.isTestingAds) << "a release build shows the publisher's own videos";
    EXPECT_FALSE(shipped.testingKPINoAds);

    // One number, one flag and one text, so an override is tried for each kind of value. 0.5 has
    // an exact binary form, which lets the merged number be compared with plain equality.
    const fs::path over = write("over.json", R"({"probeTimeoutSeconds": 0.5, "isTestingAds": true, "rewardedAdUnit": "other"})");
    const Settings merged = loadSettings(CRUMBLO_CONTENT_DIR, over);
    EXPECT_EQ(merged.probeTimeoutSeconds, 0.5);
    EXPECT_TRUE(merged.isTestingAds);
    EXPECT_EQ(merged.rewardedAdUnit, "other");
    // From here on the keys are ones the override leaves out: they must keep the shipped values
    // and not fall back to something else.
    EXPECT_EQ(merged.probeUrl, shipped.probeUrl);
    EXPECT_EQ(merged.rewardedTestAdUnit, shipped.rewardedTestAdUnit);
    EXPECT_EQ(merged.fillRate, shipped.fillRate);
    EXPECT_EQ(merged.videoSeconds, shipped.videoSeconds);
}

TEST_F(SettingsTest, BadKeysAndValuesAreRefusedWithTheFileAndKey) {
    struct Case {
        std::string text;
        const char* where;     // the key, or the place in the text
        const char* fragment;  // what is wrong
    };
    const Case cases[] = {
        {R"({"probeTimeout": 2})", "key \"probeTimeout\"", "unknown key (the settings are probeUrl, probeTimeoutSeconds"},
        {R"({"isTestingAds": 1})", "key \"isTestingAds\"", "expected true or false, got 1"},
        {R"({"fillRate": "1"})", "key \"fillRate\"", "expected a number, got \"1\""},
        {R"({"probeUrl": 5})", "key \"probeUrl\"", "expected a text, got 5"},
        {R"({"probeTimeoutSeconds": 0})", "key \"probeTimeoutSeconds\"", "above 0 and at most 30, got 0"},
        {R"({"probeTimeoutSeconds": -1})", "key \"probeTimeoutSeconds\"", "got -1"},
        {R"({"probeTimeoutSeconds": 30.5})", "key \"probeTimeoutSeconds\"", "got 30.5"},
        {R"({"fillRate": 1.5})", "key \"fillRate\"", "expected a number in 0..1, got 1.5"},
        {R"({"fillRate": -0.1})", "key \"fillRate\"", "expected a number in 0..1"},
        {R"({"videoSeconds": -3})", "key \"videoSeconds\"", "of 0 or more, got -3"},
        {R"({"closeButtonAfterSeconds": -0.5})", "key \"closeButtonAfterSeconds\"", "of 0 or more"},
        {R"({"loadSeconds": -1})", "key \"loadSeconds\"", "of 0 or more"},
        {R"({"probeUrl": "ftp://example.com/"})", "key \"probeUrl\"", "an http:// or https:// address"},
        {R"({"rewardedAdUnit": ""})", "key \"rewardedAdUnit\"", "not empty"},
        {R"([1, 2])", "", "settings are one object"},
        {"{\"fillRate\": 1,\n \"loadSeconds\" 1}", "line 2", "malformed JSON"},
        // Links and addresses, checked here by the check every opener makes.
        {R"({"recommendMailRecipient": "friend@example.com\nBcc: all@example.com"})", "key \"recommendMailRecipient\"",
         "expected a mail address"},
        {R"({"feedback_Email_ID": "feedback@example.com?cc=other@example.com"})", "key \"feedback_Email_ID\"",
         "expected a mail address"},
        {R"({"feedback_Email_ID": "feedback@example.com&body=x"})", "key \"feedback_Email_ID\"", "expected a mail address"},
        {R"({"feedback_Email_ID": "no address"})", "key \"feedback_Email_ID\"", "expected a mail address"},
        {R"({"twitterShareBase": "https://twitter.com\n/evil"})", "key \"twitterShareBase\"", "without control characters"},
        {R"({"facebookShareBase": "https://"})", "key \"facebookShareBase\"", "with a host"},
        {R"({"facebookShareBase": "https:///sharer"})", "key \"facebookShareBase\"", "with a host"},
        {R"({"orvex_Website_Links": "https://example.com/\u0000hidden"})", "key \"orvex_Website_Links\"",
         "without control characters"},
        {R"({"orvex_Privacy_Policy_Links": "https://example.com/)" + std::string(1 << 20, 'a') + R"("})",
         "key \"orvex_Privacy_Policy_Links\"", "of at most 8192 bytes"},
        {R"({"probeUrl": "http://example.com/\r\nHost: other"})", "key \"probeUrl\"", "without control characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row overwrites the same file, so the loader sees that row's text alone, laid over
        // the intact shipped settings.
        const fs::path file = write("bad.json", c.text);
        const std::string why = refusal(CRUMBLO_CONTENT_DIR, file);
        // generic_string writes the path with forward slashes, so the expected prefix is the same
        // on each platform.
        EXPECT_EQ(why.rfind(file.generic_string() + ": ", 0), 0u) << "begins with the file: " << why;
        EXPECT_NE(why.find(c.where), std::string::npos) << why;
        EXPECT_NE(why.find(c.fragment), std::string::npos) << why;
        // Matters most for the rows whose value holds a line feed, such as the mail recipient with
        // a second header: the message must not carry that character through.
        EXPECT_EQ(why.find('\n'), std::string::npos) << "one line: " << why;
        // Aimed at the row with 1 << 20 letters. Its address is 20 + 1,048,576 = 1,048,596 bytes,
        // far above the 8192 allowed, yet the message about it must stay under 1000 characters.
        EXPECT_LT(why.size(), 1000u) << "the value is not repeated whole: " << why;
    }
    // An override that was asked for but does not exist is an error and is not skipped. The whole
    // message is compared here, not fragments of it.
    EXPECT_EQ(refusal(CRUMBLO_CONTENT_DIR, dir.path() / "none.json"), (dir.path() / "none.json").generic_string() + ": is missing");
}

// The shipped file is content: start-up and --validate-content both check it
// and name it, and a good override is in force once the content has loaded.
TEST_F(SettingsTest, ContentLoadingChecksTheShippedFileAndInstallsTheSettings) {
    // The folder's name matters: the problems expected below begin with "content/settings.json".
    // Working on a copy lets the test damage and delete files without touching the shipped ones.
    const fs::path content = dir.path() / "content";
    fs::copy(CRUMBLO_CONTENT_DIR, content, fs::copy_options::recursive);
    const fs::path over = write("over.json", R"({"probeTimeoutSeconds": 0.25, "testingKPINoAds": true})");
    EXPECT_TRUE(app::validateContent(content, over).empty());
    // Read through the process-wide accessor and not from a returned value, which shows that
    // validating also installs the merged settings.
    EXPECT_EQ(engine::services::settings().probeTimeoutSeconds, 0.25);
    EXPECT_TRUE(engine::services::settings().testingKPINoAds);

    // Replaces the whole file by a single key. Just one problem is expected, so the keys that are
    // now absent are not reported.
    std::ofstream(content / "settings.json", std::ios::trunc) << R"({"fillRate": 2})";
    auto problems = app::validateContent(content);
    // Fatal on purpose, since the next line indexes the list and an empty one has no first
    // element.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "content/settings.json: key \"fillRate\": expected a number in 0..1, got 2");

    // With the shipped file gone the content cannot be loaded on built-in values: its absence is
    // reported as a problem of its own.
    fs::remove(content / "settings.json");
    problems = app::validateContent(content);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "content/settings.json: is missing");
}

}  // namespace
