#pragma once
// First-order lags that move a value towards a target over time: a delta time equal to the damp
// time covers half of the remaining distance, and the value never overshoots. A negative delta
// time counts as positive; a damp time that is not above 0 (or NaN) jumps to the target.
#include "Runtime/Animation/Velkran/StoredMath.h"

namespace velkran
{
namespace dynamics
{
struct ScalDamp
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;

    void Evaluate(float value, float deltaTime);
};

struct VectorDamp
{
    float m_DampTime = 0.0f;
    alignas(16) math::float4 m_Value = math::float4(0.0f, 0.0f, 0.0f, 0.0f);

    // Every lane, w included, independently.
    void Evaluate(const math::float4& value, float deltaTime);
};
} // namespace dynamics
} // namespace velkran
