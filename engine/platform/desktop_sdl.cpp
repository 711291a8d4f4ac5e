#include "engine/platform/desktop_sdl.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/input/input.hpp"

namespace engine::platform {
namespace {

Vec2 scaled(float x, float y, Vec2 windowSize, Vec2 drawableSize) {
    const Vec2 k = {windowSize.x > 0 ? drawableSize.x / windowSize.x : 1.0f,
                    windowSize.y > 0 ? drawableSize.y / windowSize.y : 1.0f};
    return {x * k.x, y * k.y};
}

int mouseIndex(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

#ifdef CRUMBLO_SANITIZED
// The leak checker names a leak by the library that made it, and a library
// unloaded before the process ends has no name left. The GL driver keeps
// allocations for the life of the process and SDL unloads it when video
// closes; so the sanitizer builds keep every library loaded by then for
// good, and the driver's allocations carry the names scripts/lsan.supp hides.
void keepLibrariesLoaded() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void keepLibrariesLoaded() {}
#endif

}  // namespace

bool feedEvent(const SDL_Event& e, input::Input& in, Vec2 windowSize, Vec2 drawableSize) {
    switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touch screens also report their touches as mouse events; the
            // touch events below carry them.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            in.mouseButton(mouseIndex(e.button.button), e.type == SDL_MOUSEBUTTONDOWN,
                           scaled(static_cast<float>(e.button.x), static_cast<float>(e.button.y), windowSize, drawableSize));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            in.mouseMove(scaled(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), windowSize, drawableSize));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Vec2 p{e.tfinger.x * drawableSize.x, e.tfinger.y * drawableSize.y};
            if (e.type == SDL_FINGERDOWN) in.touchDown(e.tfinger.fingerId, p);
            else if (e.type == SDL_FINGERMOTION) in.touchMove(e.tfinger.fingerId, p);
            else in.touchUp(e.tfinger.fingerId, p);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.releaseAll();
            break;
        case SDL_KEYDOWN:
            // Escape on the desktop; SDL reports Android's back key as AC_BACK.
            if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)) in.backKey();
            break;
        case SDL_MOUSEWHEEL:
            in.mouseWheel(static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y));
            break;
        default: break;
    }
    return true;
}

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

bool DesktopWindow::makeSurface(const WindowConfig& config, unsigned flags, int samples) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                               config.height, flags);
    if (!window_) return false;
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    multisamples_ = samples;
    return true;
}

DesktopWindow::~DesktopWindow() {
    keepLibrariesLoaded();
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool DesktopWindow::pumpEvents(input::Input& in) {
    const IVec2 ws = windowSize(), ds = drawableSize();
    in.setScreenSize(Vec2(ds));
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) open = feedEvent(e, in, Vec2(ws), Vec2(ds)) && open;
    return open;
}

void DesktopWindow::present() { SDL_GL_SwapWindow(window_); }

IVec2 DesktopWindow::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

IVec2 DesktopWindow::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

}  // namespace engine::platform
