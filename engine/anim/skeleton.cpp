/*
 * Holds the joint table and the pose arithmetic: blending two poses and turning a pose into joint
 * matrices. The work is split per joint, so a caller can pose one joint through poseJoint or all
 * of them through forwardKinematics with the same result.
 */
#include "engine/anim/skeleton.hpp"

#include <glm/gtc/quaternion.hpp>

namespace engine::anim {
namespace {

// Rows are indexed by the Joint enum and must keep its order, with each parent before its
// children. Offsets add up along the chain: a foot rests at 0.32 - 0.02 - 0.14 - 0.13 = 0.03 above
// the ground.
struct JointDef {
    std::string_view name;
    int parent;
    Vec3 offset;
};

// A big head on a bean of a body: the head is almost half the height, as
// casual-game characters have it.
constexpr std::array<JointDef, kJointCount> kJoints{{
    {"hips", -1, {0.0f, 0.32f, 0.0f}},
    {"spine", kHips, {0.0f, 0.02f, 0.0f}},
    {"head", kSpine, {0.0f, 0.29f, 0.0f}},
    {"upperArmL", kSpine, {-0.15f, 0.25f, 0.0f}},
    {"lowerArmL", kUpperArmL, {0.0f, -0.12f, 0.0f}},
    {"handL", kLowerArmL, {0.0f, -0.11f, 0.0f}},
    {"upperArmR", kSpine, {0.15f, 0.25f, 0.0f}},
    {"lowerArmR", kUpperArmR, {0.0f, -0.12f, 0.0f}},
    {"handR", kLowerArmR, {0.0f, -0.11f, 0.0f}},
    {"upperLegL", kHips, {-0.075f, -0.02f, 0.0f}},
    {"lowerLegL", kUpperLegL, {0.0f, -0.14f, 0.0f}},
    {"footL", kLowerLegL, {0.0f, -0.13f, 0.0f}},
    {"upperLegR", kHips, {0.075f, -0.02f, 0.0f}},
    {"lowerLegR", kUpperLegR, {0.0f, -0.14f, 0.0f}},
    {"footR", kLowerLegR, {0.0f, -0.13f, 0.0f}},
}};

}  // namespace

std::string_view jointName(int joint) { return joint >= 0 && joint < kJointCount ? kJoints[joint].name : ""; }

// The match is exact, case included; an unknown name gives nullopt.
std::optional<int> jointIndex(std::string_view name) {
    for (int j = 0; j < kJointCount; ++j)
        if (kJoints[j].name == name) return j;
    return std::nullopt;
}

// Unlike jointName, this and jointRestOffset do not check the range: the index must be a real
// joint.
int jointParent(int joint) { return kJoints[joint].parent; }
Vec3 jointRestOffset(int joint) { return kJoints[joint].offset; }

Pose blend(const Pose& a, const Pose& b, float w) {
    if (w <= 0.0f) return a;
    if (w >= 1.0f) return b;
    Pose out;
    for (int j = 0; j < kJointCount; ++j) out.rotations[j] = blendRotation(a.rotations[j], b.rotations[j], w);
    out.hipsOffset = blendOffset(a.hipsOffset, b.hipsOffset, w);
    return out;
}

// Weights outside 0..1 give the nearer end unchanged. Between them slerp turns at an even rate:
// halfway from 0 to 90 degrees about one axis is 45.
Quat blendRotation(const Quat& a, const Quat& b, float w) { return w <= 0.0f ? a : w >= 1.0f ? b : glm::slerp(a, b, w); }

Vec3 blendOffset(const Vec3& a, const Vec3& b, float w) { return w <= 0.0f ? a : w >= 1.0f ? b : glm::mix(a, b, w); }

void poseJoint(const Quat& rotation, const Vec3& hipsOffset, int joint, JointMatrices& out) {
    // Every joint matrix is a turn and a shift (its last row stays 0, 0, 0, 1),
    // so a parent's matrix applies as its upper 3x3 and its shift.
    const JointDef& d = kJoints[joint];
    // Only the hips take the offset; the other joints move with it through their parents.
    const Vec3 at = joint == kHips ? d.offset + hipsOffset : d.offset;
    const glm::mat3 turn = glm::mat3_cast(rotation);
    Mat4& m = out[joint];
    if (d.parent < 0) {
        m = Mat4(Vec4(turn[0], 0.0f), Vec4(turn[1], 0.0f), Vec4(turn[2], 0.0f), Vec4(at, 1.0f));
        return;
    }
    const Mat4& p = out[d.parent];
    const glm::mat3 parentTurn(p);
    // The joint's rest offset is turned by its parent before the parent's position is added, so a
    // bent arm carries its hand along.
    m = Mat4(Vec4(parentTurn * turn[0], 0.0f), Vec4(parentTurn * turn[1], 0.0f), Vec4(parentTurn * turn[2], 0.0f),
             Vec4(parentTurn * at + Vec3(p[3]), 1.0f));
}

// One rising pass is enough because parents have lower indices than their children.
void forwardKinematics(const Pose& pose, JointMatrices& out) {
    for (int j = 0; j < kJointCount; ++j) poseJoint(pose.rotations[j], pose.hipsOffset, j, out);
}

}  // namespace engine::anim
