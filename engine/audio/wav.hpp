#pragma once
// Reading RIFF/WAVE files of 8- or 16-bit PCM: for checking the clip library
// at start-up and for measuring clips in tests.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine::audio {

struct WavData {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    // Interleaved, widened to 16 bits.
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double seconds() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
};

// Nothing, with one line in `error` ("not a RIFF/WAVE file", "no data chunk",
// "16-bit PCM expected, got format 3", ...), for a file that does not decode.
std::optional<WavData> parseWav(std::span<const std::uint8_t> bytes, std::string& error);
std::optional<WavData> readWav(const std::filesystem::path& file, std::string& error);

}  // namespace engine::audio
