/*
 * Gathers content faults as printable lines: checkGameContent passes one list through the scene,
 * block-set and level-object checks in turn, then adds what the skin catalogue reports. A failed
 * check appends its line and the later checks still run, so a single pass can report many faults.
 * The checks look only at the scene component the library finds and at the templates and tween
 * paths already loaded; they place nothing in a scene.
 */
#include "game/ContentChecks.hpp"

#include <functional>

#include "engine/content/json_file.hpp"
#include "engine/content/library.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/fracture.hpp"
#include "engine/tween/paths.hpp"
#include "game/LevelBoard.hpp"
#include "game/LevelsVariables.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/Coin_Test.hpp"
#include "objects/pathCustomTween.hpp"
#include "progress/SkinCatalogue.hpp"
#include "state/Scenes.hpp"

namespace {

using Problems = std::vector<std::string>;
using engine::content::contentLine;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The game starts in the launch scene and plays in the game scene.
void checkScenes(const std::filesystem::path& contentDir, const engine::content::Library& library, Problems& out) {
    // The lookup goes by `index` alone. `file` only gives the message a path to begin with,
    // because a missing scene has no file of its own to name.
    struct Needed {
        int index;
        const char* file;  // where the shipped game keeps it
        const char* what;
    };
    for (const Needed& n : {Needed{scene::launch, "scenes/launch.json", "the launch scene"},
                          Needed{scene::game, "scenes/game.json", "the game scene"}})
        if (library.sceneFile(n.index).empty())
            out.push_back(contentLine(engine::content::shownPath(contentDir, n.file), "",
                                      "missing: no scene file holds scene " + std::to_string(n.index) + ", " + n.what));
}

// The three block-set lists of the level's board: each has sets, and every
// set has the level variables that give its level a target.
void checkBlockSets(const engine::content::Library& library, engine::World& world, Problems& out) {
    const std::string sceneFile = library.sceneFile(scene::game);
    if (sceneFile.empty()) return;  // said by checkScenes
    // The component comes back untyped; the cast holds because LevelBoard is the type asked for,
    // and a null result stays null for the test below.
    const auto found = library.findSceneComponent(scene::game, engine::typeInfo<LevelBoard>());
    const auto* board = static_cast<const LevelBoard*>(found.component);
    if (!board) {
        out.push_back(contentLine(sceneFile, "", "the game scene has no LevelBoard"));
        return;
    }
    // Pairs a field's name, as the message spells it, with a pointer into the board, so the lists
    // are read in place and not copied.
    struct List {
        const char* field;
        const std::vector<engine::TemplateRef>* sets;
    };
    const List lists[] = {{"lowLevelsGraphicsPrefabs", &board->lowLevelsGraphicsPrefabs},
                          {"MediumLevelsGraphicsPrefabs", &board->MediumLevelsGraphicsPrefabs},
                          {"HighLevelsGraphicsPrefabs", &board->HighLevelsGraphicsPrefabs}};
    for (const List& l : lists) {
        const std::string where =
            "object " + quoted(found.objectPath) + ", component \"LevelBoard\", field " + quoted(l.field);
        // An empty list gets this one line; the item loop then has nothing to do and the next list
        // is still checked.
        if (l.sets->empty()) out.push_back(contentLine(sceneFile, where, "no block sets"));
        for (std::size_t i = 0; i < l.sets->size(); ++i) {
            const std::string& name = (*l.sets)[i].name;
            const engine::Object* root = world.findTemplate(name);
            if (!root) {
                // Items count from 0, so a bad third entry reads "item 2". The rest of the pass
                // must be skipped, since `root` is null.
                out.push_back(contentLine(sceneFile, where + ", item " + std::to_string(i), "no template"));
                continue;
            }
            // The line begins with the block set's own file, where the component is missing, and
            // names the scene's list item second. A set listed twice is reported once for each
            // place.
            if (!root->getComponentInChildren<LevelsVariables>(true))
                out.push_back(contentLine(library.templateFile(name), "block set " + quoted(name),
                                          "no LevelsVariables, so the level has no target (it is item " +
                                              std::to_string(i) + " of " + sceneFile + ", " + where + ")"));
        }
    }
}

// Visits the object itself before its children, at every depth. Children are reached by index, so
// `fn` must not add or remove any during the walk.
void forEachInTree(engine::Object& o, const std::function<void(engine::Object&)>& fn) {
    fn(o);
    for (std::size_t i = 0; i < o.childCount(); ++i) forEachInTree(*o.child(i), fn);
}

// Breakables carry their coins and pieces; moving objects name paths that exist.
void checkLevelObjects(const engine::content::Library& library, engine::World& world, Problems& out) {
    // Goes through every installed template, not just the block sets the board lists.
    for (const auto& entry : world.templates()) {
        const std::string file = library.templateFile(entry.first);  // a named copy: the lambda captures it
        const std::string inTemplate = "template " + quoted(entry.first) + ", object ";
        forEachInTree(*entry.second, [&](engine::Object& o) {
            if (o.getComponent<BreakableObject>()) {
                const std::string where = inTemplate + quoted(o.path());
                // Only direct children are searched; if several bear the name, the last one is
                // used.
                engine::Object* coins = nullptr;
                for (std::size_t i = 0; i < o.childCount(); ++i)
                    if (o.child(i)->name == "coinsParent") coins = o.child(i);
                // Stays 0 without a container, so a missing one is judged like an empty one.
                int count = 0;
                if (coins)
                    for (std::size_t i = 0; i < coins->childCount(); ++i)
                        if (coins->child(i)->getComponent<Coin_Test>()) ++count;
                // The minimum itself is not enough: were kMinCoins 3, three coins would be
                // reported and four would pass.
                if (count < BreakableObject::kMinCoins + 1)
                    out.push_back(contentLine(file, where,
                                              "its coin container \"coinsParent\" holds " + std::to_string(count) +
                                                  " coins, fewer than " + std::to_string(BreakableObject::kMinCoins + 1)));
                const auto* fracture = o.getComponentInChildren<engine::physics::Fracture>(true);
                if (!fracture || fracture->pieces < 1)
                    out.push_back(contentLine(file, where, "a breakable without pieces (no Fracture)"));
            }
            if (auto* path = o.getComponent<pathCustomTween>()) {
                // An object set to `none` names no path, so there is nothing to look up.
                if (path->currentPathType != pathCustomTween::CustomPathTypes::none) {
                    const char* pathName = pathCustomTween::pathNameOf(path->currentPathType);
                    if (!engine::tween::paths().hasPath(pathName))
                        out.push_back(contentLine(file,
                                                  inTemplate + quoted(o.path()) +
                                                      ", component \"pathCustomTween\", field \"currentPathType\"",
                                                  std::string("no path is named \"") + pathName +
                                                      "\" (no file of paths/ gives that name)"));
                }
            }
        });
    }
}

}  // namespace

std::vector<std::string> checkGameContent(const std::filesystem::path& contentDir, const engine::content::Library& library,
                                          engine::World& world) {
    Problems out;
    // Runs first because checkBlockSets returns silently when the game scene has no file, relying
    // on the line added here.
    checkScenes(contentDir, library, out);
    checkBlockSets(library, world, out);
    checkLevelObjects(library, world, out);
    // The shop's skins are read here, so the game and the validator read them alike.
    for (std::string& line : skinCatalogue().load(contentDir)) out.push_back(std::move(line));
    return out;
}
