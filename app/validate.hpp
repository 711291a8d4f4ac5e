#pragma once
// The content checks of the game's start-up, and `crumblo --validate-content`:
// every problem, one line each, beginning with the file it concerns.
#include <filesystem>
#include <string>
#include <vector>

namespace engine::content {
class Library;
}

namespace app {

// Loads the content of `contentDir` as the game starts: the process-wide
// settings (with `settingsFile` laid over them when given), materials and
// paths, then the scenes and templates into `library`, and the breakables'
// baked pieces (engine/physics/fracture.hpp). Returns every problem;
// the game refuses to start on any, and on any that the game's own checks
// (game/ContentChecks.hpp) find once it is installed.
std::vector<std::string> loadContent(const std::filesystem::path& contentDir, engine::content::Library& library,
                                     const std::filesystem::path& settingsFile = {});

// Both steps of the start-up checks, and the clips the build made from the
// content. Empty: the content is sound.
std::vector<std::string> validateContent(const std::filesystem::path& contentDir,
                                         const std::filesystem::path& settingsFile = {});

}  // namespace app
