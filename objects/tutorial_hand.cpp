#include "objects/tutorial_hand.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/rect.hpp"
#include "engine/render/camera.hpp"
#include "engine/tween/tweener.hpp"

namespace {

const engine::gui::Canvas* canvasOf(const engine::Object& o) {
    for (const engine::Object* p = &o; p; p = p->parent())
        if (const auto* c = p->getComponent<engine::gui::Canvas>()) return c;
    return nullptr;
}

// Where a widget's pivot shows along the canvas's x axis: its laid-out place
// moved by the offsets of its transform and its parents'.
float shownX(const engine::Object& o, const engine::gui::Rect& rect, const engine::gui::Canvas& canvas) {
    const engine::gui::RectF laid = rect.canvasRect(canvas.canvasSize(engine::render::Camera::screenSize()));
    return laid.x + rect.pivot.x * laid.width + o.position().x;
}

}  // namespace

void tutorial_hand::describe(engine::TypeBuilder<tutorial_hand>& t) { t.field("destination", &tutorial_hand::destination); }

void tutorial_hand::onStart() {
    const engine::Object* to = destination.get();
    if (!to) {
        engine::log::warn("tutorial hand \"" + object().path() + "\": no destination; it stands still");
        return;
    }
    float x = to->position().x;
    // A hand on the screen goes to where its destination shows: a widget's
    // transform is an offset from its laid-out place.
    const auto* handRect = object().getComponent<engine::gui::Rect>();
    const auto* toRect = to->getComponent<engine::gui::Rect>();
    const engine::gui::Canvas* canvas = canvasOf(object());
    if (handRect && toRect && canvas && canvas == canvasOf(*to))
        x = object().position().x + shownX(*to, *toRect, *canvas) - shownX(object(), *handRect, *canvas);
    engine::tween::tweener().moveTo(object(), {x, 0.0f, 0.0f},
                                    {.time = kLegTime, .delay = kPause, .ease = engine::tween::Ease::OutExpo, .loop = engine::tween::Loop::PingPong},
                                    engine::tween::Axes::X);
}
