// The level run controller: its set-up at level start, the play button,
// what the level's objects report, and the delayed game events. The board,
// the level end, the offers and the feedback have files of their own.
#include "game/GameplayManager.hpp"

#include <algorithm>
#include <limits>

#include "engine/content/gradient.hpp"
#include "engine/audio/vibration.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/render/render.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/services/analytics.hpp"
#include "engine/store/store.hpp"
#include "engine/tween/tweener.hpp"
#include "engine/services/device.hpp"
#include "engine/services/settings.hpp"
#include "engine/services/web_probe.hpp"
#include "engine/gui/button.hpp"
#include "game/CameraShake.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/Coin_Test.hpp"
#include "objects/NonBreakable.hpp"
#include "player/PlayerController.hpp"
#include "progress/LevelProgressHandler.hpp"
#include "services/AdManager.hpp"
#include "state/Counters.hpp"
#include "state/DeviceRules.hpp"
#include "state/GameEvents.hpp"
#include "state/Scenes.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"
#include "ui/SoundsAndSfxHandler.hpp"

void GameplayManager::describe(engine::TypeBuilder<GameplayManager>& t) {
    t.field("reviveAnimationTime", &GameplayManager::reviveAnimationTime, engine::FieldRule::NonNegative);
    t.field("mainCameraRef", &GameplayManager::mainCameraRef);
    t.field("coinCollectEndPosRef3d", &GameplayManager::coinCollectEndPosRef3d);
    t.field("coinCollectEndPosRef2d", &GameplayManager::coinCollectEndPosRef2d);
    t.field("hammerRef", &GameplayManager::hammerRef);
    t.field("popUpTextPrefab", &GameplayManager::popUpTextPrefab);
    t.field("currentLevelTxt", &GameplayManager::currentLevelTxt);
    t.field("levelAtGameplayTxt", &GameplayManager::levelAtGameplayTxt);
    t.field("totalCoinsTxt", &GameplayManager::totalCoinsTxt);
    t.field("collectedCoinsTxt", &GameplayManager::collectedCoinsTxt);
    t.field("reviveCountDownTxt", &GameplayManager::reviveCountDownTxt);
    t.field("allLevelGraphicParent", &GameplayManager::allLevelGraphicParent);
    t.field("mainMenuParent", &GameplayManager::mainMenuParent);
    t.field("reviveCountDownParent", &GameplayManager::reviveCountDownParent);
    t.field("PlayerLifeStatusParent", &GameplayManager::PlayerLifeStatusParent);
    t.field("cheerUpDialogueParent", &GameplayManager::cheerUpDialogueParent);
    t.field("collectedCoinsStatusParent", &GameplayManager::collectedCoinsStatusParent);
    t.field("playBtn", &GameplayManager::playBtn);
    t.field("settingsMenuRef", &GameplayManager::settingsMenuRef);
    t.field("popUpMessageRef", &GameplayManager::popUpMessageRef);
    t.field("nextlevelBlockPosForCamera", &GameplayManager::nextlevelBlockPosForCamera);
    t.field("levelGraphicsStartSpawnPosRef", &GameplayManager::levelGraphicsStartSpawnPosRef);
    t.field("lowLevelsGraphicsPrefabs", &GameplayManager::lowLevelsGraphicsPrefabs);
    t.field("MediumLevelsGraphicsPrefabs", &GameplayManager::MediumLevelsGraphicsPrefabs);
    t.field("HighLevelsGraphicsPrefabs", &GameplayManager::HighLevelsGraphicsPrefabs);
    t.customField("outerColorGradient1", engine::content::kGradientKind, &GameplayManager::outerColorGradient1);
    t.customField("outerColorGradient2", engine::content::kGradientKind, &GameplayManager::outerColorGradient2);
    t.customField("innerColorGradient1", engine::content::kGradientKind, &GameplayManager::innerColorGradient1);
    t.customField("innerColorGradient2", engine::content::kGradientKind, &GameplayManager::innerColorGradient2);
    t.customField("fogColorGradient", engine::content::kGradientKind, &GameplayManager::fogColorGradient);
    t.customField("groundColorGradient", engine::content::kGradientKind, &GameplayManager::groundColorGradient);
    t.customField("outerMat", engine::render::kMaterialKind, &GameplayManager::outerMat);
    t.customField("innerMat", engine::render::kMaterialKind, &GameplayManager::innerMat);
    t.customField("groundMat", engine::render::kMaterialKind, &GameplayManager::groundMat);
    t.field("levelPassFailMenuParent", &GameplayManager::levelPassFailMenuParent);
    t.field("passOrFailTxt", &GameplayManager::passOrFailTxt);
    t.field("XPercentCompletedTxt", &GameplayManager::XPercentCompletedTxt);
    t.field("nextLevelBtn", &GameplayManager::nextLevelBtn);
    t.field("reviveBtn", &GameplayManager::reviveBtn);
    t.field("coins2xBtn", &GameplayManager::coins2xBtn);
    t.field("skipLevelBtn", &GameplayManager::skipLevelBtn);
    t.field("replayBtn", &GameplayManager::replayBtn);
    t.field("bulletPrefab", &GameplayManager::bulletPrefab);
    t.field("bulletSpawnPosRef", &GameplayManager::bulletSpawnPosRef);
    t.field("bulletDirectionPosRef", &GameplayManager::bulletDirectionPosRef);
    t.field("LevelCompletedDirectionalconfettiEfxLeftPosRef",
            &GameplayManager::LevelCompletedDirectionalconfettiEfxLeftPosRef);
    t.field("LevelCompletedDirectionalconfettiEfxRightPosRef",
            &GameplayManager::LevelCompletedDirectionalconfettiEfxRightPosRef);
    t.field("LevelCompletedExplosionconfettiEfxPosRef", &GameplayManager::LevelCompletedExplosionconfettiEfxPosRef);
    t.field("All_Position_Reference_Objs_Parent", &GameplayManager::All_Position_Reference_Objs_Parent);
    t.field("LevelCompletedconfettiDirectoinalEfx", &GameplayManager::LevelCompletedconfettiDirectoinalEfx);
    t.field("LevelCompletedconfettiExplotionEfx", &GameplayManager::LevelCompletedconfettiExplotionEfx);
    t.field("LevelCompletedconfettiFountainEfx", &GameplayManager::LevelCompletedconfettiFountainEfx);
    t.field("cheerUpTxt", &GameplayManager::cheerUpTxt);
    t.field("cheerUpTxtBGImage", &GameplayManager::cheerUpTxtBGImage);
    t.handler("PlayBtnFunc", &GameplayManager::PlayBtnFunc);
    t.handler("NextLevelBtnFunc", &GameplayManager::NextLevelBtnFunc);
    t.handler("ReplayBtnFunc", &GameplayManager::ReplayBtnFunc);
    t.handler("FireBulletFunc", &GameplayManager::FireBulletFunc);
    t.handler("SoundOnAndOffBtnFunc", &GameplayManager::SoundOnAndOffBtnFunc);
    t.handler("VibrateOnAndOffBtnFunc", &GameplayManager::VibrateOnAndOffBtnFunc);
    t.handler("RandomColorSkinBtnFunc", &GameplayManager::RandomColorSkinBtnFunc);
    t.handler("ColorfullSkinUnlockedFunc", &GameplayManager::ColorfullSkinUnlockedFunc);
    t.handler("SettingMenuOnBtnFunc", &GameplayManager::SettingMenuOnBtnFunc);
    t.handler("SettingMenuOffBtnFunc", &GameplayManager::SettingMenuOffBtnFunc);
    t.handler("SkinShowBtnFunc", &GameplayManager::SkinShowBtnFunc);
    t.handler("SkinHideBtnFunc", &GameplayManager::SkinHideBtnFunc);
    t.handler("LevelsShowBtnFunc", &GameplayManager::LevelsShowBtnFunc);
    t.handler("LevelsHideBtnFunc", &GameplayManager::LevelsHideBtnFunc);
    t.handler("ShareMenuShowBtnFunc", &GameplayManager::ShareMenuShowBtnFunc);
    t.handler("ShareMenuHideBtnFunc", &GameplayManager::ShareMenuHideBtnFunc);
    t.handler("PopUpMsgParentDisableFunc", &GameplayManager::PopUpMsgParentDisableFunc);
    t.handler("ReviveBtnFunc", &GameplayManager::ReviveBtnFunc);
    t.handler("coins2XBtnFunc", &GameplayManager::coins2XBtnFunc);
    t.handler("skipLevelBtnFunc", &GameplayManager::skipLevelBtnFunc);
}

void GameplayManager::sendProgression(engine::services::ProgressionStatus status) {
    if (!StaticChecks::analyticsActive()) return;
    engine::services::analytics().progressionEvent(status, engine::services::deviceFacts().applicationVersion,
                                                   std::to_string(StaticChecks::currentLevel));
}

GameplayManager* GameplayManager::_instance() { return engine::cachedInstance(_mainInstance); }

void GameplayManager::show(const engine::Ref<engine::Object>& o, bool visible) {
    if (engine::Object* obj = o.get()) obj->setActive(visible);
}

void GameplayManager::setText(const engine::Ref<engine::gui::Text>& t, const std::string& text) {
    if (engine::gui::Text* label = t.get()) label->text = text;
}

void GameplayManager::InitialisationFunc() {
    buildColourTables();
    show(PlayerLifeStatusParent, false);
    show(collectedCoinsStatusParent, false);
    show(cheerUpDialogueParent, false);

    if (settingsMenuRef) settingsMenuRef->canInitCheckRandomColorSkin = true;
    LevelRun::state().isLevelFinish = false;
    canRevive = true;
    can2xCoins = true;
    LevelRun::state().canCheckForGameOver = true;
    LevelRun::state().bonusPuckLaunchCount = 1;
    LevelRun::state().currentLevelBlockCount = 0;
    collectedCoins = 0;
    LevelRun::state().collectedCoinsTemp = 0;
    LevelRun::state().isGoalCompleted = false;
    LevelRun::state().playerRevived = false;

    LoadLevelsGraphics();
    armLevelEndButtons();

    // The menu takes the settings as they are: nothing changes, so nothing
    // clicks and nothing is stored; the buttons, the volume and the mute agree.
    SoundOnAndOffBtnFunc(StaticChecks::musicOnOrOff);
    VibrateOnAndOffBtnFunc(StaticChecks::vibrateOnOrOff);
    RandomColorSkinBtnFunc(StaticChecks::isRandomColorsSkinSelected);

    const std::string caption = "Level " + std::to_string(StaticChecks::currentLevel);
    setText(levelAtGameplayTxt, caption);
    if (levelAtGameplayTxt) levelAtGameplayTxt->object().setActive(false);
    setText(currentLevelTxt, caption);

    cheerUpDialogues = {"GOOOAAAL!",  "SPLENDID!",  "PERFECT LAUNCH!", "AMAAAZZING!", "NICE SHOT!",
                        "AWEESSOME!", "BRILLLLIANT!", "EXCELLLLENT!",  "FANTASTIC!",  "GREAT SHOT!",
                        "PERFECT!",   "SUPERRBB!",  "WOOOOOOW!"};

    // A video ready for the level's offers, and no banner.
    if (!StaticChecks::testingKPINoAds) {
        if (AdManager* ads = AdManager::_instance()) {
            ads->FetchRewardedVideoAdsFunc();
            ads->HideBannerAdsFunc();
        }
    }

    if (StaticChecks::analyticsActive()) engine::services::analytics().initialise();

    // The level skipped by a rewarded video says so once, as the next one opens.
    if (StaticChecks::canShowLevelSkipPopup) {
        StaticChecks::canShowLevelSkipPopup = false;
        PopUpMsgParentEnableFunc(std::string(popup_key::levelSkipped));
    }
}

// ---------------------------------------------------------------------------
// The pop-up message lives in its own component.

void GameplayManager::PopUpMsgParentEnableFunc(const std::string& purpose) {
    PopUpMessage* popUp = popUpMessageRef.get();
    if (!popUp) return;
    popUp->PopUpMsgParentEnableFunc(purpose);
    // The auto-close runs on the pop-up, not here: closing stops the pop-up's
    // own pending closes, never the run's celebration or revive countdown.
    popUp->startRoutine(AutoOffPopUpPanelEvent(PopUpMessage::kAutoOffDelay));
}
void GameplayManager::PopUpMsgParentDisableFunc() {
    if (PopUpMessage* popUp = popUpMessageRef.get()) popUp->PopUpMsgParentDisableFunc();
}

void GameplayManager::onDestroy() {
    if (_mainInstance.get() == this) _mainInstance = nullptr;
    detachIfCurrent(*this);
}

// ---------------------------------------------------------------------------
// What the level's objects report.

void GameplayManager::TargetReachedFunc(engine::Component& breaker) {
    // The rivals see the goal reached and dive towards this break.
    noteBreakAt(breaker.object().position());
    LevelRun::state().isGoalCompleted = true;
    // Hosted on the breaking object, as the breaker's own requests would be.
    breaker.startRoutine(CoinCollectedEvent(BreakableObject::kCoinCollectDelay));
    breaker.startRoutine(LevelCompletedEvent(BreakableObject::kLevelCompletedDelay));
}

void GameplayManager::ObstacleHitFunc(engine::Vec3 at) {
    ShakeMainCameraFunc();
    if (PlayerController* hammer = PlayerController::_instance()) hammer->HammerBreakFunc();
    // The death effect: its sound, a full buzz, and the game-over panel in 2 s.
    CreateEfxFunc(at, std::string(effect_kind::playerDie));
}

void GameplayManager::HammerRestoredFunc() {
    NonBreakable::onlyOnce = true;
    // The run goes on: the rivals stop their lost-run dance and patrol again,
    // ready to dance at the next lost run.
    LevelRun::state().canCheckForGameOver = true;
    LevelRun::state().playerRevived = true;
}

void GameplayManager::PlayBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    sendProgression(engine::services::ProgressionStatus::Start);
    if (LevelProgressHandler* bar = LevelProgressHandler::_instance()) {
        if (currentOuterColor >= 0 && currentOuterColor < static_cast<int>(outerColors.size())) {
            bar->LevelProgressBarSetSingleColorFunc(outerColors[currentOuterColor]);
        } else {
            // A scene without outer colours: the bar keeps the colours it was drawn with.
            engine::log::error("level " + std::to_string(StaticChecks::currentLevel) +
                               ": no outer colour for the progress bar");
            bar->DisableAllBlocksProgressFunc();
        }
        bar->EnableProgressBar();
    }
    show(collectedCoinsStatusParent, true);
    show(mainMenuParent, false);
    SetPlayerSkinToConfettiFunc();

    applySlowDevicePhysicsStep(world().time());
    currentBackState = BackBtnState::gameplay;
    if (PlayerController* hammer = PlayerController::_instance()) hammer->isInitial = false;
    startRoutine(GameStartEvent(0.2f));
}

engine::Routine GameplayManager::DelayGameplayManager(std::string purpose, float delaytime) {
    // The events by the names content and analytics know them.
    using Event = engine::Routine (GameplayManager::*)(float);
    static constexpr std::pair<std::string_view, Event> kEvents[] = {
        {game_event::gameStart, &GameplayManager::GameStartEvent},
        {game_event::gameOver, &GameplayManager::GameOverEvent},
        {game_event::coinCollected, &GameplayManager::CoinCollectedEvent},
        {game_event::levelCompleted, &GameplayManager::LevelCompletedEvent},
        {game_event::revive, &GameplayManager::ReviveEvent},
        {game_event::initNetCheck, &GameplayManager::InitNetCheckEvent},
        {game_event::autoOffPopUpPanel, &GameplayManager::AutoOffPopUpPanelEvent},
    };
    for (const auto& [name, event] : kEvents)
        if (purpose == name) return (this->*event)(delaytime);
    return UnknownEvent();
}

engine::Routine GameplayManager::UnknownEvent() {
    // Not one of ours: the event ends after a frame, having done nothing.
    co_await engine::nextFrame();
}

engine::Routine GameplayManager::GameStartEvent(float delaytime) {
    co_await engine::seconds(delaytime);
    LevelRun::state().canManualControl = true;
}

engine::Routine GameplayManager::GameOverEvent(float delaytime) {
    // The controller may go with its scene while an event hosted elsewhere waits.
    engine::Ref<GameplayManager> self(this);
    co_await engine::seconds(delaytime);
    if (!self) co_return;
    startRoutine(GameOverFunc());
}

engine::Routine GameplayManager::CoinCollectedEvent(float delaytime) {
    engine::Ref<GameplayManager> self(this);
    co_await engine::seconds(delaytime);
    // Every revealed coin flies to the counter; half a second later the
    // counting begins, one coin each 0.01 s of game time, while coins
    // revealed meanwhile are counted too.
    Coin_Test::canCollectAllCoins = true;
    co_await engine::seconds(0.5);
    if (!self) co_return;
    SoundsAndSfxHandler::CoinsBunchCollectSFXPlay();
    // A frame longer than 0.01 s counts every coin whose turn came in it,
    // so a slow device counts as fast as a quick one. Each coin pops up;
    // the buzz comes once a frame, as buzzes asked for in one instant
    // are one buzz on the device. Leaving the level credits what is left
    // and ends the count.
    const double countFrom = world().time().gameTime;
    int counted = 0;
    while (!coinsCredited_ && counted < LevelRun::state().collectedCoinsTemp) {
        const double elapsed = world().time().gameTime - countFrom;
        const int due = std::min(LevelRun::state().collectedCoinsTemp, 1 + static_cast<int>(elapsed / 0.01 + 1e-6));
        const engine::Object* at = coinCollectEndPosRef3d.get();
        const engine::Vec3 where = at ? at->position() : engine::Vec3(0.0f);
        if (counted < due) {
            GamePlayVibrate(15);
            CreateEfxFunc(where, std::string(effect_kind::coinCollected));
            ++counted;
        }
        for (; counted < due; ++counted) coinPopUp(where);
        coinsCounted_ = counted;
        co_await engine::nextFrame();
        if (!self) co_return;
    }
}

engine::Routine GameplayManager::LevelCompletedEvent(float delaytime) {
    engine::Ref<GameplayManager> self(this);
    LevelRun::state().isLevelFinish = true;
    co_await engine::seconds(delaytime);
    LevelRun::state().canManualControl = false;
    if (!self) co_return;
    LevelCompletedFunc();
}

engine::Routine GameplayManager::ReviveEvent(float delaytime) {
    engine::Ref<GameplayManager> self(this);
    // The 3-2-1 countdown, one step per delaytime.
    show(reviveCountDownParent, true);
    int counter = 3;
    setText(reviveCountDownTxt, "3");
    for (;;) {
        co_await engine::seconds(delaytime);
        if (!self) co_return;
        if (--counter > 0) {
            setText(reviveCountDownTxt, std::to_string(counter));
            continue;
        }
        setText(reviveCountDownTxt, "G0");
        co_await engine::seconds(delaytime);
        if (!self) co_return;
        break;
    }
    setText(reviveCountDownTxt, "");
    show(reviveCountDownParent, false);
    runLost_ = false;
    // A fresh head, the obstacles armed again and the input open.
    if (PlayerController* hammer = PlayerController::_instance()) hammer->HammerRestoreFunc();
}

engine::Routine GameplayManager::InitNetCheckEvent(float delaytime) {
    co_await engine::seconds(delaytime);
    HasInternetConnection();
}

engine::Routine GameplayManager::AutoOffPopUpPanelEvent(float delaytime) {
    engine::Ref<GameplayManager> self(this);
    co_await engine::seconds(delaytime);
    if (!self) co_return;
    PopUpMsgParentDisableFunc();
}

void GameplayManager::CreateEfxFunc(engine::Vec3 _position, const std::string& purpose) {
    if (purpose == effect_kind::coinCollected) {
        coinPopUp(_position);
        coinTick();
        GamePlayVibrate(10);
    } else if (purpose == effect_kind::playerDie) {
        SoundsAndSfxHandler::BallDieSFXPlay();
        GamePlayVibrate(100);
        startRoutine(GameOverEvent(2.0f));
    } else if (purpose == effect_kind::playerBonus) {
        GamePlayVibrate(45);
    }
}

void GameplayManager::coinTick() {
    // Coins count in a hundred a second: one tick a frame, and no closer
    // than 0.03 s, is a count the ear follows instead of a buzz.
    const double now = world().time().gameTime;
    if (lastTickAt_ >= 0 && now - lastTickAt_ < 0.03) return;
    lastTickAt_ = now;
    SoundsAndSfxHandler::CoinTickSFXPlay();
}

void GameplayManager::coinPopUp(engine::Vec3 _position) {
    if (const engine::Object* prefab = popUpTextPrefab.get()) {
        engine::Object& popUp =
            world().instantiate(*prefab, _position, engine::Quat(1, 0, 0, 0), allLevelGraphicParent.get());
        popUp.setLocalScale(engine::Vec3(1.0f));
    }
    collectedCoins += 1;
}
