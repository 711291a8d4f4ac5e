#pragma once
// The game's window: an SDL2 window with an OpenGL ES 3 context, and the
// window's events turned into the frame's input. The same window runs on
// SDL's offscreen video driver for screenshots without a display.
#include <memory>
#include <string>

#include "engine/core/types.hpp"

union SDL_Event;
struct SDL_Window;

namespace engine::input {
class Input;
}

namespace engine::platform {

struct WindowConfig {
    int width = 540, height = 960;  // portrait, in window points
    bool fullscreen = false;
    bool vsync = true;
    bool offscreen = false;  // no display: render into an offscreen surface
    bool resizable = true;
    int multisamples = 4;    // 0 for none; dropped when the driver has none
    std::string title = "Crumblo";
};

class DesktopWindow {
public:
    // Opens the window and makes its GL context current. On failure returns
    // nothing and puts one line in `error` (no display, no GL ES 3, ...).
    static std::unique_ptr<DesktopWindow> open(const WindowConfig& config, std::string& error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Feeds every pending event to the input; false once the player has
    // asked to close the window.
    bool pumpEvents(input::Input& in);
    void present();

    // The framebuffer in pixels, and the window in points (they differ on
    // high-density screens).
    IVec2 drawableSize() const;
    IVec2 windowSize() const;
    bool offscreen() const { return offscreen_; }
    int multisamples() const { return multisamples_; }
    // The samples a pixel the renderer should draw with: the configured count
    // offscreen and on a real GPU; one in a window on a software rasterizer,
    // which pays for every sample on the CPU (four take two to three times
    // as long over a 540 × 960 frame, bench_render's BM_GlFrameWithSamples).
    int renderSamples() const { return renderSamples_; }

private:
    DesktopWindow() = default;
    bool makeSurface(const WindowConfig& config, unsigned flags, int samples);
    // Before each frame's events: the platform keeps the drawing surface at
    // the size it should have (the page's canvas follows its layout).
    void fitSurface();
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool offscreen_ = false;
    int multisamples_ = 0;
    int renderSamples_ = 0;
};

// One window event into the input. Mouse positions arrive in window points and
// touches in 0..1 of the window; the input gets framebuffer pixels. Returns
// false for a quit request.
bool feedEvent(const SDL_Event& event, input::Input& in, Vec2 windowSize, Vec2 drawableSize);

}  // namespace engine::platform
