/*
 * Answers whether a swing from the hammer's present position would meet a breakable or an
 * obstacle, with a cheap ball comparison standing in front of the exact overlap query. look and
 * wouldHit both start at hammerReady, which refreshes targets_ when needed; inReach reads that
 * list, so it must run afterwards. The ball test may err only towards asking: a false "near" costs
 * one query, while a false "far" would change the answer.
 */
#include "app/swing_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "engine/core/object.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "objects/BreakableObject.hpp"
#include "objects/NonBreakable.hpp"
#include "player/PlayerController.hpp"

namespace app {
namespace {

// Room to spare around every ball: more than the physics' shape margins and
// its touching tolerance together.
constexpr float kSpare = 0.1f;

// The search starts at o itself and climbs, so the nearest T wins; a null o gives null.
template <class T>
T* inAncestors(engine::Object* o) {
    for (; o; o = o->parent())
        if (T* t = o->getComponent<T>()) return t;
    return nullptr;
}

// Appends to out without clearing it. An inactive object ends the descent, so nothing below it is
// collected either.
void collectColliders(engine::Object& o, std::vector<engine::Collider*>& out) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components())
        if (auto* col = dynamic_cast<engine::Collider*>(c.get()); col && col->enabled()) out.push_back(col);
    for (std::size_t i = 0; i < o.childCount(); ++i) collectColliders(*o.child(i), out);
}

struct Ball {
    engine::Vec3 centre{0.0f};
    float radius = 0;
};

// A ball around the collider's shape where its object stands now.
Ball ballAround(const engine::Collider& c) {
    using engine::physics::ShapeKey;
    const ShapeKey k = c.shapeKey();
    engine::Vec3 middle = c.center;
    float radius = std::numeric_limits<float>::infinity();  // a shape not known here is always near
    switch (k.kind) {
        // Half the diagonal reaches the corners: sides 2, 1 and 2 have a diagonal of 3, so the
        // radius is 1.5.
        case ShapeKey::Box: radius = 0.5f * glm::length(engine::Vec3(k.a, k.b, k.c)); break;
        case ShapeKey::Sphere: radius = k.a; break;
        case ShapeKey::Capsule:
        // Reaches a cylinder's rim, its farthest point: k.a = 3 and k.b = 8 give hypot(3, 4) = 5.
        // The max keeps the half height from falling below k.a, as a short capsule still has its
        // round ends.
        case ShapeKey::Cylinder: radius = std::hypot(k.a, std::max(k.a, 0.5f * k.b)); break;
        case ShapeKey::ConvexMesh:
        case ShapeKey::ConcaveMesh:
            // Without a mesh the radius stays infinite, so the collider is left to the physics.
            if (k.mesh) {
                // Mesh bounds need not be centred on the origin: from 0 to 4 on an axis, the
                // middle moves by 2.
                middle += 0.5f * (k.mesh->boundsMin() + k.mesh->boundsMax());
                radius = 0.5f * glm::length(k.mesh->boundsMax() - k.mesh->boundsMin());
            }
            break;
    }
    const engine::Object& o = c.object();
    const engine::Vec3 s = glm::abs(o.lossyScale());
    const engine::Mat4& m = o.worldMatrix();
    // The largest axis scale covers uneven scaling, and the spare room is added after it to stay
    // in world units: radius 1.5 at scale (1, -2, 1) gives 3.1.
    return {engine::Vec3(m * engine::Vec4(middle, 1.0f)), std::abs(radius) * std::max({s.x, s.y, s.z}) + kSpare};
}

bool meet(const Ball& a, const Ball& b) {
    const float reach = a.radius + b.radius;
    const engine::Vec3 d = a.centre - b.centre;
    // The negated comparison also lets NaN through as a meeting, which an infinite radius times a
    // zero scale produces.
    return !(glm::dot(d, d) > reach * reach);  // an infinite ball meets everything
}

}  // namespace

SwingView lookUnderHammer(engine::World& world) {
    SwingView view;
    PlayerController* hammer = PlayerController::_instance();
    engine::physics::PhysicsWorld* physics = engine::physics::PhysicsWorld::of(world);
    if (!hammer || !physics || !hammer->hammerHitLastPosRef) return view;
    engine::Object& root = hammer->object();
    std::vector<engine::Collider*> colliders;
    collectColliders(root, colliders);
    if (colliders.empty()) return view;  // no head
    // Breakables and obstacles stand or are moved by code; the shards and
    // coins that the simulation moves are never what a swing is for.
    for (engine::Collider* c : physics->overlapAt(colliders, root, root.position(), hammer->hammerHitLastPosRef->rotation(),
                                                  /*dynamicBodies=*/false)) {
        engine::Object* o = &c->object();
        // One collider may set both flags, and the loop runs on after a hit because wouldHit needs
        // to know of an obstacle even when a breakable was found.
        if (inAncestors<NonBreakable>(o) && NonBreakable::onlyOnce) view.obstacle = true;
        if (BreakableObject* b = inAncestors<BreakableObject>(o); b && b->onlyOnce) view.breakable = true;
    }
    return view;
}

void SwingCheck::gather(engine::World& world, PlayerController& hammer, std::size_t colliders) {
    hammer_ = &hammer;
    colliderCount_ = colliders;
    targets_.clear();
    std::vector<engine::Collider*> found;
    // Inactive colliders are gathered too; inReach leaves them out for as long as they are not in
    // the physics.
    for (engine::Object* root : world.roots()) root->getComponentsInChildren<engine::Collider>(found, /*includeInactive=*/true);
    for (engine::Collider* c : found) {
        engine::Object* o = &c->object();
        BreakableObject* b = inAncestors<BreakableObject>(o);
        const bool obstacle = inAncestors<NonBreakable>(o) != nullptr;
        if ((!b && !obstacle) || inAncestors<PlayerController>(o) == &hammer) continue;
        targets_.push_back({c, b, obstacle});
    }
}

bool SwingCheck::inReach(PlayerController& hammer, bool obstacles) {
    const engine::Object& root = hammer.object();
    std::vector<engine::Collider*> colliders;
    collectColliders(hammer.object(), colliders);
    if (colliders.empty()) return true;  // the physics says what then
    // The hammer's balls where the hit pose puts them, as the physics places its colliders.
    const engine::Vec3 rootPos = root.position();
    // The rotation from the present pose to the hit pose: about one axis, a root at 30 degrees and
    // a hit pose at 90 give a turn of 60.
    const engine::Quat turn = hammer.hammerHitLastPosRef->rotation() * glm::inverse(root.rotation());
    std::vector<Ball> head;
    for (const engine::Collider* c : colliders) {
        Ball b = ballAround(*c);
        // The centres swing about the root's position, which stays put, matching the position and
        // rotation lookUnderHammer passes to overlapAt.
        b.centre = rootPos + turn * (b.centre - rootPos);
        head.push_back(b);
    }
    for (const Target& t : targets_) {
        const engine::Collider* c = t.collider.get();
        if (!c || !c->inPhysics()) continue;
        const BreakableObject* b = t.breakable.get();
        // onlyOnce is read on each call and not stored by gather, so a change in it takes effect
        // without gathering again.
        const bool counts = (b && b->onlyOnce) || (obstacles && t.obstacle && NonBreakable::onlyOnce);
        if (!counts) continue;
        const Ball ball = ballAround(*c);
        for (const Ball& h : head)
            if (meet(h, ball)) return true;
    }
    return false;
}

PlayerController* SwingCheck::hammerReady(engine::World& world) {
    PlayerController* hammer = PlayerController::_instance();
    engine::physics::PhysicsWorld* physics = engine::physics::PhysicsWorld::of(world);
    if (!hammer || !physics || !hammer->hammerHitLastPosRef) return nullptr;
    // On the first call hammer_ differs from the hammer found, which forces the first gathering.
    if (hammer_.get() != hammer || physics->colliderCount() != colliderCount_) gather(world, *hammer, physics->colliderCount());
    return hammer;
}

SwingView SwingCheck::look(engine::World& world) {
    PlayerController* hammer = hammerReady(world);
    if (!hammer) return {};
    if (!inReach(*hammer, /*obstacles=*/true)) {
        // Calls that end for want of a hammer count as neither spared nor asked.
        ++spared_;
        return {};
    }
    ++asked_;
    return lookUnderHammer(world);
}

bool SwingCheck::wouldHit(engine::World& world) {
    PlayerController* hammer = hammerReady(world);
    if (!hammer) return false;
    if (!inReach(*hammer, /*obstacles=*/false)) {
        ++spared_;
        return false;
    }
    ++asked_;
    // Balls that meet prove only nearness, so the exact query still decides, and it reports
    // obstacles that inReach was told to ignore here.
    const SwingView view = lookUnderHammer(world);
    return view.breakable && !view.obstacle;
}

}  // namespace app
