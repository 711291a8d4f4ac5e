/*
 * Starts one relative move, so the end point depends on where the object stands at its start.
 */
#include "objects/MoveTween.hpp"

#include "engine/tween/tweener.hpp"

void MoveTween::onStart() {
    engine::tween::tweener().moveBy(object(), {0.0f, 0.0f, kDistance},
                                    {.time = kTime, .delay = 0, .ease = engine::tween::Ease::InOutBack, .loop = engine::tween::Loop::None});
}
