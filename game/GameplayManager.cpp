#include "game/GameplayManager.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/services/analytics.hpp"
#include "engine/services/device.hpp"
#include "game/StaticChecks.hpp"

void GameplayManager::describe(engine::TypeBuilder<GameplayManager>& t) {
    t.field("reviveAnimationTime", &GameplayManager::reviveAnimationTime);
    t.field("mainCameraRef", &GameplayManager::mainCameraRef);
    t.field("coinCollectEndPosRef3d", &GameplayManager::coinCollectEndPosRef3d);
    t.field("coinCollectEndPosRef2d", &GameplayManager::coinCollectEndPosRef2d);
    t.field("currentLevelTxt", &GameplayManager::currentLevelTxt);
    t.field("levelAtGameplayTxt", &GameplayManager::levelAtGameplayTxt);
    t.field("totalCoinsTxt", &GameplayManager::totalCoinsTxt);
    t.field("collectedCoinsTxt", &GameplayManager::collectedCoinsTxt);
    t.field("reviveCountDownTxt", &GameplayManager::reviveCountDownTxt);
    t.field("gameNameTxt", &GameplayManager::gameNameTxt);
    t.field("allLevelGraphicParent", &GameplayManager::allLevelGraphicParent);
    t.field("mainMenuParent", &GameplayManager::mainMenuParent);
    t.field("reviveCountDownParent", &GameplayManager::reviveCountDownParent);
    t.field("PlayerLifeStatusParent", &GameplayManager::PlayerLifeStatusParent);
    t.field("cheerUpDialogueParent", &GameplayManager::cheerUpDialogueParent);
    t.field("collectedCoinsStatusParent", &GameplayManager::collectedCoinsStatusParent);
    t.field("playBtn", &GameplayManager::playBtn);
    t.field("nextlevelBlockPosForCamera", &GameplayManager::nextlevelBlockPosForCamera);
    t.handler("PlayBtnFunc", &GameplayManager::PlayBtnFunc);
}

GameplayManager* GameplayManager::_instance() { return engine::cachedInstance(_mainInstance); }

void GameplayManager::show(const engine::Ref<engine::Object>& o, bool visible) {
    if (engine::Object* obj = o.get()) obj->setActive(visible);
}

void GameplayManager::setText(const engine::Ref<engine::gui::Text>& t, const std::string& text) {
    if (engine::gui::Text* label = t.get()) label->text = text;
}

void GameplayManager::InitialisationFunc() {
    show(PlayerLifeStatusParent, false);
    show(collectedCoinsStatusParent, false);
    show(cheerUpDialogueParent, false);

    canInitCheckRandomColorSkin = true;
    StaticChecks::isLevelFinish = false;
    canRevive = true;
    can2xCoins = true;
    StaticChecks::canCheckForGameOver = true;
    StaticChecks::bonusPuckLaunchCount = 1;
    StaticChecks::currentLevelBlockCount = 0;
    collectedCoins = 0;
    StaticChecks::collectedCoinsTemp = 0;
    StaticChecks::isGoalCompleted = false;

    const std::string caption = "Level " + std::to_string(StaticChecks::currentLevel);
    setText(levelAtGameplayTxt, caption);
    if (levelAtGameplayTxt) levelAtGameplayTxt->object().setActive(false);
    setText(currentLevelTxt, caption);

    cheerUpDialogues = {"GOOOAAAL!",  "SPLENDID!",  "PERFECT LAUNCH!", "AMAAAZZING!", "NICE SHOT!",
                        "AWEESSOME!", "BRILLLLIANT!", "EXCELLLLENT!",  "FANTASTIC!",  "GREAT SHOT!",
                        "PERFECT!",   "SUPERRBB!",  "WOOOOOOW!"};

    if (StaticChecks::analyticsActive()) engine::services::analytics().initialise();
}

void GameplayManager::onFrame() {
    setText(totalCoinsTxt, std::to_string(StaticChecks::totalCoins));

    // The camera rig drifts toward its target (the world origin).
    if (engine::Object* cam = mainCameraRef.get()) {
        const float f = std::min(world().time().deltaTime * 8.0f, 1.0f);
        cam->setPosition(glm::mix(cam->position(), nextlevelBlockPosForCamera, f));
    }
}

void GameplayManager::onDestroy() {
    if (_mainInstance.get() == this) _mainInstance = nullptr;
}

void GameplayManager::PlayBtnFunc() {
    if (StaticChecks::analyticsActive()) {
        engine::services::analytics().progressionEvent(engine::services::ProgressionStatus::Start,
                                                       engine::services::deviceFacts().applicationVersion,
                                                       std::to_string(StaticChecks::currentLevel));
    }
    show(collectedCoinsStatusParent, true);
    show(mainMenuParent, false);

    // Old GLES 2 Android devices step physics 25 times a second.
    if (StaticChecks::velmoAndroid && !StaticChecks::velmoIOS && !StaticChecks::velmoEditor &&
        StaticChecks::deviceGraphicApi.find("OpenGL ES 2.0") != std::string::npos) {
        engine::Time& time = world().time();
        time.fixedDeltaTime = time.timeScale * 0.04f;
    }
    currentBackState = BackBtnState::gameplay;
    startRoutine(DelayGameplayManager("gameStart", 0.2f));
}

engine::Routine GameplayManager::DelayGameplayManager(std::string purpose, float delaytime) {
    // The controller may go with its scene while an event hosted elsewhere waits.
    engine::Ref<GameplayManager> self(this);
    if (purpose == "gameStart") {
        co_await engine::seconds(delaytime);
        StaticChecks::canManualControl = true;
    } else if (purpose == "levelcompleted") {
        StaticChecks::isLevelFinish = true;
        co_await engine::seconds(delaytime);
        StaticChecks::canManualControl = false;
    } else if (purpose == "revive") {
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
    } else {
        // Not one of ours: the event ends after a frame, having done nothing.
        co_await engine::nextFrame();
    }
}
