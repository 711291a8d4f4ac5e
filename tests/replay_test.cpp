// Replays: the reader's refusal of damaged files, the writer and reader
// agreeing on every event, and runs recorded with --record that --replay
// plays back, from a fresh data folder, to the same end.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "app/launch.hpp"
#include "app/options.hpp"
#include "app/replay.hpp"
#include "app/session.hpp"
#include "engine/services/web_probe.hpp"
#include "tests/game_support.hpp"
#include "tests/process_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;
using testsupport::readAll;
using testsupport::runCrumblo;
using nlohmann::json;

const std::string kHeader =
    R"({"kind":"header","version":1,"mode":"headless","seed":1,"frameTime":0.02,"screen":[540,960],)"
    R"("graphicsVersion":"Null renderer","store":{"currentLevel":3}})";
// The count of 100 is part of the cases: frame(5) and frame(3) lie under it, while frame(120) goes
// past it and makes this end line the one refused.
const std::string kEnd = R"({"kind":"end","frames":100})";
// The events text goes in as it stands, so a case can hand over an event list that the recorder
// would not write.
std::string frame(int n, const std::string& events = "[]") {
    return R"({"kind":"frame","frame":)" + std::to_string(n) + R"(,"events":)" + events + "}";
}
// Ends every string with a newline, the last one too. A string's place in the list, counted from
// 1, is therefore the line number a case expects in the message.
std::string lines(std::initializer_list<std::string> l) {
    std::string out;
    for (const auto& s : l) out += s + "\n";
    return out;
}

TEST(ReplayFileTest, DamagedFilesAreRefusedNamingTheLine) {
    // One kind of damage each: the text is parsed, and the message must give the line, counted
    // from 1, and contain the fragment in says, which tells this refusal from another one on the
    // same line.
    struct Case {
        const char* damage;
        std::string text;
        int line;
        const char* says;
    };
    // This header also lacks its seed, yet the case that uses it expects the complaint about the
    // version. The version has to be judged before the other fields are asked for, as a newer
    // format may have other fields.
    const std::string header2 = R"({"kind":"header","version":2,"mode":"window"})";
    const std::vector<Case> cases = {
        {"bad JSON", lines({kHeader, R"({"kind":"frame","frame":)", kEnd}), 2, "malformed JSON"},
        {"a header without its seed", lines({R"({"kind":"header","version":1,"mode":"headless"})", kEnd}), 1,
         "the header has no \"seed\""},
        {"a line without a kind", lines({kHeader, R"({"frame":4})", kEnd}), 2, "has no \"kind\""},
        {"a frame going backwards", lines({kHeader, frame(5), frame(3), kEnd}), 3, "frame 3 comes after frame 5"},
        {"a frame twice", lines({kHeader, frame(5), frame(5), kEnd}), 3, "frame 5 comes after frame 5"},
        {"a frame line first", lines({frame(1), kHeader, kEnd}), 1, "not the header"},
        {"a second header", lines({kHeader, frame(1), kHeader, kEnd}), 3, "a second header"},
        {"a line after the end", lines({kHeader, kEnd, frame(200)}), 3, "after the end line"},
        {"a line of no known kind", lines({kHeader, R"({"kind":"pause"})", kEnd}), 2, "unknown kind \"pause\""},
        {"a newer version", lines({header2, kEnd}), 1, "version 2 is newer than this game reads (1)"},
        {"an event of no known type", lines({kHeader, frame(2, R"([{"at":"waiting","type":"shake"}])"), kEnd}), 2,
         "event 1: unknown type \"shake\""},
        {"a pointer without its x",
         lines({kHeader, frame(2, R"([{"at":"waiting","type":"back"},{"at":"early","type":"tap","y":3}])"), kEnd}), 2,
         "event 2 has no \"x\""},
        {"stages out of the frame's order",
         lines({kHeader, frame(2, R"([{"at":"late","type":"back"},{"at":"early","type":"back"}])"), kEnd}), 2,
         "\"early\" after \"late\""},
        {"a stored value that is no integer",
         lines({R"({"kind":"header","version":1,"mode":"headless","seed":1,"frameTime":0.02,"screen":[540,960],)"
                R"("graphicsVersion":"x","store":{"totalCoins":"many"}})",
                kEnd}),
         1, "\"totalCoins\" is not an integer"},
        {"an end before the last frame", lines({kHeader, frame(120), kEnd}), 3, "says 100 frames, but frame 120"},
        {"no end line", lines({kHeader, frame(2)}), 2, "no end line"},
        {"an array for a line", lines({kHeader, "[1, 2]", kEnd}), 2, "not a JSON object"},
        // Past the bounds: nothing plays for ever or fills the memory.
        {"an end past any run", lines({kHeader, R"({"kind":"end","frames":9223372036854775808})"}), 2,
         "9223372036854775808 frames is more than"},
        {"an end just past the bound",
         lines({kHeader, R"({"kind":"end","frames":)" + std::to_string(app::kMaxReplayFrames + 1) + "}"}), 2,
         "frames is more than"},
        {"a frame past the bound", lines({kHeader, frame(static_cast<int>(app::kMaxReplayFrames + 1)), kEnd}), 2,
         "past the"},
        {"a line too long", lines({kHeader, std::string(app::kMaxReplayLineBytes + 1, ' '), kEnd}), 2, "longer than"},
        {"a file of zeros", std::string(app::kMaxReplayLineBytes + 10, '\0'), 1, "longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        try {
            app::parseReplay(c.text, "run.jsonl");
            // Reached when parseReplay returns normally. The failure is not fatal, so the
            // remaining cases still run; an exception of another type is not caught here and ends
            // the test as failed.
            ADD_FAILURE() << "read without a complaint";
        } catch (const app::ReplayError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("run.jsonl: line " + std::to_string(c.line) + ", ", 0) == 0 ||
                          what.rfind("run.jsonl: line " + std::to_string(c.line) + ": ", 0) == 0,
                      true)
                << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
            // The program reports a damaged file in a single stderr line, so the message must not
            // bring a line break of its own.
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

TEST(ReplayFileTest, ReadsBackEveryEventTheRecorderWrote) {
    using engine::input::InputEvent;
    using engine::input::InputStage;
    using T = InputEvent::Type;
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "run.jsonl";
    // The expected events in recording order, with frame numbers that never fall, because the
    // reader refuses a frame that goes backwards. The same list feeds the recorder and is compared
    // with what is read, index by index.
    std::vector<std::pair<std::uint64_t, app::ReplayEvent>> written;
    auto add = [&](std::uint64_t frame, InputStage stage, InputEvent e) { written.push_back({frame, {stage, e}}); };
    // Neither 123.456f nor 0.1f has a short exact decimal form, so a writer that rounded its
    // numbers would fail the exact comparison below.
    add(1, InputStage::waiting, {T::mouseButton, {123.456f, 0.1f}, 2, true});
    // The finger id of nine billion does not fit in 32 bits; it shows that ids keep their full
    // width through the JSON. One third is another value that rounding would change.
    add(1, InputStage::waiting, {T::touchDown, {1.0f / 3.0f, 7.0f}, 0, false, 9'000'000'000LL});
    add(1, InputStage::beforeButtons, {T::tap, {270.0f, 480.5f}});
    add(4, InputStage::waiting, {T::wheel, {0.0f, 0.0f}, 0, false, 0, -1.5f});
    add(4, InputStage::waiting, {T::screenSize, {1080.0f, 1920.0f}});
    add(4, InputStage::afterButtons, {T::releaseAll});
    InputEvent press{T::press};
    press.handler = "SoundOnAndOffBtnFunc";
    // The same handler is pressed twice in frame 9, first with the number 0 and then with text.
    // Both kinds of argument must come back, and the two presses must stay separate and in order.
    press.arg = 0;
    add(9, InputStage::afterButtons, press);
    press.arg = std::string("noInternet");
    add(9, InputStage::afterButtons, press);
    {
        // The recorder lives in a block of its own, so it is destroyed before readReplay opens the
        // file.
        app::ReplayRecorder rec(file, {{"kind", "header"}, {"version", 1}, {"mode", "window"}, {"seed", 7},
                                       {"frameTime", 1.0f / 60.0f}, {"screen", {540, 960}},
                                       {"graphicsVersion", "OpenGL ES 3.2"}, {"store", {{"totalCoins", 12}}}});
        rec.frameTime(1, 0.0173f);
        // Becomes true at the first event of frame 9, so the time of frame 6 is written once, just
        // ahead of that event. At the second event of frame 9 the flag is already set and the call
        // is skipped. Writing it later would put frame 6 after frame 9.
        bool slowFrame = false;  // frame 6, between frames 4 and 9
        for (const auto& [frame, e] : written) {
            if (frame == 9 && !slowFrame) rec.frameTime(6, 0.1f);
            slowFrame = slowFrame || frame == 9;
            rec.event(frame, e.stage, e.event);
        }
        rec.end(10, {{"frames", 10}});
    }
    const app::Replay r = app::readReplay(file);
    EXPECT_EQ(r.seed, 7u);
    // Compared without a tolerance: a frame time that is off by one bit would add up over a long
    // replay and move what happens to another frame.
    EXPECT_EQ(r.frameTime, 1.0f / 60.0f);
    EXPECT_EQ(r.store.at("totalCoins"), 12);
    EXPECT_EQ(r.frameCount, 10u);
    EXPECT_EQ(r.expect, json({{"frames", 10}}));
    // Ten frames were played, but entries exist for 1, 4, 6 and 9 alone, those with an event or a
    // time of their own. This is an ASSERT because the lines below index into the list.
    ASSERT_EQ(r.frames.size(), 4u);
    EXPECT_EQ(r.frames[0].dt, 0.0173f);
    // Frame 4 was given events but no time, so its dt stays empty rather than repeating the
    // header's frame time.
    EXPECT_FALSE(r.frames[1].dt);
    // Frame 6 has a time and no events; it must still get its entry, in its place between 4 and 9.
    EXPECT_EQ(r.frames[2].frame, 6u);
    EXPECT_EQ(r.frames[2].dt, 0.1f);
    // Flattens the frames into the shape of the written list, so that frame number, stage and
    // order can be checked pair by pair.
    std::vector<std::pair<std::uint64_t, app::ReplayEvent>> read;
    for (const auto& f : r.frames)
        for (const auto& e : f.events) read.push_back({f.frame, e});
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const InputEvent &a = written[i].second.event, &b = read[i].second.event;
        EXPECT_EQ(read[i].first, written[i].first);
        EXPECT_EQ(read[i].second.stage, written[i].second.stage);
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.position, a.position) << "positions come back to the bit";
        EXPECT_EQ(b.button, a.button);
        EXPECT_EQ(b.down, a.down);
        EXPECT_EQ(b.finger, a.finger);
        EXPECT_EQ(b.notches, a.notches);
        EXPECT_EQ(b.handler, a.handler);
        EXPECT_EQ(b.arg, a.arg);
    }
}

// What the program said on stderr, without the game's log lines.
std::vector<std::string> gameLines(const Outcome& r) {
    std::vector<std::string> out;
    // The prefix must stand at the start of the line; a log line that mentions it further on does
    // not count.
    for (const auto& l : r.errLines())
        if (l.rfind("crumblo: ", 0) == 0) out.push_back(l);
    return out;
}

// Runs recorded with --record and played again with --replay.
class ReplayRunTest : public ::testing::Test {
protected:
    Outcome record(std::vector<std::string> args) {
        // The shared options come first and the test's own follow. The run uses the data folder,
        // whose contents a test can prepare beforehand.
        std::vector<std::string> all{"--headless", "--data-dir", data.path().string(), "--record", file().string(),
                                     "--dump-state"};
        all.insert(all.end(), args.begin(), args.end());
        return runCrumblo(all, scratch.path());
    }
    // No data folder is passed: the progress the recorded run started from has to come out of the
    // recording itself.
    Outcome replay(const fs::path& f) { return runCrumblo({"--replay", f.string(), "--dump-state"}, scratch.path()); }
    fs::path file() const { return scratch.path() / "run.jsonl"; }
    // The dump a run printed (the bot prints its lines before it).
    static json dumpOf(const Outcome& r) {
        // A dump that opens the output is taken whole. After other lines it starts behind the
        // first newline that is followed by a brace: for "bot line\n{...}" the match is the
        // newline, and at + 1 is the brace. With no match the whole output is parsed, which then
        // fails the check below.
        const auto at = r.out.find("\n{");
        // The last argument turns exceptions off, so unreadable output gives a discarded value and
        // a test failure that shows the text.
        json j = json::parse(r.out.rfind('{', 0) == 0 ? r.out : r.out.substr(at == std::string::npos ? 0 : at + 1),
                             nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << r.out;
        return j;
    }
    testsupport::TempDir scratch, data;
};

TEST_F(ReplayRunTest, EndsWhereTheRecordedRunEnded) {
    struct Run {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Run> runs = {
        {"scripted presses, taps and the back key",
         {"--seconds", "4", "--press", "PlayBtnFunc@1.0", "--tap", "2.0", "--tap", "2.6", "--back", "3.1", "--press",
          "SoundOnAndOffBtnFunc:0@3.5"}},
        {"a device at 20 fps", {"--fps", "20", "--seconds", "9", "--press", "PlayBtnFunc@1.0", "--tap", "2.5", "--tap", "4"}},
        {"the bot", {"--autoplay", "2", "--seed", "5"}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        // The runs share one data folder; emptying it gives each the same seeded progress instead
        // of what the run before it left.
        fs::remove_all(data.path());
        fs::create_directories(data.path());
        // Progress from an earlier play: the replay starts from it too.
        testsupport::seedStore(data.path(), {{"currentLevel", 3}, {"HighestUnlockedLevel", 3}, {"totalCoins", 40}});
        const Outcome recorded = record(run.args);
        ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
        // What the replay checks is the game, not the look of its screen.
        EXPECT_EQ(readAll(file()).find("\"layout\""), std::string::npos);
        const Outcome replayed = replay(file());
        ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
        const json a = dumpOf(recorded), b = dumpOf(replayed);
        // Two runs that both ignored the stored progress would also agree with each other. This
        // check rules that out before the dumps are compared.
        EXPECT_EQ(a["state"]["currentLevel"].get<int>() >= 3, true) << "the run started from the stored progress";
        EXPECT_EQ(a, b) << "recorded:\n" << a.dump(1) << "\nreplayed:\n" << b.dump(1);
    }
}

TEST_F(ReplayRunTest, AReplayThatEndsOtherwiseNamesTheField) {
    ASSERT_EQ(record({"--seconds", "3", "--press", "PlayBtnFunc@1.0"}).exitCode, 0);
    std::string text = readAll(file());
    const std::string coins = "\"totalCoins\":0";
    // The search goes from the back because the recorded end state is at the end of the file,
    // while the header's store may name the same key earlier.
    const auto at = text.rfind(coins);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, coins.size(), "\"totalCoins\":77");
    // The temporary stream closes at the end of this statement, so the changed text is on disk
    // before the replay starts.
    std::ofstream(file(), std::ios::trunc) << text;
    const Outcome r = replay(file());
    // Exit code 1 means the replay ran and ended differently; a file or an option that is refused
    // gives 2, as the next test shows.
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(gameLines(r).size(), 1u) << r.err;
    // The replay's own value, 0, comes first and the altered recorded value, 77, second.
    EXPECT_NE(r.err.find(file().string() + ": state.totalCoins is 0, the recording ended with 77"), std::string::npos)
        << r.err;
}

TEST_F(ReplayRunTest, ADamagedFileOrAStrayOptionExitsWithOneLine) {
    std::ofstream(file()) << lines({kHeader, frame(5), frame(3), kEnd});
    const Outcome damaged = replay(file());
    EXPECT_EQ(damaged.exitCode, 2);
    ASSERT_EQ(gameLines(damaged).size(), 1u) << damaged.err;
    EXPECT_NE(damaged.err.find(file().string() + ": line 3: frame 3 comes after frame 5"), std::string::npos)
        << damaged.err;

    // Not a file at all: refused before anything is read.
    const Outcome device = replay("/dev/zero");
    EXPECT_EQ(device.exitCode, 2);
    ASSERT_EQ(gameLines(device).size(), 1u) << device.err;
    EXPECT_NE(device.err.find("/dev/zero: cannot be read: it is a device"), std::string::npos) << device.err;

    // The file is still the damaged one from above. A single line that names --seed shows that the
    // option is refused without a second complaint about the file.
    const Outcome stray = runCrumblo({"--replay", file().string(), "--seed", "4"}, scratch.path());
    EXPECT_EQ(stray.exitCode, 2);
    ASSERT_EQ(gameLines(stray).size(), 1u) << stray.err;
    EXPECT_NE(stray.err.find("--seed"), std::string::npos) << stray.err;
}

// Online after `polls` frames of waiting: the network of a window, where the
// frames go on while an answer is on its way.
class LateProbe final : public engine::services::WebProbe {
public:
    explicit LateProbe(int polls) : polls_(polls) {}
    // Tickets count from 1: the new size of the list is the ticket, and ticket - 1 its index. Both
    // arguments are ignored.
    Ticket start(const std::string&, double) override {
        ++asked;
        waited_.push_back(0);
        return waited_.size();
    }
    std::optional<bool> poll(Ticket t) override {
        // The poll is counted before the comparison, so with polls_ at 1 the first poll already
        // answers, and with 30 the first 29 come back empty and the 30th answers true. A ticket
        // that was never handed out makes at() throw.
        if (++waited_.at(t - 1) < polls_) return std::nullopt;
        return true;
    }
    int asked = 0;

private:
    int polls_;
    // One counter per ticket, so questions that overlap wait independently.
    std::vector<int> waited_;
};

// The bot takes 2X COINS on a machine that is online, its answers coming at
// once or many frames late; its replay on one that is not gets each recorded
// answer in the frame it came and ends with the multiplied coins.
TEST(ReplayProbeTest, TheConnectivityAnswersAreReplayedInTheirFrames) {
    for (const int late : {1, 30}) {
        SCOPED_TRACE("answered after " + std::to_string(late) + " frames");
        testsupport::TempDir dir;
        app::Options o;
        o.headless = true;
        o.autoplay = 1;
        o.takeOffers = true;
        o.dataDir = dir.path() / "played";
        o.recordFile = dir.path() / "run.jsonl";
        LateProbe online(late);
        engine::services::FixedWebProbe offline(false);
        // The probe is a pointer shared by the whole process, and both probes are locals of this
        // loop, so it is cleared at the end of each round.
        engine::services::setWebProbe(&online);
        json played;
        {
            app::SessionConfig config = app::sessionConfig(o);
            // The session must go on stepping while an answer is pending; otherwise an answer
            // after 30 polls would not land in a later frame than its question.
            config.waitForProbes = false;
            auto session = std::make_unique<app::Session>(config);
            std::FILE* quiet = std::fopen("/dev/null", "w");
            app::Autoplay bot(*session, 1, quiet, true);
            session->world().addHooks(&bot);
            // Recording begins before start(), so that whatever the session does from its start on
            // is covered. The loop after it ends when the bot is done or at 300 s of game time, so
            // a stuck bot cannot hang the test.
            ASSERT_EQ(app::startRecording(o, "headless", *session), 0);
            session->start();
            while (!bot.done() && session->world().time().gameTime < 300) session->step();
            session->endRecording();
            played = session->dumpState();
            session.reset();  // the world goes before the hooks it holds
            std::fclose(quiet);
        }
        // Without a question asked, the comparison below would hold and prove nothing about
        // replayed answers.
        ASSERT_GT(online.asked, 0) << "the bot took no offer";
        EXPECT_GT(played["state"]["totalCoins"].get<int>(), 0);
        // From here the machine counts as offline. A replay that asked it would get the opposite
        // answer and also raise offline.asked.
        engine::services::setWebProbe(&offline);
        const app::Replay replay = app::readReplay(o.recordFile);
        fs::create_directories(dir.path() / "fresh");
        const json replayed = app::playReplay(replay, dir.path() / "fresh", true);
        engine::services::setWebProbe(nullptr);
        EXPECT_EQ(offline.asked, 0) << "the replay asked the machine's probe";
        EXPECT_EQ(replayed, played);
    }
}

}  // namespace
