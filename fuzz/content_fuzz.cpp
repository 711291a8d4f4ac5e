// Every content file the game (or its build) reads. The first byte picks the
// kind, the rest is the file: a scene, a template file, the materials, a
// path, the settings, the skins, a sound recipe, an animation controller or
// a clip. A loader may refuse the
// file with a ContentError (or RecipeError); anything else is a fault.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/session.hpp"
#include "engine/content/library.hpp"
#include "engine/core/world.hpp"
#include "engine/render/material.hpp"
#include "engine/services/settings.hpp"
#include "engine/tween/paths.hpp"
#include "fuzz/fuzz_support.hpp"
#include "game/register_types.hpp"
#include "progress/SkinCatalogue.hpp"
#include "tools/sfx_synth/synth.hpp"

namespace fs = std::filesystem;

namespace {

enum Kind : std::uint8_t { kScene, kTemplates, kMaterials, kPath, kSettings, kSkins, kSound, kAnimator, kClip, kKinds };

// The folder a kind's file is written into, alone: the loaders read folders.
fs::path folderFor(Kind kind) { return fuzz::scratch() / ("content" + std::to_string(kind)); }

void loadLibrary(const fs::path& dir) {
    engine::content::Library library;
    if (!library.loadOrReport(dir).empty()) return;
    // Checked content must build: every template is made in a world.
    engine::World world;
    library.install(world);
}

// The shipped controllers and clips, so that a fuzzed controller finds its
// clips and a fuzzed clip file is named by the shipped controllers.
void withShippedAnimators(const fs::path& dir) {
    fs::create_directories(dir / "animators");
    fs::copy(app::defaultContentDir() / "animators", dir / "animators",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The synthesizer renders at most 10 s a layer copy; many copies of long
// layers are sound content but take seconds to render, which the fuzzer would
// report as a hang. Those are only parsed.
bool quickToRender(const sfx::Recipe& r) {
    double seconds = 0;
    for (const auto& l : r.layers) seconds += l.repeat.count * l.length();
    return seconds < 2.0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    registerAllTypes();
    // The shipped materials and paths, which scenes and skins name.
    engine::render::loadMaterials(app::defaultContentDir());
    engine::tween::paths().loadDirectory(app::defaultContentDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto kind = static_cast<Kind>(data[0] % kKinds);
    const std::string text(fuzz::asText(data + 1, size - 1));
    const fs::path dir = folderFor(kind);
    try {
        switch (kind) {
            case kScene:
                fuzz::writeFile(dir / "scenes" / "fuzz.json", text);
                loadLibrary(dir);
                break;
            case kTemplates:
                fuzz::writeFile(dir / "templates" / "fuzz.json", text);
                loadLibrary(dir);
                break;
            case kMaterials: {
                fuzz::writeFile(dir / "materials.json", text);
                engine::render::MaterialLibrary library;
                library.loadFile(dir / "materials.json", "content/materials.json");
                break;
            }
            case kPath: {
                fuzz::writeFile(dir / "paths" / "fuzz.json", text);
                engine::tween::PathStore store;
                store.loadDirectory(dir);
                break;
            }
            case kSettings:
                engine::services::mergeSettings(engine::services::Settings{},
                                                engine::content::parseJsonText(text, "content/settings.json"),
                                                "content/settings.json");
                break;
            case kSkins: {
                fuzz::writeFile(dir / "skins.json", text);
                SkinCatalogue catalogue;
                catalogue.load(dir);
                break;
            }
            case kSound: {
                fuzz::writeFile(dir / "sounds" / "fuzz.json", text);
                const sfx::Recipe recipe = sfx::loadRecipe(dir / "sounds" / "fuzz.json");
                if (quickToRender(recipe)) {
                    const auto samples = sfx::render(recipe);
                    sfx::encodeWav(samples);
                }
                break;
            }
            case kAnimator:
                withShippedAnimators(dir);
                fuzz::writeFile(dir / "animators" / "rival.json", text);
                loadLibrary(dir);
                break;
            case kClip:
                withShippedAnimators(dir);
                fuzz::writeFile(dir / "animators" / "clips" / "rival.json", text);
                loadLibrary(dir);
                break;
            case kKinds:
                break;
        }
    } catch (const engine::content::ContentError&) {
    } catch (const sfx::RecipeError&) {
    }
    return 0;
}
