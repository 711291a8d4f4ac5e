#pragma once
// The sound-effect player on SDL2_mixer: the desktop's, and the phones'
// through the same SDL layer. Clips are decoded once when the library loads
// and mixed on SDL's audio thread; play() only starts a channel.
//
// With no sound device (none on the machine, a driver that fails) the player
// runs silent: it says so in one log line, and every call still works.
// One SdlMixerPlayer at a time: it owns SDL's audio device while it lives.
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/audio/player.hpp"

struct Mix_Chunk;

namespace engine::audio {

struct SdlMixerConfig {
    int frequency = 44100;
    // Samples per mixing buffer: small, so that a hit is heard in the frame it happens.
    int bufferFrames = 512;
    // Clips that can sound at once; when all are busy the oldest is cut short.
    int channels = 32;
};

class SdlMixerPlayer final : public Player {
public:
    explicit SdlMixerPlayer(const SdlMixerConfig& config = {});
    ~SdlMixerPlayer() override;
    SdlMixerPlayer(const SdlMixerPlayer&) = delete;
    SdlMixerPlayer& operator=(const SdlMixerPlayer&) = delete;

    std::size_t loadLibrary(const std::filesystem::path& dir) override;
    bool hasClip(std::string_view name) const override;
    void play(std::string_view name) override;
    void setMasterVolume(float volume) override;
    float masterVolume() const override { return volume_; }
    void setMuted(bool muted) override;
    bool muted() const override { return muted_; }

    // True when no sound device could be opened: nothing is ever heard.
    bool silent() const { return !open_; }
    // Channels sounding now, and channels started since the player opened.
    int playingChannels() const;
    std::size_t started() const { return started_; }

private:
    void applyVolume();
    void freeClips();

    bool open_ = false;
    bool ownsSubsystem_ = false;
    float volume_ = 1.0f;
    bool muted_ = false;
    std::size_t started_ = 0;
    // When silent, the library still knows its names (the value is null).
    std::map<std::string, Mix_Chunk*, std::less<>> clips_;
    std::set<std::string, std::less<>> warnedUnknown_;
};

}  // namespace engine::audio
