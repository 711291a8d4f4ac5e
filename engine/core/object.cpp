/*
 * Keeps an object's place in the tree, its cached world pose and its components. Setters mark the
 * pose dirty down the subtree, and a later read of the matrix or rotation rebuilds it, parents
 * first. Reparenting moves ownership from one list to another and can turn the old world pose into
 * new local values. Changes of activity are handed to the world, as are components added to an
 * active object.
 */
#include "engine/core/object.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace engine {

Object::Object(World& world) : world_(&world) {}
Object::~Object() = default;

void Object::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    world_->propagateActive(*this, parent_ ? parent_->activeInHierarchy_ : true);
}

// An empty path gives this object. "Arm/Hand" finds the child "Arm", drops four characters from
// the path and looks for "Hand" inside it. The first child with a matching name wins, and later
// namesakes are not tried.
Object* Object::find(std::string_view path) const {
    const Object* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Object* next = nullptr;
        for (const auto& c : at->children_) {
            if (c->name == part) {
                next = c.get();
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Object*>(at);
}

std::size_t Object::siblingIndex() const {
    const auto& siblings = world_->siblingsOf(const_cast<Object&>(*this));
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return i;
    return 0;
}

std::string Object::path() const {
    if (!parent_) return name;
    return parent_->path() + "/" + name;
}

void Object::setParent(Object* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    if (isTemplate_ && !parent_) {
        log::error("a template's root cannot be given a parent: " + name);
        return;
    }
    for (Object* p = newParent; p; p = p->parent_) {
        if (p == this) {
            log::error("an object cannot become a child of its own descendant: " + path());
            return;
        }
    }
    // Read before the move, because afterwards these would be worked out through the new parent.
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();

    auto& from = world_->siblingsOf(*this);
    std::unique_ptr<Object> self;
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->get() == this) {
            // Ownership is moved out first, or erase would delete this object.
            self = std::move(*it);
            from.erase(it);
            break;
        }
    }
    parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(std::move(self));
    } else {
        survivesLoads_ = false;
        world_->sceneRoots_.push_back(std::move(self));
    }
    if (keepWorldPose) {
        setPosition(worldPos);
        setRotation(worldRot);
        // World scale 6 under a parent scale of 2 gives local 3. On an axis where the parent's
        // scale is 0 the world value is kept, which avoids dividing by zero.
        const Vec3 parentScale = newParent ? newParent->lossyScale() : Vec3(1.0f);
        localScale_ = Vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                           parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                           parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z);
    }
    // Needed when the pose is not kept, as no setter has marked the object by then.
    markDirty();
    world_->propagateActive(*this, newParent ? newParent->activeInHierarchy_ : true);
}

void Object::markDirty() {
    // recomputeWorld cleans the ancestors before the object itself, which is what makes this early
    // return enough. The stamp therefore goes up once per change from clean to dirty, not once per
    // setter call.
    if (worldDirty_) return;  // its whole subtree is dirty already
    worldDirty_ = true;
    ++poseStamp_;
    for (const auto& c : children_) c->markDirty();
}

void Object::recomputeWorld() const {
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    world_matrix_ = parent_ ? parent_->worldMatrix() * local : local;
    // The parent is clean now: its rotation is one product away.
    world_rotation_ = parent_ ? parent_->world_rotation_ * localRotation_ : localRotation_;
    worldDirty_ = false;
}

const Mat4& Object::worldMatrix() const {
    if (worldDirty_) recomputeWorld();
    return world_matrix_;
}

void Object::setPosition(const Vec3& worldPosition) {
    if (parent_) setLocalPosition(Vec3(glm::inverse(parent_->worldMatrix()) * Vec4(worldPosition, 1.0f)));
    else setLocalPosition(worldPosition);
}

Quat Object::rotation() const {
    if (worldDirty_) recomputeWorld();
    return world_rotation_;
}

void Object::setRotation(const Quat& worldRotation) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * worldRotation : worldRotation);
}

Vec3 Object::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

Component& Object::addComponent(std::unique_ptr<Component> component, const TypeInfo* type) {
    Component& c = *component;
    c.object_ = this;
    if (type) c.type_ = type;
    components_.push_back(std::move(component));
    // Comes last, so that the owner, the type and the list entry are in place when the component
    // goes live.
    if (activeInHierarchy_) world_->goLive(c);
    return c;
}

}  // namespace engine
