#pragma once
// Closing a panel of the main menu (the skin shop, level select). The
// settings menu of the scene (ui/SettingsMenu) opens and closes these panels,
// together with what opening one hides; a close button inside a panel's
// template cannot name scene objects, so the panel's handler finds the menu
// and runs its `hide` operation. A scene without the settings menu gets the
// panel closed by itself, with the close sound.
namespace engine {
class Object;
}
class SettingsMenu;

void closeMenuPanel(engine::Object& panel, void (SettingsMenu::*hide)());
