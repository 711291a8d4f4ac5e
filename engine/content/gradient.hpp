#pragma once
// The content kind "gradient" (engine/core/gradient.hpp). In content, a
// gradient is an array of keys, each a colour ("#rrggbb", [r, g, b], ...) or
// {"color": <colour>, "time": t}; keys given as bare colours are spread
// evenly over 0..1. Key times must not go down.
//
//   "fogColorGradient": ["#ffd9e8", {"color": "#d9f0ff", "time": 0.5}, "#e8ffd9"]
namespace engine::content {

inline constexpr const char* kGradientKind = "gradient";

// Registers the kind with the loader; calling it again is harmless.
void registerGradientKind();

}  // namespace engine::content
