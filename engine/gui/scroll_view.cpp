/*
 * Scrolls a content Rect inside a viewport Rect by changing its anchoredPosition.y, from drags,
 * the wheel or calls in code. Each of these goes through setScrollPosition, which clamps the
 * position and then updates which items are active. onFrame keeps the drag state from one frame to
 * the next and works in canvas units, converted through the nearest Canvas. A list filled by
 * addNumberedButtons still needs layOutGrid, which places the copies and sets the content's
 * height.
 */
#include "engine/gui/scroll_view.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/input/input.hpp"

namespace engine::gui {

ScreenArea ScrollView::cutToViewports(const Object& item, ScreenArea r, Vec2 screenSize) {
    const Canvas* canvas = nullptr;
    for (const Object* o = &item; o && !canvas; o = o->parent()) canvas = o->getComponent<Canvas>();
    if (!canvas) return r;
    const Vec2 canvasSize = canvas->canvasSize(screenSize);
    // The walk starts at the item's parent and stops at the Canvas's object, so a ScrollView on
    // the item itself does not cut it.
    for (const Object* o = item.parent(); o && !o->getComponent<Canvas>(); o = o->parent()) {
        const Rect* viewport = o->getComponent<Rect>();
        if (!viewport || !o->getComponent<ScrollView>()) continue;
        const RectF v = viewport->canvasRect(canvasSize);
        // Canvas y grows up and screen y down, so the viewport's top-left on screen comes from its
        // highest canvas y.
        const Vec2 topLeft = canvas->canvasToScreen({v.x, v.y + v.height}, screenSize);
        const Vec2 bottomRight = canvas->canvasToScreen({v.x + v.width, v.y}, screenSize);
        const float x0 = std::max(r.x, topLeft.x), y0 = std::max(r.y, topLeft.y);
        const float x1 = std::min(r.x + r.width, bottomRight.x), y1 = std::min(r.y + r.height, bottomRight.y);
        // A rect wholly outside gets size 0, not a negative one: 0..10 against a viewport at
        // 20..50 gives x0 = 20, x1 = 10, width 0.
        r = {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
    }
    return r;
}
namespace {

const Canvas* canvasOf(const Object& o) {
    for (const Object* p = &o; p; p = p->parent())
        if (const Canvas* c = p->getComponent<Canvas>()) return c;
    return nullptr;
}

}  // namespace

void ScrollView::describe(TypeBuilder<ScrollView>& t) {
    t.field("content", &ScrollView::content);
    t.field("wheelStep", &ScrollView::wheelStep, FieldRule::NonNegative);
    t.field("dragThreshold", &ScrollView::dragThreshold, FieldRule::NonNegative);
}

Rect* ScrollView::contentRect() const {
    Object* c = content.get();
    return c ? c->getComponent<Rect>() : nullptr;
}

RectF ScrollView::viewport(Vec2* canvasSize) const {
    const Canvas* canvas = canvasOf(object());
    const Rect* rect = object().getComponent<Rect>();
    const Vec2 size = canvas ? canvas->canvasSize(input::input().screenSize()) : Vec2(0.0f);
    // The size is written even when this object has no Rect and the returned rectangle is empty.
    if (canvasSize) *canvasSize = size;
    return rect && canvas ? rect->canvasRect(size) : RectF{};
}

Vec2 ScrollView::pointerOnCanvas() const {
    const Canvas* canvas = canvasOf(object());
    const auto& in = input::input();
    return canvas ? canvas->screenToCanvas(in.pointer().position, in.screenSize()) : Vec2(0.0f);
}

float ScrollView::maxScroll() const {
    const Rect* c = contentRect();
    if (!c) return 0;
    Vec2 canvasSize;
    const RectF view = viewport(&canvasSize);
    const RectF inner = c->rectIn(view);
    // Content 1000 tall in a viewport of 600 scrolls 400; content shorter than the viewport gives
    // 0 and stays at the top.
    return std::max(0.0f, inner.height - view.height);
}

float ScrollView::scrollPosition() const {
    const Rect* c = contentRect();
    return c ? c->anchoredPosition.y : 0.0f;
}

void ScrollView::setScrollPosition(float position) {
    Rect* c = contentRect();
    if (!c) return;
    // std::clamp would let a NaN through, and it would then stay in the position, so non-finite
    // values become 0, the top.
    c->anchoredPosition.y = std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, maxScroll());
    showItemsInView();
}

void ScrollView::scrollToShow(const Object& item) {
    const Rect* c = contentRect();
    const Rect* r = item.getComponent<Rect>();
    if (!c || !r) return;
    const RectF view = viewport();
    const RectF at = r->rectIn(c->rectIn(view));
    float position = scrollPosition();
    // A larger position moves the content up. An item whose top is 50 above the view lowers the
    // position by 50; one whose bottom is 80 below raises it by 80. An item already in view leaves
    // it unchanged.
    if (at.y + at.height > view.y + view.height) position -= at.y + at.height - (view.y + view.height);
    else if (at.y < view.y) position += view.y - at.y;
    setScrollPosition(position);
}

std::vector<Object*> ScrollView::addNumberedButtons(const Object& item, int count, int first,
                                                   const std::string& namePrefix, Object& target,
                                                   const std::string& handler) {
    std::vector<Object*> made;
    Object* list = content.get();
    if (!list) return made;
    for (int n = first; n < first + count; ++n) {
        Object& copy = object().world().instantiate(item, list);
        copy.name = namePrefix + std::to_string(n);
        // The assignment replaces the bindings copied from the item. A copy without a Button is
        // still named and returned.
        if (auto* b = copy.getComponent<Button>()) b->onClick = {HandlerBinding{Ref<Object>(&target), handler, true, n}};
        made.push_back(&copy);
    }
    return made;
}

void ScrollView::layOutGrid(int columns, Vec2 cell, Vec2 spacing, float padding) {
    Object* c = content.get();
    Rect* cr = contentRect();
    if (!c || !cr) return;
    columns = std::max(columns, 1);
    const float rowWidth = static_cast<float>(columns) * cell.x + static_cast<float>(columns - 1) * spacing.x;
    // Counts only children with a Rect, so one without leaves no hole in the grid.
    int placed = 0;
    for (std::size_t i = 0; i < c->childCount(); ++i) {
        Rect* r = c->child(i)->getComponent<Rect>();
        if (!r) continue;
        const int row = placed / columns, column = placed % columns;
        ++placed;
        // Anchored to the content's top centre, so items keep their place below the top when the
        // height changes further down.
        r->anchorMin = r->anchorMax = {0.5f, 1.0f};
        r->pivot = {0.5f, 0.5f};
        r->sizeDelta = cell;
        // With 3 columns, cells 200 wide and spacing 20, rowWidth is 640 and the centres fall at x
        // -220, 0 and 220.
        r->anchoredPosition = {-0.5f * rowWidth + (static_cast<float>(column) + 0.5f) * cell.x + static_cast<float>(column) * spacing.x,
                               -padding - (static_cast<float>(row) + 0.5f) * cell.y - static_cast<float>(row) * spacing.y};
    }
    // Rounds up, so 7 items in 3 columns make 3 rows.
    const int rows = (placed + columns - 1) / columns;
    cr->sizeDelta.y = 2.0f * padding + static_cast<float>(rows) * cell.y + static_cast<float>(std::max(rows - 1, 0)) * spacing.y;
    // The new height may have lowered maxScroll, so the current position is clamped again and the
    // items' active flags are refreshed.
    setScrollPosition(scrollPosition());
}

void ScrollView::letGoOfPressedButtons() {
    Object* c = content.get();
    if (!c) return;
    std::vector<Button*> buttons;
    c->getComponentsInChildren<Button>(buttons);
    for (Button* b : buttons)
        if (b->pressed()) b->pointerUp(false);
}

void ScrollView::showItemsInView() {
    Object* c = content.get();
    const Rect* cr = contentRect();
    if (!c || !cr) return;
    const RectF view = viewport();
    const RectF inner = cr->rectIn(view);
    for (std::size_t i = 0; i < c->childCount(); ++i) {
        Object* item = c->child(i);
        const Rect* r = item->getComponent<Rect>();
        if (!r) continue;
        const RectF at = r->rectIn(inner);
        const float middle = at.y + 0.5f * at.height;
        // Judged by the middle, edges included, whatever the item's present flag, so a hidden item
        // comes back once its middle is inside.
        const bool inView = middle >= view.y && middle <= view.y + view.height;
        if (item->activeSelf() != inView) item->setActive(inView);
    }
}

void ScrollView::onFrame() {
    const auto& in = input::input();
    const auto& p = in.pointer();
    const RectF view = viewport();
    const Vec2 at = pointerOnCanvas();
    if (p.pressedThisFrame && view.contains(at)) {
        tracking_ = true;
        dragging_ = false;
        // Movement is measured from the press, not from the last frame, so clamping at an end adds
        // no drift.
        pressY_ = at.y;
        pressScroll_ = scrollPosition();
    }
    if (tracking_ && p.held) {
        const float moved = at.y - pressY_;
        // With a threshold of 24, a move of 24 is still a tap; at 25 the drag starts and the
        // content moves the full 25.
        if (!dragging_ && std::abs(moved) > dragThreshold) {
            dragging_ = true;
            letGoOfPressedButtons();
        }
        // Canvas y grows upward: a finger moving up pulls the content up, further down the list.
        if (dragging_) setScrollPosition(pressScroll_ + moved);
    } else {
        // A press released within the same frame also ends here, because held is already false.
        tracking_ = dragging_ = false;
    }
    if (const float wheel = in.wheelThisFrame(); wheel != 0.0f && view.contains(at))
        setScrollPosition(scrollPosition() - wheel * wheelStep);
}

}  // namespace engine::gui
