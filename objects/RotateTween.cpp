/*
 * Starts one endless spin after a random wait in whole seconds.
 */
#include "objects/RotateTween.hpp"

#include "engine/core/random.hpp"
#include "engine/tween/tweener.hpp"

void RotateTween::describe(engine::TypeBuilder<RotateTween>& t) { t.field("delayy", &RotateTween::delayy, engine::FieldRule::NonNegative); }

void RotateTween::onStart() {
    // The upper bound 3 is left out of the draw. The result replaces any delayy set in content.
    delayy = static_cast<float>(engine::random().range(0, 3));
    engine::tween::tweener().rotateBy(object(), {0.0f, 0.0f, kTurns},
                                      {.time = kTime, .delay = delayy, .ease = engine::tween::Ease::Linear, .loop = engine::tween::Loop::Restart});
}
