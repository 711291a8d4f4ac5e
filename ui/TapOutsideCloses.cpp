/*
 * Turns a press and release that both land on the backdrop beside the card into a click on the
 * close button. onFrame keeps the press's verdict in downOutside_ until the release, and
 * onBackdrop judges both ends, first by the topmost gui target, then by the card's rectangle.
 */
#include "ui/TapOutsideCloses.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/button.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/rect.hpp"
#include "engine/input/input.hpp"

void TapOutsideCloses::describe(engine::TypeBuilder<TapOutsideCloses>& t) {
    t.field("card", &TapOutsideCloses::card);
    t.field("closeButton", &TapOutsideCloses::closeButton);
}

bool TapOutsideCloses::onBackdrop() const {
    const auto& in = engine::input::input();
    const engine::Vec2 at = in.pointer().position, screen = in.screenSize();
    if (engine::gui::Button::topTarget(world(), at, screen) != &object()) return false;
    // A card drawn to let taps through is still the card.
    const engine::gui::Rect* rect = card ? card->getComponent<engine::gui::Rect>() : nullptr;
    // Climbs from the card to its nearest canvas, whose coordinates the rectangle test needs;
    // without a card, rect or canvas, the topmost-target test alone decides.
    for (const engine::Object* o = card.get(); rect && o; o = o->parent()) {
        if (const auto* canvas = o->getComponent<engine::gui::Canvas>())
            return !rect->contains(canvas->screenToCanvas(at, screen), canvas->canvasSize(screen));
    }
    return true;
}

void TapOutsideCloses::onFrame() {
    const auto& p = engine::input::input().pointer();
    // Recorded before the release is looked at, so a press and release within one frame still
    // count as a tap.
    if (p.pressedThisFrame) downOutside_ = onBackdrop();
    if (!p.releasedThisFrame) return;
    const bool tapped = downOutside_ && onBackdrop();
    downOutside_ = false;
    if (!tapped) return;
    if (engine::gui::Button* cross = closeButton ? engine::gui::Button::within(*closeButton) : nullptr) cross->click();
}
