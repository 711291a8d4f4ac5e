#include "game/Initialiser.hpp"

#include <cmath>

#include "engine/services/device.hpp"
#include "engine/store/store.hpp"
#include "game/StaticChecks.hpp"

void Initialiser::describe(engine::TypeBuilder<Initialiser>& t) {
    t.field("mainMenuSceneNumber", &Initialiser::mainMenuSceneNumber);
    t.field("gameAnalyticsObj", &Initialiser::gameAnalyticsObj);
    t.field("loadingText", &Initialiser::loadingText);
}

void Initialiser::InisialisationFunc() {
    engine::Store& store = engine::store();
    // An absent key reads as the value the game state holds now.
    StaticChecks::musicOnOrOff = store.getInt("musicOnOrOff", StaticChecks::musicOnOrOff);
    StaticChecks::vibrateOnOrOff = store.getInt("vibrateOnOrOff", StaticChecks::vibrateOnOrOff);
    StaticChecks::HighestUnlockedLevel = store.getInt("HighestUnlockedLevel", StaticChecks::HighestUnlockedLevel);
    // Every launch starts at the highest unlocked level.
    StaticChecks::currentLevel = StaticChecks::HighestUnlockedLevel;
    StaticChecks::totalCoins = store.getInt("totalCoins", StaticChecks::totalCoins);

    StaticChecks::isRandomColorsSkinUnlocked = true;
    StaticChecks::isRandomColorsSkinSelected = 0;
    StaticChecks::canShowLevelSkipPopup = false;

    if (StaticChecks::canCollectAnalyticsData) {
        if (engine::Object* host = gameAnalyticsObj.get()) host->setActive(!StaticChecks::isTestingWithTessaro);
    }
    platformDetectorFunc();
}

void Initialiser::platformDetectorFunc() {
    // This build plays the Android branch on every platform.
    StaticChecks::velmoEditor = false;
    StaticChecks::velmoIOS = false;
    StaticChecks::velmoAndroid = true;
    StaticChecks::deviceGraphicApi = engine::services::deviceFacts().graphicsVersion;

    // Old GLES 2 devices get 25 physics steps per second instead of 50.
    if (StaticChecks::deviceGraphicApi.find("OpenGL ES 2.0") != std::string::npos) {
        engine::Time& time = world().time();
        time.fixedDeltaTime = time.timeScale * 0.04f;
    }
    startRoutine(LoadSceneCustom());
}

engine::Routine Initialiser::LoadSceneCustom() {
    load_ = world().loadSceneAsync(1);
    while (!load_->isDone) co_await engine::nextFrame();
}

float Initialiser::loadingAlpha(double t) {
    const double m = std::fmod(t, 2.0);
    return static_cast<float>(m < 1.0 ? m : 2.0 - m);
}

void Initialiser::onFrame() {
    engine::gui::Text* label = loadingText.get();
    if (!label) return;
    label->text = "Loading...";
    label->color.a = loadingAlpha(world().time().gameTime);
}
