#pragma once
// An endless spin about one of the object's own axes: 360 turns in 900 s
// (144° a second), restarting without end, after an optional delay that is
// waited again once per cycle. x wins over y, y over z.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class RotateContinueTween : public engine::Component {
public:
    bool x = false;
    bool y = false;
    bool z = true;
    float delayy = 0.0f;
    std::string directionString = "null";  // the axis chosen when the spin starts

    static constexpr float kTurns = 360.0f;
    static constexpr float kTime = 900.0f;

    // The spin starts the first time the component is enabled.
    void onStart() override;

    static void describe(engine::TypeBuilder<RotateContinueTween>& t);
};
