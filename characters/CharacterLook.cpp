/*
 * Dresses a character to suit the level and tints its body, for dancers and rivals alike. Dressing
 * starts from a bare character and lets the level's place in the cycle of hats choose what to
 * show. Painting does not depend on dressing, so the two may run in either order, and nothing is
 * kept between calls.
 */
#include "characters/CharacterLook.hpp"

#include <string>

#include "engine/anim/figure.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace character_look {

namespace {

constexpr int kFirstDressedLevel = 10;

// An index outside the list and an empty reference end in the same warning. The sign is tested
// before the cast, which would turn -1 into a huge position.
void show(const std::vector<engine::Ref<engine::Object>>& list, int index, const char* what) {
    if (index >= 0 && static_cast<std::size_t>(index) < list.size()) {
        if (engine::Object* o = list[static_cast<std::size_t>(index)].get()) {
            o->setActive(true);
            return;
        }
    }
    engine::log::warn(std::string("character accessories: no ") + what + " " + std::to_string(index));
}

}  // namespace

int cyclePosition(int serialwiseNumOfX, int routineOfX) {
    // Also keeps an empty list of hats from causing a division by zero: place 0 matches no case,
    // so nothing is shown.
    if (serialwiseNumOfX < 1 || routineOfX < 1) return 0;
    return (serialwiseNumOfX - 1) % routineOfX;
}

void ShowAccessoriesFunc(const std::vector<engine::Ref<engine::Object>>& hats,
                         const std::vector<engine::Ref<engine::Object>>& tools, int level, int toolOfCase3) {
    // Hiding comes before the level test, so a character below level 10 ends up bare whatever its
    // scene had switched on.
    for (const auto& h : hats)
        if (engine::Object* o = h.get()) o->setActive(false);
    for (const auto& t : tools)
        if (engine::Object* o = t.get()) o->setActive(false);
    if (level < kFirstDressedLevel) return;

    // The extra tool 3 comes later in the game the further the hat is in the cycle.
    switch (cyclePosition(level, static_cast<int>(hats.size()))) {
    // With five hats, level 12 gives 11 % 5 = 1: hat 0 alone. Level 17 gives 16 % 5 = 1 again, now
    // with tool 3. Level 11 gives 10 % 5 = 0, which falls to the default and stays bare.
    case 1:
        show(hats, 0, "hat");
        if (level >= 16) show(tools, 3, "tool");
        break;
    case 2:
        show(hats, 1, "hat");
        if (level >= 16) show(tools, 3, "tool");
        break;
    case 3:
        show(hats, 2, "hat");
        show(tools, toolOfCase3, "tool");
        if (level >= 19) show(tools, 3, "tool");
        break;
    case 4:
        show(hats, 3, "hat");
        show(tools, 2, "tool");
        if (level >= 21) show(tools, 3, "tool");
        break;
    default:
        break;
    }
}

void PaintBodyRedFunc(engine::Object& character) {
    const engine::Color red(1.0f, 0.0f, 0.0f, 1.0f);
    for (std::size_t i = 0; i < character.childCount(); ++i) {
        engine::Object* child = character.child(i);
        if (child->name != "ai_character_mesh") continue;
        if (auto* figure = child->getComponent<engine::anim::Figure>()) figure->setColor(red);
        else if (auto* mesh = child->getComponent<engine::render::MeshRenderer>()) mesh->setColor(red);
        else engine::log::warn("character \"" + character.name + "\": its ai_character_mesh has no figure to colour");
    }
}

}  // namespace character_look
