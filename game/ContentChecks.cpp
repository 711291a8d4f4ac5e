#include "game/ContentChecks.hpp"

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "game/GameplayManager.hpp"
#include "game/LevelsVariables.hpp"

namespace {

using Problems = std::vector<std::string>;

// The three block-set lists of the level run controller.
void checkBlockSets(engine::World& world, Problems& out) {
    GameplayManager* gm = world.findInstance<GameplayManager>();
    if (!gm) {
        out.push_back("the game scene has no GameplayManager");
        return;
    }
    struct List {
        const char* field;
        const std::vector<engine::TemplateRef>* sets;
    };
    const List lists[] = {{"lowLevelsGraphicsPrefabs", &gm->lowLevelsGraphicsPrefabs},
                          {"MediumLevelsGraphicsPrefabs", &gm->MediumLevelsGraphicsPrefabs},
                          {"HighLevelsGraphicsPrefabs", &gm->HighLevelsGraphicsPrefabs}};
    for (const List& l : lists) {
        const std::string where = std::string("GameplayManager, field \"") + l.field + "\"";
        if (l.sets->empty()) out.push_back(where + ": no block sets");
        for (std::size_t i = 0; i < l.sets->size(); ++i) {
            const engine::Object* root = (*l.sets)[i].root.get();
            if (!root) {
                out.push_back(where + ", entry " + std::to_string(i) + ": no template");
                continue;
            }
            if (!root->getComponentInChildren<LevelsVariables>(true))
                out.push_back("block set \"" + root->name + "\" (" + where + ", entry " + std::to_string(i) +
                              "): no LevelsVariables, so the level has no target");
        }
    }
}

}  // namespace

std::vector<std::string> checkGameContent(engine::World& world) {
    Problems out;
    checkBlockSets(world, out);
    return out;
}
