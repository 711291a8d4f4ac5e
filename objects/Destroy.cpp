/*
 * Books the object's removal once, at creation, with the delay set by then.
 */
#include "objects/Destroy.hpp"

#include "engine/core/world.hpp"

void Destroy::describe(engine::TypeBuilder<Destroy>& t) { t.field("destroyTime", &Destroy::destroyTime); }

void Destroy::onCreate() { world().destroy(object(), destroyTime); }
