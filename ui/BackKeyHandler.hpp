#pragma once
// The device's back key (Escape on the desktop): each press closes what is on
// top. First what the game's other parts put over everything (a video whose
// close button shows, as that button would; while it has none the key does
// nothing), then the message pop-up, then those parts' pop-ups (the new-skin
// pop-up), then on the main menu the help page, the sharing panel, the skin
// or the level panel, the settings panel. On the bare main menu, in a run and
// on the level-end panels it does nothing: the game has no quit of its own.
//
// Content: {"type": "BackKeyHandler", "mainMenuParent": "Canvas/MainMenuParent",
//           "settingsMenu": "Menus", "helpMenu": "Menus"}
#include <functional>
#include <vector>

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

    // Something above the menus that the back key may close: `closeIfOpen`
    // closes it and says true when it was open (or takes the key anyway).
    // The higher layer is asked first; it stays asked while `owner` lives.
    static void addCloser(int layer, const engine::Component& owner, std::function<bool()> closeIfOpen);
    static constexpr int kVideoLayer = 2;
    static constexpr int kPopUpLayer = 1;

    void onFrame() override;
    static void describe(engine::TypeBuilder<BackKeyHandler>& t);

private:
    struct Closer {
        int layer;
        engine::Ref<engine::Component> owner;
        std::function<bool()> closeIfOpen;
    };
    static inline std::vector<Closer> closers_;
    bool closeAbove(int minLayer, int maxLayer);
};
