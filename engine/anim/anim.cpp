#include "engine/anim/anim.hpp"

namespace engine::anim {

void registerTypes() {
    registerType<Animator>("Animator");
    registerType<Figure>("Figure");
}

}  // namespace engine::anim
