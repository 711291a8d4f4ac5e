/*
 * Each late frame, copies the source's own active flag to the target, writing only when both exist
 * and their flags differ.
 */
#include "ui/ShownWith.hpp"

#include "engine/core/object.hpp"

void ShownWith::describe(engine::TypeBuilder<ShownWith>& t) {
    t.field("target", &ShownWith::target);
    t.field("source", &ShownWith::source);
}

void ShownWith::onLateFrame() {
    engine::Object* to = target.get();
    const engine::Object* from = source.get();
    if (to && from && to->activeSelf() != from->activeSelf()) to->setActive(from->activeSelf());
}
