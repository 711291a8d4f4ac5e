// What rests on a moving support rides it, and what rests is parked.
//
// A support is a solid static collider whose object code moves (a mount
// that a tween turns). Whatever lies on it, directly or on a heap that
// does, moves with it step by step, exactly, and is simulated in its frame:
// the speeds the simulation keeps for such a body are its speeds relative
// to the support. So a coin that lands on a turning mount settles on it as
// on a still board, goes to sleep with its heap, and asleep costs no contact
// test and no solving while it turns with the mount. It wakes, and is
// simulated again from where it is, when something touches it, when code
// moves it, or when the support's motion changes sharply (the mount stops
// or starts: the riders keep the speed they had and slide). A body lands on
// a support and leaves it with the speed it has in the support's frame, so
// the pieces of a pot on a turning mount fly out from it as from a pot
// that stands still, and one knocked over the edge drops beside it.
//
// A body at rest on what it lies on (the board, a mount, a heap on them) for
// the park time (sooner than an island sleeps) is parked: mass 0, fixed in its support's frame. A heap
// sleeps only as a whole, so without this one restless shard would keep a
// hundred coins awake; parked, each body splits the heap, and the shard
// keeps only its neighbours awake. A parked body moves again when a moving
// body faster than the sleep speed or a kinematic one touches it, when code
// moves or pushes it, or when its support goes or jolts.
#include <algorithm>
#include <cmath>

#include <LinearMath/btTransformUtil.h>

#include "engine/physics/physics_internal.hpp"

namespace engine::physics {
namespace {

bool touching(const btPersistentManifold& m) {
    for (int i = 0; i < m.getNumContacts(); ++i)
        if (m.getContactPoint(i).getDistance() <= 0) return true;
    return false;
}

// The speed at which the support carries `point`, from `vel` and `ang`.
btVector3 carriedAt(const Body& support, const btVector3& vel, const btVector3& ang, const btVector3& point) {
    return vel + ang.cross(point - support.rb->getCenterOfMassPosition());
}

// How far from its middle a point of the support may lie.
btScalar reachOf(const btRigidBody& rb) {
    btVector3 lo, hi;
    rb.getAabb(lo, hi);
    const btVector3 half = (hi - lo) * btScalar(0.5);
    return half[half.maxAxis()];
}

bool isIdentity(const btTransform& t) { return t.getOrigin().isZero() && t.getBasis() == btMatrix3x3::getIdentity(); }

// The body's speeds go from the support's frame to the world's (`sign` 1)
// or back (-1), with the support's motion `vel`, `ang`.
void shiftSpeeds(btRigidBody& rb, const Body& support, const btVector3& vel, const btVector3& ang, btScalar sign) {
    rb.setLinearVelocity(rb.getLinearVelocity() + sign * carriedAt(support, vel, ang, rb.getCenterOfMassPosition()));
    rb.setAngularVelocity(rb.getAngularVelocity() + sign * ang);
}

}  // namespace

void supportMoved(PhysicsWorld::Impl& impl, Body& b, const btTransform& from) {
    if (!b.support) {
        b.support = true;
        impl.supports.push_back(&b);
        b.trail[0] = from;
        b.trailHead = 0;
        b.trailCount = 1;
        b.supportVel = b.supportAng = b.ridersVel = b.ridersAng = btVector3(0, 0, 0);
    }
    b.movedInStep = true;
}

void carryRiders(PhysicsWorld::Impl& impl, const Settings& settings, float dt) {
    if (impl.supports.empty()) return;
    bool anyJolt = false;
    for (Body* s : impl.supports) {
        const btTransform& now = s->rb->getWorldTransform();
        const btTransform& last = s->trail[s->trailHead];
        s->stepMove = s->movedInStep ? now * last.inverse() : btTransform::getIdentity();
        s->movedInStep = false;
        // Its speed over its last steps: the frames that move it need not
        // fall one to a step, and a speed taken over one step would jitter.
        s->trailHead = (s->trailHead + 1) % Body::kTrail;
        s->trail[s->trailHead] = now;
        s->trailCount = std::min(s->trailCount + 1, Body::kTrail);
        const int steps = s->trailCount - 1;
        const btTransform& oldest = s->trail[(s->trailHead + Body::kTrail - steps) % Body::kTrail];
        btTransformUtil::calculateVelocity(oldest, now, dt * static_cast<btScalar>(steps), s->supportVel, s->supportAng);
        // Sharply: somewhere on it, its speed changed by more than a body at rest may move.
        const btScalar change = (s->supportVel - s->ridersVel).length() + (s->supportAng - s->ridersAng).length() * reachOf(*s->rb);
        anyJolt = anyJolt || change > settings.sleepLinearSpeed;
    }

    for (auto& bp : impl.bodies) {
        Body& b = *bp;
        if (!b.restsOn || !b.restsOn->support || !b.rb) continue;
        Body& s = *b.restsOn;
        btRigidBody& rb = *b.rb;
        const bool asleep = !rb.isActive();
        if (!isIdentity(s.stepMove)) {
            const btTransform t = s.stepMove * rb.getWorldTransform();
            rb.setWorldTransform(t);
            rb.setInterpolationWorldTransform(t);
            // Its speeds in the support's frame turn with the frame.
            const btMatrix3x3& turn = s.stepMove.getBasis();
            rb.setLinearVelocity(turn * rb.getLinearVelocity());
            rb.setAngularVelocity(turn * rb.getAngularVelocity());
            impl.dynamics.updateSingleAabb(&rb);
            if (asleep) {
                // Awake, the step writes its pose back.
                Object& o = *b.object;
                const Quat rot = glmq(t.getRotation());
                const Vec3 pos = glmv(t.getOrigin()) - rot * b.offset;
                o.setPosition(pos);
                o.setRotation(rot);
                // Read back, so that the object is clean and the next move of it shows.
                rememberPose(b, o, o.position(), o.rotation());
            }
        } else if (asleep && b.object->poseStamp() != b.poseStamp) {
            // Its support stood still: a parent that moved does not carry it.
            Object& o = *b.object;
            o.setPosition(b.pos);
            o.setRotation(b.rot);
            rememberPose(b, o, o.position(), o.rotation());
        }
    }
    if (!anyJolt) return;
    for (Body* s : impl.supports) {
        const btScalar change = (s->supportVel - s->ridersVel).length() + (s->supportAng - s->ridersAng).length() * reachOf(*s->rb);
        if (change <= settings.sleepLinearSpeed) continue;
        // Its riders keep the speed they were carried at: in its new motion's
        // frame they slide.
        for (auto& bp : impl.bodies) {
            Body& b = *bp;
            if (b.restsOn != s || !b.rb) continue;
            wake(b);
            shiftSpeeds(*b.rb, *s, s->ridersVel, s->ridersAng, 1);
            shiftSpeeds(*b.rb, *s, s->supportVel, s->supportAng, -1);
        }
        s->ridersVel = s->supportVel;
        s->ridersAng = s->supportAng;
    }
}

void wake(Body& b) {
    if (!b.rb) return;
    btRigidBody& rb = *b.rb;
    if (b.fallen) {
        b.fallen = false;
        if (btBroadphaseProxy* proxy = rb.getBroadphaseHandle()) {
            proxy->m_collisionFilterGroup = b.group;
            proxy->m_collisionFilterMask = b.mask;
        }
    }
    if (b.parked) {
        b.parked = false;
        const btScalar mass = std::max(b.mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        rb.getCollisionShape()->calculateLocalInertia(mass, inertia);
        rb.setMassProps(mass, inertia);
        rb.updateInertiaTensor();
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        rb.forceActivationState(ACTIVE_TAG);
    }
    rb.activate(true);
}

namespace {

// Fixed where it lies, in its support's frame: the heap on it rests on it
// as on the board.
void park(Body& b) {
    btRigidBody& rb = *b.rb;
    b.parked = true;
    rb.setMassProps(0, btVector3(0, 0, 0));
    rb.updateInertiaTensor();
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.forceActivationState(ISLAND_SLEEPING);
}

// Whether `other` disturbs the parked body it touches in `m`: one that code
// moves, or a moving body whose touching points move faster than a body at
// rest may (a shard that rocks on its neighbour leaves it parked; one that
// strikes or slides across it does not).
bool disturbs(const Body& other, const btPersistentManifold& m, const Settings& settings) {
    if (other.mode == Mode::Kinematic) return true;
    if (other.mode != Mode::Dynamic || other.parked || !other.rb->isActive()) return false;
    const btRigidBody& rb = *other.rb;
    const bool first = m.getBody0() == &rb;
    const btScalar limit2 = settings.sleepLinearSpeed * settings.sleepLinearSpeed;
    for (int i = 0; i < m.getNumContacts(); ++i) {
        const btManifoldPoint& p = m.getContactPoint(i);
        if (p.getDistance() > 0) continue;
        const btVector3 at = first ? p.getPositionWorldOnA() : p.getPositionWorldOnB();
        if (rb.getVelocityInLocalPoint(at - rb.getCenterOfMassPosition()).length2() > limit2) return true;
    }
    return false;
}

}  // namespace

void findSupports(PhysicsWorld::Impl& impl, const Settings& settings, float dt) {
    // What each awake body rests on now: the support it touches, or the
    // support of a body it lies on (a coin on a coin on the mount). A heap
    // is a few layers deep. Asleep, a body keeps its support.
    for (auto& bp : impl.bodies) {
        Body& b = *bp;
        if (b.mode == Mode::Dynamic && b.rb && b.rb->isActive()) b.restsOn = nullptr;
    }
    btCollisionDispatcher& dispatcher = impl.dispatcher;
    const int manifolds = dispatcher.getNumManifolds();
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        for (int i = 0; i < manifolds; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            if (!o0->hasContactResponse() || !o1->hasContactResponse() || !touching(*m)) continue;
            Body* x = bodyOf(o0);
            Body* y = bodyOf(o1);
            if (!x || !y) continue;
            const auto offer = [&changed](Body& rider, Body& under) {
                if (rider.mode != Mode::Dynamic || rider.restsOn || !rider.rb->isActive()) return;
                Body* s = under.mode == Mode::Static ? &under : under.mode == Mode::Dynamic ? under.restsOn : nullptr;
                if (!s) return;
                rider.restsOn = s;
                changed = true;
            };
            offer(*x, *y);
            offer(*y, *x);
        }
        if (!changed) break;
    }

    // A parked body that something disturbs moves again; a body that has
    // rested on its support for the park time is parked.
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        Body* x = bodyOf(m->getBody0());
        Body* y = bodyOf(m->getBody1());
        if (!x || !y || (!x->parked && !y->parked) || !touching(*m)) continue;
        if (x->parked && disturbs(*y, *m, settings)) wake(*x);
        if (y->parked && disturbs(*x, *m, settings)) wake(*y);
    }
    // A slow body that lies on something settles (its speeds in its
    // support's frame); one at rest for the park time is parked.
    const btScalar settle = std::exp(-settings.settleRate * dt);
    for (auto& bp : impl.bodies) {
        Body& b = *bp;
        if (!b.restsOn || b.parked || b.mode != Mode::Dynamic || !b.rb || !b.rb->isActive()) continue;
        btRigidBody& rb = *b.rb;
        if (rb.getDeactivationTime() > settings.parkTime) {
            park(b);
            continue;
        }
        const btScalar reach = settings.sleepLinearSpeed / rb.getAngularSleepingThreshold();
        const btScalar fastest = rb.getLinearVelocity().length() + rb.getAngularVelocity().length() * reach;
        if (fastest < settings.settleSpeed) {
            rb.setLinearVelocity(rb.getLinearVelocity() * settle);
            rb.setAngularVelocity(rb.getAngularVelocity() * settle);
        }
    }
}

void stopFallen(PhysicsWorld::Impl& impl, const Settings& settings) {
    btScalar floor = BT_LARGE_FLOAT;
    bool anyFalling = false;
    for (auto& bp : impl.bodies) {
        const Body& b = *bp;
        if (!b.rb) continue;
        if (b.mode == Mode::Static && !b.trigger) floor = std::min(floor, b.rb->getBroadphaseHandle()->m_aabbMin.y());
        anyFalling = anyFalling || (b.mode == Mode::Dynamic && !b.parked && b.rb->isActive());
    }
    if (!anyFalling || floor == BT_LARGE_FLOAT) return;
    const btScalar below = floor - settings.fallDepth;
    for (auto& bp : impl.bodies) {
        Body& b = *bp;
        if (b.mode != Mode::Dynamic || !b.rb || b.parked || !b.rb->isActive()) continue;
        btRigidBody& rb = *b.rb;
        if (rb.getCenterOfMassPosition().y() > below || rb.getLinearVelocity().y() > 0) continue;
        park(b);
        b.restsOn = nullptr;
        b.fallen = true;
        if (btBroadphaseProxy* proxy = rb.getBroadphaseHandle()) {
            proxy->m_collisionFilterGroup = 0;
            proxy->m_collisionFilterMask = 0;
            impl.broadphase.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, &impl.dispatcher);
        }
    }
}

void forgetSupport(PhysicsWorld::Impl& impl, Body& b) {
    if (b.support) {
        b.support = false;
        std::erase(impl.supports, &b);
    }
    if (b.mode != Mode::Static) return;
    for (auto& other : impl.bodies) {
        if (other->restsOn != &b) continue;
        other->restsOn = nullptr;
        wake(*other);
    }
}

}  // namespace engine::physics
