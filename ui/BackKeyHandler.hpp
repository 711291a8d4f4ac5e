#pragma once
// The device's back key (Escape on the desktop) on the main menu: each press
// closes the panel on top, the help page first, then the sharing panel, then
// the skin or the level panel, then the settings panel. On the bare main menu
// and during a run it does nothing: the game has no quit of its own.
//
// Content: {"type": "BackKeyHandler", "mainMenuParent": "Canvas/MainMenuParent",
//           "settingsMenu": "Menus", "helpMenu": "Menus"}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "ui/MainMenuButtonController.hpp"
#include "ui/SettingsMenu.hpp"

// The menus the back key can find the game in. The first six keep their
// numbers; the game itself has no quit, control, story or warning menu.
enum class BackBtnState {
    mainMenu = 0,
    settingMenu = 1,
    quitMenu = 2,
    controlmenu = 3,
    storyMenu = 4,
    warningMenu = 5,
    helpMenu,
    skinMenu,
    levelMenu,
    shareMenu,
    gameplay,  // the main menu is gone: a run, or the level's end
};

class BackKeyHandler : public engine::Component {
public:
    engine::Ref<engine::Object> mainMenuParent;
    engine::Ref<SettingsMenu> settingsMenu;
    engine::Ref<MainMenuButtonController> helpMenu;

    // The menu on top now.
    BackBtnState currentBackState() const;
    // What one press of the back key does: closes the panel on top, if any.
    void BackBtnFunc();

    void onFrame() override;
    static void describe(engine::TypeBuilder<BackKeyHandler>& t);
};
