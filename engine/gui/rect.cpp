/*
 * Places anchored rectangles: rectIn puts one rect inside a given parent, and canvasRect repeats
 * that step down the chain of ancestors, so the result is in canvas units.
 */
#include "engine/gui/rect.hpp"

#include <vector>

#include "engine/core/object.hpp"
#include "engine/gui/canvas.hpp"

namespace engine::gui {

RectF Rect::rectIn(const RectF& parent) const {
    const Vec2 parentMin = parent.min();
    const Vec2 parentSize = parent.size();
    const Vec2 lo = parentMin + anchorMin * parentSize;
    const Vec2 hi = parentMin + anchorMax * parentSize;
    // With a parent 200 wide, anchors 0 and 1 and a sizeDelta of -20, the width is 180; a pivot of
    // 0.5 lands at 100, so the corner is at 10.
    const Vec2 size = (hi - lo) + sizeDelta;
    const Vec2 pivotAt = lo + (hi - lo) * pivot + anchoredPosition;
    const Vec2 corner = pivotAt - pivot * size;
    return {corner.x, corner.y, size.x, size.y};
}

RectF Rect::canvasRect(Vec2 canvasSize) const {
    const RectF full{0, 0, canvasSize.x, canvasSize.y};
    // The chain of rects from this one up to the first object that holds a
    // Canvas (or has no parent); laid out from the outermost down.
    std::vector<const Rect*> chain;
    for (const Object* o = &object(); o; o = o->parent()) {
        if (o->getComponent<Canvas>()) break;
        // An ancestor without a Rect is skipped, and its children are laid out in the next Rect
        // further up.
        if (const Rect* r = o->getComponent<Rect>()) chain.push_back(r);
    }
    RectF at = full;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) at = (*it)->rectIn(at);
    return at;
}

bool Rect::contains(Vec2 canvasPoint, Vec2 canvasSize) const { return canvasRect(canvasSize).contains(canvasPoint); }

void Rect::describe(TypeBuilder<Rect>& t) {
    t.field("anchorMin", &Rect::anchorMin);
    t.field("anchorMax", &Rect::anchorMax);
    t.field("pivot", &Rect::pivot);
    t.field("anchoredPosition", &Rect::anchoredPosition);
    t.field("sizeDelta", &Rect::sizeDelta);
}

}  // namespace engine::gui
