/*
 * Starts the rise and books the removal side by side at creation; neither waits for the other. A
 * destroyDelay below kRiseTime therefore cuts the rise short, and a longer one leaves the text
 * standing at the top.
 */
#include "objects/FloatingText.hpp"

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/core/world.hpp"
#include "engine/tween/tweener.hpp"

void FloatingText::describe(engine::TypeBuilder<FloatingText>& t) { t.field("destroyDelay", &FloatingText::destroyDelay, engine::FieldRule::NonNegative); }

void FloatingText::onCreate() {
    const engine::Vec3 rise(engine::random().range(-kDrift, kDrift), kRise, 0.0f);
    engine::tween::tweener().moveBy(object(), rise,
                                    {.time = kRiseTime, .delay = 0, .ease = engine::tween::Ease::OutBack, .loop = engine::tween::Loop::None});
    object().world().destroy(object(), destroyDelay);
}
