// The desktop's side of the platform seams: a plain frame loop, files that
// are on the disk as soon as they are written, xdg-open, the clipboard,
// SDL's haptics and libcurl.
#include <dlfcn.h>

#include "engine/audio/sdl_haptic_vibrator.hpp"
#include "engine/platform/desktop/curl_web_probe.hpp"
#include "engine/platform/desktop/desktop_link_opener.hpp"
#include "engine/platform/platform.hpp"
#include "engine/services/share_sheet.hpp"

namespace engine::platform {

void runFrames(std::function<bool()> frame, std::function<void()> finished) {
    while (frame()) {
    }
    if (finished) finished();
}

void openDataFolder(const std::filesystem::path&, std::function<void()> ready) { ready(); }
void keepDataFolder() {}

namespace {
// The system's ALSA library, which SDL loads for itself, prints its own
// complaints on stderr when it finds no sound card. The player says what
// matters in one line of its own, so ALSA's are dropped: its handler is set,
// where the library is present, to one that prints nothing.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void quietSoundSystem() {
    using Setter = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
    void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return;
    if (auto set = reinterpret_cast<Setter>(dlsym(lib, "snd_lib_error_set_handler"))) set(&quietAlsa);
    // The library stays loaded: SDL uses it, and the handler must outlive it.
}

std::unique_ptr<services::LinkOpener> makeLinkOpener() { return std::make_unique<services::DesktopLinkOpener>(); }
std::unique_ptr<services::ShareSheet> makeShareSheet() { return std::make_unique<services::ClipboardShareSheet>(); }

std::unique_ptr<audio::Vibrator> makeVibrator() {
    std::string why;  // a machine without a motor is the usual case: nothing to say
    return audio::SdlHapticVibrator::open(why);
}

services::WebProbe& systemWebProbe() {
    static services::CurlWebProbe curl;
    return curl;
}

void showBandColor(float, float, float) {}

// A desktop run has its console and --dump-state; nobody else asks.
void setStateProvider(std::function<std::string()>) {}

}  // namespace engine::platform
