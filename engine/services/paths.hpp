#pragma once
// Where the player's data lives: the store, the analytics log and the pending
// reminder all go into one folder.
//
// On the desktop that folder is $XDG_DATA_HOME/crumblo (when XDG_DATA_HOME is
// set, non-empty and absolute) or else $HOME/.local/share/crumblo. The command
// line can replace it with --data-dir, through setDataDir().
//
// Main thread only, like the rest of the game.
#include <filesystem>

namespace engine::paths {

// The platform's data folder for the game, computed from the environment each
// time it is called. Nothing is created.
std::filesystem::path defaultDataDir();

// Use `dir` as the data folder from now on (for --data-dir). An empty path goes
// back to defaultDataDir(). The folder is created at the next dataDir() call.
void setDataDir(std::filesystem::path dir);

// The data folder in use. The first call after start-up (or after setDataDir)
// creates it with its parents; if that fails it logs one line and returns the
// path anyway, so that every file opened in it fails on its own, with its own
// message, and the game plays on with defaults.
const std::filesystem::path& dataDir();

// How openForWriting() opens a file of the data folder.
enum class WriteMode {
    Append,  // add to the end of the file, creating it when absent
    Fresh,   // a new file of our own (a temporary one): a plain file left there is removed first
};

// Opens `file` for writing, never through a symbolic link and never waiting
// on a pipe. A symbolic link, a pipe or a socket where the file belongs is
// moved aside (renamed to "<name>.aside-YYYYMMDD-HHMMSS", with "-2", "-3", ...
// when taken) with one line in the log, and a plain file takes its place; a
// folder or a block device there is left alone and refused; a character
// device is written as it is, without blocking. Returns the descriptor
// (close-on-exec), or -1 with errno set when it cannot be opened.
int openForWriting(const std::filesystem::path& file, WriteMode mode);

}  // namespace engine::paths
