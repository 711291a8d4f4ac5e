/*
 * Carries a press from the frame it begins in to the frame of its release through held_, taking
 * the press first so both can fall in one call.
 */
#include "engine/gui/pointer_events.hpp"

#include "engine/gui/button.hpp"
#include "engine/input/input.hpp"

namespace engine::gui {

void PointerEvents::onInput(World& world) {
    const auto& in = input::input();
    const auto& p = in.pointer();
    if (p.pressedThisFrame) {
        if (Button* b = held_.get()) b->pointerUp(false);
        held_ = Button::hit(world, p.position, in.screenSize());
        if (Button* b = held_.get()) b->pointerDown();
    }
    if (p.releasedThisFrame) {
        if (Button* b = held_.get()) {
            const bool inside = Button::hit(world, p.position, in.screenSize()) == b;
            // Cleared first, so held() already returns null while pointerUp runs.
            held_ = nullptr;
            b->pointerUp(inside);
        }
    }
}

}  // namespace engine::gui
