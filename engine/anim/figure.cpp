#include "engine/anim/figure.hpp"

namespace engine::anim {

void Figure::describe(TypeBuilder<Figure>&) {}

}  // namespace engine::anim
