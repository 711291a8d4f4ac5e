#pragma once
// The level run controller: one per game scene, so one per level. It is the
// level's LevelRun (what the level's objects report reaches it there), it
// opens the level when the scene starts, starts the run on the play button,
// and drives the run through delayed game events (named in
// state/GameEvents.hpp). The flows it runs are parts of their own, each a
// component of the game scene with its own state and scene references, and
// each operation of theirs is handed over here in one line, under the name
// content buttons, the bot, the ad wrapper and the tests know:
//   LevelBoard   the block set placed for the level and its colours
//   CoinCounter  the balance, the level's coin count, the coin pop-ups
//   LevelEnd     the won and lost panels, the revive countdown, the ways out, confetti
//   LevelOffers  the rewarded offers and their payouts, the pop-up messages, the probe
//   SettingsMenu the main menu's settings and panels (ui/)
// What stays here: the level's opening and the play button, what the level's
// objects report, the events by name, and the feel of the run (buzz, camera
// shake, cheer-up text, the bullet).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/image.hpp"
#include "engine/gui/text.hpp"
#include "game/CoinCounter.hpp"
#include "game/LevelBoard.hpp"
#include "game/LevelEnd.hpp"
#include "game/LevelOffers.hpp"
#include "state/LevelRun.hpp"
#include "ui/BackKeyHandler.hpp"
#include "ui/SettingsMenu.hpp"

class GameplayManager : public engine::Component, public LevelRun {
public:
    // The controller of the loaded game scene (refreshed after every reload).
    static GameplayManager* _instance();
    static inline engine::Ref<GameplayManager> _mainInstance;
    // Seconds from the moment a level-end button appears until it takes a tap.
    static constexpr float kPanelTapDelay = LevelEnd::kPanelTapDelay;

    // The parts of the run.
    engine::Ref<LevelBoard> levelBoardRef;
    engine::Ref<CoinCounter> coinCounterRef;
    engine::Ref<LevelEnd> levelEndRef;
    engine::Ref<LevelOffers> levelOffersRef;
    engine::Ref<SettingsMenu> settingsMenuRef;  // the settings and the skin and level panels

    // The run's own scene references.
    engine::Ref<engine::Object> mainCameraRef;
    engine::Ref<engine::Object> hammerRef;
    engine::Ref<engine::gui::Text> currentLevelTxt;
    engine::Ref<engine::gui::Text> levelAtGameplayTxt;
    engine::Ref<engine::Object> mainMenuParent;
    engine::Ref<engine::Object> PlayerLifeStatusParent;
    engine::Ref<engine::Object> cheerUpDialogueParent;
    engine::Ref<engine::Object> playBtn;
    engine::Ref<engine::gui::Text> cheerUpTxt;
    engine::Ref<engine::gui::Image> cheerUpTxtBGImage;
    engine::TemplateRef bulletPrefab;
    engine::Ref<engine::Object> bulletSpawnPosRef, bulletDirectionPosRef;

    BackBtnState currentBackState = BackBtnState::mainMenu;
    bool isLoading = false;
    engine::Vec3 nextlevelBlockPosForCamera{0.0f};  // where the camera rig drifts to
    std::vector<std::string> cheerUpDialogues;

    void onCreate() override { attachAsCurrent(*this); }
    void onStart() override { InitialisationFunc(); }
    void onFrame() override;
    void onDestroy() override;

    // The level opens: every part back to a fresh level, the board placed,
    // the menus showing the settings.
    void InitialisationFunc();
    void PlayBtnFunc();

    // The board.
    void LoadLevelsGraphics() { toPart(levelBoardRef, &LevelBoard::LoadLevelsGraphics); }
    void GraphicsColorSetterFunc() { toPart(levelBoardRef, &LevelBoard::GraphicsColorSetterFunc); }
    void BackgroundColorSetterFunc() { toPart(levelBoardRef, &LevelBoard::BackgroundColorSetterFunc); }
    static int FindSerialwiseNumOfXByRoutineOfX(int n, int r) {
        return LevelBoard::FindSerialwiseNumOfXByRoutineOfX(n, r);
    }
    static int GetRoundOfX(int roundOf, int number) { return LevelBoard::GetRoundOfX(roundOf, number); }
    const std::vector<engine::Color>& outerColorTable() const {
        return levelBoardRef ? levelBoardRef->outerColorTable() : kNoColors;
    }
    const std::vector<engine::Color>& innerColorTable() const {
        return levelBoardRef ? levelBoardRef->innerColorTable() : kNoColors;
    }
    engine::Object* currentLevelGraphics() const {
        return levelBoardRef ? levelBoardRef->currentLevelGraphics() : nullptr;
    }

    // The menus, in their own component (ui/SettingsMenu): the three
    // switches, 1 on and 0 off, and the settings, skin and level panels.
    void SoundOnAndOffBtnFunc(int musicValue) override { toMenu(&SettingsMenu::SoundOnAndOffBtnFunc, musicValue); }
    void VibrateOnAndOffBtnFunc(int vibrateValue) { toMenu(&SettingsMenu::VibrateOnAndOffBtnFunc, vibrateValue); }
    void RandomColorSkinBtnFunc(int randomSkinValue) { toMenu(&SettingsMenu::RandomColorSkinBtnFunc, randomSkinValue); }
    void ColorfullSkinUnlockedFunc() { toMenu(&SettingsMenu::ColorfullSkinUnlockedFunc); }
    void SettingMenuOnBtnFunc() { toMenu(&SettingsMenu::SettingMenuOnBtnFunc); }
    void SettingMenuOffBtnFunc() { toMenu(&SettingsMenu::SettingMenuOffBtnFunc); }
    void SkinShowBtnFunc() { toMenu(&SettingsMenu::SkinShowBtnFunc); }
    void SkinHideBtnFunc() { toMenu(&SettingsMenu::SkinHideBtnFunc); }
    void LevelsShowBtnFunc() { toMenu(&SettingsMenu::LevelsShowBtnFunc); }
    void LevelsHideBtnFunc() { toMenu(&SettingsMenu::LevelsHideBtnFunc); }
    void ShareMenuShowBtnFunc() { toMenu(&SettingsMenu::ShareMenuShowBtnFunc); }
    void ShareMenuHideBtnFunc() { toMenu(&SettingsMenu::ShareMenuHideBtnFunc); }

    // A delayed game event by its name (state/GameEvents.hpp); the caller
    // starts it on the host of its choice. An unknown name ends after a frame.
    engine::Routine DelayGameplayManager(std::string purpose, float delaytime);
    // The events themselves, one routine each, run by the part they belong to.
    engine::Routine GameStartEvent(float delaytime);  // the input opens
    engine::Routine GameOverEvent(float d) { return routineOf(levelEndRef, &LevelEnd::GameOverEvent, d); }
    engine::Routine CoinCollectedEvent(float d) {
        return routineOf(coinCounterRef, &CoinCounter::CoinCollectedEvent, d);
    }
    engine::Routine LevelCompletedEvent(float d) { return routineOf(levelEndRef, &LevelEnd::LevelCompletedEvent, d); }
    engine::Routine ReviveEvent(float d) { return routineOf(levelEndRef, &LevelEnd::ReviveEvent, d); }
    engine::Routine InitNetCheckEvent(float d) { return routineOf(levelOffersRef, &LevelOffers::InitNetCheckEvent, d); }
    engine::Routine AutoOffPopUpPanelEvent(float d) {
        return routineOf(levelOffersRef, &LevelOffers::AutoOffPopUpPanelEvent, d);
    }
    // The effect of a kind (state/GameEvents.hpp) at a world position. A collected coin: a pop-up
    // there, and one more coin credited to the level.
    void CreateEfxFunc(engine::Vec3 _position, const std::string& purpose);

    // The end of a level (LevelEnd).
    void LevelCompletedFunc() { toPart(levelEndRef, &LevelEnd::LevelCompletedFunc); }
    engine::Routine GameOverFunc() { return routineOf(levelEndRef, &LevelEnd::GameOverFunc); }
    engine::Routine ReviveTimerFunc() { return routineOf(levelEndRef, &LevelEnd::ReviveTimerFunc); }
    engine::Routine LoadSceneCustom(int n) override { return routineOf(levelEndRef, &LevelEnd::LoadSceneCustom, n); }
    void NextLevelBtnFunc() { toPart(levelEndRef, &LevelEnd::NextLevelBtnFunc); }
    void ReplayBtnFunc() { toPart(levelEndRef, &LevelEnd::ReplayBtnFunc); }
    bool runLost() const { return levelEndRef && levelEndRef->runLost(); }
    void ShowConfetti(engine::Object* at, engine::Object* parent, const std::string& confettiType) {
        toPart(levelEndRef, &LevelEnd::ShowConfetti, at, parent, confettiType);
    }
    int confettiVariant() const { return levelEndRef ? levelEndRef->confettiVariant() : 0; }

    // The rewarded offers and the pop-up messages (LevelOffers).
    void HasInternetConnectionFunc(std::function<void()> whenOnline) override {
        toPart(levelOffersRef, &LevelOffers::HasInternetConnectionFunc, std::move(whenOnline));
    }
    void ReviveBtnFunc() { toPart(levelOffersRef, &LevelOffers::ReviveBtnFunc); }
    void coins2XBtnFunc() { toPart(levelOffersRef, &LevelOffers::coins2XBtnFunc); }
    void skipLevelBtnFunc() { toPart(levelOffersRef, &LevelOffers::skipLevelBtnFunc); }
    void RewardPassFunc(Reward reward) override { toPart(levelOffersRef, &LevelOffers::RewardPassFunc, reward); }
    void ReviveAdPassFunc() { toPart(levelOffersRef, &LevelOffers::ReviveAdPassFunc); }
    void Coins2XAdPassFunc() { toPart(levelOffersRef, &LevelOffers::Coins2XAdPassFunc); }
    void SkipLevelAdPassFunc() { toPart(levelOffersRef, &LevelOffers::SkipLevelAdPassFunc); }
    void AdFailFunc() override { toPart(levelOffersRef, &LevelOffers::AdFailFunc); }
    bool coinsMultiplied() const { return levelOffersRef && levelOffersRef->coinsMultiplied(); }
    void PopUpMsgParentEnableFunc(const std::string& key) {
        toPart(levelOffersRef, &LevelOffers::PopUpMsgParentEnableFunc, key);
    }
    void PopUpMsgParentDisableFunc() { toPart(levelOffersRef, &LevelOffers::PopUpMsgParentDisableFunc); }

    // Feedback: one vibration (100 and more: the device's default buzz), the
    // camera shake, and the free-standing effects the scene may trigger.
    void GamePlayVibrate(int vibratePercentage);
    void ShakeMainCameraFunc();
    engine::Routine ShowRandomCheerUpTextFunc();
    void FireBulletFunc();

    // What the level's objects report.
    void TargetReachedFunc(engine::Component& breaker) override;
    void ObstacleHitFunc(engine::Vec3 at) override;
    void HammerRestoredFunc() override;
    engine::Object* hammerObject() const override { return hammerRef.get(); }
    engine::Object* coinCollectEndPosObject() const override {
        return coinCounterRef ? coinCounterRef->coinCollectEndPosRef2d.get() : nullptr;
    }

    static void describe(engine::TypeBuilder<GameplayManager>& t);

private:
    static inline const std::vector<engine::Color> kNoColors;

    // Runs an operation of a part; a scene without that part has none to run.
    template <class Part, class... Params, class... Args>
    static void toPart(const engine::Ref<Part>& part, void (Part::*op)(Params...), Args&&... args) {
        if (Part* p = part.get()) (p->*op)(std::forward<Args>(args)...);
    }
    // A routine of a part; without the part, one that ends after a frame.
    template <class Part, class... Params, class... Args>
    engine::Routine routineOf(const engine::Ref<Part>& part, engine::Routine (Part::*op)(Params...), Args&&... args) {
        if (Part* p = part.get()) return (p->*op)(std::forward<Args>(args)...);
        return UnknownEvent();
    }
    template <class... Args>
    void toMenu(void (SettingsMenu::*op)(Args...), Args... args) {
        toPart(settingsMenuRef, op, args...);
    }
    engine::Routine UnknownEvent();
};
