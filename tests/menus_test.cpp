// The main menu through the real game scene: the sound, vibration and
// random-colour switches, the settings, skin, level and help panels, the back
// key, and the settings as the launch and the level start take them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/audio/vibration.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/gui/rect.hpp"
#include "engine/input/input.hpp"
#include "engine/tween/tweener.hpp"
#include "game/GameplayManager.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "tests/game_support.hpp"
#include "ui/BackKeyHandler.hpp"
#include "ui/MainMenuButtonController.hpp"
#include "ui/SettingsMenu.hpp"
#include "engine/audio/recording_vibration.hpp"
#include "engine/audio/recording_player.hpp"

namespace {

using engine::Object;
using engine::Ref;

// gm and menu point into the world of the running session. atMenu() sets both. A test that calls
// launch() itself has to set menu before using it, and neither may be used once the session is
// reset or launched again.
class MenusTest : public testsupport::SoundGameTest {
public:
    // Looked up on each call, so it follows the current session. It is public because the back key
    // cases reach it through a MenusTest&, and a test class derived from MenusTest may not use a
    // protected member through a reference to its base.
    MainMenuButtonController& help() { return *session->world().findInstance<MainMenuButtonController>(); }

protected:
    // The main menu of a launch, with nothing recorded yet.
    GameplayManager& atMenu() {
        launch();
        gm = GameplayManager::_instance();
        EXPECT_NE(gm, nullptr);
        menu = gm->settingsMenuRef.get();
        EXPECT_NE(menu, nullptr);
        // Drops whatever the launch played, so the clip lists in the tests count from the menu on.
        // A test about the launch's own sounds must not come through here.
        sounds.clear();
        return *gm;
    }
    // True only if the object and all its parents are active. An empty reference counts as not
    // shown.
    static bool shown(const Ref<Object>& o) { return o && o->activeInHierarchy(); }
    // Shown once its panel is: the switches' buttons inside the closed settings panel.
    static bool set(const Ref<Object>& o) { return o && o->activeSelf(); }
    // The place relative to the anchors, which is what the settings panel sets. The object must
    // carry a Rect, as the result of the lookup is used unchecked.
    static engine::Vec2 position(const Ref<Object>& o) { return o->getComponent<engine::gui::Rect>()->anchoredPosition; }
    // The key is only handed to the input here; the step after it runs the frame in which the
    // handler can act on it. One call is therefore one complete press.
    void pressBack() {
        engine::input::input().backKey();
        session->step();
    }

    GameplayManager* gm = nullptr;
    SettingsMenu* menu = nullptr;
};

// One switch: its operation, its setting, its stored key and its buttons.
struct Switch {
    const char* name;
    // Pointers to members let one loop drive both switches. The object they apply to is supplied
    // at the call, so these constants outlive any single session.
    void (GameplayManager::*toggle)(int);
    // Points at a static of StaticChecks, so the value can be read without a manager or a menu.
    int* setting;
    const char* key;  // nullptr: not stored
    Ref<Object> SettingsMenu::*on;
    Ref<Object> SettingsMenu::*off;
};

const Switch kSound{"sound", &GameplayManager::SoundOnAndOffBtnFunc, &StaticChecks::musicOnOrOff,
                    stored_key::musicOnOrOff, &SettingsMenu::soundOnBtn, &SettingsMenu::soundOffBtn};
const Switch kVibration{"vibration", &GameplayManager::VibrateOnAndOffBtnFunc, &StaticChecks::vibrateOnOrOff,
                        stored_key::vibrateOnOrOff, &SettingsMenu::vibrateOnBtn, &SettingsMenu::vibrateOffBtn};

TEST_F(MenusTest, SwitchesClickAndStoreOnlyOnAChangeAndShowTheirSetting) {
    // Each case first brings the switch to `before` with the same operation, then wipes the traces
    // of that call and makes the call under test. For sound 1 to 0: the setting becomes 0, one
    // click is heard, 0 is stored and the off button shows.
    struct Case {
        const Switch* sw;
        int before, value;
        bool clicks;          // a click, and the value stored
        bool onShown, offShown;
    };
    // For a value other than 0 and 1 the expected buttons are those that `before` left: 7 after 1
    // still shows on, and -1 after 0 still shows off.
    const Case cases[] = {
        {&kSound, 1, 1, false, true, false},     {&kSound, 0, 0, false, false, true},
        {&kSound, 1, 0, true, false, true},      {&kSound, 0, 1, true, true, false},
        {&kSound, 1, 7, true, true, false},      // another value: kept and stored, no button changes
        {&kVibration, 1, 1, false, true, false}, {&kVibration, 0, 0, false, false, true},
        {&kVibration, 1, 0, true, false, true},  {&kVibration, 0, 1, true, true, false},
        {&kVibration, 0, -1, true, false, true},
    };
    GameplayManager& g = atMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sw->name) + " " + std::to_string(c.before) + " -> " + std::to_string(c.value));
        (g.*c.sw->toggle)(c.before);
        sounds.clear();
        // With the key gone, finding it afterwards proves that the second call wrote it. Otherwise
        // the preparing call could have left it there.
        engine::store().deleteKey(c.sw->key);

        (g.*c.sw->toggle)(c.value);
        EXPECT_EQ(*c.sw->setting, c.value);
        EXPECT_EQ(sounds.clips(), c.clicks ? std::vector<std::string>{"ButtonClick"} : std::vector<std::string>{});
        EXPECT_EQ(engine::store().hasKey(c.sw->key), c.clicks);
        if (c.clicks) {
            // The fallback -99 is a value no case uses, so a missing key cannot pass for a stored
            // one.
            EXPECT_EQ(engine::store().getInt(c.sw->key, -99), c.value);
        }
        EXPECT_EQ(set(menu->*c.sw->on), c.onShown);
        EXPECT_EQ(set(menu->*c.sw->off), c.offShown);
    }
}

TEST_F(MenusTest, SoundSwitchSetsTheVolumeAndTheMuteAfterItsClick) {
    GameplayManager& g = atMenu();
    ASSERT_FALSE(sounds.muted());
    g.SoundOnAndOffBtnFunc(0);
    // Fatal on failure, because the next check reads the first request and needs it to exist. It
    // also shows that switching off makes just one sound.
    ASSERT_EQ(sounds.requests().size(), 1u);
    // The click went out while the sound was still on, so it is heard.
    EXPECT_EQ(sounds.requests()[0], (engine::audio::RecordingPlayer::Request{"ButtonClick", false, 1.0f}));
    EXPECT_TRUE(sounds.muted());
    EXPECT_EQ(sounds.masterVolume(), 0.0f);

    g.SoundOnAndOffBtnFunc(0);  // already off: nothing toggles the mute back
    EXPECT_TRUE(sounds.muted());
    g.SoundOnAndOffBtnFunc(1);
    EXPECT_FALSE(sounds.muted());
    EXPECT_EQ(sounds.masterVolume(), 1.0f);

    // A value that is neither leaves the volume and the mute as they were.
    g.SoundOnAndOffBtnFunc(3);
    // The previous call left the sound on, so unmuted at full volume is the state that 3 has to
    // preserve.
    EXPECT_FALSE(sounds.muted());
    EXPECT_EQ(sounds.masterVolume(), 1.0f);
}

TEST_F(MenusTest, VibrationSwitchDropsEveryBuzzWhileOff) {
    GameplayManager& g = atMenu();
    // Installed by address after the launch, so the requests counted are those made from here on.
    engine::audio::RecordingVibrator buzz;
    engine::audio::setVibrator(&buzz);
    g.VibrateOnAndOffBtnFunc(0);
    g.GamePlayVibrate(40);
    g.GamePlayVibrate(100);
    EXPECT_TRUE(buzz.requests().empty());
    g.VibrateOnAndOffBtnFunc(1);
    g.GamePlayVibrate(40);
    // Exactly one request: the two calls made while off were dropped, not held back. Had they been
    // queued, there would be three.
    EXPECT_EQ(buzz.requests().size(), 1u);
    // The recorder is a local of this test, so it has to be unhooked before it goes out of scope,
    // or a dangling pointer would stay installed.
    engine::audio::setVibrator(nullptr);
}

TEST_F(MenusTest, RandomColourSwitchClicksAfterTheLevelStartAndIsNotStored) {
    GameplayManager& g = atMenu();
    // The level start's call played no click and hid the video blocker.
    EXPECT_FALSE(menu->canInitCheckRandomColorSkin);
    EXPECT_FALSE(set(menu->randomColorSkinWatchAdBlockerImage));
    EXPECT_TRUE(set(menu->randomColorSkinOffBtn));
    EXPECT_FALSE(set(menu->randomColorSkinOnBtn));

    // Unlike the sound and vibration switches, this one does not compare with the current value
    // first, so each of the three calls here clicks.
    g.RandomColorSkinBtnFunc(1);
    EXPECT_EQ(StaticChecks::isRandomColorsSkinSelected, 1);
    EXPECT_TRUE(set(menu->randomColorSkinOnBtn));
    EXPECT_FALSE(set(menu->randomColorSkinOffBtn));
    g.RandomColorSkinBtnFunc(1);  // the same again still clicks
    g.RandomColorSkinBtnFunc(5);  // kept, and no button changes
    EXPECT_EQ(StaticChecks::isRandomColorsSkinSelected, 5);
    EXPECT_TRUE(set(menu->randomColorSkinOnBtn));
    EXPECT_EQ(sounds.clips(), (std::vector<std::string>{"ButtonClick", "ButtonClick", "ButtonClick"}));

    // Locked and deselected first, so that the checks below can only pass through the unlocking
    // call. That call both unlocks the skin and selects it, with a single click.
    StaticChecks::isRandomColorsSkinUnlocked = false;
    g.RandomColorSkinBtnFunc(0);
    sounds.clear();
    g.ColorfullSkinUnlockedFunc();
    EXPECT_TRUE(StaticChecks::isRandomColorsSkinUnlocked);
    EXPECT_EQ(StaticChecks::isRandomColorsSkinSelected, 1);
    EXPECT_EQ(sounds.clips(), std::vector<std::string>{"ButtonClick"});
}

TEST_F(MenusTest, SettingsPanelPlacesItsButtonsAtTheSamePlaceEveryTime) {
    GameplayManager& g = atMenu();
    // The panel is opened twice without closing in between, and the buttons are nudged before each
    // opening. A placement relative to the current position would carry the nudges along; absolute
    // placement ends at the same spot.
    for (int opening = 0; opening < 2; ++opening) {
        // Wherever they were left, opening puts them back.
        for (auto b : {&SettingsMenu::soundOnBtn, &SettingsMenu::vibrateOffBtn})
            (menu->*b)->getComponent<engine::gui::Rect>()->anchoredPosition += engine::Vec2(40, -25);
        g.SettingMenuOnBtnFunc();
    }
    // Both buttons of a switch share one place, so flipping the switch swaps them on the spot.
    for (auto b : {&SettingsMenu::soundOnBtn, &SettingsMenu::soundOffBtn})
        EXPECT_EQ(position(menu->*b), engine::Vec2(-150, 500));
    for (auto b : {&SettingsMenu::vibrateOnBtn, &SettingsMenu::vibrateOffBtn})
        EXPECT_EQ(position(menu->*b), engine::Vec2(150, 500));
    EXPECT_TRUE(shown(menu->settingMenuParent));
    EXPECT_FALSE(shown(menu->settingOnBtn));
    EXPECT_TRUE(menu->settingOffBtn->activeSelf());

    g.SettingMenuOffBtnFunc();
    EXPECT_FALSE(shown(menu->settingMenuParent));
    EXPECT_TRUE(shown(menu->settingOnBtn));
    EXPECT_FALSE(menu->settingOffBtn->activeSelf());
    // Two clicks for the two openings, then one close sound. Opening a panel that is already open
    // still clicks.
    EXPECT_EQ(sounds.clips(), (std::vector<std::string>{"ButtonClick", "ButtonClick", "CloseBtn"}));
}

TEST_F(MenusTest, SkinPanelHidesTheMenuAndItsCloseClosesTheSettingsWithTwoCloseSounds) {
    GameplayManager& g = atMenu();
    // Both passes run in one session, so the second also shows that the first close left a menu
    // that can be used again.
    for (const bool settingsOpen : {false, true}) {
        SCOPED_TRACE(settingsOpen ? "settings open" : "settings closed");
        if (settingsOpen) g.SettingMenuOnBtnFunc();
        // Turned on by hand so that hiding it can be seen. It is expected to stay hidden after the
        // close, unlike the other menu items.
        menu->colorFullSkinBtn->setActive(true);
        sounds.clear();
        g.SkinShowBtnFunc();
        EXPECT_EQ(sounds.clips(), std::vector<std::string>{"ButtonClick"});
        EXPECT_TRUE(shown(menu->skinsMenuParent));
        for (auto o : {&SettingsMenu::settingOnBtn, &SettingsMenu::settingOffBtn, &SettingsMenu::skinBtn,
                       &SettingsMenu::colorFullSkinBtn, &SettingsMenu::tutorialTxt, &SettingsMenu::gameNameTxt})
            EXPECT_FALSE((menu->*o)->activeSelf());

        // The tutorial's pulse, held meanwhile, goes on when the panel closes.
        engine::tween::Tweener& tweens = engine::tween::tweener();
        const engine::tween::TweenId pulse = tweens.firstOf(*menu->tutorialTxt);
        ASSERT_TRUE(static_cast<bool>(pulse));
        // The test itself holds the pulse here, so finding it running after the close can only be
        // the work of SkinHideBtnFunc.
        tweens.setRunning(pulse, false);

        sounds.clear();
        g.SkinHideBtnFunc();
        // Two close sounds even in the pass where the settings were never opened: closing the
        // skins closes the settings unconditionally.
        EXPECT_EQ(sounds.clips(), (std::vector<std::string>{"CloseBtn", "CloseBtn"}));
        EXPECT_FALSE(shown(menu->skinsMenuParent));
        EXPECT_FALSE(shown(menu->settingMenuParent));
        EXPECT_TRUE(tweens.isRunning(pulse));
        for (auto o : {&SettingsMenu::settingOnBtn, &SettingsMenu::skinBtn, &SettingsMenu::tutorialTxt,
                       &SettingsMenu::gameNameTxt})
            EXPECT_TRUE(shown(menu->*o));
        EXPECT_FALSE(menu->settingOffBtn->activeSelf());
        EXPECT_FALSE(menu->colorFullSkinBtn->activeSelf());
    }
}

TEST_F(MenusTest, LevelPanelOpensWithAClickAndClosesWithTheCloseSound) {
    GameplayManager& g = atMenu();
    g.LevelsShowBtnFunc();
    EXPECT_TRUE(shown(menu->levelsMenuParent));
    g.LevelsHideBtnFunc();
    EXPECT_FALSE(shown(menu->levelsMenuParent));
    EXPECT_EQ(sounds.clips(), (std::vector<std::string>{"ButtonClick", "CloseBtn"}));
}

TEST_F(MenusTest, HelpPageIsReachedFromTheSettingsButtonsAndComesBack) {
    atMenu();
    // Pressed by handler name through the session instead of calling the function, so the way from
    // the scene's button to its handler is covered as well.
    ASSERT_TRUE(session->press("SettingMenuOnBtnFunc"));
    session->step();
    ASSERT_TRUE(session->press("OnHelpMenu"));
    EXPECT_TRUE(help().helpShown());
    EXPECT_FALSE(help().Mainmenu->activeSelf());
    ASSERT_TRUE(session->press("OnBackMenu"));
    EXPECT_FALSE(help().helpShown());
    EXPECT_TRUE(shown(help().Mainmenu));
    // No sound of its own: the one click opened the settings.
    EXPECT_EQ(sounds.clips(), std::vector<std::string>{"ButtonClick"});
}

TEST_F(MenusTest, BackKeyClosesOnePanelPerPressFromTheTop) {
    struct Case {
        const char* name;
        std::function<void(GameplayManager&, MenusTest&)> open;
        // What is still open after each press, top first; empty: nothing.
        std::vector<BackBtnState> after;
        std::vector<std::string> sounds;  // of all the presses
    };
    const Case cases[] = {
        {"bare main menu", [](GameplayManager&, MenusTest&) {}, {BackBtnState::mainMenu}, {}},
        {"settings", [](GameplayManager& g, MenusTest&) { g.SettingMenuOnBtnFunc(); },
         {BackBtnState::mainMenu, BackBtnState::mainMenu}, {"CloseBtn"}},
        {"help over settings",
         [](GameplayManager& g, MenusTest& t) {
             g.SettingMenuOnBtnFunc();
             t.help().OnHelpMenu();
         },
         {BackBtnState::settingMenu, BackBtnState::mainMenu, BackBtnState::mainMenu}, {"CloseBtn"}},
        {"skins", [](GameplayManager& g, MenusTest&) { g.SkinShowBtnFunc(); }, {BackBtnState::mainMenu},
         {"CloseBtn", "CloseBtn"}},
        {"levels", [](GameplayManager& g, MenusTest&) { g.LevelsShowBtnFunc(); }, {BackBtnState::mainMenu},
         {"CloseBtn"}},
        {"a run", [](GameplayManager& g, MenusTest&) { g.PlayBtnFunc(); },
         {BackBtnState::gameplay, BackBtnState::gameplay}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own launch, since panels left open by one would change what the next
        // one closes.
        GameplayManager& g = atMenu();
        const BackKeyHandler& back = *session->world().findInstance<BackKeyHandler>();
        c.open(g, *this);
        session->step();
        // Removes the sounds of opening the panel, so only those of the back presses are compared.
        sounds.clear();
        for (const BackBtnState expected : c.after) {
            pressBack();
            EXPECT_EQ(back.currentBackState(), expected);
        }
        EXPECT_EQ(sounds.clips(), c.sounds);
        if (c.after.back() == BackBtnState::mainMenu) {
            EXPECT_TRUE(shown(menu->settingOnBtn));
            EXPECT_TRUE(shown(menu->skinBtn));
        }
        // Ends the session before the next round launches another. The references g and back
        // belong to it and go out of scope here too.
        session.reset();
    }
}

TEST_F(MenusTest, LevelStartTakesTheStoredSettingsWithoutClickOrStore) {
    // The store is filled before the launch, because the launch is what reads it.
    testsupport::seedStore(dir.path(), {{stored_key::musicOnOrOff, 0}, {stored_key::vibrateOnOrOff, 0}});
    launch();
    menu = GameplayManager::_instance()->settingsMenuRef.get();
    // This test launches directly, since atMenu() would clear the sounds and a click at the start
    // would go unnoticed.
    EXPECT_EQ(sounds.clips(), std::vector<std::string>{});
    EXPECT_TRUE(sounds.muted());
    EXPECT_EQ(sounds.masterVolume(), 0.0f);
    EXPECT_TRUE(menu->soundOffBtn->activeSelf());
    EXPECT_FALSE(menu->soundOnBtn->activeSelf());
    EXPECT_TRUE(menu->vibrateOffBtn->activeSelf());
    EXPECT_FALSE(menu->vibrateOnBtn->activeSelf());
}

TEST_F(MenusTest, FirstLevelStartStoresNoSetting) {
    atMenu();
    // No store is seeded here, so the settings come from their defaults, and taking a default must
    // not write it.
    EXPECT_FALSE(engine::store().hasKey(stored_key::musicOnOrOff));
    EXPECT_FALSE(engine::store().hasKey(stored_key::vibrateOnOrOff));
    EXPECT_TRUE(shown(menu->settingOnBtn));
    EXPECT_FALSE(sounds.muted());
}

TEST_F(MenusTest, StoredSwitchOtherThanZeroOrOneReadsAsOnWithAWarning) {
    testsupport::seedStore(dir.path(), {{stored_key::musicOnOrOff, 7}, {stored_key::vibrateOnOrOff, -1}});
    // Must exist before the launch, as the warnings come while the stored settings are read.
    engine::log::Capture log;
    launch();
    // Stored values are normalised on reading: both 7 and -1 become 1. A switch called with such a
    // value during play keeps it instead.
    EXPECT_EQ(StaticChecks::musicOnOrOff, 1);
    EXPECT_EQ(StaticChecks::vibrateOnOrOff, 1);
    EXPECT_EQ(log.count("stored \"musicOnOrOff\" is 7"), 1u);
    EXPECT_EQ(log.count("stored \"vibrateOnOrOff\" is -1"), 1u);
    menu = GameplayManager::_instance()->settingsMenuRef.get();
    EXPECT_TRUE(menu->soundOnBtn->activeSelf());
    EXPECT_TRUE(menu->vibrateOnBtn->activeSelf());
    EXPECT_FALSE(sounds.muted());
    // Nothing is rewritten behind the player's back; the next press mends it.
    EXPECT_EQ(engine::store().getInt(stored_key::musicOnOrOff, 0), 7);
}

}  // namespace
