#pragma once
// Where the game's content lives: the content folder the game was built with
// (CRUMBLO_CONTENT in the environment points elsewhere), and the content the
// build made, the synthesized sound clips and the UI font
// (CRUMBLO_BUILT_CONTENT).
#include <filesystem>

namespace app {

std::filesystem::path defaultContentDir();
std::filesystem::path builtContentDir();

}  // namespace app
