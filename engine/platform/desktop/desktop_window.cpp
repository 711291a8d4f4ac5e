// Opening the desktop's window: on the display's own video driver (never a
// silent fallback to an invisible one), or offscreen for screenshots.
#include <GLES3/gl3.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/desktop_sdl.hpp"

namespace engine::platform {
namespace {

bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL quietly falls back to its offscreen driver when there is no display;
// a window nobody can see is no use to a player.
// Mesa's llvmpipe and softpipe, and other CPU rasterizers.
bool isSoftwareRasterizer() {
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!r) return true;
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software"})
        if (std::strstr(r, name)) return true;
    return false;
}

bool driverIsInvisible(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(const WindowConfig& config, std::string& error) {
    const bool driverChosen = envSet("SDL_VIDEODRIVER");
    if (!config.offscreen && !driverChosen && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
        error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    if (config.offscreen) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    } else if (!driverChosen) {
        // Only the drivers of a real display; an unreachable one is an error, not a fallback.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, envSet("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
    }
    // Each kind of pointer is reported once, as itself.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string(config.offscreen ? "cannot start the offscreen video driver: " : "no display to open a window on: ") +
                SDL_GetError();
        return nullptr;
    }
    if (!config.offscreen && !driverChosen && driverIsInvisible(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        error = "no display to open a window on";
        return nullptr;
    }
    std::unique_ptr<DesktopWindow> w(new DesktopWindow());
    w->offscreen_ = config.offscreen;

    // The window stays hidden until its context is settled, so that a window
    // made again (below) never flashes on the screen.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (config.resizable && !config.offscreen) flags |= SDL_WINDOW_RESIZABLE;
    if (config.fullscreen && !config.offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    // The surface starts with one sample. A window on a real GPU is made
    // again with multisampling below. An offscreen surface keeps one (its
    // driver may claim samples it never resolves): the renderer draws into a
    // multisampled framebuffer of its own and resolves it into the surface.
    // A software rasterizer's window keeps one sample and draws with one.
    w->makeSurface(config, flags, 0);
    if (!w->window_ || !w->context_) {
        error = std::string("cannot open a window with OpenGL ES 3.0: ") + SDL_GetError();
        return nullptr;
    }
    const bool software = isSoftwareRasterizer();
    w->renderSamples_ = config.offscreen || !software ? config.multisamples : 0;
    if (!config.offscreen && config.multisamples > 0 && !software) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(w->context_));
        SDL_DestroyWindow(w->window_);
        w->context_ = nullptr;
        w->window_ = nullptr;
        if (!w->makeSurface(config, flags, config.multisamples) && !w->makeSurface(config, flags, 0)) {
            error = std::string("cannot open a window with OpenGL ES 3.0: ") + SDL_GetError();
            return nullptr;
        }
    }
    if (!config.offscreen) SDL_ShowWindow(w->window_);
    if (config.vsync && !config.offscreen && SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    if (!config.vsync || config.offscreen) SDL_GL_SetSwapInterval(0);
    return w;
}

void DesktopWindow::fitSurface() {}

IVec2 DesktopWindow::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

}  // namespace engine::platform
