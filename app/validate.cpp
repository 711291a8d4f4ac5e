#include "app/validate.hpp"

#include "app/built_content.hpp"
#include "engine/anim/controller.hpp"
#include "engine/audio/player.hpp"
#include "engine/content/library.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/render/material.hpp"
#include "engine/services/settings.hpp"
#include "engine/tween/paths.hpp"
#include "game/ContentChecks.hpp"
#include "game/register_types.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

namespace app {

std::vector<std::string> loadContent(const std::filesystem::path& contentDir, engine::content::Library& library,
                                     const std::filesystem::path& settingsFile) {
    registerAllTypes();
    std::vector<std::string> problems;
    try {
        engine::services::setSettings(engine::services::loadSettings(contentDir, settingsFile));
    } catch (const engine::content::ContentError& e) {
        problems.emplace_back(e.what());
    }
    // Scenes name materials, paths and animation controllers, so those come first.
    try {
        engine::render::loadMaterials(contentDir);
    } catch (const engine::content::ContentError& e) {
        problems.emplace_back(e.what());
    }
    for (auto& line : engine::tween::paths().loadDirectory(contentDir)) problems.push_back(std::move(line));
    for (auto& line : engine::anim::controllers().loadDirectory(contentDir)) problems.push_back(std::move(line));
    for (auto& line : library.loadOrReport(contentDir)) problems.push_back(std::move(line));
    // The breakables' pieces cut ahead of time. Without them (a missing,
    // stale or damaged bake: one line) the pieces are cut as before, so the
    // game plays on.
    std::string bakeError;
    engine::physics::loadFractureBake((contentDir / engine::physics::kFractureBakeFile).string(), bakeError);
    if (!bakeError.empty()) engine::log::error(bakeError);
    return problems;
}

std::vector<std::string> validateContent(const std::filesystem::path& contentDir,
                                         const std::filesystem::path& settingsFile) {
    const std::filesystem::path dir = contentDir.empty() ? defaultContentDir() : contentDir;
    engine::content::Library library;
    std::vector<std::string> problems = loadContent(dir, library, settingsFile);
    // Installing needs content that loaded without problems. The assignment below loses nothing,
    // since the list is empty here.
    if (problems.empty()) {
        // What the game needs of the content, over its templates as the game
        // checks them at start-up: installed, with no scene built.
        engine::World world;
        library.install(world);
        problems = checkGameContent(dir, library, world);
    }
    // Runs even when loading failed, and looks in the build's own content folder whatever
    // contentDir was given.
    for (auto& line : engine::audio::validateClips(builtContentDir() / "sounds", SoundsAndSfxHandler::clipNames))
        problems.push_back(std::move(line));
    return problems;
}

}  // namespace app
