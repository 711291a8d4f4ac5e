/*
 * Runs animation in the tween phase of each world that asked for it, through a hook kept in a
 * process-wide list until that world is destroyed. A step visits animators, then figures, then
 * attachments, so that what rides on a joint uses this frame's pose.
 */
#include "engine/anim/anim_system.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/anim/figure.hpp"
#include "engine/anim/joint_attachment.hpp"
#include "engine/core/object.hpp"

namespace engine::anim {
namespace {
std::vector<std::pair<const World*, std::unique_ptr<AnimationSystem>>>& installed() {
    static std::vector<std::pair<const World*, std::unique_ptr<AnimationSystem>>> list;
    return list;
}
}  // namespace

void AnimationSystem::ensureInstalled(World& world) {
    for (const auto& [w, s] : installed())
        if (w == &world) return;
    auto system = std::make_unique<AnimationSystem>();
    world.addHooks(system.get());
    installed().emplace_back(&world, std::move(system));
}

// The erase deletes `this`, so no member may be used after it. An entry left behind would make a
// new world at the same address look installed.
void AnimationSystem::onWorldDestroyed(World& world) {
    // The world dropped its hooks already; this deletes the hook itself.
    std::erase_if(installed(), [&](const auto& e) { return e.first == &world; });
}

void AnimationSystem::step(World& world, float dt) {
    // The live sets span worlds, hence the test on each item.
    for (Animator* a : Animator::live().items())
        if (&a->object().world() == &world) a->step(dt);
    for (Figure* f : Figure::live().items())
        if (&f->object().world() == &world) f->poseChanged();
    for (JointAttachment* j : JointAttachment::live().items())
        if (&j->object().world() == &world) j->follow();
}

}  // namespace engine::anim
