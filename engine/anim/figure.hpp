#pragma once
// A jointed figure (head, torso, arms, legs, hands, feet) drawn from the
// procedural meshes, posed by the Animator on its object or an ancestor.
//
// Content:  {"type": "Figure", "material": "Skin", "color": "#ffd0a0"}
//
// Like a mesh renderer, a figure draws with a shared material; setColor
// gives this figure its own copy first, so that recolouring one rival does
// not recolour the others.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

namespace engine::anim {

class Figure : public Component {
public:
    Figure() = default;
    static void describe(TypeBuilder<Figure>& t);

    void setColor(const Color& color) { color_ = color; }
    Color color() const { return color_; }

private:
    Color color_{1.0f};
};

}  // namespace engine::anim
