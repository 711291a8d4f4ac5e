#pragma once
// The first enabled component of type T on an object active in the
// hierarchy of the loaded scenes (the slow way, by walking them).
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine::render {

template <class T>
T* firstEnabledInScene(World& world) {
    std::vector<T*> found;
    for (Object* root : world.roots()) {
        found.clear();
        root->getComponentsInChildren(found);
        for (T* t : found)
            if (t->enabled()) return t;
    }
    return nullptr;
}

}  // namespace engine::render
