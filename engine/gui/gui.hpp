#pragma once
// The engine's widgets: canvas, anchored rects, text, images with fill,
// buttons and the corner-gradient effect.
#include "engine/gui/button.hpp"
#include "engine/gui/canvas.hpp"
#include "engine/gui/corner_gradient.hpp"
#include "engine/gui/image.hpp"
#include "engine/gui/rect.hpp"
#include "engine/gui/shadow.hpp"
#include "engine/gui/text.hpp"

namespace engine::gui {

// Registers every widget type under its content name: "Canvas", "Rect",
// "Text", "Image", "Button", "CornerGradient", "Shadow", "ScrollView".
// Calling it again is harmless.
void registerTypes();

}  // namespace engine::gui
