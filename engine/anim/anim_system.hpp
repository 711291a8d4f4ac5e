#pragma once
// The animation step of a world: a frame hook in the tween phase, after the
// late frame steps and before anything is drawn. In order:
//   1. every live Animator steps (transitions, clip, blend, root motion);
//   2. every live Figure drops the joints posed from the pose before (each
//      is posed again when asked for, the parts when they are drawn);
//   3. every live JointAttachment moves its object onto its joint.
// The first Animator, Figure or JointAttachment enabled in a world installs
// the step there; it leaves with the world.
#include "engine/core/world.hpp"

namespace engine::anim {

class AnimationSystem : public FrameHooks {
public:
    static void ensureInstalled(World& world);
    // The step itself (the hook calls it; benchmarks may too).
    static void step(World& world, float dt);

    void onTween(World& world, float dt) override { step(world, dt); }
    void onWorldDestroyed(World& world) override;
};

}  // namespace engine::anim
