/*
 * Hands a panel's closing to the scene's settings menu through a member function pointer, or hides
 * the panel itself when no menu is found.
 */
#include "progress/MenuPanel.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "ui/SettingsMenu.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

void closeMenuPanel(engine::Object& panel, void (SettingsMenu::*hide)()) {
    if (SettingsMenu* menu = panel.world().findInstance<SettingsMenu>()) {
        (menu->*hide)();
        return;
    }
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    panel.setActive(false);
}
