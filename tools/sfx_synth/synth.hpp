#pragma once
// The sound-effect synthesizer: a recipe (JSON) of layered oscillators and
// noise, each with an envelope, a pitch sweep, a swept filter and optional
// randomised repeats, rendered to 16-bit mono PCM at 44.1 kHz. Rendering is
// deterministic: the same recipe always gives the same samples, because every
// random choice comes from the recipe's seed.
//
// A recipe, with the defaults of every optional field:
//
//   {
//     "duration": 0.5,        // seconds; default: where the last layer ends
//     "peak": 0.9,            // the loudest sample after normalising, 0..1
//     "seed": 1,              // for noise and the random parts of repeats
//     "fadeOut": 0.005,       // seconds of linear fade at the very end
//     "drive": 0,             // soft saturation of the mix (tanh), 0 = none
//     "layers": [ {
//       "wave": "sine",       // sine, triangle, square, saw, noise
//       "freq": 440,          // Hz; for noise: the sample-and-hold rate (0 = white)
//       "freqEnd": 440,       // Hz at the end of the layer (a sweep), default freq
//       "sweep": "exp",       // exp or linear
//       "duty": 0.5,          // square only
//       "partials": [[1,1]],  // [frequency ratio, gain] pairs summed (sine only)
//       "vibrato": {"rate": 0, "depth": 0},   // Hz, fraction of the frequency
//       "start": 0,           // seconds into the clip
//       "gain": 1,
//       "attack": 0.002, "hold": 0, "decay": 0.2,   // seconds
//       "curve": "exp",       // decay shape: exp (from 0 dB to -60 dB, then silence) or linear
//       "filter": {"type": "lowpass", "cutoff": 1000, "cutoffEnd": 1000, "q": 0.707},
//       "drive": 0,           // soft saturation of this layer
//       "repeat": {           // extra copies of the layer, for grains and tinkles
//         "count": 1, "interval": 0, "jitter": 0,   // seconds between starts, random extra delay
//         "pitch": 0,         // random pitch spread, +/- semitones (moves the filter too)
//         "gainDecay": 1,     // each copy is this much quieter than the one before
//         "gainJitter": 0,    // random cut of a copy's gain, 0..1
//         "decayJitter": 0    // random change of a copy's decay, +/- fraction
//       }
//     } ]
//   }
//
// Unknown fields are errors, so a misspelt field never silently does nothing.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace sfx {

inline constexpr int kSampleRate = 44100;

// A recipe that cannot be rendered. The message is one line that names the
// file, the layer and the field.
class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Wave { Sine, Triangle, Square, Saw, Noise };
enum class Curve { Exp, Linear };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

struct Filter {
    FilterType type = FilterType::None;
    double cutoff = 1000, cutoffEnd = 1000, q = 0.7071;
};

struct Repeat {
    int count = 1;
    double interval = 0, jitter = 0, pitch = 0, gainDecay = 1, gainJitter = 0, decayJitter = 0;
};

struct Layer {
    Wave wave = Wave::Sine;
    double freq = 440, freqEnd = 440;
    Curve sweep = Curve::Exp;
    double duty = 0.5;
    std::vector<std::pair<double, double>> partials{{1.0, 1.0}};
    double vibratoRate = 0, vibratoDepth = 0;
    double start = 0, gain = 1;
    double attack = 0.002, hold = 0, decay = 0.2;
    Curve curve = Curve::Exp;
    Filter filter;
    double drive = 0;
    Repeat repeat;

    double length() const { return attack + hold + decay; }
};

struct Recipe {
    std::string name;    // the clip's name: the recipe file's stem
    std::string source;  // where it came from, for errors
    double duration = 0;
    double peak = 0.9;
    std::uint64_t seed = 1;
    double fadeOut = 0.005;
    double drive = 0;
    std::vector<Layer> layers;
};

// `where` prefixes every error ("content/sounds/WoodBox.json").
Recipe parseRecipe(const nlohmann::json& doc, const std::string& name, const std::string& where);
Recipe loadRecipe(const std::filesystem::path& file);

// The layers added up, before the mix is shaped and normalised.
std::vector<double> mixLayers(const Recipe& recipe);

// The clip's samples, normalised to the recipe's peak.
std::vector<std::int16_t> render(const Recipe& recipe);

// A complete RIFF/WAVE file: PCM, 16-bit, mono, kSampleRate.
std::vector<std::uint8_t> encodeWav(const std::vector<std::int16_t>& samples);

// What a clip sounds like, in numbers: for checking clips without ears.
struct Stats {
    double seconds = 0;
    double peak = 0;           // 0..1
    double rms = 0;            // 0..1, over the whole clip
    double zeroCrossings = 0;  // sign changes per second
    double centroid = 0;       // Hz, the power-weighted mean frequency (brightness)
    double loudFor = 0;        // seconds until the level stays below -40 dB of the peak
    double loudRms = 0;        // 0..1, over those seconds: how loud the clip sounds
};
Stats analyse(const std::vector<std::int16_t>& samples);

}  // namespace sfx
