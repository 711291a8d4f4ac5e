#include "engine/core/random.hpp"

namespace engine {

float Random::range(float min, float max) {
    if (!(max > min)) return min;
    // 24 random bits give every float in [0, 1] with both ends reachable.
    const auto bits = static_cast<std::uint32_t>(engine_() >> 40);
    const float unit = static_cast<float>(bits) / static_cast<float>((1u << 24) - 1u);
    return min + (max - min) * unit;
}

int Random::range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(engine_() % span));
}

Random& random() {
    static Random r;
    return r;
}

Vec3 Random::insideUnitSphere() {
    // Rejection from the cube: uniform in the ball, about two tries a point.
    for (;;) {
        const Vec3 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace engine
