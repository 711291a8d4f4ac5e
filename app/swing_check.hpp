#pragma once
// What a swing in this frame would meet: the hammer's colliders at its hit
// pose, asked of the physics (PhysicsWorld::overlapAt). The bot asks every
// frame of a run, and the physics answers only after bringing every body to
// where its object stands, which costs as much as a good part of a step.
// Most frames nothing that counts is anywhere near the hit pose, so the check
// first compares balls: one around each of the hammer's colliders at the hit
// pose, one around each collider of an unbroken breakable (and, when
// obstacles matter, of an obstacle while it can still break the hammer),
// with room to spare. Only when two balls meet is the physics asked; when
// none do, the physics could not have answered anything else.
//
// The colliders that count are gathered from the scene again whenever the
// hammer changes or the physics world's count of colliders does (a level
// placed, a break's pieces and coins joining, a coin leaving), so a target
// that appears during a run is seen from its first frame.
#include <cstddef>
#include <vector>

#include "engine/core/handle.hpp"
#include "engine/core/types.hpp"
#include "engine/core/world.hpp"

class BreakableObject;
class PlayerController;

namespace app {

// What a swing in this frame would meet at the hammer's hit pose.
struct SwingView {
    bool breakable = false;
    bool obstacle = false;
};

// Asks the physics every time, without looking first.
SwingView lookUnderHammer(engine::World& world);

class SwingCheck {
public:
    // The same answer as lookUnderHammer.
    SwingView look(engine::World& world);
    // A swing would meet a breakable and no obstacle (obstacles need no look
    // while no breakable is in reach).
    bool wouldHit(engine::World& world);

    // Times the physics was asked, and times it was not since nothing was near.
    std::size_t asked() const { return asked_; }
    std::size_t spared() const { return spared_; }

private:
    // The hammer when there is one to swing, with the targets gathered for it.
    PlayerController* hammerReady(engine::World& world);
    struct Target {
        engine::Ref<engine::Collider> collider;
        engine::Ref<BreakableObject> breakable;  // the nearest one above the collider, if any
        bool obstacle = false;                   // an obstacle is above it
    };
    void gather(engine::World& world, PlayerController& hammer, std::size_t colliders);
    // Something that counts lies within reach of the hit pose.
    bool inReach(PlayerController& hammer, bool obstacles);

    engine::Ref<PlayerController> hammer_;
    std::size_t colliderCount_ = 0;
    std::vector<Target> targets_;
    std::size_t asked_ = 0, spared_ = 0;
};

}  // namespace app
