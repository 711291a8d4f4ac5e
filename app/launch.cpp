#include "app/launch.hpp"

#include <cstdio>
#include <cstdlib>

#include "engine/core/reflect.hpp"
#include "game/register_types.hpp"

namespace app {

int failLine(const std::string& line) {
    std::fprintf(stderr, "crumblo: %s\n", line.c_str());
    return 2;
}

int checkOptions(const Options& options) {
    registerAllTypes();
    for (const auto& p : options.presses)
        if (!engine::isKnownHandlerName(p.handler)) return failLine("--press names an unknown handler \"" + p.handler + "\"");
    return 0;
}

SessionConfig sessionConfig(const Options& options) {
    SessionConfig config;
    config.contentDir = options.contentDir;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    return config;
}

void scheduleInput(const Options& options, Session& session) {
    for (const auto& p : options.presses) session.pressAt(p.handler, p.time);
    for (double t : options.taps) session.tapAt(t);
}

std::filesystem::path builtContentDir() {
    if (const char* env = std::getenv("CRUMBLO_BUILT_CONTENT"); env && *env) return env;
    return CRUMBLO_BUILT_CONTENT_DIR;
}

}  // namespace app
