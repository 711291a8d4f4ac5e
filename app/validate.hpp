#pragma once
// `crumblo --validate-content`: every problem of the content and of what the
// build made from it, one line each, without starting the game.
#include <filesystem>
#include <string>
#include <vector>

namespace app {

std::vector<std::string> validateContent(const std::filesystem::path& contentDir);

}  // namespace app
