// The game's window in a page: SDL's emscripten backend on the page's
// <canvas id="canvas">. The page lays the canvas out (its CSS size); the game
// keeps its drawing buffer at that size times the screen's pixel ratio, up to
// 2: a phone at 3 would pay more than twice the pixels for a sharpness
// nobody sees at arm's length.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/desktop_sdl.hpp"

// True when the browser draws WebGL on the CPU (SwiftShader, llvmpipe): asked
// of a throwaway context, before the game's own is made.
EM_JS(int, crumblo_software_webgl, (), {
    try {
        var gl = document.createElement("canvas").getContext("webgl2");
        if (!gl) return 0;
        var info = gl.getExtension("WEBGL_debug_renderer_info");
        var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
        var lose = gl.getExtension("WEBGL_lose_context");
        if (lose) lose.loseContext();
        return /SwiftShader|llvmpipe|softpipe|Software/i.test(name) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

namespace engine::platform {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr double kMostPixelsPerPoint = 2.0;

// The drawing buffer the canvas's laid-out size asks for; nothing when the
// page has not laid it out (yet).
IVec2 wantedBuffer() {
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size(kCanvas, &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS) return {0, 0};
    const double ratio = std::min(emscripten_get_device_pixel_ratio(), kMostPixelsPerPoint);
    return {static_cast<int>(std::lround(cssW * ratio)), static_cast<int>(std::lround(cssH * ratio))};
}

void fitCanvas() {
    const IVec2 wanted = wantedBuffer();
    if (wanted.x < 1 || wanted.y < 1) return;
    int w = 0, h = 0;
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
    if (w != wanted.x || h != wanted.y) emscripten_set_canvas_element_size(kCanvas, wanted.x, wanted.y);
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(const WindowConfig& config, std::string& error) {
    // Each kind of pointer is reported once, as itself.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Keys the game does not use (the browser's own shortcuts among them) stay the page's.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, kCanvas);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot start the page's video: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<DesktopWindow> w(new DesktopWindow());
    // Neither resizable nor high-density for SDL: it would size the canvas
    // itself. The window's size is only the unit of its mouse positions.
    const Uint32 flags = SDL_WINDOW_OPENGL;
    // Multisampling as on the desktop: where the GPU does it, not on a CPU
    // rasterizer, which pays for every sample (a third of the frame rate).
    const int samples = crumblo_software_webgl() ? 0 : config.multisamples;
    if (!w->makeSurface(config, flags, samples) && (samples == 0 || !w->makeSurface(config, flags, 0))) {
        error = std::string("cannot open WebGL 2 on the page: ") + SDL_GetError();
        return nullptr;
    }
    // Where the context has fewer samples than asked for, the renderer draws
    // into a multisampled framebuffer of its own and resolves it.
    w->renderSamples_ = samples;
    fitCanvas();
    // The browser paces the frames; a swap interval has no say there.
    return w;
}

void DesktopWindow::fitSurface() { fitCanvas(); }

IVec2 DesktopWindow::drawableSize() const {
    int w = 0, h = 0;
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
    return {w, h};
}

}  // namespace engine::platform
