/*
 * Starts one endless scale punch; z has no strength, so only x and y pulse.
 */
#include "objects/punchScaleTween.hpp"

#include "engine/tween/tweener.hpp"

void punchScaleTween::onStart() {
    engine::tween::tweener().punchScale(object(), {0.5f, 0.5f, 0.0f},
                                        {.time = kTime, .delay = kPause, .ease = engine::tween::Ease::Linear, .loop = engine::tween::Loop::PingPong});
}
