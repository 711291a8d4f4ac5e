/*
 * Carries a component's enabled flag and timed routines, leaving the actual work to the world. The
 * world's scheduler runs the routines, while routines_ keeps their handles so that they can be
 * stopped together. With no owning object, starting a routine only logs a warning and stopping
 * does nothing.
 */
#include "engine/core/component.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"

namespace engine {

Component::~Component() {
    // The world has stopped our routines before we go; this catches a
    // component freed some other way (a world torn down mid-frame).
    if (RoutineScheduler* s = RoutineScheduler::current())
        for (auto h : routines_) s->stop(h);
}

World& Component::world() const { return object_->world(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored before the world is told, so code run by that call reads the new value.
    enabled_ = enabled;
    if (object_) object_->world().componentEnabledChanged(*this);
}

RoutineHandle Component::startRoutine(Routine routine) {
    if (!object_ || !object_->activeInHierarchy()) {
        log::warn("a timed routine cannot start on an inactive object: " + (object_ ? object_->path() : std::string("?")));
        return {};
    }
    auto& scheduler = object_->world().routines();
    // Finished handles are dropped at each start, which keeps the list from growing.
    std::erase_if(routines_, [](const RoutineHandle& h) { return !h.running(); });
    RoutineHandle h = scheduler.start(std::move(routine), handleId());
    if (h.running()) routines_.push_back(h);
    return h;
}

void Component::stopRoutine(RoutineHandle handle) {
    if (!object_) return;
    object_->world().routines().stop(handle);
}

void Component::stopAllRoutines() {
    if (!object_) return;
    auto& scheduler = object_->world().routines();
    std::vector<RoutineHandle> handles;
    // The loop walks a local list, so changes to routines_ during a stop cannot disturb it.
    handles.swap(routines_);
    for (auto h : handles) scheduler.stop(h);
}

}  // namespace engine
