#pragma once
// Animation: controllers driven by boolean parameters (animator.hpp).
#include "engine/anim/animator.hpp"

namespace engine::anim {

// Registers the components under their content names ("Animator"). Calling
// it again is harmless.
void registerTypes();

}  // namespace engine::anim
