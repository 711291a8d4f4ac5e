#pragma once
// A drop shadow under the text on the same object: the text drawn once more,
// first, in the shadow's colour and moved by its distance (canvas units, y
// up). It goes and comes with its text; switched off with its enabled flag.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

namespace engine::gui {

class Shadow : public Component {
public:
    Color effectColor{0.0f, 0.0f, 0.0f, 0.5f};  // its alpha is multiplied by the text's
    Vec2 effectDistance{1.0f, -1.0f};

    static void describe(TypeBuilder<Shadow>& t);
};

}  // namespace engine::gui
