// sfx_synth: turns sound recipes into the game's WAV clips.
//
//   sfx_synth --out DIR [--prune] [--stats] [--layers] RECIPE.json...
//
// Each recipe becomes DIR/<recipe file stem>.wav. A recipe that cannot be
// rendered prints one line naming its file, layer and field, writes nothing,
// and makes the exit status 1 (the other recipes are still made). --prune
// removes the .wav files in DIR that no recipe made. --stats prints what each
// clip sounds like in numbers (length, peak, brightness); --layers adds how
// loud each layer is on its own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tools/sfx_synth/synth.hpp"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fputs("usage: sfx_synth --out DIR [--prune] [--stats] [--layers] RECIPE.json...\n", stderr);
    return 2;
}

void complain(const std::string& line) { std::fprintf(stderr, "sfx_synth: %s\n", line.c_str()); }

// Written next to the target and renamed over it, so a clip is never half written.
bool writeFile(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    fs::path temp = target;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            complain(temp.string() + ": cannot be written");
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        complain(target.string() + ": cannot be written (" + ec.message() + ")");
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// How loud each layer is on its own, before the mix is normalised: for balancing a recipe.
void printLayers(const sfx::Recipe& recipe) {
    for (std::size_t i = 0; i < recipe.layers.size(); ++i) {
        sfx::Recipe one = recipe;
        one.layers = {recipe.layers[i]};
        std::vector<double> mix = sfx::mixLayers(one);
        double peak = 0, sum2 = 0;
        for (double s : mix) {
            peak = std::max(peak, std::abs(s));
            sum2 += s * s;
        }
        double rms = mix.empty() ? 0.0 : std::sqrt(sum2 / static_cast<double>(mix.size()));
        std::printf("    layer %zu: peak %6.3f  rms %6.3f\n", i, peak, rms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fs::path outDir;
    bool prune = false, stats = false, layers = false;
    std::vector<fs::path> recipes;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            outDir = argv[++i];
        } else if (arg == "--prune") {
            prune = true;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--layers") {
            stats = layers = true;
        } else if (arg.starts_with("--")) {
            complain("unknown option " + arg);
            return usage();
        } else {
            recipes.emplace_back(arg);
        }
    }
    if (outDir.empty() || recipes.empty()) return usage();

    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) {
        complain(outDir.string() + ": cannot create the folder (" + ec.message() + ")");
        return 1;
    }

    int status = 0;
    std::map<std::string, fs::path> made;
    for (const fs::path& file : recipes) {
        const std::string name = file.stem().string();
        if (auto [it, fresh] = made.emplace(name, file); !fresh) {
            complain(file.string() + ": makes the clip \"" + name + "\" that " + it->second.string() + " makes too");
            status = 1;
            continue;
        }
        try {
            sfx::Recipe recipe = sfx::loadRecipe(file);
            std::vector<std::int16_t> samples = sfx::render(recipe);
            if (!writeFile(outDir / (name + ".wav"), sfx::encodeWav(samples))) status = 1;
            if (stats) {
                sfx::Stats s = sfx::analyse(samples);
                std::printf("%-24s %5.3f s  loud %5.3f s  peak %4.2f  loud rms %5.3f  "
                            "crossings %6.0f/s  mean frequency %6.0f Hz\n",
                            name.c_str(), s.seconds, s.loudFor, s.peak, s.loudRms, s.zeroCrossings, s.centroid);
            }
            if (layers) printLayers(recipe);
        } catch (const sfx::RecipeError& e) {
            complain(e.what());
            status = 1;
        }
    }

    if (prune && status == 0) {
        for (const auto& entry : fs::directory_iterator(outDir, ec)) {
            const fs::path& p = entry.path();
            if (p.extension() == ".wav" && !made.contains(p.stem().string())) fs::remove(p, ec);
        }
    }
    return status;
}
