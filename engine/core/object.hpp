#pragma once
// Scene objects: a name, a tag, an active flag, ordered children, a transform
// and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"

namespace engine {

class World;

class Object : public Entity {
public:
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    std::string tag;

    World& world() const { return *world_; }

    // Activation. An object is active in the hierarchy when it and all its
    // ancestors are active.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // Hierarchy. Children keep their order (and indices) until a removal
    // takes effect at the end of the frame.
    Object* parent() const { return parent_; }
    std::size_t childCount() const { return children_.size(); }
    Object* child(std::size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    // The direct child with this name, or a descendant by a relative path "a/b/c".
    Object* find(std::string_view path) const;
    // Moves this object under a new parent (nullptr: a root of its scene),
    // keeping its world pose unless told otherwise.
    void setParent(Object* newParent, bool keepWorldPose = true);
    std::size_t siblingIndex() const;
    // "Root/Child/Grandchild".
    std::string path() const;
    bool isTemplate() const { return isTemplate_; }
    int sceneIndex() const { return sceneIndex_; }

    // Transform, local to the parent.
    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p) { localPosition_ = p; markDirty(); }
    void setLocalRotation(const Quat& q) { localRotation_ = q; markDirty(); }
    void setLocalScale(const Vec3& s) { localScale_ = s; markDirty(); }
    Vec3 localEulerAngles() const { return eulerDegreesFromQuat(localRotation_); }
    void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(quatFromEulerDegrees(degrees)); }

    // World transform.
    const Mat4& worldMatrix() const;
    Vec3 position() const { return Vec3(worldMatrix()[3]); }
    void setPosition(const Vec3& worldPosition);
    Quat rotation() const;
    void setRotation(const Quat& worldRotation);
    Vec3 eulerAngles() const { return eulerDegreesFromQuat(rotation()); }
    void setEulerAngles(const Vec3& degrees) { setRotation(quatFromEulerDegrees(degrees)); }
    Vec3 lossyScale() const;
    // Goes up whenever the world pose may have changed since it was last
    // worked out (this object, a parent, a reparenting): a reader that saw
    // the pose at one stamp may keep what it saw while the stamp stays.
    std::uint64_t poseStamp() const { return poseStamp_; }
    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }

    // Components.
    template <class T, class... Args>
    T& addComponent(Args&&... args);
    // Adds a component made elsewhere (content loading); `type` says what it is
    // when the component does not know yet.
    Component& addComponent(std::unique_ptr<Component> component, const TypeInfo* type = nullptr);
    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    explicit Object(World& world);
    void markDirty();
    void recomputeWorld() const;

    World* world_;
    Object* parent_ = nullptr;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Vec3 localPosition_{0.0f};
    Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 localScale_{1.0f};
    mutable Mat4 world_matrix_{1.0f};
    mutable Quat world_rotation_{1.0f, 0.0f, 0.0f, 0.0f};  // kept with the matrix
    mutable bool worldDirty_ = true;
    std::uint64_t poseStamp_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;
    bool dormant_ = false;
    bool destroyPending_ = false;
    bool survivesLoads_ = false;
    int sceneIndex_ = -1;
};

template <class T, class... Args>
T& Object::addComponent(Args&&... args) {
    return static_cast<T&>(addComponent(std::make_unique<T>(std::forward<Args>(args)...), &typeInfo<T>()));
}

template <class T>
T* Object::getComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
T* Object::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (const auto& c : children_)
        if (T* t = c->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
void Object::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& c : children_) c->getComponentsInChildren<T>(out, includeInactive);
}

}  // namespace engine
