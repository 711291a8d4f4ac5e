#pragma once
// The sun comes from one of two sides at each start, with equal chance: down
// at kPitch from the front left or the front right (kYaw either way).
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

class Random_Light_Direction : public engine::Component {
public:
    static constexpr float kPitch = 50.0f;  // degrees
    static constexpr float kYaw = 30.0f;    // degrees, to either side

    // The world rotation, as Euler angles in degrees, for a draw of 1 or 2.
    static engine::Vec3 directionFor(int draw);

    void onCreate() override;

    static void describe(engine::TypeBuilder<Random_Light_Direction>&) {}
};
