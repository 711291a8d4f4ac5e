#pragma once
// The level run controller: one per game scene, so one per level. It prepares
// the level when the scene is created, shows the coin balance every frame,
// starts the run on the play button, and drives the run through delayed game
// events (named in state/GameEvents.hpp). It is the level's LevelRun: what the
// level's objects report reaches it there.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/gradient.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/render/material.hpp"
#include "engine/services/analytics.hpp"
#include "engine/gui/image.hpp"
#include "engine/gui/text.hpp"
#include "state/LevelRun.hpp"
#include "ui/BackKeyHandler.hpp"
#include "ui/PopUpMessage.hpp"
#include "ui/SettingsMenu.hpp"

class GameplayManager : public engine::Component, public LevelRun {
public:
    // The controller of the loaded game scene (refreshed after every reload).
    static GameplayManager* _instance();
    static inline engine::Ref<GameplayManager> _mainInstance;
    static inline int currentOuterColor = 0;
    static inline int currentInnerColor = 0;
    // Seconds from the moment a level-end button appears until it takes a tap.
    static constexpr float kPanelTapDelay = 0.3f;

    // Scene references.
    float reviveAnimationTime = 3;
    engine::Ref<engine::Object> mainCameraRef;
    engine::Ref<engine::Object> coinCollectEndPosRef3d;
    engine::Ref<engine::Object> coinCollectEndPosRef2d;
    engine::Ref<engine::Object> hammerRef;
    engine::TemplateRef popUpTextPrefab;  // the pop-up of each credited coin
    engine::Ref<engine::gui::Text> currentLevelTxt;
    engine::Ref<engine::gui::Text> levelAtGameplayTxt;
    engine::Ref<engine::gui::Text> totalCoinsTxt;
    engine::Ref<engine::gui::Text> collectedCoinsTxt;
    engine::Ref<engine::gui::Text> reviveCountDownTxt;
    engine::Ref<engine::Object> allLevelGraphicParent;
    engine::Ref<engine::Object> mainMenuParent;
    engine::Ref<engine::Object> reviveCountDownParent;
    engine::Ref<engine::Object> PlayerLifeStatusParent;
    engine::Ref<engine::Object> cheerUpDialogueParent;
    engine::Ref<engine::Object> collectedCoinsStatusParent;
    engine::Ref<engine::Object> playBtn;
    // The menus: the settings and the skin and level panels, and the pop-up message.
    engine::Ref<SettingsMenu> settingsMenuRef;
    engine::Ref<PopUpMessage> popUpMessageRef;

    // The level-end panel: its title, a hidden progress label, and five buttons.
    engine::Ref<engine::Object> levelPassFailMenuParent;
    engine::Ref<engine::gui::Text> passOrFailTxt;
    engine::Ref<engine::gui::Text> XPercentCompletedTxt;
    engine::Ref<engine::Object> nextLevelBtn, reviveBtn, coins2xBtn, skipLevelBtn, replayBtn;

    // Celebrations and effects.
    engine::TemplateRef bulletPrefab;
    engine::Ref<engine::Object> bulletSpawnPosRef, bulletDirectionPosRef;
    engine::Ref<engine::Object> LevelCompletedDirectionalconfettiEfxLeftPosRef;
    engine::Ref<engine::Object> LevelCompletedDirectionalconfettiEfxRightPosRef;
    engine::Ref<engine::Object> LevelCompletedExplosionconfettiEfxPosRef;
    engine::Ref<engine::Object> All_Position_Reference_Objs_Parent;
    std::vector<engine::TemplateRef> LevelCompletedconfettiDirectoinalEfx;
    std::vector<engine::TemplateRef> LevelCompletedconfettiExplotionEfx;
    std::vector<engine::TemplateRef> LevelCompletedconfettiFountainEfx;
    engine::Ref<engine::gui::Text> cheerUpTxt;
    engine::Ref<engine::gui::Image> cheerUpTxtBGImage;

    // Level assembly and colour themes.
    engine::Ref<engine::Object> levelGraphicsStartSpawnPosRef;
    std::vector<engine::TemplateRef> lowLevelsGraphicsPrefabs;
    std::vector<engine::TemplateRef> MediumLevelsGraphicsPrefabs;
    std::vector<engine::TemplateRef> HighLevelsGraphicsPrefabs;
    engine::Gradient outerColorGradient1, outerColorGradient2;
    engine::Gradient innerColorGradient1, innerColorGradient2;
    engine::Gradient fogColorGradient, groundColorGradient;
    engine::render::MaterialPtr outerMat, innerMat, groundMat;

    // Level state.
    int collectedCoins = 0;  // coins credited to this level
    BackBtnState currentBackState = BackBtnState::mainMenu;
    bool canRevive = false;
    bool can2xCoins = false;
    bool isLoading = false;
    engine::Vec3 nextlevelBlockPosForCamera{0.0f};
    std::vector<std::string> cheerUpDialogues;

    void onCreate() override { attachAsCurrent(*this); }
    void onStart() override { InitialisationFunc(); }
    void onFrame() override;
    void onDestroy() override;

    void InitialisationFunc();
    // Places the level's block set and gives the level its colours.
    void LoadLevelsGraphics();
    void GraphicsColorSetterFunc();
    void BackgroundColorSetterFunc();
    // The position of the N-th item (from 1) in a cycle of R: (N - 1) mod R,
    // and 0 when N < 1 or R < 1. Logs its arguments.
    static int FindSerialwiseNumOfXByRoutineOfX(int serialwiseNumOfX, int routineOfX);
    // `number` truncated toward zero to a multiple of `roundOf`; 0 when roundOf is 0.
    static int GetRoundOfX(int roundOf, int number);

    const std::vector<engine::Color>& outerColorTable() const { return outerColors; }
    const std::vector<engine::Color>& innerColorTable() const { return innerColors; }
    engine::Object* currentLevelGraphics() const { return currentlevelGraphicsObj.get(); }
    void PlayBtnFunc();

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
    // A message to the player by key (ui/PopUpMessage), closed 5 s later.
    void PopUpMsgParentEnableFunc(const std::string& purpose);
    void PopUpMsgParentDisableFunc();
    // A delayed game event by its name (state/GameEvents.hpp); the caller
    // starts it on the host of its choice. An unknown name ends after a frame.
    engine::Routine DelayGameplayManager(std::string purpose, float delaytime);
    // The events themselves, one routine each.
    engine::Routine GameStartEvent(float delaytime);          // the input opens
    engine::Routine GameOverEvent(float delaytime);           // the lost run's panel
    engine::Routine CoinCollectedEvent(float delaytime);      // the revealed coins fly and are counted
    engine::Routine LevelCompletedEvent(float delaytime);     // the won level's end
    engine::Routine ReviveEvent(float delaytime);             // the 3-2-1 countdown, one step per delay
    engine::Routine InitNetCheckEvent(float delaytime);       // the connectivity probe
    engine::Routine AutoOffPopUpPanelEvent(float delaytime);  // the pop-up message closes
    // The effect of a kind (state/GameEvents.hpp) at a world position. A collected coin: a pop-up
    // there, and one more coin credited to the level.
    void CreateEfxFunc(engine::Vec3 _position, const std::string& purpose);

    // The end of a level: the won panel and its celebration, the lost run's
    // panel with the revive offer, and the two ways out (both reload the game
    // scene; the level's coins reach the balance on the way out).
    void LevelCompletedFunc();
    engine::Routine GameOverFunc();
    engine::Routine ReviveTimerFunc();
    engine::Routine LoadSceneCustom(int sceneNumber) override;
    void NextLevelBtnFunc();
    void ReplayBtnFunc();
    // The rewarded offers of the level-end panel: a revive, the coins five
    // times over, a skip of the newest level. Each press probes the network,
    // keeps the reward in the run's state and asks for a video;
    // the ad wrapper calls the payouts, or AdFailFunc for a video closed early.
    // The probe answers later, on the main thread: offline, it shows
    // "noInternet"; then `then` runs with the answer.
    static void HasInternetConnection(std::function<void(bool online)> then = {});
    void HasInternetConnectionFunc(std::function<void()> whenOnline) override;
    void ReviveBtnFunc();
    void coins2XBtnFunc();
    void skipLevelBtnFunc();
    // A video earned `reward`: the payout of its offer, one of the three below.
    void RewardPassFunc(Reward reward) override;
    void ReviveAdPassFunc();
    void Coins2XAdPassFunc();
    void SkipLevelAdPassFunc();
    void AdFailFunc() override;

    // The run is lost: the hammer broke short of the target and the revive
    // offer, if there was one, has run out; the panel offers replay.
    bool runLost() const { return runLost_; }
    // The coin reward of this level was paid.
    bool coinsMultiplied() const { return coinsMultiplied_; }

    // Feedback: one vibration (100 and more: the device's default buzz), the
    // camera shake, the won level's confetti, and the free-standing effects
    // the scene may trigger.
    void GamePlayVibrate(int vibratePercentage);
    void ShakeMainCameraFunc();
    void ShowConfetti(engine::Object* _positionRef, engine::Object* _parentRef, const std::string& confettiType);
    engine::Routine ShowRandomCheerUpTextFunc();
    void FireBulletFunc();
    int confettiVariant() const { return selectedConfettiEfx; }

    // What the level's objects report.
    void TargetReachedFunc(engine::Component& breaker) override;
    void ObstacleHitFunc(engine::Vec3 at) override;
    void HammerRestoredFunc() override;
    engine::Object* hammerObject() const override { return hammerRef.get(); }
    engine::Object* coinCollectEndPosObject() const override { return coinCollectEndPosRef2d.get(); }

    static void describe(engine::TypeBuilder<GameplayManager>& t);

private:
    // Runs a menu operation; a scene without the menus has none to run.
    template <class... Args>
    void toMenu(void (SettingsMenu::*op)(Args...), Args... args) {
        if (SettingsMenu* menu = settingsMenuRef.get()) (menu->*op)(args...);
    }
    engine::Routine UnknownEvent();
    void buildColourTables();
    void CollectedCoinsStatusUpdateFunc();
    engine::Routine ShowConfettiBlast();
    void SetPlayerSkinToConfettiFunc();
    // The offer of a lost run: skip on the newest level, the coin reward on an older one.
    void applyOfferRule();
    void armLevelEndButtons();
    // The coins leaving the level would credit now; the coin reward is offered only above 0.
    int coinsOwed() const;
    // Whether an offer can go ahead: at once in a build without ads, else when
    // a video is ready. Without one it asks for a load and shows "adFail";
    // the offer is not used up.
    bool videoAtHand();
    // Probes for a press of the level-end panel; `then` runs with the answer
    // while this level lasts. Meanwhile the revive window waits.
    void whenAnswered(void (GameplayManager::*then)(bool online));
    void reviveAnswered(bool online);
    void coins2xAnswered(bool online);
    void skipAnswered(bool online);
    // Asks the ad wrapper for a video paying `reward`, or pays at once in a
    // build that plays without ads.
    void askForVideo(Reward reward);
    // The analytics progression event of this level, while analytics is active.
    static void sendProgression(engine::services::ProgressionStatus status);
    // Adds the level's coins to the stored balance, once per level.
    void creditCollectedCoins();
    // A pop-up at a world position, and one more coin credited to the level.
    void coinPopUp(engine::Vec3 _position);
    void coinTick();

    int selectedConfettiEfx = 0;
    float statusShakeRange = 10;
    bool coinsCredited_ = false;
    int coinsCounted_ = 0;  // revealed coins credited so far, by the count or on the way out
    bool runLost_ = false;
    double lastTickAt_ = -1;  // game time of the last coin tick
    bool coinsMultiplied_ = false;
    int probesPending_ = 0;  // presses of the panel waiting for the probe's answer
    std::shared_ptr<engine::SceneLoad> load_;  // the reload under way, once one began

    std::vector<engine::Color> outerColors, innerColors;
    engine::Ref<engine::Object> currentlevelGraphicsObj;

    static void show(const engine::Ref<engine::Object>& o, bool visible);
    static void setText(const engine::Ref<engine::gui::Text>& t, const std::string& text);
};
