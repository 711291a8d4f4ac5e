#pragma once
// The root of a UI tree, and the units widgets are laid out in.
//
// Canvas units: the canvas is its reference resolution scaled to fit the
// screen (see Canvas::scaleFor). Within a canvas, y grows upward and the
// origin is the canvas's bottom-left corner. Screen points, as the input
// reports them, are pixels with y growing downward from the top-left.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/screen_area.hpp"
#include "engine/core/types.hpp"

namespace engine::gui {

// The root of a UI tree. It scales its reference resolution to the screen:
// matchWidthOrHeight 0 fits the width, 1 fits the height, and values between
// blend the two on a logarithmic scale (0.5 is the geometric mean).
// With widestAspect set, a window wider than that keeps the canvas in a
// centred band of the window's full height (see screen_area.hpp); every
// conversion below works in that band.
class Canvas : public Component {
public:
    Vec2 referenceResolution{1080.0f, 1920.0f};
    float matchWidthOrHeight = 0.5f;  // 0..1; values outside are clamped when used
    float widestAspect = 0.0f;        // width over height; 0: the whole window

    // The window pixels the canvas covers.
    ScreenArea area(Vec2 screenSize) const { return screenArea(screenSize, widestAspect); }
    // Screen pixels per canvas unit. 1 when the screen or the reference
    // resolution has no area.
    float scaleFor(Vec2 screenSize) const;
    // The whole canvas in canvas units.
    Vec2 canvasSize(Vec2 screenSize) const;
    // Between screen pixels (y down from the top-left) and canvas units
    // (y up from the bottom-left).
    Vec2 screenToCanvas(Vec2 screenPoint, Vec2 screenSize) const;
    Vec2 canvasToScreen(Vec2 canvasPoint, Vec2 screenSize) const;

    static void describe(TypeBuilder<Canvas>& t);
};

}  // namespace engine::gui
