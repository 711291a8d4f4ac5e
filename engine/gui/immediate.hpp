#pragma once
// The immediate-mode layer: things that draw themselves on every drawing pass
// (diagnostics such as the frame-rate overlay) instead of keeping widgets.
//
// A drawer registers while it wants to draw (a component: in onEnable, and
// unregisters in onDisable). During every drawing pass (buildDrawList) each
// registered drawer, in the order they registered, gets onImmediateGui and
// may call label(); what it draws goes on top of every canvas.
#include <string_view>

#include "engine/core/types.hpp"

namespace engine::gui {

class ImmediateDrawer {
public:
    ImmediateDrawer() = default;
    // A copy is not registered, whatever the original was.
    ImmediateDrawer(const ImmediateDrawer&) {}
    ImmediateDrawer& operator=(const ImmediateDrawer&) { return *this; }
    // A drawer that goes away unregisters itself.
    virtual ~ImmediateDrawer();

    virtual void onImmediateGui() = 0;
};

// Registering twice, or unregistering one that is not registered, is harmless.
void registerImmediate(ImmediateDrawer& drawer);
void unregisterImmediate(ImmediateDrawer& drawer);
bool isImmediateRegistered(const ImmediateDrawer& drawer);

// A rectangle in screen pixels: left, top, width, height, y down.
struct RectPx {
    float x = 0, y = 0, width = 0, height = 0;
};

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

struct LabelStyle {
    int fontSize = 14;  // pixels
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    TextAnchor alignment = TextAnchor::UpperLeft;
};

// Draws a text in the rectangle with the style, on top of everything drawn
// so far. Only during a drawing pass (from onImmediateGui); elsewhere it does
// nothing.
void label(const RectPx& rect, std::string_view text, const LabelStyle& style);

// The screen of the drawing pass under way, in pixels; (0, 0) outside one.
Vec2 passScreenSize();

// Where the anchor puts a text in its rect, per axis: 0 left / top, 0.5
// middle, 1 right / bottom (screen axes, y down).
Vec2 anchorFactors(TextAnchor anchor);

namespace detail {
// What a drawing pass gives the layer: its screen and where labels go.
class ImmediatePass {
public:
    virtual ~ImmediatePass() = default;
    virtual Vec2 screenSize() const = 0;
    virtual void label(const RectPx& rect, std::string_view text, const LabelStyle& style) = 0;
};
// Calls every registered drawer with `pass` as the pass under way.
void runImmediate(ImmediatePass& pass);
}  // namespace detail

}  // namespace engine::gui
