#pragma once
// Keeps its object on a joint of a figure: a hat on the head, a tool in the
// right hand. Every frame, once the figures are posed, the object takes the
// joint's world position and rotation (after its own offset and turn); its
// scale stays its own. The figure is the nearest one up the hierarchy: on
// the object or an ancestor, or in the subtree of the nearest ancestor that
// holds one (a hat under "Hats" finds the figure on its sibling
// "ai_character_mesh").
//
// Content:  {"type": "JointAttachment", "joint": "head", "offset": [0, 0.42, 0], "rotation": [0, 0, 0]}
//   "joint"     a joint of the skeleton (skeleton.hpp)
//   "offset"    where on the joint, in the joint's frame (units at the figure's scale 1)
//   "rotation"  Euler degrees, the object's turn on the joint
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/types.hpp"
#include "engine/render/live_set.hpp"

namespace engine::anim {

class Figure;

// The content kind of the "joint" field: a joint's name.
inline constexpr const char* kJointKind = "figureJoint";

class JointAttachment : public Component {
public:
    JointAttachment() = default;
    JointAttachment(const JointAttachment& other);
    ~JointAttachment() override;
    static void describe(TypeBuilder<JointAttachment>& t);

    int joint = 0;  // a Joint of skeleton.hpp
    Vec3 offset{0.0f};
    Vec3 rotation{0.0f};

    // Moves the object onto the joint (the animation step calls it).
    void follow();
    Figure* figure();

    void onEnable() override;
    void onDisable() override;

    using Set = render::LiveSet<JointAttachment, false>;
    static const Set& live();

private:
    friend Set;
    Ref<Figure> figure_;
    // `rotation` as a quaternion, worked out again only when the field changes.
    Vec3 turnOf_{0.0f};
    Quat turn_{1.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t liveSlot_ = -1;
};

}  // namespace engine::anim
