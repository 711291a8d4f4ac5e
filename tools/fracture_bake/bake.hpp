#pragma once
// The bake of the breakables' pieces: every Fracture of the content's
// templates cut once, as the file content/baked/fracture.bin holds them
// (engine/physics/fracture.hpp has its format).
#include <filesystem>
#include <string>
#include <vector>

#include "engine/physics/fracture.hpp"

namespace engine {
class World;
}

namespace tools {

// Every cut the templates installed in `world` ask for: their breakables,
// and the hammer's heads in every skin of the shop (a skin reshapes a head
// before its pieces are cut). The shop's skins must be read.
std::vector<engine::physics::FractureJob> contentFractureJobs(engine::World& world);

// The bake file's bytes for the content in `contentDir`. Empty, with the
// content's problems in `problems`, when the content does not load.
std::string bakeContentFractures(const std::filesystem::path& contentDir, std::vector<std::string>& problems);

// The command that writes the shipped bake again.
inline constexpr const char* kRebakeCommand = "cmake --build build --target bake_fracture";

}  // namespace tools
