/*
 * Picks each content folder from its environment variable when that is set and not empty, else
 * from the path compiled in.
 */
#include "app/built_content.hpp"

#include <cstdlib>

namespace app {

std::filesystem::path defaultContentDir() {
    if (const char* env = std::getenv("CRUMBLO_CONTENT"); env && *env) return env;
    return CRUMBLO_CONTENT_DIR;
}

std::filesystem::path builtContentDir() {
    if (const char* env = std::getenv("CRUMBLO_BUILT_CONTENT"); env && *env) return env;
    return CRUMBLO_BUILT_CONTENT_DIR;
}

}  // namespace app
