/*
 * Finds a haptic device that can rumble and plays full-strength buzzes on it through SDL. open()
 * tries devices in index order and gives the first usable handle to a new object, whose destructor
 * stops the rumble before closing it.
 */
#include "engine/audio/sdl_haptic_vibrator.hpp"

#include <SDL.h>

namespace engine::audio {

std::unique_ptr<SdlHapticVibrator> SdlHapticVibrator::open(std::string& why) {
    if (!(SDL_WasInit(SDL_INIT_HAPTIC) & SDL_INIT_HAPTIC) && SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
        why = std::string("no haptics: ") + SDL_GetError();
        return nullptr;
    }
    const int devices = SDL_NumHaptics();
    for (int i = 0; i < devices; ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (!h) continue;
        // SDL needs the rumble effect initialised before SDL_HapticRumblePlay, so a device that
        // fails either test is closed and the next tried.
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            std::unique_ptr<SdlHapticVibrator> v(new SdlHapticVibrator());
            v->haptic_ = h;
            return v;
        }
        SDL_HapticClose(h);
    }
    why = devices > 0 ? "no haptic device can rumble" : "no haptic device";
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    return nullptr;
}

SdlHapticVibrator::~SdlHapticVibrator() {
    if (haptic_) {
        SDL_HapticRumbleStop(haptic_);
        SDL_HapticClose(haptic_);
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
}

void SdlHapticVibrator::vibrate(int milliseconds) {
    // Cast to Uint32, a length of -1 would become 4294967295, hence the lower bound.
    if (!haptic_ || milliseconds < 1) return;
    // A new buzz replaces the one still running, as a phone's motor does.
    SDL_HapticRumblePlay(haptic_, 1.0f, static_cast<Uint32>(milliseconds));
}

}  // namespace engine::audio
