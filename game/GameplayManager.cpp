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

// ---------------------------------------------------------------------------
// Level assembly and colour themes. Block sets and colours repeat in cycles
// over the level numbers, so the game has no last level.

int GameplayManager::FindSerialwiseNumOfXByRoutineOfX(int serialwiseNumOfX, int routineOfX) {
    engine::log::debug("serialwisenumberofX : " + std::to_string(serialwiseNumOfX) +
                      " and routine of x : " + std::to_string(routineOfX));
    if (serialwiseNumOfX >= 1 && routineOfX >= 1) return (serialwiseNumOfX - 1) % routineOfX;
    return 0;
}

int GameplayManager::GetRoundOfX(int roundOf, int number) {
    if (roundOf == 0) return 0;
    // Widened so that INT_MIN / -1 cannot overflow.
    const long long q = static_cast<long long>(number) / roundOf;
    return static_cast<int>(q * roundOf);
}

void GameplayManager::buildColourTables() {
    outerColors.clear();
    innerColors.clear();
    for (const auto* g : {&outerColorGradient1, &outerColorGradient2})
        for (const auto& k : g->keys) outerColors.push_back(k.color);
    for (const auto* g : {&innerColorGradient1, &innerColorGradient2})
        for (const auto& k : g->keys) innerColors.push_back(k.color);
}

void GameplayManager::LoadLevelsGraphics() {
    const int level = StaticChecks::currentLevel;
    const std::vector<engine::TemplateRef>* list = &lowLevelsGraphicsPrefabs;
    if (level > static_cast<int>(lowLevelsGraphicsPrefabs.size())) {
        list = engine::random().range(0, 2) == 1 ? &HighLevelsGraphicsPrefabs : &MediumLevelsGraphicsPrefabs;
    }
    const int index = FindSerialwiseNumOfXByRoutineOfX(level, static_cast<int>(list->size()));
    if (index < static_cast<int>(list->size()) && (*list)[index].root) {
        const engine::Object* spawn = levelGraphicsStartSpawnPosRef.get();
        const engine::Vec3 at = spawn ? spawn->position() : engine::Vec3(0.0f);
        engine::Object& placed = world().instantiate(*(*list)[index].root, at, engine::Quat(1, 0, 0, 0),
                                                     allLevelGraphicParent.get());
        currentlevelGraphicsObj = &placed;
    } else {
        // Content the validator refuses; the level plays on without a board.
        engine::log::error("level " + std::to_string(level) + ": no block set to place");
    }
    GraphicsColorSetterFunc();
    BackgroundColorSetterFunc();
}

void GameplayManager::GraphicsColorSetterFunc() {
    const int level = StaticChecks::currentLevel;
    currentOuterColor = FindSerialwiseNumOfXByRoutineOfX(level, static_cast<int>(outerColors.size()));
    if (outerMat && currentOuterColor < static_cast<int>(outerColors.size()))
        outerMat->setColor(engine::render::Material::kColor, outerColors[currentOuterColor]);
    currentInnerColor = FindSerialwiseNumOfXByRoutineOfX(level, static_cast<int>(innerColors.size()));
    if (innerMat && currentInnerColor < static_cast<int>(innerColors.size()))
        innerMat->setColor(engine::render::Material::kColor, innerColors[currentInnerColor]);
}

void GameplayManager::BackgroundColorSetterFunc() {
    const int k = FindSerialwiseNumOfXByRoutineOfX(StaticChecks::currentLevel, static_cast<int>(fogColorGradient.size()));
    if (groundMat && k < static_cast<int>(groundColorGradient.size()))
        groundMat->setColor(engine::render::Material::kColor, groundColorGradient.keyColor(k));
    if (engine::render::RenderSettings* air = engine::render::RenderSettings::active(world())) {
        air->fog = true;
        air->fogMode = engine::render::FogMode::Linear;
        air->fogEndDistance = 70;
        air->fogStartDistance = 10;
        if (k < static_cast<int>(fogColorGradient.size())) air->fogColor = fogColorGradient.keyColor(k);
    }
}

void GameplayManager::onFrame() {
    setText(totalCoinsTxt, std::to_string(StaticChecks::totalCoins));
    CollectedCoinsStatusUpdateFunc();

    // The camera rig drifts toward its target (the world origin).
    if (engine::Object* cam = mainCameraRef.get()) {
        const float f = std::min(world().time().deltaTime * 8.0f, 1.0f);
        cam->setPosition(glm::mix(cam->position(), nextlevelBlockPosForCamera, f));
    }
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

// ---------------------------------------------------------------------------
// The end of a level.

namespace {

void armButtons(engine::Object& o, float delay) {
    for (const auto& c : o.components())
        if (auto* b = dynamic_cast<engine::gui::Button*>(c.get())) b->armDelay = std::max(b->armDelay, delay);
    for (std::size_t i = 0; i < o.childCount(); ++i) armButtons(*o.child(i), delay);
}

}  // namespace

void GameplayManager::armLevelEndButtons() {
    // The panel comes up under a thumb that was swinging: its buttons wait a
    // moment before they take a tap.
    if (engine::Object* panel = levelPassFailMenuParent.get()) armButtons(*panel, kPanelTapDelay);
}

void GameplayManager::applyOfferRule() {
    const bool newest = StaticChecks::currentLevel == StaticChecks::HighestUnlockedLevel;
    show(skipLevelBtn, newest);
    // A lost run has credited nothing: five times nothing is no reward to offer.
    show(coins2xBtn, !newest && coinsOwed() > 0);
}

int GameplayManager::coinsOwed() const {
    // What leaving the level would credit: the count so far, and on a won
    // level every revealed coin the count has not reached yet.
    int owed = collectedCoins;
    if (LevelRun::state().isLevelFinish && coinsCounted_ < LevelRun::state().collectedCoinsTemp)
        owed = saturatingAdd(owed, LevelRun::state().collectedCoinsTemp - coinsCounted_);
    return owed;
}

void GameplayManager::LevelCompletedFunc() {
    sendProgression(engine::services::ProgressionStatus::Complete);
    if (XPercentCompletedTxt) XPercentCompletedTxt->object().setActive(false);
    if (passOrFailTxt) passOrFailTxt->object().setActive(true);
    show(reviveBtn, false);
    show(nextLevelBtn, true);
    show(skipLevelBtn, false);
    show(replayBtn, false);
    show(coins2xBtn, coinsOwed() > 0);
    // The counter's own frame step turns this back into "+" and the count.
    setText(collectedCoinsTxt, std::to_string(collectedCoins));
    if (StaticChecks::HighestUnlockedLevel == StaticChecks::currentLevel) {
        StaticChecks::HighestUnlockedLevel = saturatingAdd(StaticChecks::currentLevel, 1);
        engine::store().raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    }
    setText(passOrFailTxt, "LEVEL " + std::to_string(StaticChecks::currentLevel) + " COMPLETED");
    startRoutine(ShowConfettiBlast());
}

engine::Routine GameplayManager::GameOverFunc() {
    // A level that reached its target is won, whatever befell the hammer.
    if (LevelRun::state().isLevelFinish) co_return;
    LevelRun::state().canCheckForGameOver = false;
    if (canRevive) {
        show(coins2xBtn, false);
        show(replayBtn, false);
        show(nextLevelBtn, false);
        show(skipLevelBtn, false);
        if (passOrFailTxt) passOrFailTxt->object().setActive(false);
        if (XPercentCompletedTxt) XPercentCompletedTxt->object().setActive(false);
        show(reviveBtn, true);
        startRoutine(ReviveTimerFunc());
        show(levelPassFailMenuParent, true);
        SoundsAndSfxHandler::ReviveOfferSFXPlay();
        co_await engine::seconds(4.0);
        while (probesPending_ > 0) co_await engine::nextFrame();
        show(replayBtn, true);
        setText(passOrFailTxt, "TRY AGAIN");
        SoundsAndSfxHandler::TryAgainSFXPlay();
        applyOfferRule();
        if (passOrFailTxt) passOrFailTxt->object().setActive(true);
        runLost_ = true;
    } else {
        sendProgression(engine::services::ProgressionStatus::Fail);
        runLost_ = true;
        setText(passOrFailTxt, "TRY AGAIN");
        SoundsAndSfxHandler::TryAgainSFXPlay();
        if (passOrFailTxt) passOrFailTxt->object().setActive(true);
        show(reviveBtn, false);
        show(nextLevelBtn, false);
        show(replayBtn, true);
        applyOfferRule();
        show(levelPassFailMenuParent, true);
        co_await engine::seconds(0.5);
    }
}

engine::Routine GameplayManager::ReviveTimerFunc() {
    engine::gui::Image* fill = reviveBtn ? reviveBtn->getComponent<engine::gui::Image>() : nullptr;
    engine::Ref<engine::gui::Image> image(fill);
    // Summed in 32-bit steps of 0.1: with 3 s the counter is still just below
    // 3 after 30 steps, so the button fills in 31.
    float counter = 0;
    while (counter <= reviveAnimationTime) {
        co_await engine::seconds(0.1);
        // A press in time is not cut off by the wait for its answer.
        while (probesPending_ > 0) co_await engine::nextFrame();
        counter += 0.1f;
        if (engine::gui::Image* i = image.get())
            i->setFillAmount(reviveAnimationTime > 0 ? counter / reviveAnimationTime : 1.0f);
    }
    show(reviveBtn, false);
    // The run failed only if the revive was left untaken: a revive paid goes
    // on playing, and one that could not be taken has sent its own "fail".
    if (canRevive) sendProgression(engine::services::ProgressionStatus::Fail);
}

// ---------------------------------------------------------------------------
// The rewarded offers.

void GameplayManager::HasInternetConnection(std::function<void(bool online)> then) {
    const engine::services::Settings& s = engine::services::settings();
    // The frames go on while the answer is on its way; the panel of the
    // button pressed takes no presses meanwhile, and that button shows it waits.
    engine::gui::Button* pressed = engine::gui::Button::clicking();
    const engine::gui::Button::HoldId hold = pressed ? engine::gui::Button::holdPanel(*pressed) : 0;
    engine::services::probeDesk().ask(s.probeUrl, s.probeTimeoutSeconds, [hold, then = std::move(then)](bool online) {
        if (hold) engine::gui::Button::release(hold);
        if (!online)
            if (GameplayManager* gm = _instance()) gm->PopUpMsgParentEnableFunc(std::string(popup_key::noInternet));
        if (then) then(online);
    });
}

void GameplayManager::HasInternetConnectionFunc(std::function<void()> whenOnline) {
    HasInternetConnection([whenOnline = std::move(whenOnline)](bool online) {
        if (online && whenOnline) whenOnline();
    });
}

void GameplayManager::whenAnswered(void (GameplayManager::*then)(bool online)) {
    engine::Ref<GameplayManager> self(this);
    ++probesPending_;
    HasInternetConnection([self, then](bool online) {
        GameplayManager* g = self.get();
        if (!g) return;  // the level has gone meanwhile
        --g->probesPending_;
        (g->*then)(online);
    });
}

bool GameplayManager::videoAtHand() {
    if (StaticChecks::testingKPINoAds) return true;
    AdManager* ads = AdManager::_instance();
    if (!ads) {
        engine::log::error("no ad manager to show a rewarded video");
        return false;
    }
    if (ads->RewardedVideoReadyFunc()) return true;
    // No video yet: one is asked for, the player hears why nothing played,
    // and the offer stays for another press.
    ads->FetchRewardedVideoAdsFunc();
    PopUpMsgParentEnableFunc(std::string(popup_key::adFail));
    return false;
}

void GameplayManager::askForVideo(Reward reward) {
    LevelRun::state().rewardedVideAdsWatchPurpose = reward;
    if (StaticChecks::testingKPINoAds) {
        RewardPassFunc(reward);
    } else if (AdManager* ads = AdManager::_instance()) {
        ads->ShowRewardedVideoAdsFunc();
    }
}

namespace {

// A used-up offer looks used up: dimmed, and deaf to presses.
void stopTakingPresses(const engine::Ref<engine::Object>& button) {
    if (engine::gui::Button* b = button ? engine::gui::Button::within(*button) : nullptr) b->interactable = false;
}

}  // namespace

void GameplayManager::ReviveBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    whenAnswered(&GameplayManager::reviveAnswered);
}

void GameplayManager::reviveAnswered(bool online) {
    if (!canRevive) return;
    if (!online) {
        canRevive = false;
        startRoutine(GameOverFunc());  // no revive left: the lost run's buttons
        return;
    }
    if (!videoAtHand()) return;
    canRevive = false;
    stopTakingPresses(reviveBtn);
    askForVideo(Reward::revive);
}

void GameplayManager::RewardPassFunc(Reward reward) {
    switch (reward) {
        case Reward::revive: ReviveAdPassFunc(); break;
        case Reward::coins2x: Coins2XAdPassFunc(); break;
        case Reward::skipLevel: SkipLevelAdPassFunc(); break;
        case Reward::none: break;
    }
}

void GameplayManager::ReviveAdPassFunc() {
    show(levelPassFailMenuParent, false);
    startRoutine(ReviveEvent(1.0f));
}

void GameplayManager::coins2XBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    if (coinsOwed() <= 0) return;
    whenAnswered(&GameplayManager::coins2xAnswered);
}

void GameplayManager::coins2xAnswered(bool online) {
    if (!online || !can2xCoins || !videoAtHand()) return;
    can2xCoins = false;
    stopTakingPresses(coins2xBtn);
    askForVideo(Reward::coins2x);
}

void GameplayManager::Coins2XAdPassFunc() {
    // Five times, whatever the button says.
    collectedCoins = static_cast<int>(std::min<long long>(collectedCoins * 5LL, std::numeric_limits<int>::max()));
    setText(collectedCoinsTxt, std::to_string(collectedCoins));
    stopTakingPresses(coins2xBtn);
    coinsMultiplied_ = true;
    PopUpMsgParentEnableFunc(std::string(popup_key::coinsAdded));
}

void GameplayManager::skipLevelBtnFunc() {
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    whenAnswered(&GameplayManager::skipAnswered);
}

void GameplayManager::skipAnswered(bool online) {
    if (!online || !videoAtHand()) return;
    askForVideo(Reward::skipLevel);
}

void GameplayManager::SkipLevelAdPassFunc() {
    stopTakingPresses(skipLevelBtn);
    // The skipped level and the coins of the level left are saved together.
    engine::Store::Transaction skip(engine::store());
    StaticChecks::HighestUnlockedLevel = saturatingAdd(StaticChecks::HighestUnlockedLevel, 1);
    engine::store().raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    NextLevelBtnFunc();
}

void GameplayManager::AdFailFunc() {
    switch (LevelRun::state().rewardedVideAdsWatchPurpose) {
        case Reward::revive:
            show(reviveBtn, false);
            startRoutine(GameOverFunc());
            PopUpMsgParentEnableFunc(std::string(popup_key::adFail));
            break;
        case Reward::coins2x:
        case Reward::skipLevel: PopUpMsgParentEnableFunc(std::string(popup_key::adFail)); break;
        case Reward::none: engine::log::info("ad Failed Calls for some other purpose"); break;
    }
}

engine::Routine GameplayManager::LoadSceneCustom(int /*sceneNumber*/) {
    // Whatever the caller asks for, the way out of a level is the game scene again.
    load_ = world().loadSceneAsync(scene::game);
    const std::shared_ptr<engine::SceneLoad> load = load_;
    while (!load->isDone) co_await engine::nextFrame();
}

void GameplayManager::creditCollectedCoins() {
    // A level's coins reach the balance once, however many ways out are pressed.
    if (coinsCredited_) return;
    coinsCredited_ = true;
    // A won level owes every coin it revealed: those the count has not
    // reached yet, or that were revealed after it ended, go in now.
    if (LevelRun::state().isLevelFinish && coinsCounted_ < LevelRun::state().collectedCoinsTemp) {
        collectedCoins += LevelRun::state().collectedCoinsTemp - coinsCounted_;
        coinsCounted_ = LevelRun::state().collectedCoinsTemp;
    }
    // The level's coins and its unlock in one commit; the balance grows by the
    // coins on what is stored, so what another copy of the game added stays.
    engine::Store& store = engine::store();
    engine::Store::Transaction credit(store);
    store.addInt(stored_key::totalCoins, collectedCoins, StaticChecks::totalCoins, 0);  // a balance below 0 counts as 0
    store.raiseInt(stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel);
    const int own = saturatingAdd(StaticChecks::totalCoins, collectedCoins);
    StaticChecks::totalCoins = store.getInt(stored_key::totalCoins, own);
}

void GameplayManager::NextLevelBtnFunc() {
    // One way out per level: a second press while the next level loads is ignored.
    if (load_) return;
    show(nextLevelBtn, false);
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    creditCollectedCoins();
    StaticChecks::currentLevel = saturatingAdd(StaticChecks::currentLevel, 1);
    startRoutine(LoadSceneCustom(1));
}

void GameplayManager::ReplayBtnFunc() {
    if (load_) return;
    SoundsAndSfxHandler::ButtonClickSFXPlay();
    creditCollectedCoins();
    startRoutine(LoadSceneCustom(1));
}

// ---------------------------------------------------------------------------
// Feedback.

void GameplayManager::CollectedCoinsStatusUpdateFunc() {
    engine::gui::Text* label = collectedCoinsTxt.get();
    if (!label) return;
    std::string text = "+" + std::to_string(collectedCoins);
    if (label->text == text) return;
    label->text = std::move(text);
    if (engine::Object* panel = collectedCoinsStatusParent.get()) {
        engine::tween::tweener().shakePosition(*panel, engine::Vec3(statusShakeRange, statusShakeRange, 0.0f),
                                               {.time = 0.2f, .delay = 0});
    }
}

void GameplayManager::GamePlayVibrate(int vibratePercentage) {
    if (StaticChecks::vibrateOnOrOff != 1) return;
    if (vibratePercentage >= 100)
        engine::audio::vibrator().vibrateDefault();
    else
        engine::audio::vibrator().vibrate(vibratePercentage);
}

void GameplayManager::ShakeMainCameraFunc() {
    engine::Object* cam = mainCameraRef.get();
    if (CameraShake* shake = cam ? cam->getComponent<CameraShake>() : nullptr) shake->shakeDuration = 0.2f;
}

void GameplayManager::SetPlayerSkinToConfettiFunc() {
    // Every skin celebrates with the same confetti.
    selectedConfettiEfx = 5;
}

namespace {

engine::Object* confettiTemplate(const std::vector<engine::TemplateRef>& family, int variant) {
    if (variant < 0 || variant >= static_cast<int>(family.size())) return nullptr;
    return family[variant].get();
}

}  // namespace

engine::Routine GameplayManager::ShowConfettiBlast() {
    int bursts = 1;
    float interval = 0.5f;
    while (bursts > 0) {
        if (bursts == 1) SoundsAndSfxHandler::LevelCompleteSFXPlay();
        if (const engine::Object* effect = confettiTemplate(LevelCompletedconfettiDirectoinalEfx, selectedConfettiEfx)) {
            for (const auto* side : {&LevelCompletedDirectionalconfettiEfxLeftPosRef,
                                     &LevelCompletedDirectionalconfettiEfxRightPosRef}) {
                if (const engine::Object* at = side->get())
                    world().instantiate(*effect, at->position(), at->rotation(), All_Position_Reference_Objs_Parent.get());
            }
        }
        co_await engine::seconds(interval);
        interval -= 0.3f;
        bursts -= 1;
    }
    co_await engine::seconds(1.7);
    show(levelPassFailMenuParent, true);
    show(replayBtn, false);
}

void GameplayManager::ShowConfetti(engine::Object* _positionRef, engine::Object* _parentRef,
                                   const std::string& confettiType) {
    selectedConfettiEfx = 5;
    const std::vector<engine::TemplateRef>* family = nullptr;
    if (confettiType == "directional")
        family = &LevelCompletedconfettiDirectoinalEfx;
    else if (confettiType == "fountain")
        family = &LevelCompletedconfettiFountainEfx;
    else if (confettiType == "explosion")
        family = &LevelCompletedconfettiExplotionEfx;
    const engine::Object* effect = family ? confettiTemplate(*family, selectedConfettiEfx) : nullptr;
    if (!effect || !_positionRef) return;
    engine::Object& made = world().instantiate(*effect, _positionRef->position(), engine::Quat(1, 0, 0, 0), _parentRef);
    // A side burst is spent in three seconds; the others stay until the scene reloads.
    if (family == &LevelCompletedconfettiDirectoinalEfx) world().destroy(made, 3.0f);
}

engine::Routine GameplayManager::ShowRandomCheerUpTextFunc() {
    const int pick = engine::random().range(0, 13);
    if (pick < static_cast<int>(cheerUpDialogues.size())) setText(cheerUpTxt, cheerUpDialogues[pick]);
    if (engine::gui::Image* bg = cheerUpTxtBGImage.get()) bg->color.a = 0.5f;
    co_await engine::seconds(1.0);
    show(cheerUpDialogueParent, true);
    co_await engine::seconds(1.0);
    show(cheerUpDialogueParent, false);
}

void GameplayManager::FireBulletFunc() {
    const engine::Object* prefab = bulletPrefab.get();
    const engine::Object* from = bulletSpawnPosRef.get();
    const engine::Object* toward = bulletDirectionPosRef.get();
    if (!prefab || !from || !toward) return;
    engine::Object& bullet =
        world().instantiate(*prefab, from->position(), engine::Quat(1, 0, 0, 0), allLevelGraphicParent.get());
    // Away from the direction marker through the spawn point, as strong as they are far apart.
    if (auto* body = bullet.getComponent<engine::physics::Rigidbody>())
        body->addForce(from->position() - toward->position(), engine::physics::ForceMode::Impulse);
}
