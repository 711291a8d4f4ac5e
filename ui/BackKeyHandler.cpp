/*
 * Turns a back press into at most one close. onFrame polls the input and calls BackBtnFunc, which
 * tries registered closers, the message pop-up and the menu panels in turn, stopping at the first
 * that takes the key. The closer list is static, so every handler instance shares it.
 */
#include "ui/BackKeyHandler.hpp"

#include "engine/input/input.hpp"
#include "ui/PopUpMessage.hpp"
#include "ui/UiShow.hpp"

void BackKeyHandler::describe(engine::TypeBuilder<BackKeyHandler>& t) {
    t.field("mainMenuParent", &BackKeyHandler::mainMenuParent);
    t.field("settingsMenu", &BackKeyHandler::settingsMenu);
    t.field("helpMenu", &BackKeyHandler::helpMenu);
}

BackBtnState BackKeyHandler::currentBackState() const {
    // Tested first, so with the main menu hidden no panel below is considered.
    if (!ui::shown(mainMenuParent)) return BackBtnState::gameplay;
    if (helpMenu && helpMenu->helpShown()) return BackBtnState::helpMenu;
    if (const SettingsMenu* menu = settingsMenu.get()) {
        // Sharing lies over the settings panel, so both can be shown; testing it first closes the
        // upper one.
        if (menu->shareOpen()) return BackBtnState::shareMenu;
        if (menu->skinsOpen()) return BackBtnState::skinMenu;
        if (menu->levelsOpen()) return BackBtnState::levelMenu;
        if (menu->settingsOpen()) return BackBtnState::settingMenu;
    }
    return BackBtnState::mainMenu;
}

void BackKeyHandler::addCloser(int layer, const engine::Component& owner, std::function<bool()> closeIfOpen) {
    // Entries whose owner has died are dropped here and in closeAbove; nothing else unregisters
    // them.
    std::erase_if(closers_, [](const Closer& c) { return !c.owner; });
    closers_.push_back({layer, engine::Ref<engine::Component>(const_cast<engine::Component*>(&owner)), std::move(closeIfOpen)});
}

bool BackKeyHandler::closeAbove(int minLayer, int maxLayer) {
    std::erase_if(closers_, [](const Closer& c) { return !c.owner; });
    // Iterates over a copy, since a callback may register closers and reallocate the list. Within
    // a layer, the earliest registered is asked first.
    for (int layer = maxLayer; layer >= minLayer; --layer)
        for (const Closer& c : std::vector<Closer>(closers_))
            if (c.layer == layer && c.owner && c.closeIfOpen()) return true;
    return false;
}

void BackKeyHandler::BackBtnFunc() {
    // Equal bounds ask one layer only, leaving room for the message pop-up between layers 2 and 1.
    if (closeAbove(kVideoLayer, kVideoLayer)) return;
    if (PopUpMessage* popUp = object().getComponent<PopUpMessage>(); popUp && ui::shown(popUp->popUpMsgParent)) {
        popUp->PopUpMsgParentDisableFunc();
        return;
    }
    if (closeAbove(kPopUpLayer, kPopUpLayer)) return;
    switch (currentBackState()) {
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
