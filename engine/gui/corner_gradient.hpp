#pragma once
// The four-corner gradient effect on a text or an image.
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

namespace engine::gui {

// Colours the four corners of the text or image on its object; switched on
// and off with the component's enabled flag.
class CornerGradient : public Component {
public:
    Color topLeft{1.0f, 1.0f, 1.0f, 1.0f};
    Color topRight{1.0f, 1.0f, 1.0f, 1.0f};
    Color bottomLeft{1.0f, 1.0f, 1.0f, 1.0f};
    Color bottomRight{1.0f, 1.0f, 1.0f, 1.0f};

    // The colour at uv within the rect: (0,0) bottom-left, (1,1) top-right,
    // blended bilinearly. uv is clamped to 0..1.
    Color colorAt(Vec2 uv) const;

    static void describe(TypeBuilder<CornerGradient>& t);
};

}  // namespace engine::gui
