#include "game/Initialiser.hpp"

#include <cmath>

#include "engine/core/log.hpp"
#include "engine/services/device.hpp"
#include "engine/services/settings.hpp"
#include "engine/store/store.hpp"
#include "progress/SkinsHandler.hpp"
#include "state/DeviceRules.hpp"
#include "state/Scenes.hpp"
#include "state/StaticChecks.hpp"
#include "state/StoredKeys.hpp"

namespace {

// A stored counter that cannot be below `least` (a level below 1, a negative
// balance: written by hand or by an old fault) reads as `least`, with one
// warning line. The stored value itself is left for the next write to mend.
int readAtLeast(const engine::Store& store, const char* key, int absent, int least) {
    const int value = store.getInt(key, absent);
    if (value >= least) return value;
    engine::log::warn(std::string("stored \"") + key + "\" is " + std::to_string(value) + ", below " +
                      std::to_string(least) + "; it reads as " + std::to_string(least));
    return least;
}

// A stored switch (1 on, 0 off) holding anything else (a damaged or
// hand-edited store) reads as on, with one warning line, so that one of its
// two buttons shows and the player can set it again.
int readSwitch(const engine::Store& store, const char* key, int absent) {
    const int value = store.getInt(key, absent);
    if (value == 0 || value == 1) return value;
    engine::log::warn(std::string("stored \"") + key + "\" is " + std::to_string(value) +
                      ", neither 0 nor 1; it reads as 1");
    return 1;
}

}  // namespace

void Initialiser::describe(engine::TypeBuilder<Initialiser>& t) {
    t.field("mainMenuSceneNumber", &Initialiser::mainMenuSceneNumber);
    t.field("gameAnalyticsObj", &Initialiser::gameAnalyticsObj);
    t.field("loadingText", &Initialiser::loadingText);
}

void Initialiser::InisialisationFunc() {
    engine::Store& store = engine::store();
    // An absent key reads as the value the game state holds now.
    StaticChecks::musicOnOrOff = readSwitch(store, stored_key::musicOnOrOff, StaticChecks::musicOnOrOff);
    StaticChecks::vibrateOnOrOff = readSwitch(store, stored_key::vibrateOnOrOff, StaticChecks::vibrateOnOrOff);
    StaticChecks::HighestUnlockedLevel =
        readAtLeast(store, stored_key::HighestUnlockedLevel, StaticChecks::HighestUnlockedLevel, 1);
    // Every launch starts at the highest unlocked level.
    StaticChecks::currentLevel = StaticChecks::HighestUnlockedLevel;
    StaticChecks::totalCoins = readAtLeast(store, stored_key::totalCoins, StaticChecks::totalCoins, 0);
    // The selected skin comes back while it is one the player owns.
    StaticChecks::currentSelectedSkin = SkinsHandler::StoredSelectedSkinFunc(store);

    StaticChecks::isRandomColorsSkinUnlocked = true;
    StaticChecks::isRandomColorsSkinSelected = 0;
    StaticChecks::canShowLevelSkipPopup = false;
    // A build that plays without ads pays its offers at once.
    StaticChecks::testingKPINoAds = engine::services::settings().testingKPINoAds;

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
    applySlowDevicePhysicsStep(world().time());
    startRoutine(LoadSceneCustom());
}

engine::Routine Initialiser::LoadSceneCustom() {
    load_ = world().loadSceneAsync(scene::game);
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
