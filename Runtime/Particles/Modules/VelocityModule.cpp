#include "Runtime/Particles/Modules/VelocityModule.h"

#include "Runtime/Particles/Modules/ParticleCurveLanes.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/ParticleSystemUtils.h"

void VelocityModule::Reset()
{
    enabled = false;
    x.scalar = y.scalar = z.scalar = 0.0F;
    inWorldSpace = false;
}

void VelocityModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                            ParticleSystemParticles& particles, size_t from, size_t to) const
{
    if (from >= to)
        return;
    Matrix3x3f toSimulation, toModule;
    const bool transform = GetTransformationMatrices(toSimulation, toModule, ro, state, inWorldSpace);
    float* animated[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                          particles.Float(kParticleModuleVelocityZ)};
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    if (AllConstant(curves))
    {
        Vector3f v(x.scalar, y.scalar, z.scalar);
        if (transform)
            v = toSimulation.MultiplyVector3(v);
        AddToStreams(animated, v, from, to);
        return;
    }
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    for (size_t i = from; i < to; ++i)
    {
        Vector3f v = EvaluateAxes(curves, age[i] * 0.01F, seeds[i] + kParticleSaltVelocityOverLifetime);
        if (transform)
            v = toSimulation.MultiplyVector3(v);
        for (int c = 0; c < 3; ++c)
            animated[c][i] += v[c];
    }
}
