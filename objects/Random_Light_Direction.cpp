/*
 * Picks one of two fixed rotations at creation.
 */
#include "objects/Random_Light_Direction.hpp"

#include "engine/core/object.hpp"
#include "engine/core/random.hpp"

engine::Vec3 Random_Light_Direction::directionFor(int draw) {
    return {kPitch, draw == 1 ? kYaw : -kYaw, 0.0f};
}

void Random_Light_Direction::onCreate() {
    // The upper bound is left out: the draw is 1 or 2, giving a yaw of 30 or -30 degrees.
    const int draw = engine::random().range(1, 3);
    object().setEulerAngles(directionFor(draw));
}
