#pragma once
// A scrolling list: a viewport (the object holding this component and its
// Rect) over a taller content object whose Rect moves up and down inside it.
//
//   {"type": "ScrollView", "content": "Panel/Viewport/Grid", "wheelStep": 160}
//   "content"         the object that moves; its Rect should hang from the
//                     viewport's top (anchors y 1, pivot y 1) and be as tall
//                     as its items; its children are the items
//   "wheelStep"       canvas units per wheel notch
//   "dragThreshold"   canvas units a held pointer moves before the press is a drag
//
// A drag that begins in the viewport moves the content with the pointer; a
// wheel turned over it moves the content a step a notch; both stop at the
// ends. Once a press has become a drag, the button it went down on is let
// go without a click: only a press that stays put (a tap) reaches a button.
//
// The canvas does not clip, so the scroll view shows only the items whose
// middle is in the viewport (it owns their active flags), and the panel
// around it draws its frame over the viewport's edges, after it, at least
// half an item deep.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/core/screen_area.hpp"
#include "engine/gui/rect.hpp"

namespace engine::gui {

class ScrollView : public Component {
public:
    // What of a screen rect (window pixels, y down) of `item` shows through
    // the viewports of the scrolling lists it is in: the part inside them all.
    static ScreenArea cutToViewports(const Object& item, ScreenArea r, Vec2 screenSize);

    Ref<Object> content;
    float wheelStep = 160.0f;
    float dragThreshold = 24.0f;

    // How far the content is scrolled down from its top, 0..maxScroll().
    float scrollPosition() const;
    void setScrollPosition(float position);
    // How far it can scroll: the content's height beyond the viewport's.
    float maxScroll() const;
    // Scrolls the least that puts this item (a child of the content) wholly in view.
    void scrollToShow(const Object& item);
    bool dragging() const { return dragging_; }

    // Places the content's children in rows of `columns` from the top left,
    // each `cell` in size with `spacing` between and `padding` around, and
    // makes the content as tall as the rows.
    void layOutGrid(int columns, Vec2 cell, Vec2 spacing, float padding);
    // Adds `count` copies of `item` to the content, the n-th named
    // namePrefix + n (n from `first`) with its button bound to `handler` of
    // `target` with n as the argument: a list of numbered buttons. Returns
    // the copies in order; none without content.
    std::vector<Object*> addNumberedButtons(const Object& item, int count, int first, const std::string& namePrefix,
                                            Object& target, const std::string& handler);

    void onEnable() override { showItemsInView(); }
    void onFrame() override;

    static void describe(TypeBuilder<ScrollView>& t);

private:
    Rect* contentRect() const;
    // The viewport in canvas units and the canvas size (zero size without a canvas).
    RectF viewport(Vec2* canvasSize = nullptr) const;
    Vec2 pointerOnCanvas() const;
    void letGoOfPressedButtons();
    void showItemsInView();

    bool tracking_ = false;  // a press that began in the viewport is held
    bool dragging_ = false;
    float pressY_ = 0, pressScroll_ = 0;
};

}  // namespace engine::gui
