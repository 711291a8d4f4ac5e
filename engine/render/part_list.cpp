/*
 * Tracks the part lists being shown: show() records the world and joins the set, hide() leaves it
 * but keeps the world pointer.
 */
#include "engine/render/part_list.hpp"

namespace engine::render {
namespace {
PartList::Set& liveSet() {
    static auto* set = new PartList::Set();  // never destroyed: see MeshRenderer
    return *set;
}
}  // namespace

void PartList::show(const World& world) {
    world_ = &world;
    liveSet().add(this);
}

void PartList::hide() { liveSet().remove(this); }

const PartList::Set& PartList::live() { return liveSet(); }

}  // namespace engine::render
