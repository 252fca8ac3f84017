#pragma once
// What the Animator's sources share of their helpers: how many Animators a job of a pass takes, and
// the conversions between the solver's values (and its goal frames) and the ones scripts see.
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Velkran/HumanBody.h"
#include "Runtime/Objects/TransformSpatial.h"

// Several Animators a job: a job each keeps the workers in the queue.
constexpr int kMinimumAnimatorsPerJob = 4;

// A blended rotation is written normalised; one too short to normalise is the identity.
using TransformMath::NormalizeSafe;

// Between the goal frame the solver reads and the one scripts see.
inline Quaternionf GoalOrientationOffset(int goal)
{
    return velkran::human::HumanGetGoalOrientationOffset(goal);
}

inline Vector3f ToVector(const math::float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline math::float3 ToFloat3(const Vector3f& v)
{
    return math::float3(v.x, v.y, v.z);
}
inline Quaternionf ToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
inline math::float4 ToFloat4(const Quaternionf& q)
{
    return math::float4(q.x, q.y, q.z, q.w);
}
