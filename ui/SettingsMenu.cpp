/*
 * Turns button presses on the main menu into sounds, setting changes and shown or hidden scene
 * objects. The switch functions keep the current value in StaticChecks, write sound and vibration
 * through to the store, and then set their button pair from that value with showPair. The panel
 * functions record nothing about what is open: that is simply which objects are active, and
 * settingsOpen and its siblings read it back from the scene. Visibility changes go through
 * ui::show, so an object the scene lacks is skipped.
 */
#include "ui/SettingsMenu.hpp"

#include "engine/audio/player.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/rect.hpp"
#include "engine/store/store.hpp"
#include "engine/tween/tweener.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

// The strings are the keys the content uses, so renaming one here means renaming it there as well.
// canInitCheckRandomColorSkin is not registered.
void SettingsMenu::describe(engine::TypeBuilder<SettingsMenu>& t) {
    t.field("settingMenuParent", &SettingsMenu::settingMenuParent);
    t.field("settingOnBtn", &SettingsMenu::settingOnBtn);
    t.field("settingOffBtn", &SettingsMenu::settingOffBtn);
    t.field("soundOnBtn", &SettingsMenu::soundOnBtn);
    t.field("soundOffBtn", &SettingsMenu::soundOffBtn);
    t.field("vibrateOnBtn", &SettingsMenu::vibrateOnBtn);
    t.field("vibrateOffBtn", &SettingsMenu::vibrateOffBtn);
    t.field("randomColorSkinOnBtn", &SettingsMenu::randomColorSkinOnBtn);
    t.field("randomColorSkinOffBtn", &SettingsMenu::randomColorSkinOffBtn);
    t.field("randomColorSkinWatchAdBlockerImage", &SettingsMenu::randomColorSkinWatchAdBlockerImage);
    t.field("skinsMenuParent", &SettingsMenu::skinsMenuParent);
    t.field("levelsMenuParent", &SettingsMenu::levelsMenuParent);
    t.field("shareMenuParent", &SettingsMenu::shareMenuParent);
    t.field("skinBtn", &SettingsMenu::skinBtn);
    t.field("colorFullSkinBtn", &SettingsMenu::colorFullSkinBtn);
    t.field("tutorialTxt", &SettingsMenu::tutorialTxt);
    t.field("gameNameTxt", &SettingsMenu::gameNameTxt);
}

// Without the early return a value such as 2 would fail both tests below and hide both buttons,
// leaving nothing to press.
void SettingsMenu::showPair(int value, const engine::Ref<engine::Object>& on, const engine::Ref<engine::Object>& off) {
    if (value != 0 && value != 1) return;
    ui::show(on, value == 1);
    ui::show(off, value == 0);
}

// Passing the current setting works as a refresh: no click and no store write, but the buttons,
// volume and mute are still brought into line. With the setting at 1, a call with 0 clicks, stores
// 0, shows soundOffBtn, hides soundOnBtn and takes the volume to 0.
void SettingsMenu::SoundOnAndOffBtnFunc(int musicValue) {
    if (musicValue != StaticChecks::musicOnOrOff) {
        // The click is asked for before the sound goes off, so it is heard.
        SoundsAndSfxHandler::ButtonClickSFXPlay();
        StaticChecks::musicOnOrOff = musicValue;
        engine::store().setInt(stored_key::musicOnOrOff, musicValue);
    }
    const int setting = StaticChecks::musicOnOrOff;
    if (setting != 0 && setting != 1) return;
    showPair(setting, soundOnBtn, soundOffBtn);
    engine::audio::Player& sounds = engine::audio::player();
    sounds.setMasterVolume(setting == 1 ? 1.0f : 0.0f);
    // The mute is switched only where it disagrees with the setting.
    if (sounds.muted() != (setting == 0)) sounds.setMuted(setting == 0);
}

// Follows the sound switch, without a player to adjust: the same value again only refreshes the
// buttons.
void SettingsMenu::VibrateOnAndOffBtnFunc(int vibrateValue) {
    if (vibrateValue != StaticChecks::vibrateOnOrOff) {
        SoundsAndSfxHandler::ButtonClickSFXPlay();
        StaticChecks::vibrateOnOrOff = vibrateValue;
        engine::store().setInt(stored_key::vibrateOnOrOff, vibrateValue);
    }
    // Vibration requests read the setting themselves.
    showPair(StaticChecks::vibrateOnOrOff, vibrateOnBtn, vibrateOffBtn);
}

// Unlike the other two switches, this one does not compare with the current setting, so once the
// flag is spent a repeated value clicks again.
void SettingsMenu::RandomColorSkinBtnFunc(int randomSkinValue) {
    if (canInitCheckRandomColorSkin)
        canInitCheckRandomColorSkin = false;
    else
        SoundsAndSfxHandler::ButtonClickSFXPlay();
    // Not stored: every launch starts with the random colours off.
    StaticChecks::isRandomColorsSkinSelected = randomSkinValue;
    // Hidden whichever value is passed, so switching off removes it too.
    ui::show(randomColorSkinWatchAdBlockerImage, false);
    showPair(randomSkinValue, randomColorSkinOnBtn, randomColorSkinOffBtn);
}

// If this happens to be the first random-colour call, it uses up canInitCheckRandomColorSkin and
// plays no click.
void SettingsMenu::ColorfullSkinUnlockedFunc() {
    StaticChecks::isRandomColorsSkinUnlocked = true;
    RandomColorSkinBtnFunc(1);
}

void SettingsMenu::SettingMenuOnBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    // Set, not moved by: opening the panel again leaves them where they are.
    for (const auto* b : {&soundOnBtn, &soundOffBtn, &vibrateOnBtn, &vibrateOffBtn}) {
        // Covers both a missing button and one without a Rect. The two buttons of a pair can share
        // one position because showPair shows one of them at a time.
        if (auto* rect = *b ? (*b)->getComponent<engine::gui::Rect>() : nullptr)
            rect->anchoredPosition = (b == &soundOnBtn || b == &soundOffBtn) ? kSoundBtnPos : kVibrateBtnPos;
    }
    ui::show(settingOnBtn, false);
    ui::show(settingOffBtn, true);
    ui::show(settingMenuParent, true);
}

void SettingsMenu::SettingMenuOffBtnFunc() {
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    ui::show(settingOffBtn, false);
    ui::show(settingOnBtn, true);
    ui::show(settingMenuParent, false);
}

void SettingsMenu::SkinShowBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    ui::show(skinsMenuParent, true);
    for (const auto* o : {&settingOnBtn, &settingOffBtn, &skinBtn, &colorFullSkinBtn, &tutorialTxt, &gameNameTxt})
        ui::show(*o, false);
}

// Not an exact reverse of SkinShowBtnFunc: colorFullSkinBtn stays hidden, and the settings buttons
// return in their closed arrangement whatever was showing before.
void SettingsMenu::SkinHideBtnFunc() {
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    ui::show(skinsMenuParent, false);
    ui::show(settingOnBtn, true);
    ui::show(settingOffBtn, false);
    ui::show(skinBtn, true);
    ui::show(colorFullSkinBtn, false);
    ui::show(tutorialTxt, true);
    if (engine::Object* tutorial = tutorialTxt.get()) {
        // Its pulse held while the skin panel covered it goes on.
        engine::tween::Tweener& tweens = engine::tween::tweener();
        // With no tween on the text there is nothing to resume.
        if (const engine::tween::TweenId pulse = tweens.firstOf(*tutorial)) tweens.setRunning(pulse, true);
    }
    ui::show(gameNameTxt, true);
    // Leaves the settings panel closed, with its own close sound.
    SettingMenuOffBtnFunc();
}

// Only the panel itself changes; unlike SkinShowBtnFunc, this leaves the menu's other objects as
// they are.
void SettingsMenu::LevelsShowBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    ui::show(levelsMenuParent, true);
}

void SettingsMenu::LevelsHideBtnFunc() {
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    ui::show(levelsMenuParent, false);
}

void SettingsMenu::ShareMenuShowBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    ui::show(shareMenuParent, true);
}

void SettingsMenu::ShareMenuHideBtnFunc() {
    SoundsAndSfxHandler::CloseBtnSFXPlay();
    ui::show(shareMenuParent, false);
}
