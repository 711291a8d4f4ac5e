/*
 * Switches between two panels by showing one and hiding the other; the visible state lives in the
 * panels themselves, so helpShown() asks the panel, not a flag.
 */
#include "ui/MainMenuButtonController.hpp"

#include "ui/UiShow.hpp"

void MainMenuButtonController::describe(engine::TypeBuilder<MainMenuButtonController>& t) {
    t.field("Mainmenu", &MainMenuButtonController::Mainmenu);
    t.field("help", &MainMenuButtonController::help);
    t.handler("OnHelpMenu", &MainMenuButtonController::OnHelpMenu);
    t.handler("OnBackMenu", &MainMenuButtonController::OnBackMenu);
}

void MainMenuButtonController::onCreate() {
    // Sets both panels explicitly, so the start does not depend on how the scene left them.
    ui::show(Mainmenu, true);
    ui::show(help, false);
}

void MainMenuButtonController::OnHelpMenu() {
    ui::show(help, true);
    ui::show(Mainmenu, false);
}

void MainMenuButtonController::OnBackMenu() {
    ui::show(help, false);
    ui::show(Mainmenu, true);
}

bool MainMenuButtonController::helpShown() const { return ui::shown(help); }
