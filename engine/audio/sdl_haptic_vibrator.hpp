#pragma once
// Vibration through SDL's haptic devices: the first device that can rumble
// (a phone's motor, a game pad). Where there is none, open() gives nothing and
// the game keeps the built-in vibrator, which does nothing.
#include <memory>
#include <string>

#include "engine/audio/vibration.hpp"

struct _SDL_Haptic;

namespace engine::audio {

class SdlHapticVibrator final : public Vibrator {
public:
    // The default buzz, where the device names no length of its own.
    static constexpr int kDefaultMs = 400;

    // Opens the first haptic device with rumble. Without one, returns nothing
    // and says why in `why` (one line).
    static std::unique_ptr<SdlHapticVibrator> open(std::string& why);
    ~SdlHapticVibrator() override;

    void vibrate(int milliseconds) override;
    void vibrateDefault() override { vibrate(kDefaultMs); }

private:
    SdlHapticVibrator() = default;
    _SDL_Haptic* haptic_ = nullptr;
};

}  // namespace engine::audio
