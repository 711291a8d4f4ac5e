#pragma once
// Where a game made for a portrait phone stands in a window of any shape.
//
// A window wider than the widest portrait phone keeps the game at its full
// height, as wide as that phone would be, centred; the bands on either side
// show the clear colour. A window of that shape or narrower is all game.
// Canvases and cameras with the same widest aspect agree on the area, so a
// tap lands on what is drawn under it.
#include <algorithm>
#include <cmath>

#include "engine/core/types.hpp"

namespace engine {

// A rectangle of window pixels, y down from the window's top-left corner.
struct ScreenArea {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// The width over height of the widest portrait phone the game is laid out
// for (1080×1920).
inline constexpr float kPortraitAspect = 9.0f / 16.0f;

// The part of a window of this size the game stands in, in whole pixels.
// `widestAspect` is the widest width over height the game takes; 0 (or
// less, or not a number) takes the whole window whatever its shape.
inline ScreenArea screenArea(Vec2 window, float widestAspect) {
    const float w = std::max(window.x, 0.0f), h = std::max(window.y, 0.0f);
    if (!(widestAspect > 0.0f) || !(w > h * widestAspect)) return {0, 0, w, h};
    const float width = std::max(1.0f, std::round(h * widestAspect));
    return {std::floor((w - width) * 0.5f), 0, width, h};
}

}  // namespace engine
