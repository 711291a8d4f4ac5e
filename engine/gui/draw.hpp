#pragma once
// Turns the UI state of the loaded scenes into the frame's triangles.
//
// Every active, enabled Canvas is drawn, in hierarchy order; within a canvas,
// objects in hierarchy order (parents under their children, earlier siblings
// under later ones), and on one object its Image under its Text. Rects are
// laid out as Rect::canvasRect does. An object's own transform applies on
// top of its rect, about the rect's pivot: local position (x, y) moves it in
// canvas units, rotation about z turns it, scale (x, y) sizes it, and its
// children follow.
//
// Images draw their sprite (see shapes.hpp) in their colour, cut to their
// fill. Texts draw in their colour at fontSize canvas units, lines split on
// "\n", placed in the rect by their alignment; a text too big for its rect
// is drawn smaller until its glyphs fit (unless it is set to overflow).
// An enabled CornerGradient on the same object colours the corners instead
// (the image's rect, or the box around the text's glyphs): the corners' rgb,
// their alpha times the widget's alpha. Switched off, the widget's colour.
//
// Buttons: while the primary pointer is held on an interactable button that
// it went down on, the button and everything under it draw darker and a
// little smaller. A non-interactable button draws dimmed.
//
// Then every immediate-mode drawer draws its labels on top (immediate.hpp).
#include <string>
#include <vector>

#include "engine/core/screen_area.hpp"
#include "engine/core/types.hpp"
#include "engine/gui/draw_list.hpp"

namespace engine {
class Object;
class World;
}

namespace engine::gui {

// Clears `out` and fills it for a screen of this size in pixels. Texts use
// uiFont(); until it has a face, they are left out. `out.atlas` points at the
// UI font's atlas, which stays valid for the life of the process.
void buildDrawList(World& world, Vec2 screenSizePx, DrawList& out);

// A text a pass drew: its rect on the screen and the box around its glyphs
// as drawn (both in window pixels, y down; bounding boxes when turned). A
// text that an opaque picture drawn later hides wholly is not listed.
struct DrawnText {
    const Object* object = nullptr;  // the object whose Text it is
    std::string text;
    ScreenArea box;
    ScreenArea ink;
    // An opaque picture drawn after it covers some of its glyphs.
    bool partlyCovered = false;
};
// The same pass, also listing every text of a canvas it drew, in drawing order.
void buildDrawList(World& world, Vec2 screenSizePx, DrawList& out, std::vector<DrawnText>& texts);

// The button looks.
struct ButtonLook {
    static constexpr float kPressedScale = 0.94f;   // about the button's centre
    static constexpr float kPressedShade = 0.78f;   // colour × this
    static constexpr float kDisabledGrey = 0.7f;    // mixed this far towards grey
    static constexpr float kDisabledShade = 0.9f;
};

}  // namespace engine::gui
