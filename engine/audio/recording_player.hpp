#pragma once
// RecordingPlayer: the recording double of Player (tests, headless runs), kept out of the interface's header.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/player.hpp"

namespace engine::audio {

// A player for tests and headless runs: plays nothing, keeps every request in
// order with the mute switch and master volume as they were at that moment.
class RecordingPlayer final : public Player {
public:
    struct Request {
        std::string clip;
        bool muted = false;
        float volume = 1.0f;
        bool operator==(const Request&) const = default;
    };

    // Keeps at most the `keep` latest requests (a long headless run would
    // otherwise grow without end); total() still counts them all.
    explicit RecordingPlayer(std::size_t keep = std::numeric_limits<std::size_t>::max()) : keep_(keep) {}

    // Only the names: "*.wav" of the folder (nothing is decoded).
    std::size_t loadLibrary(const std::filesystem::path& dir) override;
    bool hasClip(std::string_view name) const override;
    void play(std::string_view name) override;
    void setMasterVolume(float volume) override;
    float masterVolume() const override { return volume_; }
    void setMuted(bool muted) override { muted_ = muted; }
    bool muted() const override { return muted_; }

    const std::deque<Request>& requests() const { return requests_; }
    // The clip names of the kept requests, in order.
    std::vector<std::string> clips() const;
    std::size_t total() const { return total_; }
    void clear() {
        requests_.clear();
        total_ = 0;
    }

private:
    std::size_t keep_;
    std::deque<Request> requests_;
    std::size_t total_ = 0;
    std::map<std::string, std::filesystem::path, std::less<>> library_;
    float volume_ = 1.0f;
    bool muted_ = false;
};

// The built-in recording player (what player() is when nothing is installed).
RecordingPlayer& builtinPlayer();

}  // namespace engine::audio
