#pragma once
// A repeating scale pulse: the scale jolts by (0.5, 0.5, 0) and wobbles back
// over 1 s, once every 1.5 s (a 0.5 s pause before each pulse), alternately
// played forwards and backwards.
#include "engine/core/component.hpp"

class punchScaleTween : public engine::Component {
public:
    static constexpr float kTime = 1.0f;
    static constexpr float kPause = 0.5f;

    void onStart() override;
};
