#pragma once
// Animation: controllers driven by boolean parameters (animator.hpp,
// controller.hpp), the jointed figures they pose (figure.hpp, skeleton.hpp),
// the objects that ride on a figure's joints (joint_attachment.hpp) and the
// frame step that runs them (anim_system.hpp).
#include "engine/anim/animator.hpp"
#include "engine/anim/controller.hpp"
#include "engine/anim/figure.hpp"
#include "engine/anim/joint_attachment.hpp"

namespace engine::anim {

// Registers the components under their content names ("Animator", "Figure",
// "JointAttachment") and the content kinds of their fields. Calling it again
// is harmless. The content loader reads the controllers of its directory
// (content/animators) into controllers() before its scenes and templates.
void registerTypes();

}  // namespace engine::anim
