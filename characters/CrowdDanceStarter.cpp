/*
 * Gathers the dancers below this object, puts each into the shared dance state, then gives it a
 * clip and a loop offset drawn from a generator seeded by the level.
 */
#include "characters/CrowdDanceStarter.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "characters/DancingEnemyAnimatorHandler.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "state/StaticChecks.hpp"

void CrowdDanceStarter::describe(engine::TypeBuilder<CrowdDanceStarter>&) {}

void CrowdDanceStarter::onStart() {
    std::vector<DancingEnemyAnimatorHandler*> dancers;
    object().getComponentsInChildren(dancers);
    engine::Random pick(0x9e3779b97f4a7c15ull ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(StaticChecks::currentLevel)));
    // The seven dances in a shuffled order: eight dancers in a row repeat one, and never side by side.
    std::array<int, 7> order{1, 2, 3, 4, 5, 6, 7};
    // Shuffles from the top down. With i = 6 the partner index is drawn from 0 to 6, since range
    // leaves out its upper bound.
    for (int i = 6; i > 0; --i) std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(pick.range(0, i + 1))]);
    for (std::size_t i = 0; i < dancers.size(); ++i) {
        dancers[i]->SetAiRandomAnimAndColorFunc();
        dancers[i]->DressDanceFunc(order[i % order.size()], pick.range(0.0f, 2.0f));
    }
}
