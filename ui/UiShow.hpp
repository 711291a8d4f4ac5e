#pragma once
// Showing and hiding the menus' scene objects, which may be missing from a
// scene: a missing one is left alone and reads as hidden.
#include "engine/core/handle.hpp"
#include "engine/core/object.hpp"

namespace ui {

inline void show(const engine::Ref<engine::Object>& o, bool visible) {
    if (engine::Object* obj = o.get()) obj->setActive(visible);
}

// Shown: active, and every parent too.
inline bool shown(const engine::Ref<engine::Object>& o) { return o && o->activeInHierarchy(); }

}  // namespace ui
