/*
 * Converts between window pixels and canvas units. The conversions share one area and one uniform
 * scale, so screenToCanvas() and canvasToScreen() undo each other for the same screen size.
 */
#include "engine/gui/canvas.hpp"

#include <algorithm>
#include <cmath>

namespace engine::gui {

float Canvas::scaleFor(Vec2 screen) const {
    const ScreenArea a = area(screen);
    const Vec2 screenSize{a.width, a.height};
    // Negated so that NaN sizes also end here; the result is a divisor elsewhere, so it must not
    // be 0.
    if (!(screenSize.x > 0 && screenSize.y > 0 && referenceResolution.x > 0 && referenceResolution.y > 0))
        return 1.0f;
    const float match = std::isnan(matchWidthOrHeight) ? 0.5f : std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blend in log space so that, say, twice as wide and half as tall at 0.5
    // comes out as no scaling at all.
    const float logWidth = std::log2(screenSize.x / referenceResolution.x);
    const float logHeight = std::log2(screenSize.y / referenceResolution.y);
    // With a 1080x1920 reference and a 1080x2400 area at 0.5, the logs are 0 and 0.32, giving
    // about 1.118.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

Vec2 Canvas::canvasSize(Vec2 screenSize) const {
    const float s = scaleFor(screenSize);
    const ScreenArea a = area(screenSize);
    return {a.width / s, a.height / s};
}

Vec2 Canvas::screenToCanvas(Vec2 screenPoint, Vec2 screenSize) const {
    const float s = scaleFor(screenSize);
    const ScreenArea a = area(screenSize);
    // a.y + a.height is the area's bottom edge in pixels, where canvas y is 0.
    return {(screenPoint.x - a.x) / s, (a.y + a.height - screenPoint.y) / s};
}

Vec2 Canvas::canvasToScreen(Vec2 canvasPoint, Vec2 screenSize) const {
    const float s = scaleFor(screenSize);
    const ScreenArea a = area(screenSize);
    return {a.x + canvasPoint.x * s, a.y + a.height - canvasPoint.y * s};
}

void Canvas::describe(TypeBuilder<Canvas>& t) {
    t.field("referenceResolution", &Canvas::referenceResolution);
    t.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.field("widestAspect", &Canvas::widestAspect);
}

}  // namespace engine::gui
