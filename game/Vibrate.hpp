#pragma once
// One buzz of the level's feedback, when vibration is on: a strength in
// percent, and 100 and more the device's default buzz.
#include "engine/audio/vibration.hpp"
#include "state/StaticChecks.hpp"

inline void gamePlayVibrate(int vibratePercentage) {
    if (StaticChecks::vibrateOnOrOff != 1) return;
    if (vibratePercentage >= 100)
        engine::audio::vibrator().vibrateDefault();
    else
        engine::audio::vibrator().vibrate(vibratePercentage);
}
