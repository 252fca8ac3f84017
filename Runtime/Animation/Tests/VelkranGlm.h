#pragma once
// The engine's vectors and rotations as glm's and back, for tests that check the avatar's
// arithmetic beside glm.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Velkran/StoredMath.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace VelkranGlm
{
inline glm::vec3 G(const Vector3f& v)
{
    return glm::vec3(v.x, v.y, v.z);
}
inline glm::vec3 G(const math::float3& v)
{
    return glm::vec3(v.x, v.y, v.z);
}
inline glm::quat G(const Quaternionf& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}
inline Quaternionf E(const glm::quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
inline Vector3f E(const glm::vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
} // namespace VelkranGlm
