/*
 * Turns the parsed options into what a session needs: it checks them, fills the configuration,
 * sets the screen size and queues scripted input. Both checks return 0 to go on, or the 2 from
 * failLine once the reason is on stderr, so a caller can pass the result on as an exit status.
 */
#include "app/launch.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/audio/player.hpp"
#include "engine/core/reflect.hpp"
#include "engine/gui/font.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera.hpp"
#include "game/register_types.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

namespace app {

// Prints each line with its own prefix: for "a\nb" (size 3), at goes 0, 2, 4 and two lines come
// out. An empty string still prints one prefixed line.
int failLine(const std::string& line) {
    // Broken content can have several problems in one error, a line each.
    for (std::size_t at = 0; at <= line.size();) {
        // With no newline left, find gives npos and min cuts it to the end of the string.
        const std::size_t end = std::min(line.find('\n', at), line.size());
        std::fprintf(stderr, "crumblo: %.*s\n", static_cast<int>(end - at), line.data() + at);
        at = end + 1;
    }
    return 2;
}

int checkOptions(const Options& options) {
    // Has to come before the handler names are looked up.
    registerAllTypes();
    for (const auto& p : options.presses)
        if (!engine::isKnownHandlerName(p.handler)) return failLine("--press names an unknown handler \"" + p.handler + "\"");
    return 0;
}

int checkBuiltContent() {
    const std::filesystem::path built = builtContentDir();
    // Every clip the game names must be in the build: a missing one is broken
    // content, found before anything starts.
    const auto problems = engine::audio::validateClips(built / "sounds", SoundsAndSfxHandler::clipNames);
    // Only the first problem is reported.
    if (!problems.empty()) return failLine(problems.front());
    std::error_code ec;
    // Passing ec makes a failed lookup return false instead of throwing, so it is reported as a
    // missing font.
    if (!std::filesystem::is_regular_file(built / engine::gui::kUiFontFile, ec))
        return failLine("the UI font " + (built / engine::gui::kUiFontFile).string() + " is missing from the build");
    return 0;
}

SessionConfig sessionConfig(const Options& options) {
    SessionConfig config;
    config.contentDir = options.contentDir;
    config.dataDir = options.dataDir;
    config.settingsFile = options.settingsFile;
    config.seed = options.seed;
    // Seconds per frame: 50 fps gives 0.02.
    config.frameTime = 1.0f / static_cast<float>(options.fps);
    config.now = options.now;
    // Only a window opens links and fills the clipboard.
    config.headless = options.headless || !options.screenshot.empty();
    return config;
}

// Input and camera get the same size, so pointer positions and the picture share one scale.
void useScreenSize(const Options& options) {
    const engine::Vec2 size(static_cast<float>(options.width), static_cast<float>(options.height));
    engine::input::input().setScreenSize(size);
    engine::render::Camera::setScreenSize(size);
}

void scheduleInput(const Options& options, Session& session) {
    for (const auto& p : options.presses) session.pressAt(p);
    for (double t : options.taps) session.tapAt(t);
    for (double t : options.backs) session.backAt(t);
}

}  // namespace app
