#include "game/ContentChecks.hpp"

#include <functional>

#include "engine/core/object.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/tween/paths.hpp"
#include "engine/core/world.hpp"
#include "game/GameplayManager.hpp"
#include "game/LevelsVariables.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/Coin_Test.hpp"
#include "objects/pathCustomTween.hpp"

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

void forEachInTree(engine::Object& o, const std::function<void(engine::Object&)>& fn) {
    fn(o);
    for (std::size_t i = 0; i < o.childCount(); ++i) forEachInTree(*o.child(i), fn);
}

// Breakables carry their coins and pieces; moving objects name paths that exist.
void checkLevelObjects(engine::World& world, Problems& out) {
    for (const auto& [name, root] : world.templates()) {
        forEachInTree(*root, [&](engine::Object& o) {
            const std::string where = "template \"" + name + "\", object \"" + o.path() + "\"";
            if (o.getComponent<BreakableObject>()) {
                engine::Object* coins = nullptr;
                for (std::size_t i = 0; i < o.childCount(); ++i)
                    if (o.child(i)->name == "coinsParent") coins = o.child(i);
                int count = 0;
                if (coins)
                    for (std::size_t i = 0; i < coins->childCount(); ++i)
                        if (coins->child(i)->getComponent<Coin_Test>()) ++count;
                if (count < BreakableObject::kMinCoins + 1)
                    out.push_back(where + ": its coin container \"coinsParent\" holds " + std::to_string(count) +
                                  " coins, fewer than " + std::to_string(BreakableObject::kMinCoins + 1));
                const auto* fracture = o.getComponentInChildren<engine::physics::Fracture>(true);
                if (!fracture || fracture->pieces < 1) out.push_back(where + ": a breakable without pieces (no Fracture)");
            }
            if (auto* path = o.getComponent<pathCustomTween>()) {
                if (path->currentPathType != pathCustomTween::CustomPathTypes::none) {
                    const char* pathName = pathCustomTween::pathNameOf(path->currentPathType);
                    if (!engine::tween::paths().hasPath(pathName))
                        out.push_back(where + ", component \"pathCustomTween\", field \"currentPathType\": no path is named \"" +
                                      pathName + "\"");
                }
            }
        });
    }
}

}  // namespace

std::vector<std::string> checkGameContent(engine::World& world) {
    Problems out;
    checkBlockSets(world, out);
    checkLevelObjects(world, out);
    return out;
}
