#pragma once
// The replay file: a run written down as it is played (--record FILE) and
// played again headless to the same end (--replay FILE). It is JSON lines:
//
//   {"kind":"header","version":1,"mode":"window","seed":1,"frameTime":0.016666668,
//    "screen":[540,960],"now":"2026-12-24T15:30","settings":{...},"store":{"currentLevel":3,...},...}
//   {"kind":"frame","frame":12,"dt":0.0171,"events":[{"at":"waiting","type":"mouseButton",...}]}
//   {"kind":"end","frames":300,"expect":{...what --dump-state printed at the end...}}
//
// There is a frame line only for a frame that had input, a frame time other
// than the header's, or answers of the connectivity probe that arrived in it
// ("online": [true]). An event "waiting" arrived before the frame's input phase
// (the window's events); "early" and "late" arrived inside it, before and after
// the pointer reached the buttons (scripted input, the bot).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input/input.hpp"

namespace app {

inline constexpr int kReplayVersion = 1;

// What a replay may hold. A day of play at 60 frames a second; a line far
// longer than a frame of hurried input or a header with a full store; a
// file of such a day with input in every frame. Past any of these the file
// is refused naming its line, before anything plays or runs out of memory.
inline constexpr std::uint64_t kMaxReplayFrames = 60ull * 60 * 60 * 24;
inline constexpr std::size_t kMaxReplayLineBytes = 1u << 20;
inline constexpr std::uintmax_t kMaxReplayFileBytes = 512u << 20;

struct ReplayEvent {
    engine::input::InputStage stage = engine::input::InputStage::waiting;
    engine::input::InputEvent event;
};

struct ReplayFrame {
    std::uint64_t frame = 0;
    std::optional<float> dt;  // nothing: the header's frame time
    std::vector<ReplayEvent> events;
    std::vector<bool> online;  // the connectivity probe's answers that arrived in this frame, in order
};

struct Replay {
    std::string mode = "headless";  // how it was played: "headless", "window" or "screenshot"
    std::uint64_t seed = 1;
    float frameTime = 1.0f / 60.0f;
    engine::Vec2 screen{540.0f, 960.0f};        // the screen the positions are on, at the start
    std::string graphicsVersion;                // what the launch records as the graphics device
    std::optional<std::string> now;             // "YYYY-MM-DDTHH:MM", the local time of the run
    nlohmann::json settings;                    // laid over the shipped settings; null for none
    std::string content;                        // the content folder; empty for the built one
    std::map<std::string, int> store;           // the stored progress the run started from
    std::vector<ReplayFrame> frames;            // frame numbers rising
    std::uint64_t frameCount = 0;
    nlohmann::json expect;                      // the recorded run's end state; null for none
};

// A damaged replay file: one line, "<file>: line <n>: <what is wrong>".
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole replay file from memory; `name` names it in errors.
Replay parseReplay(std::string_view text, std::string_view name);
Replay readReplay(const std::filesystem::path& file);

// Writes a replay file as the run goes: the header at once, a frame line as
// soon as its frame is over, the end line at endRecording().
class ReplayRecorder {
public:
    // Throws ReplayError when the file cannot be written.
    ReplayRecorder(const std::filesystem::path& file, const nlohmann::ordered_json& header);
    void event(std::uint64_t frame, engine::input::InputStage stage, const engine::input::InputEvent& event);
    void frameTime(std::uint64_t frame, float dt);
    void probeAnswer(std::uint64_t frame, bool online);
    void end(std::uint64_t frames, const nlohmann::json& expect);

private:
    void open(std::uint64_t frame);  // the line of `frame`, after writing the one before
    void flush();
    std::filesystem::path file_;
    std::ofstream out_;
    nlohmann::ordered_json line_;  // the frame being written, null when none
};

// Where the dump of a replay differs from the state it expects: one line per
// field ("state.totalCoins is 12, the recording ended with 15"), none when it
// ends the same. Fields the recording did not have are not compared.
std::vector<std::string> differences(const nlohmann::json& expected, const nlohmann::json& actual);

}  // namespace app
