#pragma once
// Closing a panel of the main menu (the skin shop, level select). The game
// scene's level run controller opens and closes these panels, together with
// what opening one hides; a close button inside a panel's template cannot
// name the controller, so the panel's handler asks it here for the
// operation by name. A scene whose controller has no such operation gets
// the panel closed by itself, with the close sound.
#include <string_view>

namespace engine {
class Object;
}

void closeMenuPanel(engine::Object& panel, std::string_view controllerOperation);
