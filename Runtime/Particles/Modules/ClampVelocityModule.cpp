#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/Modules/ParticleCurveLanes.h"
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
    float h[4];
    for (int lane = 0; lane < 4; ++lane)
        h[lane] = 1.0F - std::pow(1.0F - dampen, 30.0F * dt[lane]);
    float* velocity[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                          particles.Float(kParticleVelocityZ)};
    const float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                                particles.Float(kParticleModuleVelocityZ)};
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    const auto total = [&](size_t i) {
        return Vector3f(velocity[0][i] + animated[0][i], velocity[1][i] + animated[1][i],
                        velocity[2][i] + animated[2][i]);
    };
    const auto store = [&](size_t i, const Vector3f& v)
    {
        for (int c = 0; c < 3; ++c)
            velocity[c][i] = v[c] - animated[c][i];
    };
    if (separateAxis)
    {
        Matrix3x3f toSimulation, toModule;
        const bool transform = GetTransformationMatrices(toSimulation, toModule, ro, state, inWorldSpace);
        const MinMaxCurve* curves[3] = {&x, &y, &z};
        for (size_t i = from; i < to; ++i)
        {
            Vector3f v = total(i);
            if (transform)
                v = toModule.MultiplyVector3(v);
            const Vector3f limit = EvaluateAxes(curves, age[i] * 0.01F, seeds[i] + kParticleSaltClampVelocity);
            for (int c = 0; c < 3; ++c)
            {
                const float sign = v[c] > 0.0F ? 1.0F : (v[c] < 0.0F ? -1.0F : 0.0F);
                v[c] = sign * Clamp(std::fabs(v[c]), limit[c], h[(i - from) & 3]);
            }
            if (transform)
                v = toSimulation.MultiplyVector3(v);
            store(i, v);
        }
        return;
    }
    const bool constant = magnitude.minMaxState == kMMCScalar;
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f v = total(i);
        const float q = v.x * v.x + v.y * v.y + v.z * v.z;
        const float s = std::sqrt(q);
        const float limit =
            constant ? magnitude.scalar
                     : magnitude.Evaluate(age[i] * 0.01F, ParticleRandomValue(seeds[i], kParticleSaltClampVelocity));
        const float speed = Clamp(s, limit, h[(i - from) & 3]);
        store(i, q > kDirectionlessSquared ? v * (speed / s) : Vector3f(0, 0, 0));
    }
}
