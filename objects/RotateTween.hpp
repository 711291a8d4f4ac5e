#pragma once
// An endless spin about the object's own z axis: 360 turns in 500 s (259.2°
// a second), after a delay of 0, 1 or 2 whole seconds chosen at random, so
// that a row of spinners does not turn in step. The delay is waited again
// once per cycle.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class RotateTween : public engine::Component {
public:
    float delayy = 0.0f;  // chosen when the spin starts

    static constexpr float kTurns = 360.0f;
    static constexpr float kTime = 500.0f;

    void onStart() override;

    static void describe(engine::TypeBuilder<RotateTween>& t);
};
