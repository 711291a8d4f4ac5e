#pragma once
// Small value types shared by the whole engine.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using IVec2 = glm::ivec2;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Linear RGBA, each channel 0..1.
using Color = glm::vec4;

inline Quat quatFromEulerDegrees(const Vec3& degrees) { return Quat(glm::radians(degrees)); }
inline Vec3 eulerDegreesFromQuat(const Quat& q) { return glm::degrees(glm::eulerAngles(q)); }

}  // namespace engine
