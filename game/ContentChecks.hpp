#pragma once
// What the content must hold for the game to play, beyond what the loader
// checks (types, fields, references): the launch and game scenes, every
// block set with its target, breakables with coins and pieces, paths that
// exist, the skin shop's skins (content/skins.json, read into the skin
// catalogue here). The game runs these before it starts, and so does
// `crumblo --validate-content`.
#include <filesystem>
#include <string>
#include <vector>

namespace engine {
class World;
}
namespace engine::content {
class Library;
}

// Every problem found, one line each, beginning with the file it concerns.
// `world` holds the library's templates (Library::install), and the
// process-wide paths are loaded; no scene needs to be.
std::vector<std::string> checkGameContent(const std::filesystem::path& contentDir, const engine::content::Library& library,
                                          engine::World& world);
