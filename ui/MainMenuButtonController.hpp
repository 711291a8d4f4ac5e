#pragma once
// A two-panel switch: the menu panel and the help panel, one shown at a time.
// In the game scene it switches the settings panel's page and its help page.
//
// Content: {"type": "MainMenuButtonController", "Mainmenu": "...", "help": "..."}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class MainMenuButtonController : public engine::Component {
public:
    engine::Ref<engine::Object> Mainmenu;
    engine::Ref<engine::Object> help;

    void onCreate() override;
    void OnHelpMenu();
    void OnBackMenu();
    // The help panel is up (shown, and so is every parent of it).
    bool helpShown() const;

    static void describe(engine::TypeBuilder<MainMenuButtonController>& t);
};
