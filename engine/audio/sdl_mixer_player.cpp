/*
 * Plays clips through SDL_mixer, or keeps every call harmless when no device opens. open_ decides
 * between the two: while it is false, clips are stored as null chunks and the mixer's playback and
 * volume calls are skipped. Loading fills the clip map, play() looks a name up there and starts a
 * channel, and volume and mute both end in applyVolume().
 */
#include "engine/audio/sdl_mixer_player.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"

namespace engine::audio {

SdlMixerPlayer::SdlMixerPlayer(const SdlMixerConfig& config) {
    auto silentBecause = [](const char* why) {
        log::warn(std::string("audio: no sound device (") + why + "); the game runs silent");
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        silentBecause(SDL_GetError());
        return;
    }
    ownsSubsystem_ = true;
    if (Mix_OpenAudio(config.frequency, MIX_DEFAULT_FORMAT, 2, config.bufferFrames) != 0) {
        silentBecause(Mix_GetError());
        // The subsystem was started just above, so it is stopped here and the flag cleared; the
        // destructor would otherwise stop it a second time.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        return;
    }
    open_ = true;
    // At least one channel, or play() would have nowhere to put a clip.
    Mix_AllocateChannels(std::max(1, config.channels));
    applyVolume();
}

// The order matters: channels stop before their samples are freed, chunks go while the mixer is
// still open, and the subsystem goes last.
SdlMixerPlayer::~SdlMixerPlayer() {
    if (open_) Mix_HaltChannel(-1);
    freeClips();
    if (open_) Mix_CloseAudio();
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlMixerPlayer::freeClips() {
    for (auto& [name, chunk] : clips_) {
        if (chunk != nullptr) Mix_FreeChunk(chunk);
    }
    clips_.clear();
}

std::size_t SdlMixerPlayer::loadLibrary(const std::filesystem::path& dir) {
    if (open_) Mix_HaltChannel(-1);
    freeClips();
    std::string error;
    auto files = listClips(dir, error);
    if (!error.empty()) log::error("audio: " + error);
    for (const auto& [name, path] : files) {
        if (!open_) {
            clips_.emplace(name, nullptr);
            continue;
        }
        // The file is closed here rather than by the mixer, which leaves it
        // open when a file is too short to be a sound.
        SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
        Mix_Chunk* chunk = file != nullptr ? Mix_LoadWAV_RW(file, 0) : nullptr;
        if (chunk == nullptr) {
            // The error text is read before the file is closed, since a later SDL call may replace
            // it. A clip that fails is left out of the library, so hasClip() denies it.
            log::error("audio: sound clip \"" + path.string() + "\" does not load (" + Mix_GetError() + ")");
        }
        if (file != nullptr) SDL_RWclose(file);
        if (chunk == nullptr) continue;
        clips_.emplace(name, chunk);
    }
    return clips_.size();
}

bool SdlMixerPlayer::hasClip(std::string_view name) const { return clips_.contains(name); }

void SdlMixerPlayer::play(std::string_view name) {
    auto it = clips_.find(name);
    if (it == clips_.end()) {
        // The set's insert succeeds only once per name, so a sound missing from the library does
        // not flood the log. This comes before the mute and device checks, so a wrong name shows
        // up in a silent run too.
        if (warnedUnknown_.emplace(name).second) log::warn("audio: no sound clip named \"" + std::string(name) + "\"");
        return;
    }
    // The open_ test also keeps the null chunks of a silent player away from the mixer.
    if (!open_ || muted_ || volume_ <= 0.0f) return;  // nothing would be heard
    int channel = Mix_PlayChannel(-1, it->second, 0);
    if (channel < 0) {
        // Every channel is busy: the clip that has played longest gives way.
        int oldest = Mix_GroupOldest(-1);
        if (oldest >= 0) {
            Mix_HaltChannel(oldest);
            channel = Mix_PlayChannel(oldest, it->second, 0);
        }
    }
    if (channel >= 0) ++started_;
}

void SdlMixerPlayer::setMasterVolume(float volume) {
    volume_ = clampVolume(volume, volume_);
    applyVolume();
}

void SdlMixerPlayer::setMuted(bool muted) {
    muted_ = muted;
    applyVolume();
}

void SdlMixerPlayer::applyVolume() {
    if (!open_) return;
    // Mute leaves volume_ alone, so unmuting restores it: 0.5 of the mixer's 128 gives level 64.
    // Clips already playing run on at level 0.
    int level = muted_ ? 0 : static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME));
#if SDL_MIXER_VERSION_ATLEAST(2, 6, 0)
    Mix_MasterVolume(level);
#else
    Mix_Volume(-1, level);
#endif
}

int SdlMixerPlayer::playingChannels() const { return open_ ? Mix_Playing(-1) : 0; }

}  // namespace engine::audio
