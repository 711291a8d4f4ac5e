#pragma once
// The one skeleton every figure shares: fifteen joints in a flat array,
// each after its parent, so a pose is posed by one pass of forward
// kinematics. A pose is a rotation per joint (relative to the joint's rest
// orientation) and an offset of the hips from where they stand at rest.
//
// The figure's own frame: y up, +z the way it faces, +x its right hand
// (the engine's left-handed axes). Sizes are world units at scale 1: the
// figure stands 1.1 tall with its feet on y = 0.
#include <array>
#include <optional>
#include <string_view>

#include "engine/core/types.hpp"

namespace engine::anim {

enum Joint : int {
    kHips,
    kSpine,
    kHead,
    kUpperArmL,
    kLowerArmL,
    kHandL,
    kUpperArmR,
    kLowerArmR,
    kHandR,
    kUpperLegL,
    kLowerLegL,
    kFootL,
    kUpperLegR,
    kLowerLegR,
    kFootR,
    kJointCount
};

// "hips", "spine", "head", "upperArmL", "lowerArmL", "handL", "upperArmR",
// "lowerArmR", "handR", "upperLegL", "lowerLegL", "footL", "upperLegR",
// "lowerLegR", "footR".
std::string_view jointName(int joint);
std::optional<int> jointIndex(std::string_view name);
// The parent joint (-1 for the hips) and where the joint sits in its parent at rest.
int jointParent(int joint);
Vec3 jointRestOffset(int joint);

struct Pose {
    std::array<Quat, kJointCount> rotations;
    Vec3 hipsOffset{0.0f};
    Pose() { rotations.fill(Quat(1.0f, 0.0f, 0.0f, 0.0f)); }
};

// The pose a fraction w of the way from a to b (0: a, 1: b), and the same
// for one joint's turn and for the hips' offset.
Pose blend(const Pose& a, const Pose& b, float w);
Quat blendRotation(const Quat& a, const Quat& b, float w);
Vec3 blendOffset(const Vec3& a, const Vec3& b, float w);

// Each joint's matrix in the figure's frame, by forward kinematics.
using JointMatrices = std::array<Mat4, kJointCount>;
void forwardKinematics(const Pose& pose, JointMatrices& out);
// One joint's matrix from its turn (and, for the hips, their offset) and its
// parent's matrix in `out`, which must be posed already.
void poseJoint(const Quat& rotation, const Vec3& hipsOffset, int joint, JointMatrices& out);

}  // namespace engine::anim
