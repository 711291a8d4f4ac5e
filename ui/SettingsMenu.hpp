#pragma once
// The main menu's settings and panels: the settings panel with its three
// switches (sound, vibration, random-colour skin), and the opening and
// closing of the skin and level panels. Each switch is a pair of buttons, the
// one shown for the current state passing the other state ("arg": 0 on the
// sound-on button). The level run controller's menu operations come here.
//
// Content: {"type": "SettingsMenu", "settingMenuParent": "Canvas/SettingMenuParent", "soundOnBtn": ..., ...}
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "ui/UiShow.hpp"

class SettingsMenu : public engine::Component {
public:
    // Where the settings panel puts its sound and vibration buttons, within
    // their parent, every time it opens.
    static inline const engine::Vec2 kSoundBtnPos{-150.0f, 500.0f};
    static inline const engine::Vec2 kVibrateBtnPos{150.0f, 500.0f};

    engine::Ref<engine::Object> settingMenuParent;
    engine::Ref<engine::Object> settingOnBtn, settingOffBtn;
    engine::Ref<engine::Object> soundOnBtn, soundOffBtn;
    engine::Ref<engine::Object> vibrateOnBtn, vibrateOffBtn;
    engine::Ref<engine::Object> randomColorSkinOnBtn, randomColorSkinOffBtn;
    engine::Ref<engine::Object> randomColorSkinWatchAdBlockerImage;
    engine::Ref<engine::Object> skinsMenuParent;   // the skin shop
    engine::Ref<engine::Object> levelsMenuParent;  // level select
    engine::Ref<engine::Object> shareMenuParent;   // sharing, feedback and links
    engine::Ref<engine::Object> skinBtn;
    engine::Ref<engine::Object> colorFullSkinBtn;
    engine::Ref<engine::Object> tutorialTxt;
    engine::Ref<engine::Object> gameNameTxt;

    // The next random-colour call is the level start's: it plays no click.
    bool canInitCheckRandomColorSkin = true;

    // The switches: 1 on, 0 off. A value that differs from the setting clicks
    // and is kept (sound and vibration are stored too); then the buttons show
    // the setting, and the sound setting sets the master volume and the
    // player's mute. Any other value changes no button.
    void SoundOnAndOffBtnFunc(int musicValue);
    void VibrateOnAndOffBtnFunc(int vibrateValue);
    void RandomColorSkinBtnFunc(int randomSkinValue);
    void ColorfullSkinUnlockedFunc();

    void SettingMenuOnBtnFunc();
    void SettingMenuOffBtnFunc();
    void SkinShowBtnFunc();
    void SkinHideBtnFunc();
    void LevelsShowBtnFunc();
    void LevelsHideBtnFunc();
    // The sharing panel over the settings panel.
    void ShareMenuShowBtnFunc();
    void ShareMenuHideBtnFunc();

    bool settingsOpen() const { return ui::shown(settingMenuParent); }
    bool skinsOpen() const { return ui::shown(skinsMenuParent); }
    bool levelsOpen() const { return ui::shown(levelsMenuParent); }
    bool shareOpen() const { return ui::shown(shareMenuParent); }

    static void describe(engine::TypeBuilder<SettingsMenu>& t);

private:
    // Shows `on` and hides `off` for 1, the other way round for 0.
    static void showPair(int value, const engine::Ref<engine::Object>& on, const engine::Ref<engine::Object>& off);
};
