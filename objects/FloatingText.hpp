#pragma once
// A short-lived pop-up: from its creation it rises 5 units with a slight
// random sideways drift (over 1 s, overshooting a little at the top) and
// removes itself after `destroyDelay` seconds.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class FloatingText : public engine::Component {
public:
    float destroyDelay = 1.0f;

    static constexpr float kRise = 5.0f;
    static constexpr float kDrift = 0.3f;  // sideways, either way
    static constexpr float kRiseTime = 1.0f;

    void onCreate() override;
    void onEnable() override {}
    // The pop-up shows what its template shows; a text handed to it changes nothing.
    void SetText(const std::string&) {}

    static void describe(engine::TypeBuilder<FloatingText>& t);
};
