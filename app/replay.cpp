/*
 * Writes down how a run began and plays such a record again. replayHeader gathers the seed, frame
 * time, screen, clock, settings and stored keys, and playReplay puts them back around a new
 * session, so a value that shapes the run has to be handled on both sides. Playback goes frame by
 * frame and ends in a state dump. runReplay supplies the data folder and turns differences from
 * the recorded end into the exit status.
 */
#include "app/replay.hpp"

#include <cstdlib>
#include <iostream>

#include "app/launch.hpp"
#include "app/options.hpp"
#include "app/session.hpp"
#include "engine/content/library.hpp"
#include "engine/core/world.hpp"
#include "engine/services/clock.hpp"
#include "engine/services/device.hpp"
#include "engine/store/store.hpp"

namespace app {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The first 16 characters of an ISO time reach the minute, as in "2026-05-01T08:59", the form that
// --now takes and playReplay parses back.
std::string minuteOf(const engine::services::LocalTime& t) { return engine::services::isoLocal(t).substr(0, 16); }

}  // namespace

ordered_json replayHeader(const Options& options, std::string_view mode) {
    json settings;
    if (!options.settingsFile.empty()) {
        // The session has read it already: the overlay is sound.
        std::ifstream in(options.settingsFile, std::ios::binary);
        // The false turns off exceptions, so bad JSON comes back as a discarded value. It is
        // stored as null, which playReplay takes as no settings overlay, the same as when no file
        // was given.
        settings = json::parse(in, nullptr, false);
        if (settings.is_discarded()) settings = nullptr;
    }
    json store = json::object();
    for (const auto& [key, value] : engine::store().entries()) store[key] = value;
    const engine::Vec2 screen = engine::input::input().screenSize();
    const engine::services::LocalTime now = options.now ? *options.now : engine::services::clock().localNow();
    return {{"kind", "header"},
            {"version", kReplayVersion},
            {"mode", mode},
            {"seed", options.seed},
            {"frameTime", 1.0f / static_cast<float>(options.fps)},
            {"seconds", options.secondsGiven ? json(options.seconds) : json()},  // null: the mode's own length
            {"screen", {screen.x, screen.y}},
            {"graphicsVersion", engine::services::deviceFacts().graphicsVersion},
            {"now", minuteOf(now)},
            {"settings", settings},
            {"content", options.contentDir.empty() ? json() : json(options.contentDir.string())},
            {"autoplay", options.autoplay},
            {"takeOffers", options.takeOffers},
            {"store", store}};
}

int startRecording(const Options& options, std::string_view mode, Session& session) {
    if (options.recordFile.empty()) return 0;
    try {
        session.record(std::make_unique<ReplayRecorder>(options.recordFile, replayHeader(options, mode)));
    } catch (const ReplayError& e) {
        return failLine(e.what());
    }
    return 0;
}

namespace {

// A folder of its own under the system's temporary folder, removed with it.
class TempFolder {
public:
    // mkdtemp replaces the XXXXXX in the string's own buffer. If it fails, path_ stays empty, and
    // the destructor then removes nothing.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "crumblo-replay-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

json playReplay(const Replay& replay, const std::filesystem::path& dataDir, bool fillStore) {
    // The recorded keys are written and the store closed before the session is built over the same
    // folder.
    if (fillStore) {
        engine::Store store;
        store.open(dataDir / "store.db");
        for (const auto& [key, value] : replay.store) store.setInt(key, value);
        store.close();
    }
    TempFolder scratch;
    SessionConfig config;
    config.dataDir = dataDir;
    config.contentDir = replay.content;
    config.seed = replay.seed;
    config.frameTime = replay.frameTime;
    if (replay.now) config.now = engine::services::parseLocalMinute(*replay.now);
    if (!replay.settings.is_null()) {
        config.settingsFile = scratch.path() / "settings.json";
        // The unnamed stream closes at the end of this statement, so the text is written out
        // before the session is given the file.
        std::ofstream(config.settingsFile) << replay.settings.dump();
    }
    // The launch records the graphics device the run had, and every position
    // is on the screen it had.
    auto& device = engine::services::deviceFacts();
    // deviceFacts() is shared by the whole process, so the value is kept here and put back after
    // the session's block has ended.
    const std::string graphics = device.graphicsVersion;
    device.graphicsVersion = replay.graphicsVersion;
    engine::input::input().setScreenSize(replay.screen);
    json dump;
    {
        Session session(config);
        session.playInput(replay);
        session.start();
        std::size_t next = 0;
        // Frames count from 1 and `next` moves forward through replay.frames, which must be in
        // ascending order. With a frameTime of 1/60 and one entry for frame 3 with a dt of 0.05,
        // frames 1 and 2 advance by 1/60 and frame 3 by 0.05. An entry without a dt uses
        // frameTime.
        for (std::uint64_t frame = 1; frame <= replay.frameCount; ++frame) {
            while (next < replay.frames.size() && replay.frames[next].frame < frame) ++next;
            const bool own = next < replay.frames.size() && replay.frames[next].frame == frame;
            session.advance(own && replay.frames[next].dt ? *replay.frames[next].dt : replay.frameTime);
        }
        dump = session.dumpState();
    }
    device.graphicsVersion = graphics;
    return dump;
}

int runReplay(const Options& options) {
    Replay replay;
    try {
        replay = readReplay(options.replayFile);
    } catch (const ReplayError& e) {
        return failLine(e.what());
    }
    TempFolder fresh;
    // With --data-dir the folder's own progress is played on as it is; the recorded store is
    // filled in just for the temporary folder.
    const bool own = options.dataDir.empty();
    if (own && fresh.path().empty()) return failLine("cannot make a temporary data folder for the replay");
    json dump;
    try {
        dump = playReplay(replay, own ? fresh.path() : options.dataDir, own);
    } catch (const engine::content::ContentError& e) {
        return failLine(e.what());
    }
    if (options.dumpState) std::cout << dump.dump(2) << std::endl;
    // Without a recorded end there is nothing to compare, so playing through counts as success.
    if (replay.expect.is_null()) return 0;
    const auto lines = differences(replay.expect, dump);
    for (const auto& line : lines) std::fprintf(stderr, "crumblo: %s: %s\n", options.replayFile.c_str(), line.c_str());
    return lines.empty() ? 0 : 1;
}

}  // namespace app
