#pragma once
// One seedable random generator serves the whole game, so that a run with the
// same seed and the same input repeats exactly.
#include <cstdint>
#include <random>

#include "engine/core/types.hpp"

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : engine_(seed) {}
    void seed(std::uint64_t s) { engine_.seed(s); }
    // A float in [min, max] (both ends included).
    float range(float min, float max);
    // An int in [min, maxExclusive); min when the range is empty.
    int range(int min, int maxExclusive);
    // A float in [0, 1].
    float value() { return range(0.0f, 1.0f); }
    // A point uniformly distributed in the ball of radius 1.
    Vec3 insideUnitSphere();

private:
    std::mt19937_64 engine_;
};

Random& random();

}  // namespace engine
