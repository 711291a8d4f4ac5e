#pragma once
// A component is one behaviour on an object. Its callbacks are empty by
// default; the world calls them in the frame order documented in world.cpp.
#include <cstdint>
#include <vector>

#include "engine/core/handle.hpp"
#include "engine/core/routine.hpp"

namespace engine {

class Object;
class World;
class Collider;
struct TypeInfo;

class Component : public Entity {
public:
    Component() = default;
    // Copying (template instantiation) copies the field values; the copy is a
    // fresh component: not created, not started, running no routines.
    Component(const Component& other) : Entity(other), enabled_(other.enabled_), type_(other.type_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    Object& object() const { return *object_; }
    World& world() const;
    const TypeInfo& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const { return live_; }

    // Timed routines hosted by this component. Starting one runs it at once up
    // to its first wait. They stop when this component's object is destroyed
    // or deactivated, or through stopRoutine / stopAllRoutines.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();

    // Callbacks.
    virtual void onCreate() {}            // first time the object is active in the hierarchy
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}             // once, before the first frame step
    virtual void onFrame() {}             // frame step
    virtual void onPhysicsStep() {}       // fixed step
    virtual void onLateFrame() {}         // after all frame steps and routines
    virtual void onTriggerContact(Collider&) {}  // once when an overlap begins
    virtual void onDestroy() {}

private:
    friend class World;
    friend class Object;
    friend struct TypeInfo;

    Object* object_ = nullptr;
    bool enabled_ = true;
    const TypeInfo* type_ = nullptr;

    // Lifecycle state, kept by the world.
    bool created_ = false;
    bool started_ = false;
    bool live_ = false;            // registered in the world's live lists
    bool startPending_ = false;
    bool destroyPending_ = false;
    std::int32_t listIndex_[3] = {-1, -1, -1};  // frame, physics, late
    std::vector<RoutineHandle> routines_;
};

}  // namespace engine
