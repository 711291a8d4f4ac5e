/*
 * Blends four corner colours into the colour at one point, and registers those colours as fields.
 */
#include "engine/gui/corner_gradient.hpp"

#include <algorithm>
#include <cmath>

namespace engine::gui {

Color CornerGradient::colorAt(Vec2 uv) const {
    // std::clamp would let NaN through, so NaN is turned into 0 first, which is the left edge here
    // and the bottom edge below.
    const float u = std::isnan(uv.x) ? 0.0f : std::clamp(uv.x, 0.0f, 1.0f);
    const float v = std::isnan(uv.y) ? 0.0f : std::clamp(uv.y, 0.0f, 1.0f);
    const Color bottom = glm::mix(bottomLeft, bottomRight, u);
    const Color top = glm::mix(topLeft, topRight, u);
    return glm::mix(bottom, top, v);
}

void CornerGradient::describe(TypeBuilder<CornerGradient>& t) {
    t.field("topLeft", &CornerGradient::topLeft);
    t.field("topRight", &CornerGradient::topRight);
    t.field("bottomLeft", &CornerGradient::bottomLeft);
    t.field("bottomRight", &CornerGradient::bottomRight);
}

}  // namespace engine::gui
