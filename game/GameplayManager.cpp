// The level run controller: the level's opening, the play button, what the
// level's objects report, and the delayed game events by name. The flows it
// hands over to are parts of their own (see the header).
#include "game/GameplayManager.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/services/analytics.hpp"
#include "game/Progression.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/NonBreakable.hpp"
#include "player/PlayerController.hpp"
#include "progress/LevelProgressHandler.hpp"
#include "state/DeviceRules.hpp"
#include "state/GameEvents.hpp"
#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"
#include "ui/SoundsAndSfxHandler.hpp"
#include "ui/UiShow.hpp"

void GameplayManager::describe(engine::TypeBuilder<GameplayManager>& t) {
    t.field("levelBoardRef", &GameplayManager::levelBoardRef);
    t.field("coinCounterRef", &GameplayManager::coinCounterRef);
    t.field("levelEndRef", &GameplayManager::levelEndRef);
    t.field("levelOffersRef", &GameplayManager::levelOffersRef);
    t.field("settingsMenuRef", &GameplayManager::settingsMenuRef);
    t.field("mainCameraRef", &GameplayManager::mainCameraRef);
    t.field("hammerRef", &GameplayManager::hammerRef);
    t.field("currentLevelTxt", &GameplayManager::currentLevelTxt);
    t.field("levelAtGameplayTxt", &GameplayManager::levelAtGameplayTxt);
    t.field("mainMenuParent", &GameplayManager::mainMenuParent);
    t.field("PlayerLifeStatusParent", &GameplayManager::PlayerLifeStatusParent);
    t.field("cheerUpDialogueParent", &GameplayManager::cheerUpDialogueParent);
    t.field("playBtn", &GameplayManager::playBtn);
    t.field("nextlevelBlockPosForCamera", &GameplayManager::nextlevelBlockPosForCamera);
    t.field("bulletPrefab", &GameplayManager::bulletPrefab);
    t.field("bulletSpawnPosRef", &GameplayManager::bulletSpawnPosRef);
    t.field("bulletDirectionPosRef", &GameplayManager::bulletDirectionPosRef);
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

// Callers test the result for null before they use it, as HasInternetConnection does.
GameplayManager* GameplayManager::_instance() { return engine::cachedInstance(_mainInstance); }

void GameplayManager::InitialisationFunc() {
    ui::show(PlayerLifeStatusParent, false);
    toPart(coinCounterRef, &CoinCounter::Reset);
    ui::show(cheerUpDialogueParent, false);

    if (settingsMenuRef) settingsMenuRef->canInitCheckRandomColorSkin = true;
    RunState& run = LevelRun::state();
    run.isLevelFinish = false;
    run.canCheckForGameOver = true;
    run.bonusPuckLaunchCount = 1;
    run.currentLevelBlockCount = 0;
    run.collectedCoinsTemp = 0;
    run.isGoalCompleted = false;
    run.playerRevived = false;

    toPart(levelBoardRef, &LevelBoard::Assemble);
    toPart(levelEndRef, &LevelEnd::Reset);

    // The menu takes the settings as they are: nothing changes, so nothing
    // clicks and nothing is stored; the buttons, the volume and the mute agree.
    SoundOnAndOffBtnFunc(StaticChecks::musicOnOrOff);
    VibrateOnAndOffBtnFunc(StaticChecks::vibrateOnOrOff);
    RandomColorSkinBtnFunc(StaticChecks::isRandomColorsSkinSelected);

    const std::string caption = "Level " + std::to_string(StaticChecks::currentLevel);
    if (engine::gui::Text* t = levelAtGameplayTxt.get()) {
        t->text = caption;
        t->object().setActive(false);
    }
    if (engine::gui::Text* t = currentLevelTxt.get()) t->text = caption;

    cheerUpDialogues = {"GOOOAAAL!",  "SPLENDID!",  "PERFECT LAUNCH!", "AMAAAZZING!", "NICE SHOT!",
                        "AWEESSOME!", "BRILLLLIANT!", "EXCELLLLENT!",  "FANTASTIC!",  "GREAT SHOT!",
                        "PERFECT!",   "SUPERRBB!",  "WOOOOOOW!"};

    toPart(levelOffersRef, &LevelOffers::Reset);

    if (StaticChecks::analyticsActive()) engine::services::analytics().initialise();

    // The level skipped by a rewarded video says so once, as the next one opens.
    if (StaticChecks::canShowLevelSkipPopup) {
        StaticChecks::canShowLevelSkipPopup = false;
        PopUpMsgParentEnableFunc(std::string(popup_key::levelSkipped));
    }
}

void GameplayManager::onDestroy() {
    // Clears the shared reference only while it still points here, so a controller that has
    // already taken its place is not cut off.
    if (_mainInstance.get() == this) _mainInstance = nullptr;
    detachIfCurrent(*this);
}

void GameplayManager::onFrame() {
    // The camera rig drifts toward its target (the world origin).
    if (engine::Object* cam = mainCameraRef.get()) {
        const float f = std::min(world().time().deltaTime * 8.0f, 1.0f);
        cam->setPosition(glm::mix(cam->position(), nextlevelBlockPosForCamera, f));
    }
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

// Starts the chain of a lost run: CreateEfxFunc schedules the gameOver event, and that starts
// GameOverFunc. A target reached during the 2 s wait still wins, because GameOverFunc looks at
// isLevelFinish first.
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
        if (const auto colour = levelBoardRef ? levelBoardRef->outerColorNow() : std::nullopt) {
            bar->LevelProgressBarSetSingleColorFunc(*colour);
        } else {
            // A scene without outer colours: the bar keeps the colours it was drawn with.
            engine::log::error("level " + std::to_string(StaticChecks::currentLevel) +
                               ": no outer colour for the progress bar");
            bar->DisableAllBlocksProgressFunc();
        }
        bar->EnableProgressBar();
    }
    toPart(coinCounterRef, &CoinCounter::showCount, true);
    ui::show(mainMenuParent, false);
    toPart(levelEndRef, &LevelEnd::SetPlayerSkinToConfettiFunc);

    applySlowDevicePhysicsStep(world().time());
    currentBackState = BackBtnState::gameplay;
    if (PlayerController* hammer = PlayerController::_instance()) hammer->isInitial = false;
    startRoutine(GameStartEvent(0.2f));
}

// ---------------------------------------------------------------------------
// The delayed game events.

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

void GameplayManager::CreateEfxFunc(engine::Vec3 _position, const std::string& purpose) {
    if (purpose == effect_kind::coinCollected) {
        toPart(coinCounterRef, &CoinCounter::coinCollectedAt, _position);
    } else if (purpose == effect_kind::playerDie) {
        SoundsAndSfxHandler::BallDieSFXPlay();
        GamePlayVibrate(100);
        if (LevelEnd* end = levelEndRef.get()) end->startRoutine(end->GameOverEvent(2.0f));
    } else if (purpose == effect_kind::playerBonus) {
        GamePlayVibrate(45);
    }
}
