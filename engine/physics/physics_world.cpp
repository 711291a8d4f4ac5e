// The physics world: installing it in a World, the fixed step, and the
// trigger overlaps that began in it, reported once to both objects.
#include <algorithm>
#include <utility>

#include "engine/core/log.hpp"
#include "engine/physics/physics_internal.hpp"

namespace engine::physics {
namespace {

// The physics world of each World, for PhysicsWorld::of.
std::vector<std::pair<const World*, PhysicsWorld*>>& registry() {
    static std::vector<std::pair<const World*, PhysicsWorld*>> r;
    return r;
}

}  // namespace

PhysicsWorld::PhysicsWorld(World& world, Settings settings)
    : world_(&world), settings_(settings), impl_(std::make_unique<Impl>()) {
    registry().emplace_back(&world, this);
    impl_->dynamics.setGravity(bt(settings_.gravity));
    impl_->dynamics.getSolverInfo().m_numIterations = std::max(1, settings_.solverIterations);
    // Bodies at rest keep their bounds; only moving ones need new ones each step.
    impl_->dynamics.setForceUpdateAllAabbs(false);
    impl_->broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&impl_->pairFilter);
    impl_->dispatcher.setNearCallback(nearCallback);
    useDiscContacts(impl_->dispatcher);
    gDeactivationTime = settings_.sleepTime;
    // Colliders that were live before physics came.
    world.forEachObject([this](Object& o) {
        if (!o.activeInHierarchy()) return;
        for (const auto& c : o.components())
            if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->isActiveAndEnabled()) add(*col);
    });
}

PhysicsWorld::~PhysicsWorld() {
    if (world_) world_->removeHooks(this);
    detach();
}

void PhysicsWorld::detach() {
    for (auto& b : impl_->bodies) {
        if (b->rb) impl_->dynamics.removeRigidBody(b->rb.get());
        b->collider->body_ = nullptr;
        if (b->rigidbody && b->rigidbody->body_ == b.get()) b->rigidbody->body_ = nullptr;
    }
    impl_->bodies.clear();
    impl_->supports.clear();
    impl_->overlapping.clear();
    std::erase_if(registry(), [this](const auto& e) { return e.second == this; });
    world_ = nullptr;
}

PhysicsWorld* PhysicsWorld::of(const World& world) {
    for (const auto& [w, p] : registry())
        if (w == &world) return p;
    return nullptr;
}

std::unique_ptr<PhysicsWorld> install(World& world, Settings settings) {
    if (PhysicsWorld::of(world)) {
        log::error("physics is installed in this world already");
        return nullptr;
    }
    auto p = std::make_unique<PhysicsWorld>(world, settings);
    world.addHooks(p.get());
    return p;
}

void PhysicsWorld::setGravity(const Vec3& g) {
    settings_.gravity = g;
    impl_->dynamics.setGravity(bt(g));
    for (auto& b : impl_->bodies) {
        if (b->rb && b->mode == Mode::Dynamic && b->gravity) {
            wake(*b);  // first: a parked body has no mass to weigh
            b->rb->setGravity(bt(g));
        }
    }
}

std::size_t PhysicsWorld::colliderCount() const { return impl_->bodies.size(); }

std::size_t PhysicsWorld::awakeBodyCount() const {
    std::size_t n = 0;
    for (const auto& b : impl_->bodies)
        if (b->rb && b->mode == Mode::Dynamic && b->rb->isActive()) ++n;
    return n;
}

std::size_t PhysicsWorld::restlessBodyCount() const {
    std::size_t n = 0;
    for (const auto& b : impl_->bodies) {
        if (!b->rb || b->mode != Mode::Dynamic || b->parked || !b->rb->isActive()) continue;
        // A rider's speeds are kept in its support's frame already.
        if (b->rb->getLinearVelocity().length() > settings_.restLinearSpeed ||
            b->rb->getAngularVelocity().length() > settings_.restAngularSpeed)
            ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------
// The step.

namespace {

bool touching(const btPersistentManifold& m) {
    for (int i = 0; i < m.getNumContacts(); ++i)
        if (m.getContactPoint(i).getDistance() <= 0) return true;
    return false;
}

}  // namespace

void deliverContact(Collider& self, Collider& other) {
    Object& o = self.object();
    // By index: a callback may add components.
    for (std::size_t i = 0; i < o.components().size(); ++i) {
        Component* c = o.components()[i].get();
        if (c->isActiveAndEnabled()) c->onTriggerContact(other);
    }
}

void Internals::dispatchBegins(PhysicsWorld::Impl& impl) {
    if (impl.begins.empty()) return;
    std::sort(impl.begins.begin(), impl.begins.end(), [](const Begin& x, const Begin& y) { return x.key < y.key; });
    std::vector<Begin> batch;
    batch.swap(impl.begins);
    for (const Begin& bg : batch) {
        // A contact earlier in the batch may have removed or switched off either side.
        Collider* a = bg.a.get();
        Collider* b = bg.b.get();
        if (!a || !b || !a->inPhysics() || !b->inPhysics()) continue;
        deliverContact(*a, *b);
        a = bg.a.get();
        b = bg.b.get();
        if (!a || !b || !a->inPhysics() || !b->inPhysics()) continue;
        deliverContact(*b, *a);
    }
}

void PhysicsWorld::step(float dt) {
    Impl& impl = *impl_;
    if (dt <= 0) return;
    Internals::syncBodies(impl, settings_);
    carryRiders(impl, settings_, dt);
    impl.dynamics.stepSimulation(dt, 0, dt);
    findSupports(impl, settings_, dt);
    stopFallen(impl, settings_);

    // Moving bodies write their poses back (and once more in the step they fall asleep).
    for (auto& bp : impl.bodies) {
        Body& b = *bp;
        if (b.mode != Mode::Dynamic || !b.rb) continue;
        const bool awake = b.rb->isActive();
        if (!awake && !b.wasAwake) continue;
        b.wasAwake = awake;
        const btTransform& t = b.rb->getWorldTransform();
        const Quat rot = glmq(t.getRotation());
        Object& o = *b.object;
        o.setPosition(glmv(t.getOrigin()) - rot * b.offset);
        o.setRotation(rot);
        rememberPose(b, o, o.position(), o.rotation());
    }

    // Trigger overlaps now, against those after the last step.
    auto& now = impl.scratch;
    now.clear();
    const int manifolds = impl.dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = impl.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (o0->hasContactResponse() && o1->hasContactResponse()) continue;
        if (!touching(*m)) continue;
        Body* b0 = bodyOf(o0);
        Body* b1 = bodyOf(o1);
        if (b0->object == b1->object) continue;  // an object does not touch itself
        const PairKey key = pairOf(*b0, *b1);
        now.push_back(key);
        if (!std::binary_search(impl.overlapping.begin(), impl.overlapping.end(), key))
            impl.begins.push_back(Begin{key, Ref<Collider>(b0->collider), Ref<Collider>(b1->collider)});
    }
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    impl.overlapping.swap(now);
    // Several manifolds of one pair (compound shapes) give one contact.
    std::sort(impl.begins.begin(), impl.begins.end(), [](const Begin& x, const Begin& y) { return x.key < y.key; });
    impl.begins.erase(std::unique(impl.begins.begin(), impl.begins.end(), [](const Begin& x, const Begin& y) { return x.key == y.key; }),
                      impl.begins.end());
    Internals::dispatchBegins(impl);

    // One breakable's pieces a step.
    auto& later = impl.piecesLater;
    while (impl.nextPieces < later.size()) {
        Fracture* f = later[impl.nextPieces++].get();
        if (!f) continue;
        f->makePiecesNow();
        break;
    }
    if (impl.nextPieces == later.size()) {
        later.clear();
        impl.nextPieces = 0;
        // Nothing waits and nothing moves: a piece of a later level's breakables.
        if (!impl.ahead.done && awakeBodyCount() == 0) Internals::cutAhead(impl, *world_);
    }
}

void PhysicsWorld::makePiecesLater(Fracture& fracture) { impl_->piecesLater.emplace_back(&fracture); }

}  // namespace engine::physics
