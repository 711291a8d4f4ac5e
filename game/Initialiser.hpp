#pragma once
// The launch scene's one behaviour: copies the stored progress into the game
// state, records the platform, and loads the game scene in the background
// while a "Loading..." label pulses.
#include <memory>
#include <string>

#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/text.hpp"
#include "state/Scenes.hpp"

class Initialiser : public engine::Component {
public:
    // Shown in content; the load always takes the game scene (state/Scenes.hpp).
    int mainMenuSceneNumber = scene::game;
    engine::Ref<engine::Object> gameAnalyticsObj;
    engine::Ref<engine::gui::Text> loadingText;

    void onStart() override { InisialisationFunc(); }
    void onFrame() override;

    void InisialisationFunc();
    void platformDetectorFunc();
    engine::Routine LoadSceneCustom();

    // The loading label's alpha at game time t: a triangle wave rising from 0
    // at t = 0 to 1 at t = 1 and back to 0 at t = 2.
    static float loadingAlpha(double t);

    static void describe(engine::TypeBuilder<Initialiser>& t);

private:
    std::shared_ptr<engine::SceneLoad> load_;
};
