#pragma once
// RecordingVibrator: the recording double of Vibrator (tests, headless runs), kept out of the interface's header.
#include <cstddef>
#include <deque>
#include <limits>

#include "engine/audio/vibration.hpp"

namespace engine::audio {

// Keeps every request in order: a length in milliseconds, or kDefault.
class RecordingVibrator final : public Vibrator {
public:
    static constexpr int kDefault = -1;
    explicit RecordingVibrator(std::size_t keep = std::numeric_limits<std::size_t>::max()) : keep_(keep) {}
    void vibrate(int milliseconds) override;
    void vibrateDefault() override { record(kDefault); }
    const std::deque<int>& requests() const { return requests_; }
    std::size_t total() const { return total_; }
    void clear() {
        requests_.clear();
        total_ = 0;
    }

private:
    void record(int value);
    std::size_t keep_;
    std::deque<int> requests_;
    std::size_t total_ = 0;
};

// The built-in recording vibrator (what vibrator() is when nothing is installed).
RecordingVibrator& builtinVibrator();

}  // namespace engine::audio
