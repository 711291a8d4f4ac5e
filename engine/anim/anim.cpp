#include "engine/anim/anim.hpp"

namespace engine::anim {

void registerTypes() { registerType<Animator>("Animator"); }

}  // namespace engine::anim
