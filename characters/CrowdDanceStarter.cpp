/*
 * Sets the crowd dancing from one place: onStart gathers the dancers below this object and has
 * each begin its dance and turn red.
 */
#include "characters/CrowdDanceStarter.hpp"

#include <vector>

#include "characters/DancingEnemyAnimatorHandler.hpp"
#include "engine/core/object.hpp"

void CrowdDanceStarter::describe(engine::TypeBuilder<CrowdDanceStarter>&) {}

void CrowdDanceStarter::onStart() {
    std::vector<DancingEnemyAnimatorHandler*> dancers;
    object().getComponentsInChildren(dancers);
    for (DancingEnemyAnimatorHandler* d : dancers) d->SetAiRandomAnimAndColorFunc();
}
