#pragma once
// The sound-effect player: a library of short clips, each under its name,
// played once on request ("play WoodBox"), with a master volume and a mute
// switch over everything. The game asks and goes on; the sound plays on.
//
// The desktop and phone builds install an SdlMixerPlayer (sdl_mixer_player.hpp)
// at start-up; until then, and in headless runs and tests, the player is a
// RecordingPlayer that plays nothing and keeps every request.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::audio {

class Player {
public:
    // A player that goes away while installed is uninstalled first, so that
    // player() never reaches a destroyed one.
    virtual ~Player();

    // Loads every "*.wav" file of `dir` as a clip named after its file stem
    // ("WoodBox.wav" is the clip "WoodBox"), replacing the library loaded before.
    // Returns how many clips loaded. Problems (no such folder, a file that does
    // not decode) are logged, one line each; the files that load still play.
    virtual std::size_t loadLibrary(const std::filesystem::path& dir) = 0;
    virtual bool hasClip(std::string_view name) const = 0;

    // Plays the clip once, from its start, on a free channel, and returns at
    // once. Every call is a request of its own: two in one frame play twice.
    // A name that the library lacks plays nothing.
    virtual void play(std::string_view name) = 0;

    // 0 (silent) to 1 (each clip as it was made); values outside are clamped.
    virtual void setMasterVolume(float volume) = 0;
    virtual float masterVolume() const = 0;

    // Muted, nothing is heard, whatever the volume; requests are still taken.
    virtual void setMuted(bool muted) = 0;
    virtual bool muted() const = 0;
};

// The player the game talks to. Until the application installs one with
// setDefaultPlayer(), it is a built-in RecordingPlayer (keeping the latest
// 1024 requests), so that nothing breaks in a program that never sets one.
Player& player();

// The application's choice (an SdlMixerPlayer). The caller keeps it alive
// while it is installed; nullptr goes back to the built-in one.
void setDefaultPlayer(Player* player);

// Tests: puts `player` in front of the default; nullptr restores the default.
void setPlayer(Player* player);

// The clips of a folder: every regular "*.wav" file by its stem, in name order.
// A folder that does not exist or cannot be read gives nothing and one line
// in `error`.
std::map<std::string, std::filesystem::path, std::less<>> listClips(const std::filesystem::path& dir,
                                                                    std::string& error);

// Checks at start-up that every clip the game names is in the folder and is a
// WAV file that plays. Returns one line per problem (empty when all is well):
//   sound clips: folder "/x/content/sounds" does not exist
//   sound clip "WoodBox" is missing: no WoodBox.wav in "/x/content/sounds"
//   sound clip "WoodBox" is missing: no WoodBox.wav in "..." (there is woodbox.wav: names are case-sensitive)
//   sound clip "WoodBox": "/x/content/sounds/WoodBox.wav": <why it does not decode>
std::vector<std::string> validateClips(const std::filesystem::path& dir, std::span<const std::string_view> names);

// A volume as the players keep it: clamped to 0..1; not-a-number keeps `current`.
float clampVolume(float volume, float current);

}  // namespace engine::audio
