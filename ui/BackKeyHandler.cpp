/*
 * Turns a back press into at most one call on the menu that owns the open panel. The state is
 * worked out afresh from what is shown at each press, so nothing is remembered between presses and
 * no panel has to report opening or closing.
 */
#include "ui/BackKeyHandler.hpp"

#include "engine/input/input.hpp"
#include "ui/UiShow.hpp"

void BackKeyHandler::describe(engine::TypeBuilder<BackKeyHandler>& t) {
    t.field("mainMenuParent", &BackKeyHandler::mainMenuParent);
    t.field("settingsMenu", &BackKeyHandler::settingsMenu);
    t.field("helpMenu", &BackKeyHandler::helpMenu);
}

BackBtnState BackKeyHandler::currentBackState() const {
    // The order of these tests is the priority: if shareOpen() and settingsOpen() both hold,
    // shareMenu is returned and settings waits for a later press.
    if (!ui::shown(mainMenuParent)) return BackBtnState::gameplay;
    if (helpMenu && helpMenu->helpShown()) return BackBtnState::helpMenu;
    if (const SettingsMenu* menu = settingsMenu.get()) {
        if (menu->shareOpen()) return BackBtnState::shareMenu;
        if (menu->skinsOpen()) return BackBtnState::skinMenu;
        if (menu->levelsOpen()) return BackBtnState::levelMenu;
        if (menu->settingsOpen()) return BackBtnState::settingMenu;
    }
    return BackBtnState::mainMenu;
}

void BackKeyHandler::BackBtnFunc() {
    switch (currentBackState()) {
        // These dereferences need no null check, because currentBackState() returns a panel's
        // state only after finding its reference set.
        case BackBtnState::helpMenu: helpMenu->OnBackMenu(); break;
        case BackBtnState::shareMenu: settingsMenu->ShareMenuHideBtnFunc(); break;
        case BackBtnState::skinMenu: settingsMenu->SkinHideBtnFunc(); break;
        case BackBtnState::levelMenu: settingsMenu->LevelsHideBtnFunc(); break;
        case BackBtnState::settingMenu: settingsMenu->SettingMenuOffBtnFunc(); break;
        default: break;
    }
}

void BackKeyHandler::onFrame() {
    if (engine::input::input().backPressedThisFrame()) BackBtnFunc();
}
