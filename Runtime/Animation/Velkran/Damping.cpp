#include "Runtime/Animation/Velkran/Damping.h"

#include <cmath>

namespace velkran
{
namespace dynamics
{
namespace
{
float DampStep(float current, float target, float dampTime, float deltaTime)
{
    // Written so that a NaN damp time fails the test and takes the target.
    if (!(dampTime > 0.0f))
        return target;
    const float dt = std::fabs(deltaTime);
    return current + (target - current) * dt / (dt + dampTime);
}
} // namespace

void ScalDamp::Evaluate(float value, float deltaTime)
{
    m_Value = DampStep(m_Value, value, m_DampTime, deltaTime);
}

void VectorDamp::Evaluate(const math::float4& value, float deltaTime)
{
    m_Value.x = DampStep(m_Value.x, value.x, m_DampTime, deltaTime);
    m_Value.y = DampStep(m_Value.y, value.y, m_DampTime, deltaTime);
    m_Value.z = DampStep(m_Value.z, value.z, m_DampTime, deltaTime);
    m_Value.w = DampStep(m_Value.w, value.w, m_DampTime, deltaTime);
}
} // namespace dynamics
} // namespace velkran
