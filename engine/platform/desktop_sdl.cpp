/*
 * Turns SDL events into calls on the engine's input and looks after the window's GL surface. Each
 * frame pumpEvents reads the current sizes, drains the event queue through feedEvent and reports
 * whether the window should stay open; present then shows the finished image. All pointer
 * positions reach the input in drawable pixels, whichever device they come from. The window and
 * its context are made together by makeSurface and released in reverse order by the destructor.
 */
#include "engine/platform/desktop_sdl.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>

#if defined(CRUMBLO_SANITIZED) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

#include "engine/core/log.hpp"
#include "engine/input/input.hpp"

namespace engine::platform {
namespace {

// SDL gives mouse positions in window units, which differ from pixels on a high-density display.
// With an 800 by 600 window and a 1600 by 1200 drawable, (100, 50) becomes (200, 100). A side of
// zero length scales by 1, which avoids dividing by zero.
Vec2 scaled(float x, float y, Vec2 windowSize, Vec2 drawableSize) {
    const Vec2 k = {windowSize.x > 0 ? drawableSize.x / windowSize.x : 1.0f,
                    windowSize.y > 0 ? drawableSize.y / windowSize.y : 1.0f};
    return {x * k.x, y * k.y};
}

// The engine's order is left, right, middle, while SDL numbers the middle button before the right.
// Other buttons give -1, which feedEvent passes on unchanged.
int mouseIndex(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

#if defined(CRUMBLO_SANITIZED) && !defined(__EMSCRIPTEN__)
// The leak checker names a leak by the library that made it, and a library
// unloaded before the process ends has no name left. The GL driver keeps
// allocations for the life of the process and SDL unloads it when video
// closes; so the sanitizer builds keep every library loaded by then for
// good, and the driver's allocations carry the names scripts/lsan.supp hides.
void keepLibrariesLoaded() {
    std::vector<std::string> names;
    // Names are copied during the walk and the libraries opened after it, so the loader's list is
    // not touched while it is being read. The main program has an empty name and is skipped.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0]) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // RTLD_NOLOAD brings in nothing new; it only finds what is loaded already, and RTLD_NODELETE
    // then pins it. The returned handles need no keeping, since the pin outlasts them.
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void keepLibrariesLoaded() {}
#endif

}  // namespace

// Returns false only for a quit request; events it does not use are ignored and return true.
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
            // Finger positions arrive as fractions of the window, so they are multiplied by the
            // drawable size directly: 0.5 across 1600 pixels is 800. Passing them through scaled
            // would be wrong.
            const Vec2 p{e.tfinger.x * drawableSize.x, e.tfinger.y * drawableSize.y};
            if (e.type == SDL_FINGERDOWN) in.touchDown(e.tfinger.fingerId, p);
            else if (e.type == SDL_FINGERMOTION) in.touchMove(e.tfinger.fingerId, p);
            else in.touchUp(e.tfinger.fingerId, p);
            break;
        }
        case SDL_WINDOWEVENT:
            // Button and finger releases may go to another window once focus is gone, so whatever
            // is held is let go here.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.releaseAll();
            break;
        case SDL_KEYDOWN:
            // Escape on the desktop; SDL reports Android's back key as AC_BACK.
            if (!e.key.repeat && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)) in.backKey();
            break;
        case SDL_MOUSEWHEEL:
            // A flipped wheel reports the opposite sign, as with natural scrolling; negating it
            // gives one direction for both settings.
            in.mouseWheel(static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y));
            break;
        default: break;
    }
    return true;
}

bool DesktopWindow::makeSurface(const WindowConfig& config, unsigned flags, int samples) {
    // SDL keeps these attributes between calls, so they are reset before every attempt and a retry
    // with fewer samples inherits nothing. They must all be set before the window is created,
    // because its pixel format is chosen from them.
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
    // Asking for 4 samples sets one multisample buffer with 4 samples; 0 turns both off.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                               config.height, flags);
    if (!window_) return false;
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        // A window without a context is useless, so it goes too and the pointer is cleared. The
        // caller can then try again, and the destructor will not free it twice.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    // Recorded only on success, as the count that was requested rather than one read back from the
    // driver.
    multisamples_ = samples;
    return true;
}

DesktopWindow::~DesktopWindow() {
    // Must come first, while the GL driver is still loaded; closing video below may unload it.
    keepLibrariesLoaded();
    // The context goes before the window it was made for. Either may be null when opening failed
    // halfway.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    // Balances the SDL_InitSubSystem call made when the window was opened, with the same flags.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool DesktopWindow::pumpEvents(input::Input& in) {
    // Runs before the sizes are read, so they reflect any change it makes. One pair of sizes then
    // serves the whole batch of events.
    fitSurface();
    const IVec2 ws = windowSize(), ds = drawableSize();
    in.setScreenSize(Vec2(ds));
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) open = feedEvent(e, in, Vec2(ws), Vec2(ds)) && open;
    return open;
}

// Swaps the front and back buffers; with a swap interval of 1 this is where a frame can wait for
// the display.
void DesktopWindow::present() { SDL_GL_SwapWindow(window_); }

IVec2 DesktopWindow::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

}  // namespace engine::platform
