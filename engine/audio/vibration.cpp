/*
 * Picks the vibrator that requests go to, a test's before the application's before a built-in
 * recorder, and keeps the recorder's bounded history.
 */
#include "engine/audio/vibration.hpp"
#include "engine/audio/recording_vibration.hpp"

namespace engine::audio {
namespace {

Vibrator* g_default = nullptr;
Vibrator* g_override = nullptr;

}  // namespace

Vibrator::~Vibrator() {
    if (g_default == this) g_default = nullptr;
    if (g_override == this) g_override = nullptr;
}

void RecordingVibrator::vibrate(int milliseconds) {
    // Dropping values below 1 also keeps -1 free to mean a default buzz in the history.
    if (milliseconds >= 1) record(milliseconds);
}

void RecordingVibrator::record(int value) {
    ++total_;
    // With nothing to keep, pop_front() would hit an empty deque.
    if (keep_ == 0) return;
    if (requests_.size() == keep_) requests_.pop_front();
    requests_.push_back(value);
}

RecordingVibrator& builtinVibrator() {
    static RecordingVibrator builtin(256);
    return builtin;
}

Vibrator& vibrator() {
    if (g_override) return *g_override;
    if (g_default) return *g_default;
    return builtinVibrator();
}

void setDefaultVibrator(Vibrator* v) { g_default = v; }
void setVibrator(Vibrator* v) { g_override = v; }

}  // namespace engine::audio
