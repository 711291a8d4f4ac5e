/*
 * Pins an object to a joint of a figure. The figure is looked up through the hierarchy and kept,
 * and each follow() reads the joint's world matrix and writes the object's position and rotation
 * from it.
 */
#include "engine/anim/joint_attachment.hpp"

#include "engine/anim/anim_system.hpp"
#include "engine/anim/figure.hpp"
#include "engine/core/object.hpp"

namespace engine::anim {
namespace {
JointAttachment::Set& liveSet() {
    static auto* set = new JointAttachment::Set();  // never destroyed: see MeshRenderer
    return *set;
}
}  // namespace

void JointAttachment::describe(TypeBuilder<JointAttachment>& t) {
    t.customField("joint", kJointKind, &JointAttachment::joint);
    t.field("offset", &JointAttachment::offset);
    t.field("rotation", &JointAttachment::rotation);
}

// A copy looks for the figure of its own tree.
JointAttachment::JointAttachment(const JointAttachment& other)
    : Component(other), joint(other.joint), offset(other.offset), rotation(other.rotation) {}

JointAttachment::~JointAttachment() { liveSet().remove(this); }

void JointAttachment::onEnable() {
    liveSet().add(this);
    AnimationSystem::ensureInstalled(object().world());
    follow();  // shown this frame already where it belongs
}
void JointAttachment::onDisable() { liveSet().remove(this); }
const JointAttachment::Set& JointAttachment::live() { return liveSet(); }

// At each level up from the object the whole subtree is searched, so the lowest ancestor holding a
// figure decides. A miss is not kept and is tried again at the next call.
Figure* JointAttachment::figure() {
    if (Figure* f = figure_.get()) return f;
    for (Object* o = &object(); o; o = o->parent()) {
        if (Figure* f = o->getComponentInChildren<Figure>(true)) {
            figure_ = f;
            return f;
        }
    }
    return nullptr;
}

void JointAttachment::follow() {
    Figure* f = figure();
    if (!f) return;
    // Both start as no turn, so a zero rotation needs no conversion.
    if (rotation != turnOf_) {
        turnOf_ = rotation;
        turn_ = quatFromEulerDegrees(rotation);
    }
    const Mat4 m = f->jointWorldMatrix(joint);
    const Vec3 x(m[0]), y(m[1]), z(m[2]);
    Object& o = object();
    // The axes keep the figure's scale here: at scale 2 an offset of 0.42 moves the object 0.84.
    o.setPosition(Vec3(m[3]) + x * offset.x + y * offset.y + z * offset.z);
    // quat_cast needs unit axes, so the scale is taken out first. turn_ stands on the right and so
    // turns the object within the joint's frame.
    o.setRotation(glm::quat_cast(glm::mat3(glm::normalize(x), glm::normalize(y), glm::normalize(z))) * turn_);
}

}  // namespace engine::anim
