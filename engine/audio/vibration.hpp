#pragma once
// Device vibration. The game asks for a buzz of some milliseconds, or for the
// device's own default buzz (its length is the device's), and goes on.
//
// The desktop and phone builds install an SdlHapticVibrator
// (sdl_haptic_vibrator.hpp) at start-up; a machine without a motor keeps the
// built-in vibrator, which does nothing but remember what was asked (tests and
// headless runs read it).
#include <cstddef>
#include <deque>
#include <limits>

namespace engine::audio {

class Vibrator {
public:
    // A vibrator that goes away while installed is uninstalled first, so that
    // vibrator() never reaches a destroyed one.
    virtual ~Vibrator();
    // One buzz of `milliseconds` (values below 1 ask for nothing).
    virtual void vibrate(int milliseconds) = 0;
    // The device's default buzz.
    virtual void vibrateDefault() = 0;
};

// The vibrator the game talks to: the one installed, else a built-in
// RecordingVibrator (keeping the latest 256 requests).
Vibrator& vibrator();
// The application's choice; the caller keeps it alive while it is installed.
// nullptr goes back to the built-in one.
void setDefaultVibrator(Vibrator* v);
// Tests: puts `v` in front of the default; nullptr restores the default.
void setVibrator(Vibrator* v);

}  // namespace engine::audio
