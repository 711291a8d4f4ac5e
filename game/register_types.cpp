#include "game/register_types.hpp"

#include "engine/content/gradient.hpp"
#include "engine/core/reflect.hpp"
#include "engine/gui/gui.hpp"
#include "engine/render/render.hpp"
#include "game/AnalyticsHost.hpp"
#include "game/GameplayManager.hpp"
#include "game/Initialiser.hpp"
#include "game/LevelsVariables.hpp"
#include "ui/FPSDisplay.hpp"

void registerAllTypes() {
    engine::content::registerGradientKind();
    engine::gui::registerTypes();
    engine::render::registerTypes();
    engine::registerType<AnalyticsHost>("AnalyticsHost");
    engine::registerType<Initialiser>("Initialiser");
    engine::registerType<GameplayManager>("GameplayManager");
    engine::registerType<LevelsVariables>("LevelsVariables");
    engine::registerType<FPSDisplay>("FPSDisplay");
}
