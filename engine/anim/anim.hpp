#pragma once
// Animation: controllers driven by boolean parameters (animator.hpp) and
// the jointed figures they pose (figure.hpp).
#include "engine/anim/animator.hpp"
#include "engine/anim/figure.hpp"

namespace engine::anim {

// Registers the components under their content names ("Animator", "Figure"). Calling
// it again is harmless.
void registerTypes();

}  // namespace engine::anim
