/*
 * Zeroes the shared broken count and sets the target that BreakableObject later compares it with
 * for equality.
 */
#include "game/LevelsVariables.hpp"

#include "state/StaticChecks.hpp"

void LevelsVariables::describe(engine::TypeBuilder<LevelsVariables>& t) {
    t.field("breakableObjCount", &LevelsVariables::breakableObjCount);
}

void LevelsVariables::onStart() {
    StaticChecks::brokenObjCount = 0;
    StaticChecks::minObjBreakToCompleteLevel = breakableObjCount;
}
