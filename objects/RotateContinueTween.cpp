/*
 * Turns the axis flags into one endless relative rotation at start. The flags are read only there,
 * so changing them later does not redirect a running spin.
 */
#include "objects/RotateContinueTween.hpp"

#include "engine/tween/tweener.hpp"

void RotateContinueTween::describe(engine::TypeBuilder<RotateContinueTween>& t) {
    t.field("x", &RotateContinueTween::x);
    t.field("y", &RotateContinueTween::y);
    t.field("z", &RotateContinueTween::z);
    t.field("delayy", &RotateContinueTween::delayy, engine::FieldRule::NonNegative);
    t.field("directionString", &RotateContinueTween::directionString);
}

void RotateContinueTween::onStart() {
    // One axis is always chosen: with no flag set the spin still goes about z.
    const int axis = x ? 0 : y ? 1 : 2;
    static const char* const kNames[3] = {"x", "y", "z"};
    // A result only: it replaces any text set in content, and the spin does not read it.
    directionString.assign(kNames[axis]);
    engine::Vec3 turns(0.0f);
    turns[axis] = kTurns;
    engine::tween::tweener().rotateBy(object(), turns,
                                      {.time = kTime, .delay = delayy, .ease = engine::tween::Ease::Linear, .loop = engine::tween::Loop::Restart});
}
