#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/Modules/ParticleCurveLanes.h"
#include "Runtime/Particles/ParticleQuadCorners.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/ParticleSystemUtils.h"

namespace
{
// A non-negative value s against the limit: above it, the share h of the excess goes.
inline float Clamp(float s, float limit, float h)
{
    return limit < s ? s + (limit - s) * h : s;
}

// Below this squared length a total velocity has no direction: it ends at rest.
const float kDirectionlessSquared = 1e-5F;

// The steps of one particle (float) or four (ParticleFloat4): the same single-precision operations
// in the same order, so that a lane has the bits of the one-particle form.
inline float Abs(float v)
{
    return std::fabs(v);
}
inline ParticleFloat4 Abs(ParticleFloat4 v)
{
    return ParticleFloat4(ParticleInt4(v) & 0x7FFFFFFF);
}

template<class T>
inline T ClampLanes(T s, T limit, T h)
{
    return ParticleQuadLanes::Select(limit < s, s + (limit - s) * h, s);
}

// v times m as Matrix3x3f::MultiplyVector3 sums it.
template<class T>
inline void Turn(const Matrix3x3f& m, T v[3])
{
    using ParticleQuadLanes::Splat;
    const T x = v[0], y = v[1], z = v[2];
    for (int c = 0; c < 3; ++c)
        v[c] = Splat(m.m_Data[c], x) * x + Splat(m.m_Data[c + 3], x) * y + Splat(m.m_Data[c + 6], x) * z;
}

// Each axis keeps its sign and is pulled toward its limit.
template<class T>
inline void ClampAxes(const Matrix3x3f* toModule, const Matrix3x3f* toSimulation, T v[3], const T limit[3], T h)
{
    using namespace ParticleQuadLanes;
    const T zero = Splat(0.0F, h), one = Splat(1.0F, h);
    if (toModule)
        Turn(*toModule, v);
    for (int c = 0; c < 3; ++c)
    {
        const T sign = Select(v[c] > zero, one, Select(v[c] < zero, -one, zero));
        v[c] = sign * ClampLanes(Abs(v[c]), limit[c], h);
    }
    if (toSimulation)
        Turn(*toSimulation, v);
}

// The speed pulled toward the limit along the velocity's direction; no direction ends at rest.
template<class T>
inline void ClampSpeed(T v[3], T limit, T h)
{
    using namespace ParticleQuadLanes;
    const T q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const T s = Sqrt(q);
    const T factor = ClampLanes(s, limit, h) / s;
    const auto moving = q > Splat(kDirectionlessSquared, h);
    for (int c = 0; c < 3; ++c)
        v[c] = Select(moving, v[c] * factor, Splat(0.0F, h));
}
} // namespace

void ClampVelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    separateAxis = false;
    dampen = 1.0F;
}

void ClampVelocityModule::CheckConsistency()
{
    dampen = dampen >= 0.0F ? std::min(dampen, 1.0F) : 0.0F;
    for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
        curve->scalar = std::max(curve->scalar, 0.0F);
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                                 ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4]) const
{
    if (from >= to)
        return;
    float h[4];
    for (int lane = 0; lane < 4; ++lane)
        h[lane] = 1.0F - std::pow(1.0F - dampen, 30.0F * dt[lane]);
    float* velocity[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                          particles.Float(kParticleVelocityZ)};
    const float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                                particles.Float(kParticleModuleVelocityZ)};
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    Matrix3x3f toSimulation, toModule;
    const bool transform = separateAxis && GetTransformationMatrices(toSimulation, toModule, ro, state, inWorldSpace);
    const Matrix3x3f* const into = transform ? &toModule : nullptr;
    const Matrix3x3f* const back = transform ? &toSimulation : nullptr;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const bool constant = separateAxis ? AllConstant(curves) : magnitude.minMaxState == kMMCScalar;

    // Limits per axis (only the first for one speed) at particle i.
    const auto limitsAt = [&](size_t i, float out[3])
    {
        if (separateAxis)
        {
            const Vector3f limit = constant ? Vector3f(x.scalar, y.scalar, z.scalar)
                                            : EvaluateAxes(curves, age[i] * 0.01F, seeds[i] + kParticleSaltClampVelocity);
            for (int c = 0; c < 3; ++c)
                out[c] = limit[c];
        }
        else
            out[0] = constant ? magnitude.scalar
                              : magnitude.Evaluate(age[i] * 0.01F,
                                                   ParticleRandomValue(seeds[i], kParticleSaltClampVelocity));
    };
    const auto one = [&](size_t i)
    {
        float v[3] = {velocity[0][i] + animated[0][i], velocity[1][i] + animated[1][i], velocity[2][i] + animated[2][i]};
        float limit[3];
        limitsAt(i, limit);
        const float share = h[(i - from) & 3];
        if (separateAxis)
            ClampAxes(into, back, v, limit, share);
        else
            ClampSpeed(v, limit[0], share);
        for (int c = 0; c < 3; ++c)
            velocity[c][i] = v[c] - animated[c][i];
    };

    // Whole groups four lanes at a time, lane k of a group counted from `from` as the caller does.
    const size_t start = std::min(GroupStart(from), to), end = GroupEnd(start, to);
    for (size_t i = from; i < start; ++i)
        one(i);
    const size_t shift = (start - from) & 3;
    const ParticleFloat4 share = {h[shift], h[(shift + 1) & 3], h[(shift + 2) & 3], h[(shift + 3) & 3]};
    ParticleFloat4 limit[3];
    if (constant)
    {
        float fixed[3];
        limitsAt(from, fixed);
        for (int c = 0; c < 3; ++c)
            limit[c] = SplatLanes(separateAxis ? fixed[c] : fixed[0]);
    }
    for (size_t g = start; g < end; g += 4)
    {
        if (!constant)
            for (int k = 0; k < 4; ++k)
            {
                float lane[3];
                limitsAt(g + k, lane);
                for (int c = 0; c < 3; ++c)
                    limit[c][k] = separateAxis ? lane[c] : lane[0];
            }
        ParticleFloat4 v[3], extra[3];
        for (int c = 0; c < 3; ++c)
        {
            extra[c] = LoadLanes(animated[c] + g);
            v[c] = LoadLanes(velocity[c] + g) + extra[c];
        }
        if (separateAxis)
            ClampAxes(into, back, v, limit, share);
        else
            ClampSpeed(v, limit[0], share);
        for (int c = 0; c < 3; ++c)
            StoreLanes(velocity[c] + g, v[c] - extra[c]);
    }
    for (size_t i = end; i < to; ++i)
        one(i);
}
