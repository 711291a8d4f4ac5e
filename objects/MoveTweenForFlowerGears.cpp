/*
 * Hands the whole slide to the tweener once, at start, with the fields as they stand then.
 */
#include "objects/MoveTweenForFlowerGears.hpp"

#include "engine/tween/tweener.hpp"

void MoveTweenForFlowerGears::describe(engine::TypeBuilder<MoveTweenForFlowerGears>& t) {
    t.field("delay", &MoveTweenForFlowerGears::delay, engine::FieldRule::NonNegative);
    t.field("_time", &MoveTweenForFlowerGears::_time, engine::FieldRule::NonNegative);
    t.field("xPos", &MoveTweenForFlowerGears::xPos);
}

void MoveTweenForFlowerGears::onStart() {
    // Axes::X limits the move to x, so the zeros for y and z are not targets and pull nothing
    // there.
    engine::tween::tweener().moveTo(object(), {xPos, 0.0f, 0.0f},
                                    {.time = _time, .delay = delay, .ease = engine::tween::Ease::Linear, .loop = engine::tween::Loop::PingPong},
                                    engine::tween::Axes::X);
}
