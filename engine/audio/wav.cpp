/*
 * Decodes WAV bytes into interleaved 16-bit samples. readWav() loads the whole file into memory
 * and hands it to parseWav(), which checks the RIFF header and then walks the chunks. The format
 * chunk has to come before the data chunk, because its fields decide how the samples are read. The
 * first data chunk ends the walk with a result; other chunk kinds are stepped over.
 */
#include "engine/audio/wav.hpp"

#include <cstring>
#include <fstream>
#include <iterator>

namespace engine::audio {
namespace {

// Builds the value byte by byte, lowest first, so it works on any host byte order and alignment.
// There is no bounds check here: the caller makes sure that at + 3 lies inside the span.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
bool tagIs(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

std::optional<WavData> parseWav(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() < 12 || !tagIs(bytes, 0, "RIFF") || !tagIs(bytes, 8, "WAVE")) {
        error = "not a RIFF/WAVE file";
        return std::nullopt;
    }
    WavData wav;
    bool haveFormat = false;
    std::size_t at = 12;
    // A chunk header is 8 bytes, a tag and a size, so fewer bytes than that at the end are
    // ignored.
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = u32(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t left = bytes.size() - body;
        if (tagIs(bytes, at, "fmt ")) {
            // The fields read below end at byte 16 of the body. The sub-format sits in bytes 24
            // and 25, which is why reading it takes a size of at least 26.
            if (size < 16 || size > left) {
                error = "the format chunk is damaged";
                return std::nullopt;
            }
            std::uint16_t format = u16(bytes, body);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format.
            if (format == 0xFFFE && size >= 26) format = u16(bytes, body + 24);
            wav.channels = u16(bytes, body + 2);
            // A rate too large for int turns negative here and is refused by the range check
            // below.
            wav.sampleRate = static_cast<int>(u32(bytes, body + 4));
            wav.bitsPerSample = u16(bytes, body + 14);
            if (format != 1) {
                error = "PCM expected, got format " + std::to_string(format);
                return std::nullopt;
            }
            if (wav.bitsPerSample != 8 && wav.bitsPerSample != 16) {
                error = "8- or 16-bit samples expected, got " + std::to_string(wav.bitsPerSample) + "-bit";
                return std::nullopt;
            }
            if (wav.channels < 1 || wav.channels > 8 || wav.sampleRate < 1000 || wav.sampleRate > 384000) {
                error = "unplayable format: " + std::to_string(wav.channels) + " channels at " +
                        std::to_string(wav.sampleRate) + " Hz";
                return std::nullopt;
            }
            haveFormat = true;
        } else if (tagIs(bytes, at, "data")) {
            if (!haveFormat) {
                error = "the data chunk comes before the format chunk";
                return std::nullopt;
            }
            if (size > left) {
                error = "the data chunk is cut short (" + std::to_string(left) + " of " + std::to_string(size) +
                        " bytes)";
                return std::nullopt;
            }
            const std::size_t sampleBytes = static_cast<std::size_t>(wav.bitsPerSample / 8);
            // Dividing and multiplying by the channel count drops an incomplete last frame: 10
            // bytes of 16-bit stereo give 10 / 2 / 2 * 2 = 4 samples, and the last 2 bytes are
            // left out.
            const std::size_t count = size / sampleBytes / static_cast<std::size_t>(wav.channels) *
                                      static_cast<std::size_t>(wav.channels);
            wav.samples.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -32768, 128
                // becomes 0 and 255 becomes 32512.
                wav.samples[i] = sampleBytes == 2
                                     ? static_cast<std::int16_t>(u16(bytes, body + 2 * i))
                                     : static_cast<std::int16_t>((static_cast<int>(bytes[body + i]) - 128) * 256);
            }
            return wav;
        }
        // Chunks are padded to an even length.
        const std::size_t next = body + static_cast<std::size_t>(size) + (size & 1u);
        // The first test catches a sum that wrapped round where size_t is 32 bits, which could
        // otherwise loop forever.
        if (next <= at || next > bytes.size()) break;
        at = next;
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return std::nullopt;
}

std::optional<WavData> readWav(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return std::nullopt;
    }
    // The extra parentheses stop this line from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot be read";
        return std::nullopt;
    }
    return parseWav(bytes, error);
}

}  // namespace engine::audio
