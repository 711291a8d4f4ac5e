/*
 * Gives each entity a table slot when it is constructed and takes it back on destruction. Ids pair
 * the slot's index with its generation, and resolving one compares that generation with the slot's
 * current value. Freed slots are reused, last freed first.
 */
#include "engine/core/handle.hpp"

#include <vector>

namespace engine {
namespace {

struct Slot {
    Entity* entity = nullptr;
    std::uint32_t generation = 1;
};

struct Table {
    std::vector<Slot> slots{Slot{}};  // slot 0 stays empty: the null handle
    std::vector<std::uint32_t> free;
};

Table& table() {
    static Table t;
    return t;
}

HandleId allocate(Entity* e) {
    Table& t = table();
    std::uint32_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        index = static_cast<std::uint32_t>(t.slots.size());
        t.slots.push_back(Slot{});
    }
    t.slots[index].entity = e;
    return HandleId{index, t.slots[index].generation};
}

}  // namespace

Entity::Entity() : id_(allocate(this)) {}
Entity::Entity(const Entity&) : id_(allocate(this)) {}

Entity::~Entity() {
    Table& t = table();
    Slot& s = t.slots[id_.index];
    s.entity = nullptr;
    // If slot 5 was at generation 1, its next entity gets {5, 2}, and an old {5, 1} resolves to
    // nullptr.
    ++s.generation;
    t.free.push_back(id_.index);
}

Entity* Entity::resolve(HandleId id) {
    const Table& t = table();
    if (id.index == 0 || id.index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[id.index];
    return s.generation == id.generation ? s.entity : nullptr;
}

}  // namespace engine
