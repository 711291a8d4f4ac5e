#pragma once
// Handles that know when their target is gone.
//
// Every object and component is an Entity with a slot in one process-wide
// table. A handle stores (slot index, generation); when the entity dies the
// slot's generation moves on, so every handle to it reads as empty from then
// on instead of dangling. Cached singletons, scene references, routine hosts,
// tween targets and collider owners all hold these.
#include <cstddef>
#include <cstdint>

namespace engine {

struct HandleId {
    std::uint32_t index = 0;  // 0 is never a live slot
    std::uint32_t generation = 0;
    bool isNull() const { return index == 0; }
    friend bool operator==(const HandleId&, const HandleId&) = default;
};

class Entity {
public:
    Entity();
    Entity(const Entity&);  // a copy is a new entity with its own slot
    Entity& operator=(const Entity&) { return *this; }
    virtual ~Entity();
    HandleId handleId() const { return id_; }

    // The live entity behind a handle, or nullptr when it is gone.
    static Entity* resolve(HandleId id);

private:
    HandleId id_;
};

// Untyped part of a handle, so that reference remapping can work on any Ref<T>.
struct RefBase {
    HandleId id;
    Entity* entity() const { return Entity::resolve(id); }
    explicit operator bool() const { return entity() != nullptr; }
};

template <class T>
struct Ref : RefBase {
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { if (target) id = target->handleId(); }
    T* get() const { return static_cast<T*>(entity()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    friend bool operator==(const Ref& a, const Ref& b) { return a.id == b.id; }
};

}  // namespace engine
