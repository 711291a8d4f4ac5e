#pragma once
// The command line of the crumblo program.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handler_arg.hpp"
#include "engine/services/clock.hpp"

namespace app {

// --press HANDLER[:ARG]@T: a click at game time T on the first active button
// bound to HANDLER, with ARG when given (an integer when it reads as one).
struct ScriptedPress {
    std::string handler;
    double time = 0;
    std::optional<engine::HandlerArgValue> arg{};  // nothing: whatever the binding's argument
};

struct Options {
    bool headless = false;
    bool help = false;
    double seconds = 5.0;
    int fps = 60;  // --fps: the fixed frame rate of headless and screenshot runs
    std::uint64_t seed = 1;
    std::filesystem::path dataDir;     // empty: the platform's data folder
    std::filesystem::path contentDir;  // empty: the content the game was built with
    std::filesystem::path settingsFile;  // --settings: a JSON object laid over the shipped settings
    std::vector<ScriptedPress> presses;
    std::vector<double> taps;
    std::vector<double> backs;  // --back: the platform's back key at these game times
    std::optional<engine::services::LocalTime> now;  // --now: the local time fixed for the run
    std::filesystem::path recordFile;  // --record: the run is written down here as a replay
    std::filesystem::path replayFile;  // --replay: play this replay headless instead
    bool dumpState = false;
    bool timings = false;
    bool validateContent = false;
    bool takeOffers = false;  // --take-offers: the bot takes 2X COINS and REVIVE
    int autoplay = 0;  // levels for the bot to play; 0: no bot  // check the content, print each problem, and stop
    // Windowed and offscreen runs.
    std::filesystem::path screenshot;  // non-empty: render offscreen and write this PNG
    bool secondsGiven = false;         // --seconds was on the command line
    int width = 540, height = 960;     // --size WxH
    bool fullscreen = false;
    bool vsync = true;
};

// Reads the value of --press; on a bad one, returns nothing and puts one line in `error`.
std::optional<ScriptedPress> parsePress(std::string_view value, std::string& error);

// Parses argv. On a bad argument, returns nothing and puts one line in `error`.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);

const char* usage();

}  // namespace app
