#include "app/validate.hpp"

#include "app/launch.hpp"
#include "app/session.hpp"
#include "engine/audio/player.hpp"
#include "engine/content/library.hpp"
#include "engine/core/world.hpp"
#include "engine/render/material.hpp"
#include "engine/tween/paths.hpp"
#include "game/ContentChecks.hpp"
#include "game/register_types.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

namespace app {

std::vector<std::string> validateContent(const std::filesystem::path& contentDir) {
    const std::filesystem::path dir = contentDir.empty() ? defaultContentDir() : contentDir;
    registerAllTypes();
    std::vector<std::string> problems;
    try {
        engine::render::loadMaterials(dir);
    } catch (const engine::content::ContentError& e) {
        problems.emplace_back(e.what());
    }
    for (auto& line : engine::tween::paths().loadDirectory(dir)) problems.push_back(std::move(line));
    for (auto& line : engine::content::validateDirectory(dir)) problems.push_back(std::move(line));
    for (auto& line : engine::audio::validateClips(builtContentDir() / "sounds", SoundsAndSfxHandler::clipNames))
        problems.push_back(std::move(line));
    if (!problems.empty()) return problems;

    // The content loads: build its game scene, without starting it, and check
    // what the game needs of it.
    engine::content::Library library;
    library.loadDirectory(dir);
    engine::World world;
    library.install(world);
    world.loadScene(1);
    for (auto& line : checkGameContent(world)) problems.push_back(std::move(line));
    return problems;
}

}  // namespace app
