/*
 * Registers the shadow's colour and offset for reflection under their field names.
 */
#include "engine/gui/shadow.hpp"

namespace engine::gui {

void Shadow::describe(TypeBuilder<Shadow>& t) {
    t.field("effectColor", &Shadow::effectColor);
    t.field("effectDistance", &Shadow::effectDistance);
}

}  // namespace engine::gui
