#include "Runtime/Particles/Modules/ForceModule.h"

#include "Runtime/Particles/Modules/ParticleCurveLanes.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/ParticleSystemUtils.h"

void ForceModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* curve : {&x, &y, &z})
    {
        curve->minMaxState = kMMCScalar;
        curve->scalar = 0.0F;
    }
    inWorldSpace = false;
    randomizePerFrame = false;
}

void ForceModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    random.SetSeed(math::int1(ro.randomSeed));
}

void ForceModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                         ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4])
{
    Matrix3x3f toSimulation, toModule;
    const bool transform = GetTransformationMatrices(toSimulation, toModule, ro, state, inWorldSpace);
    float* velocity[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                          particles.Float(kParticleVelocityZ)};
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const bool constant = AllConstant(curves);
    const bool oneStep = dt[0] == dt[1] && dt[1] == dt[2] && dt[2] == dt[3];
    if (constant && oneStep)
    {
        Vector3f f(x.scalar, y.scalar, z.scalar);
        if (transform)
            f = toSimulation.MultiplyVector3(f);
        AddToStreams(velocity, f * dt[0], from, to);
        // The per-update generator moves on by three draws a group whether or not they are used.
        if (randomizePerFrame)
            for (size_t g = from; g < to; g += 4)
            {
                uint32_t unused[4];
                for (int d = 0; d < 3; ++d)
                    random.Get(unused);
            }
        return;
    }
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    for (size_t g = from; g < to; g += 4)
    {
        float factors[3][4];
        if (randomizePerFrame)
            for (int d = 0; d < 3; ++d)
                random.GetFloat(factors[d]);
        for (size_t lane = 0; lane < 4 && g + lane < to; ++lane)
        {
            const size_t i = g + lane;
            Vector3f f;
            if (randomizePerFrame)
                for (int c = 0; c < 3; ++c)
                    f[c] = curves[c]->Evaluate(age[i] * 0.01F, factors[c][lane]);
            else
                f = EvaluateAxes(curves, age[i] * 0.01F, seeds[i] + kParticleSaltForceOverLifetime);
            if (transform)
                f = toSimulation.MultiplyVector3(f);
            for (int c = 0; c < 3; ++c)
                velocity[c][i] += f[c] * dt[lane];
        }
    }
}
