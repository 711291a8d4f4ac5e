/*
 * Turns a JSON sound recipe into 16-bit mono samples, packs those into a WAV byte stream, and
 * measures them. Parsing checks fields and their ranges as they are read, so the rendering code
 * divides and indexes without checking again. Rendering adds each repeat of each layer into one
 * growing buffer of doubles; then the whole mix is freed of offset, driven, scaled to the wanted
 * peak, faded and rounded. Randomness comes from generators seeded by the recipe, so the order of
 * draws is part of the sound. Bad recipes surface as RecipeError with the place in the text.
 */
#include "tools/sfx_synth/synth.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace sfx {
namespace {

using nlohmann::json;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Bounds each time field of a recipe as well as the finished clip, which can still exceed it when
// start, repeats and decay add up.
constexpr double kMaxSeconds = 10.0;

std::string shown(const json& v) {
    std::string s = v.dump();
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

// Reads the fields of one JSON object and refuses any it does not know.
class Fields {
public:
    // Keeps a reference to the object, so the JSON document must outlive this reader. `where`
    // becomes the prefix of every message.
    Fields(const json& obj, std::string where) : obj_(obj), where_(std::move(where)) {
        if (!obj_.is_object()) fail("expected an object, got " + shown(obj_));
    }

    [[noreturn]] void fail(const std::string& message) const { throw RecipeError(where_ + ": " + message); }
    [[noreturn]] void failField(const std::string& key, const std::string& message) const {
        fail("field \"" + key + "\": " + message);
    }

    // Asking is what makes a field known, whether or not it is present. An optional field
    // therefore has to be asked for on every path that reaches noOthers(), or a recipe using it is
    // refused.
    bool has(const std::string& key) {
        known_.insert(key);
        return obj_.contains(key);
    }

    // The fallback is returned without a range check, so a caller can pass a value outside the
    // range to mean "not given": parseRecipe uses 0 for a duration that must otherwise be at least
    // 0.01.
    double number(const std::string& key, double fallback, double lo, double hi) {
        if (!has(key)) return fallback;
        const json& v = obj_.at(key);
        if (!v.is_number()) failField(key, "expected a number, got " + shown(v));
        double d = v.get<double>();
        if (!std::isfinite(d) || d < lo || d > hi) {
            std::ostringstream range;
            range << "expected a number from " << lo << " to " << hi << ", got " << shown(v);
            failField(key, range.str());
        }
        return d;
    }

    template <typename E>
    E choice(const std::string& key, E fallback, std::initializer_list<std::pair<const char*, E>> options) {
        if (!has(key)) return fallback;
        const json& v = obj_.at(key);
        std::string names;
        // Names passed over are collected for the error message. A value that is not a string
        // matches nothing and ends in the same message.
        for (const auto& [name, value] : options) {
            if (v.is_string() && v.get<std::string>() == name) return value;
            names += names.empty() ? "" : ", ";
            names += name;
        }
        failField(key, "expected one of " + names + ", got " + shown(v));
    }

    const json& at(const std::string& key) {
        known_.insert(key);
        return obj_.at(key);
    }

    // Builds the place name for a nested object, giving messages such as "pop.json: layer 0,
    // filter: unknown field ...".
    std::string sub(const std::string& key) const { return where_ + ", " + key; }

    // Call last: a field that nothing read is a typo or a field that does not exist.
    void noOthers() const {
        for (const auto& [key, value] : obj_.items()) {
            if (!known_.contains(key)) fail("unknown field \"" + key + "\"");
        }
    }

private:
    const json& obj_;
    std::string where_;
    std::set<std::string> known_;
};

Filter parseFilter(const json& v, const std::string& where) {
    Fields f(v, where);
    Filter filter;
    // None is not among the accepted names, so getting it back means that the type was left out.
    filter.type = f.choice("type", FilterType::None,
                           {{"lowpass", FilterType::Lowpass}, {"highpass", FilterType::Highpass},
                            {"bandpass", FilterType::Bandpass}});
    if (filter.type == FilterType::None) f.fail("field \"type\" is required (lowpass, highpass or bandpass)");
    if (!f.has("cutoff")) f.fail("field \"cutoff\" is required");
    filter.cutoff = f.number("cutoff", 1000, 10, 20000);
    // Defaults to the start cutoff, which makes sweep() return a constant.
    filter.cutoffEnd = f.number("cutoffEnd", filter.cutoff, 10, 20000);
    filter.q = f.number("q", 0.7071, 0.1, 50);
    f.noOthers();
    return filter;
}

Repeat parseRepeat(const json& v, const std::string& where) {
    Fields f(v, where);
    Repeat r;
    r.count = static_cast<int>(f.number("count", 1, 1, 500));
    // The cast above has already cut 2.5 down to 2, so the JSON value itself is examined here. 3.0
    // is refused too, since the JSON library holds it as a floating-point number.
    if (f.has("count") && !f.at("count").is_number_integer()) f.failField("count", "expected a whole number");
    r.interval = f.number("interval", 0, 0, kMaxSeconds);
    r.jitter = f.number("jitter", 0, 0, kMaxSeconds);
    r.pitch = f.number("pitch", 0, 0, 48);
    r.gainDecay = f.number("gainDecay", 1, 0, 2);
    r.gainJitter = f.number("gainJitter", 0, 0, 1);
    // Stopping short of 1 keeps the jittered decay positive: at 0.95 the shortest is about 0.05 of
    // the nominal decay, and renderInstance divides by it.
    r.decayJitter = f.number("decayJitter", 0, 0, 0.95);
    f.noOthers();
    return r;
}

Layer parseLayer(const json& v, const std::string& where) {
    Fields f(v, where);
    Layer l;
    l.wave = f.choice("wave", Wave::Sine,
                      {{"sine", Wave::Sine}, {"triangle", Wave::Triangle}, {"square", Wave::Square},
                       {"saw", Wave::Saw}, {"noise", Wave::Noise}});
    bool noise = l.wave == Wave::Noise;
    // For noise, 0 stands for white noise. Tones start at 1 Hz, which also keeps both ends of an
    // exponential sweep above zero.
    l.freq = f.number("freq", noise ? 0 : 440, noise ? 0 : 1, 20000);
    l.freqEnd = f.number("freqEnd", l.freq, noise ? 0 : 1, 20000);
    // renderInstance picks white or held noise by whether the frequency is above 0, so a sweep
    // from 0 to 1000 would switch kinds after its first sample.
    if (noise && (l.freq == 0) != (l.freqEnd == 0)) {
        f.failField("freqEnd", "a noise layer is either white (no freq) or held at a rate from start to end");
    }
    l.sweep = f.choice("sweep", Curve::Exp, {{"exp", Curve::Exp}, {"linear", Curve::Linear}});
    l.duty = f.number("duty", 0.5, 0.01, 0.99);
    if (f.has("partials")) {
        const json& p = f.at("partials");
        if (l.wave != Wave::Sine) f.failField("partials", "only a sine layer has partials");
        // An empty list must not get through: renderInstance keeps one phase per partial and binds
        // phases[0] whatever the wave.
        if (!p.is_array() || p.empty()) {
            f.failField("partials", "expected a list of [ratio, gain] pairs, got " + shown(p));
        }
        // The recipe's list replaces the partials a Layer starts with instead of adding to them.
        l.partials.clear();
        for (const json& pair : p) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number() ||
                pair[0].get<double>() <= 0 || pair[0].get<double>() > 64) {
                f.failField("partials", "expected [ratio > 0, gain] pairs, got " + shown(pair));
            }
            l.partials.emplace_back(pair[0].get<double>(), pair[1].get<double>());
        }
    }
    if (f.has("vibrato")) {
        // A nested object gets a reader of its own, so its unknown fields are caught by its own
        // noOthers() call.
        Fields vib(f.at("vibrato"), f.sub("vibrato"));
        l.vibratoRate = vib.number("rate", 0, 0, 100);
        l.vibratoDepth = vib.number("depth", 0, 0, 1);
        vib.noOthers();
    }
    l.start = f.number("start", 0, 0, kMaxSeconds);
    l.gain = f.number("gain", 1, 0, 100);
    l.attack = f.number("attack", 0.002, 0, kMaxSeconds);
    l.hold = f.number("hold", 0, 0, kMaxSeconds);
    l.decay = f.number("decay", 0.2, 0.001, kMaxSeconds);
    l.curve = f.choice("curve", Curve::Exp, {{"exp", Curve::Exp}, {"linear", Curve::Linear}});
    if (f.has("filter")) l.filter = parseFilter(f.at("filter"), f.sub("filter"));
    l.drive = f.number("drive", 0, 0, 50);
    if (f.has("repeat")) l.repeat = parseRepeat(f.at("repeat"), f.sub("repeat"));
    f.noOthers();
    return l;
}

// splitmix64: a small generator whose output is the same on every machine.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1) with 53 bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double signedUniform() { return uniform() * 2.0 - 1.0; }

private:
    std::uint64_t state_;
};

// Goes from `from` to `to` as p runs from 0 to 1. Halfway from 100 to 400, the exponential curve
// gives 200 (equal musical steps) and the linear one 250. An end at or below zero has no usable
// ratio, so it falls back to linear.
double sweep(double from, double to, double p, Curve curve) {
    if (from == to) return from;
    if (curve == Curve::Linear || from <= 0 || to <= 0) return from + (to - from) * p;
    return from * std::pow(to / from, p);
}

// Band-limits the jump of a square or saw (polyBLEP), so high notes do not alias.
double blep(double phase, double step) {
    // `step` is the phase advance per sample, so only the sample on either side of the jump is
    // corrected. Right at an upward jump, a square's 1 gets -1 added and lands on 0, the middle of
    // the jump. A step of 0 enters neither branch and so divides nothing.
    if (phase < step) {
        double t = phase / step;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - step) {
        double t = (phase - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Second-order filter with two delay values. set() replaces the coefficients but leaves z1_ and
// z2_ alone, so the cutoff can move during a sound without restarting the filter.
class Biquad {
public:
    void set(FilterType type, double cutoff, double q) {
        // The cutoff arrives multiplied by the instance's pitch and can leave the recipe's range.
        // The upper limit keeps it below half the sample rate; the lower one means that a cutoff
        // of 10 acts as 20.
        double fc = std::clamp(cutoff, 20.0, 0.45 * kSampleRate);
        double w0 = kTwoPi * fc / kSampleRate;
        double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
        double a0 = 1.0 + alpha;
        switch (type) {
            case FilterType::Lowpass: b0_ = b2_ = (1.0 - cw) / 2.0; b1_ = 1.0 - cw; break;
            case FilterType::Highpass: b0_ = b2_ = (1.0 + cw) / 2.0; b1_ = -(1.0 + cw); break;
            case FilterType::Bandpass: b0_ = alpha; b1_ = 0.0; b2_ = -alpha; break;
            case FilterType::None: b0_ = a0; b1_ = b2_ = 0.0; break;
        }
        // Dividing by a0 here spares operator() a division for each sample.
        b0_ /= a0; b1_ /= a0; b2_ /= a0;
        a1_ = -2.0 * cw / a0;
        a2_ = (1.0 - alpha) / a0;
    }
    double operator()(double x) {
        double y = b0_ * x + z1_;
        // z1_ needs the previous z2_, so it must be updated first.
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0, z1_ = 0, z2_ = 0;
};

double saturate(double x, double drive) {
    if (drive <= 0) return x;
    return std::tanh(drive * x) / std::tanh(drive);
}

// One repeat of a layer with its jitter already applied: start and decay in seconds, pitch as a
// factor on frequency, gain as a factor on amplitude.
struct Instance {
    double start, pitch, gain, decay;
};

// Adds one instance to `mix`, growing it where needed and never shrinking it, so overlapping
// layers and repeats simply sum. Phases, filter and noise start afresh for each instance.
void renderInstance(const Layer& l, const Instance& in, std::uint64_t noiseSeed, std::vector<double>& mix) {
    const double length = l.attack + l.hold + in.decay;
    const auto count = static_cast<std::size_t>(std::ceil(length * kSampleRate));
    const auto first = static_cast<std::size_t>(std::llround(in.start * kSampleRate));
    if (mix.size() < first + count) mix.resize(first + count, 0.0);

    Rng noise(noiseSeed);
    double held = noise.signedUniform();
    std::vector<double> phases(l.partials.size(), 0.0);
    Biquad filter;
    const bool filtered = l.filter.type != FilterType::None;
    constexpr std::size_t kFilterUpdate = 16;  // samples between cutoff updates of a sweep

    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double p = length > 0 ? t / length : 0.0;
        double f = sweep(l.freq, l.freqEnd, p, l.sweep) * in.pitch;
        if (l.vibratoDepth > 0) f *= 1.0 + l.vibratoDepth * std::sin(kTwoPi * l.vibratoRate * t);
        // Cycles per sample. Phases are accumulated from it rather than computed from t, so a
        // sweep or vibrato bends the pitch without a jump in the wave.
        const double step = f / kSampleRate;

        double x = 0.0;
        double& phase = phases[0];
        switch (l.wave) {
            case Wave::Sine:
                for (std::size_t k = 0; k < phases.size(); ++k) {
                    // A partial above half the sample rate would fold back as a false low tone.
                    if (step * l.partials[k].first < 0.5) x += l.partials[k].second * std::sin(kTwoPi * phases[k]);
                    // The phase advances even while the partial is muted, so a falling sweep
                    // brings it back in without restarting it.
                    phases[k] += step * l.partials[k].first;
                    phases[k] -= std::floor(phases[k]);
                }
                break;
            case Wave::Triangle:
                // Starts at 0, peaks at 1 a quarter of the way through, and reaches -1 at three
                // quarters.
                x = phase < 0.25 ? 4.0 * phase : phase < 0.75 ? 2.0 - 4.0 * phase : 4.0 * phase - 4.0;
                break;
            case Wave::Square: {
                x = phase < l.duty ? 1.0 : -1.0;
                x += blep(phase, step);
                // Phase measured from the falling edge. With duty 0.3, phase 0.35 gives 0.05, just
                // past the fall, and 0.25 gives 0.95, just before it.
                double fall = phase + 1.0 - l.duty;
                x -= blep(fall - std::floor(fall), step);
                break;
            }
            case Wave::Saw: x = 2.0 * phase - 1.0 - blep(phase, step); break;
            case Wave::Noise:
                if (f <= 0) {
                    x = noise.signedUniform();
                } else {
                    x = held;
                    // Draws the next value when this step completes a cycle, to be heard from the
                    // following sample. At a step of 0.25 each value lasts four samples.
                    if (phase + step >= 1.0) held = noise.signedUniform();
                }
                break;
        }
        // The sine branch has already advanced its phases, and `phase` is phases[0]; advancing it
        // here as well would detune the first partial.
        if (l.wave != Wave::Sine) {
            phase += step;
            phase -= std::floor(phase);
        }

        if (filtered) {
            // True at i = 0, so the coefficients are set before the first sample is filtered. The
            // cutoff follows the instance's pitch but not the layer's frequency sweep or vibrato.
            if (i % kFilterUpdate == 0) {
                filter.set(l.filter.type, sweep(l.filter.cutoff, l.filter.cutoffEnd, p, Curve::Exp) * in.pitch,
                           l.filter.q);
            }
            x = filter(x);
        }
        // Comes before the envelope, so the amount of distortion stays the same while the note
        // fades.
        x = saturate(x, l.drive);

        double env;
        // With an attack of 0 this branch is never taken, so nothing is divided by zero.
        if (t < l.attack) {
            env = t / l.attack;
        } else if (t < l.attack + l.hold) {
            env = 1.0;
        } else {
            double td = (t - l.attack - l.hold) / in.decay;
            // The exp curve falls to -60 dB and is lowered by that last thousandth, so
            // that it ends at exactly 0 instead of with a step.
            env = l.curve == Curve::Exp ? std::max(0.0, (std::exp(-6.907755 * td) - 0.001) / 0.999)
                                        : std::max(0.0, 1.0 - td);
        }
        mix[first + i] += in.gain * env * x;
    }
}

}  // namespace

Recipe parseRecipe(const json& doc, const std::string& name, const std::string& where) {
    Fields f(doc, where);
    Recipe r;
    r.name = name;
    r.source = where;
    r.duration = f.number("duration", 0, 0.01, kMaxSeconds);
    r.peak = f.number("peak", 0.9, 0.01, 1.0);
    // The value passes through a double, and up to this bound every whole number is held exactly.
    double seed = f.number("seed", 1, 0, 9007199254740991.0);
    if (f.has("seed") && !f.at("seed").is_number_integer()) f.failField("seed", "expected a whole number");
    r.seed = static_cast<std::uint64_t>(seed);
    r.fadeOut = f.number("fadeOut", 0.005, 0, kMaxSeconds);
    r.drive = f.number("drive", 0, 0, 50);
    if (!f.has("layers")) f.fail("field \"layers\" is required");
    const json& layers = f.at("layers");
    if (!layers.is_array() || layers.empty()) f.failField("layers", "expected a list of layers, got " + shown(layers));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        r.layers.push_back(parseLayer(layers[i], where + ": layer " + std::to_string(i)));
    }
    f.noOthers();
    return r;
}

// Turns read and parse failures into RecipeError, so a caller has one type to catch for a bad
// recipe. The file's stem becomes the recipe's name.
Recipe loadRecipe(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw RecipeError(file.string() + ": cannot be read");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        // A parse error, or a number too large for a double (out_of_range).
        throw RecipeError(file.string() + ": not valid JSON: " + e.what());
    }
    return parseRecipe(doc, file.stem().string(), file.string());
}

// Returns the raw sum, without offset removal, recipe drive, scaling or fade. A layer rendered
// alone can therefore be compared with the others by level.
std::vector<double> mixLayers(const Recipe& recipe) {
    std::vector<double> mix;
    for (std::size_t li = 0; li < recipe.layers.size(); ++li) {
        const Layer& l = recipe.layers[li];
        // Each layer draws from its own stream, so adding a layer leaves the others as they were.
        Rng rng(recipe.seed * 0x100000001B3ull + li + 1);
        for (int r = 0; r < l.repeat.count; ++r) {
            // Every repeat takes five draws in this fixed order, even where a jitter is 0. Turning
            // one jitter on or off thus leaves the other values alone, while reordering or adding
            // draws changes existing clips.
            Instance in{};
            // Jitter only delays. With start 0.1 and interval 0.05, the third repeat (r = 2)
            // begins at 0.2 or later.
            in.start = l.start + r * l.repeat.interval + l.repeat.jitter * rng.uniform();
            // The recipe gives semitones: 12 allows factors from 0.5 up to 2.
            in.pitch = std::pow(2.0, l.repeat.pitch * rng.signedUniform() / 12.0);
            // A gainDecay of 0.5 gives 1, 0.5, 0.25 and so on; 0 leaves just the first repeat
            // audible, as pow(0, 0) is 1. Jitter can only lower the gain.
            in.gain = l.gain * std::pow(l.repeat.gainDecay, r) * (1.0 - l.repeat.gainJitter * rng.uniform());
            in.decay = l.decay * (1.0 + l.repeat.decayJitter * rng.signedUniform());
            renderInstance(l, in, rng.next(), mix);
        }
    }
    // A given duration cuts the tail or pads with silence. It is applied before the length check,
    // which is why the error below can suggest it.
    if (recipe.duration > 0) {
        mix.resize(static_cast<std::size_t>(std::llround(recipe.duration * kSampleRate)), 0.0);
    }
    if (mix.size() > static_cast<std::size_t>(kMaxSeconds * kSampleRate)) {
        throw RecipeError(recipe.source + ": the clip would last longer than 10 s; give \"duration\"");
    }
    return mix;
}

std::vector<std::int16_t> render(const Recipe& recipe) {
    std::vector<double> mix = mixLayers(recipe);

    // Remove any offset from zero (a held-noise layer can leave one), then shape the mix.
    double px = 0, py = 0;
    for (double& s : mix) {
        // A high-pass filter: a constant input dies away by a factor of 0.9995 per sample. px must
        // take the input before s is overwritten, and py the output before saturation, so that the
        // drive does not feed back into the filter.
        double y = s - px + 0.9995 * py;
        px = s;
        py = y;
        s = saturate(y, recipe.drive);
    }
    double peak = 0;
    for (double s : mix) peak = std::max(peak, std::abs(s));
    // Guards the division below; an empty mix ends here too, with a peak of 0.
    if (peak < 1e-6) throw RecipeError(recipe.source + ": the recipe renders silence");

    const double scale = recipe.peak / peak;
    const auto fade = std::min(mix.size(), static_cast<std::size_t>(recipe.fadeOut * kSampleRate));
    std::vector<std::int16_t> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        double s = mix[i] * scale;
        std::size_t left = mix.size() - i;
        // Runs down to exactly 0 on the last sample: with a fade of 100 samples the factors go
        // 0.99, 0.98, ... 0. `left` is at least 1, so a fade of 0 never divides.
        if (left <= fade) s *= static_cast<double>(left - 1) / static_cast<double>(fade);
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(s * 32767.0), -32767l, 32767l));
    }
    return out;
}

std::vector<std::uint8_t> encodeWav(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    // Shifting out the low byte first gives the little-endian order WAV needs, whatever the
    // machine's own order.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes. For 1000
    // samples the data is 2000 bytes, this field 2036 and the file 2044.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kSampleRate);
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    return out;
}

Stats analyse(const std::vector<std::int16_t>& samples) {
    Stats st;
    if (samples.empty()) return st;
    st.seconds = static_cast<double>(samples.size()) / kSampleRate;
    double sum2 = 0;
    int peak = 0;
    for (std::int16_t s : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        sum2 += static_cast<double>(s) * s;
    }
    st.peak = peak / 32767.0;
    st.rms = std::sqrt(sum2 / static_cast<double>(samples.size())) / 32767.0;

    std::size_t loudEnd = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Ends the loud part after the last sample that reaches 1% of the peak: with a peak of
        // 20000, that is 200. Quiet stretches before it still count. If all samples are 0 they all
        // qualify, and the loud part is the whole clip.
        if (std::abs(static_cast<int>(samples[i])) * 100 >= peak) loudEnd = i + 1;
    }
    st.loudFor = static_cast<double>(loudEnd) / kSampleRate;
    int crossings = 0;
    for (std::size_t i = 1; i < loudEnd; ++i) {
        // Zero counts as positive. A steady tone crosses twice per cycle, so 440 Hz gives about
        // 880 per second.
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    st.zeroCrossings = loudEnd > 0 ? crossings / st.loudFor : 0;
    double loud2 = 0;
    for (std::size_t i = 0; i < loudEnd; ++i) loud2 += static_cast<double>(samples[i]) * samples[i];
    st.loudRms = loudEnd > 0 ? std::sqrt(loud2 / static_cast<double>(loudEnd)) / 32767.0 : 0;

    // Brightness: the power-weighted mean frequency over Hann-windowed frames of 2048 samples.
    constexpr std::size_t n = 2048;
    std::vector<double> power(n / 2, 0.0);
    std::vector<std::complex<double>> buf(n);
    // Frames overlap by half, so sound dimmed at the edge of one window is near the middle of the
    // next. The last frames are filled up with zeros.
    for (std::size_t at = 0; at < samples.size(); at += n / 2) {
        for (std::size_t i = 0; i < n; ++i) {
            double w = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / n);
            double s = at + i < samples.size() ? samples[at + i] / 32767.0 : 0.0;
            buf[i] = w * s;
        }
        for (std::size_t i = 1, j = 0; i < n; ++i) {  // bit reversal, then radix-2 butterflies
            // Adds 1 to j from its top bit down, so j is i with its bits reversed. For a size of
            // 8, i = 1, 2, 3 would give j = 4, 2, 6. Swapping only when i < j keeps a pair from
            // being swapped back.
            std::size_t bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(buf[i], buf[j]);
        }
        // Merges transforms of half the length into ones of length `len`, doubling each time; this
        // and the bit reversal need n to be a power of two.
        for (std::size_t len = 2; len <= n; len <<= 1) {
            std::complex<double> wl = std::polar(1.0, -kTwoPi / static_cast<double>(len));
            for (std::size_t i = 0; i < n; i += len) {
                std::complex<double> w = 1.0;
                for (std::size_t k = 0; k < len / 2; ++k) {
                    auto u = buf[i + k], v = buf[i + k + len / 2] * w;
                    buf[i + k] = u + v;
                    buf[i + k + len / 2] = u - v;
                    w *= wl;
                }
            }
        }
        // The input is real, so the upper half of the spectrum mirrors the lower and is left out.
        // Summing power over frames lets loud frames weigh more.
        for (std::size_t k = 0; k < n / 2; ++k) power[k] += std::norm(buf[k]);
    }
    double num = 0, den = 0;
    // Bin 0 is the constant offset, not a pitch, so it is skipped. Bin k stands for k *
    // kSampleRate / n Hz.
    for (std::size_t k = 1; k < n / 2; ++k) {
        num += power[k] * static_cast<double>(k) * kSampleRate / n;
        den += power[k];
    }
    st.centroid = den > 0 ? num / den : 0;
    return st;
}

}  // namespace sfx
