#include "game/register_types.hpp"

#include "engine/core/reflect.hpp"
#include "engine/gui/gui.hpp"
#include "game/AnalyticsHost.hpp"
#include "game/GameplayManager.hpp"
#include "game/Initialiser.hpp"

void registerAllTypes() {
    engine::gui::registerTypes();
    engine::registerType<AnalyticsHost>("AnalyticsHost");
    engine::registerType<Initialiser>("Initialiser");
    engine::registerType<GameplayManager>("GameplayManager");
}
