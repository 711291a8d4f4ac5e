#pragma once
// Anchored rectangles: where a widget is within its parent, in canvas units
// (y up, origin at the canvas's bottom-left; see canvas.hpp).
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

namespace engine::gui {

// An axis-aligned rectangle: its bottom-left corner and its size.
struct RectF {
    float x = 0, y = 0, width = 0, height = 0;

    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges included. A rectangle of negative size contains nothing.
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    friend bool operator==(const RectF&, const RectF&) = default;
};

// A rectangle anchored to its parent's rectangle. The anchors are fractions
// of the parent rect (equal anchors: a fixed-size box at that point; apart:
// the box stretches with the parent). sizeDelta is what the rect adds to the
// distance between its anchors; anchoredPosition moves its pivot away from
// the anchors' reference point (the anchors' span, interpolated by the pivot).
class Rect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0.0f, 0.0f};
    Vec2 sizeDelta{100.0f, 100.0f};

    // This rect laid out inside the given parent rect.
    RectF rectIn(const RectF& parentRect) const;
    // This rect in canvas units: laid out inside the nearest ancestor Rect,
    // or inside the full canvas when there is none (or when the ancestor
    // chain reaches the object that holds the Canvas first). A Rect on the
    // Canvas's own object is the full canvas.
    RectF canvasRect(Vec2 canvasSize) const;
    bool contains(Vec2 canvasPoint, Vec2 canvasSize) const;

    static void describe(TypeBuilder<Rect>& t);
};

}  // namespace engine::gui
