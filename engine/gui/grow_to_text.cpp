#include "engine/gui/grow_to_text.hpp"

#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/gui/font.hpp"
#include "engine/gui/rect.hpp"

namespace engine::gui {

float GrowToText::widthFor() const {
    const Rect* rect = object().getComponent<Rect>();
    const Text* text = label.get();
    const float now = rect ? rect->sizeDelta.x : minWidth;
    if (!text || !uiFont().loaded() || text->fontSize <= 0) return now;
    // Texts are measured in pixels of their size: at the canvas's own scale
    // that is canvas units.
    const float width = text->text.empty() ? 0.0f : uiFont().measure(text->text, static_cast<float>(text->fontSize), text->bold).x;
    return std::clamp(width + padding, minWidth, std::max(minWidth, maxWidth));
}

void GrowToText::onLateFrame() {
    Rect* rect = object().getComponent<Rect>();
    if (!rect) return;
    const float width = widthFor();
    // Only a box between its anchors' columns keeps its own width.
    if (rect->anchorMin.x == rect->anchorMax.x) rect->sizeDelta.x = width;
}

void GrowToText::describe(TypeBuilder<GrowToText>& t) {
    t.field("label", &GrowToText::label);
    t.field("padding", &GrowToText::padding);
    t.field("minWidth", &GrowToText::minWidth);
    t.field("maxWidth", &GrowToText::maxWidth);
}

}  // namespace engine::gui
