#pragma once
// Replays played and recorded: the header of a recorded run, the recording
// started from the command line, and a replay played headless to its end and
// checked. The file itself is app/replay_file.hpp, the probe's answers
// app/replay_probe.hpp.
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/replay_file.hpp"
#include "app/replay_probe.hpp"

namespace app {

struct Options;
class Session;

// The header of a run about to start with these options in this session:
// its settings, the screen, the clock and every stored key.
nlohmann::ordered_json replayHeader(const Options& options, std::string_view mode);

// Starts recording the session when --record is given. Returns the exit
// status of a failure (the file cannot be written), else 0.
int startRecording(const Options& options, std::string_view mode, Session& session);

// Plays the replay headless in a fresh session over `dataDir` (filled with
// the recorded store when `fillStore`) and returns the dump of its end.
nlohmann::json playReplay(const Replay& replay, const std::filesystem::path& dataDir, bool fillStore);

// --replay FILE: plays it and checks its end; the process's exit status.
int runReplay(const Options& options);

}  // namespace app
