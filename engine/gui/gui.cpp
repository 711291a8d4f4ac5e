/*
 * Ties each widget class to the string that content names it by; changing a string here leaves
 * content with the old one unmatched.
 */
#include "engine/gui/gui.hpp"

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
}

}  // namespace engine::gui
