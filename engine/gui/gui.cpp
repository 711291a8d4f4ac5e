/*
 * Ties each widget class to the type name content uses for it; ScrollView and GrowToText need
 * their own includes, since gui.hpp does not list them.
 */
#include "engine/gui/gui.hpp"

#include "engine/gui/grow_to_text.hpp"
#include "engine/gui/scroll_view.hpp"

namespace engine::gui {

void registerTypes() {
    registerType<Canvas>("Canvas");
    registerType<Rect>("Rect");
    registerType<Text>("Text");
    registerType<Image>("Image");
    registerType<Button>("Button");
    registerType<CornerGradient>("CornerGradient");
    registerType<Shadow>("Shadow");
    registerType<ScrollView>("ScrollView");
    registerType<GrowToText>("GrowToText");
}

}  // namespace engine::gui
