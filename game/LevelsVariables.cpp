/*
 * Hands the block set's own target to the run's shared state at its start, along with a zeroed
 * count.
 */
#include "game/LevelsVariables.hpp"

#include "state/LevelRun.hpp"
#include "state/StaticChecks.hpp"

void LevelsVariables::describe(engine::TypeBuilder<LevelsVariables>& t) {
    t.field("breakableObjCount", &LevelsVariables::breakableObjCount);
}

void LevelsVariables::onStart() {
    LevelRun::state().brokenObjCount = 0;
    LevelRun::state().minObjBreakToCompleteLevel = breakableObjCount;
}
