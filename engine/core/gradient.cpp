/*
 * Blends colours between neighbouring keys and holds the end colours outside them; keys must be in
 * ascending time order.
 */
#include "engine/core/gradient.hpp"

#include <glm/common.hpp>

namespace engine {

Color Gradient::evaluate(float t) const {
    if (keys.empty()) return Color(1.0f);
    if (t <= keys.front().time) return keys.front().color;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            const float span = keys[i].time - keys[i - 1].time;
            // With keys at 0.2 and 0.6, t = 0.3 gives 0.1 / 0.4 = 0.25.
            const float f = span > 0 ? (t - keys[i - 1].time) / span : 1.0f;
            return glm::mix(keys[i - 1].color, keys[i].color, f);
        }
    }
    return keys.back().color;
}

}  // namespace engine
