#pragma once
// What every front end does the same way: one-line failures, the session's
// settings from the command line, and the scripted presses, taps and back keys.
#include <filesystem>
#include <string>

#include "app/built_content.hpp"
#include "app/options.hpp"
#include "app/session.hpp"

namespace app {

// Prints "crumblo: <line>" on stderr and returns the exit status 2.
int failLine(const std::string& line);

// Checks what the command line names before anything starts: an unknown
// handler in --press is refused. Returns 0 or the exit status.
int checkOptions(const Options& options);

// Checks that the build made what the game needs (the sound clips, the UI
// font). Returns 0 or the exit status.
int checkBuiltContent();

SessionConfig sessionConfig(const Options& options);
// A headless run lays the game out on a screen of --size, as a window of that size would.
void useScreenSize(const Options& options);
void scheduleInput(const Options& options, Session& session);

}  // namespace app
