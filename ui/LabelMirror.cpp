/*
 * Compares the two labels every late frame and writes only on a difference; without a source or
 * own label it does nothing.
 */
#include "ui/LabelMirror.hpp"

#include "engine/core/object.hpp"

void LabelMirror::describe(engine::TypeBuilder<LabelMirror>& t) { t.field("source", &LabelMirror::source); }

void LabelMirror::onLateFrame() {
    const engine::gui::Text* from = source.get();
    engine::gui::Text* to = object().getComponent<engine::gui::Text>();
    if (from && to && to->text != from->text) to->text = from->text;
}
