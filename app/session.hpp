#pragma once
// One run of the game in this process: the content loaded and checked, the
// player's store and analytics opened in the data folder, a world that starts
// in the launch scene, and scripted input. The headless front end and the
// scene tests both drive the game through this.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/built_content.hpp"
#include "app/options.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/services/analytics.hpp"
#include "engine/services/clock.hpp"
#include "engine/services/link_opener.hpp"
#include "engine/services/notifications.hpp"
#include "engine/services/rewarded_video.hpp"
#include "engine/services/share_sheet.hpp"
#include "engine/services/web_probe.hpp"
#include "engine/store/store.hpp"

namespace engine::gui {
class PointerEvents;
}
namespace engine::physics {
class PhysicsWorld;
}
namespace engine::services {
class BuiltInRewardedVideo;
}

namespace app {

// What a screen of this size shows now: {"area": the game's part of the
// window, "texts": every text drawn ({"text", "box": its rect, "ink": the box
// around its glyphs}), "buttons": every binding of the buttons a tap could
// reach ({"handler", "arg", "rect"})}; rects [x, y, w, h] in window pixels
// from the top-left. Texts are measured with the UI font: without it, none.
nlohmann::json layoutOf(engine::World& world, engine::Vec2 screen);

class ScriptedInput;
class ReplayRecorder;
struct Replay;

struct SessionConfig {
    static constexpr float kDefaultFrameTime = 1.0f / 60.0f;
    // The length of every fixed frame (step, runUntil): 1/60 s, or that of a
    // slower device replayed (--fps).
    float frameTime = kDefaultFrameTime;
    std::filesystem::path contentDir;  // empty: defaultContentDir()
    std::filesystem::path dataDir;     // empty: the platform's data folder
    std::filesystem::path settingsFile;  // --settings: laid over the shipped settings for this run
    std::uint64_t seed = 1;
    // When set, analytics goes here instead of the data folder's file.
    engine::services::Analytics* analytics = nullptr;
    // When set, rewarded videos come from here instead of the built-in provider.
    engine::services::RewardedVideo* rewardedVideo = nullptr;
    // When set, these take the links, shares, reminders and the time of day
    // instead of the session's own.
    engine::services::LinkOpener* linkOpener = nullptr;
    engine::services::ShareSheet* shareSheet = nullptr;
    engine::services::NotificationScheduler* notifications = nullptr;
    engine::services::Clock* clock = nullptr;
    // --now: the local time of day fixed for the run (when no clock is given).
    std::optional<engine::services::LocalTime> now;
    // Headless runs, screenshots and tests start no process and touch no
    // clipboard: links and shares are recorded. Only the window clears it.
    bool headless = true;
    // Start from the game state of a fresh process (tests run many sessions in one process).
    bool freshProcess = true;
    // A headless run waits for each connectivity answer before the frame
    // goes on, so it ends the same however fast the network is. A test of
    // what the player sees while an answer is on its way turns this off; a
    // window never waits, and a replay gives the answers in their frames.
    bool waitForProbes = true;
};

class Session {
public:
    // Loads and checks the content; throws engine::content::ContentError on broken content.
    explicit Session(SessionConfig config);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    engine::World& world() { return *world_; }

    // Loads the launch scene (scene 0).
    void start();
    // Frames of the session's fixed length.
    void step(int frames = 1);
    // Runs frames until the game time reaches `seconds` (from the start of the session).
    void runUntil(double seconds);
    // How many fixed frames make `seconds` of game time.
    std::uint64_t framesIn(double seconds) const;
    float frameTime() const { return config_.frameTime; }
    static constexpr float kFrameTime = SessionConfig::kDefaultFrameTime;
    // One frame of the given length (the window's measured frame time).
    void advance(float dt);
    // True once the game scene has run its first frame (the main menu).
    bool menuShown() const { return timings_.firstMenuFrameMs >= 0; }

    // Scripted input, performed in the input phase of the first frame whose
    // game time reaches `time`. A press that no active button takes is logged
    // (one line) and the run goes on.
    void pressAt(std::string handler, double time);
    void pressAt(ScriptedPress press);
    void tapAt(double time);
    // The platform's back key: backPressedThisFrame() in that frame only.
    void backAt(double time);
    // Clicks, now, the first active interactable button bound to the handler
    // (with that argument) that a tap at its centre would reach: one under a
    // pop-up or a panel is a miss.
    bool press(std::string_view handler);
    bool press(std::string_view handler, const engine::HandlerArgValue& arg);

    // --record: from now on every input event and every frame time other
    // than the session's own is written down; endRecording() writes the end
    // (the frame count and the dump of the state) and stops.
    void record(std::unique_ptr<ReplayRecorder> recorder);
    void endRecording();
    // --replay: the replay's input goes in, each event in its frame at the
    // stage it was recorded in. The replay must outlive the session's frames.
    void playInput(const Replay& replay);

    // The state a test or `--dump-state` reads: every game-state field, the
    // active scene, the frames run and the game time, every text label by
    // object path, every binding of the buttons a finger can reach, in hierarchy order
    // ({"handler", "arg"}), the sound player's volume and mute, every link
    // opened ("opened"), every share ("shared": {"subject", "text"}) and the
    // layout of the input's screen ("layout", see layoutOf).
    nlohmann::json dumpState() const;

    struct Timings {
        double contentMs = 0, storeMs = 0, installMs = 0, launchMs = 0;
        double firstMenuFrameMs = -1;  // from session start to the first frame of the game scene
    };
    const Timings& timings() const { return timings_; }

private:
    // The link opener, share sheet, reminder scheduler and clock of this run.
    void installPlatformServices(const std::filesystem::path& dataDir);
    // Feeds the replay's events of this stage of the frame under way (or, for
    // waiting events, of the frame about to run).
    void playTape(engine::input::InputStage stage);

    SessionConfig config_;
    std::chrono::steady_clock::time_point began_;
    Timings timings_;
    bool gameSceneSeen_ = false;
    engine::Store store_;
    std::unique_ptr<engine::services::FileAnalytics> fileAnalytics_;
    std::unique_ptr<engine::services::BuiltInRewardedVideo> builtInVideo_;
    std::unique_ptr<engine::services::LinkOpener> ownOpener_;
    std::unique_ptr<engine::services::ShareSheet> ownShareSheet_;
    std::unique_ptr<engine::services::FileNotificationScheduler> fileNotifications_;
    std::unique_ptr<engine::services::Clock> ownClock_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<engine::gui::PointerEvents> pointerEvents_;
    std::unique_ptr<engine::physics::PhysicsWorld> physics_;
    std::unique_ptr<ScriptedInput> script_;
    struct ButtonsReached;
    std::unique_ptr<ButtonsReached> buttonsReached_;
    struct ProbeAnswers;
    std::unique_ptr<ProbeAnswers> probeAnswers_;
    std::unique_ptr<ReplayRecorder> recorder_;
    const Replay* tape_ = nullptr;
    // The probe that records or replays the connectivity answers, and the one it stood in for.
    std::unique_ptr<engine::services::WebProbe> tapeProbe_;
    engine::services::WebProbe* probeBefore_ = nullptr;
    std::size_t tapeFrame_ = 0, tapeEvent_ = 0;  // the next event of the replay
    struct LibraryHolder;
    std::unique_ptr<LibraryHolder> library_;
};

}  // namespace app
