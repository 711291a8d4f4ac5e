#pragma once
// The analytics progression event of the level being played (its start, its
// win, its loss), while analytics is active.
#include <string>

#include "engine/services/analytics.hpp"
#include "engine/services/device.hpp"
#include "state/StaticChecks.hpp"

inline void sendProgression(engine::services::ProgressionStatus status) {
    if (!StaticChecks::analyticsActive()) return;
    engine::services::analytics().progressionEvent(status, engine::services::deviceFacts().applicationVersion,
                                                   std::to_string(StaticChecks::currentLevel));
}
