// Velocity over lifetime in world space on a turned local system, three curves of three keys each,
// over 1,000,000 particles, beside a plain loop of the same arithmetic a particle at a time: each
// axis's curve at the particle's age with its random value, the velocity turned into the system's
// space and added (the same animated velocities first).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ParticleModuleLoop.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleCurveLanes.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
const size_t kParticles = 1000000;

struct WorldVelocity
{
    VelocityModule module;
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles particles;
    Matrix3x3f toLocal;
    std::vector<float> plain[3];

    WorldVelocity()
    {
        module.enabled = true;
        module.inWorldSpace = true;
        MinMaxCurve* curves[3] = {&module.x, &module.y, &module.z};
        for (int c = 0; c < 3; ++c)
        {
            AnimationCurve::Keyframe keys[3] = {AnimationCurve::Keyframe(0.0F, 1.0F + float(c)),
                                                AnimationCurve::Keyframe(0.5F, -0.5F),
                                                AnimationCurve::Keyframe(1.0F, 2.0F)};
            keys[0].outSlope = -3.0F;
            keys[1].inSlope = keys[1].outSlope = 0.5F;
            keys[2].inSlope = 4.0F;
            curves[c]->minMaxState = kMMCCurve;
            curves[c]->scalar = 1.5F;
            curves[c]->maxCurve.Assign(keys, keys + 3);
            curves[c]->RebuildOptimizedCurves();
        }
        ro.moveWithTransform = kSimLocal;
        const Quaternionf turn = EulerToQuaternion(Vector3f(0.4F, 0.7F, -0.3F));
        state.localToWorld.SetTR(Vector3f(3.0F, -1.0F, 2.0F), turn);
        state.worldToLocal.SetTRInverse(Vector3f(3.0F, -1.0F, 2.0F), turn);
        toLocal = Matrix3x3f(state.worldToLocal);
        if (!particles.array_reserve(kParticles) || !particles.array_resize(kParticles))
            abort();
        for (size_t i = 0; i < kParticles; ++i)
        {
            particles.Float(kParticleAgePercent)[i] = 100.0F * ParticleRandomValue(uint32_t(i), 0x77u);
            particles.Seeds()[i] = uint32_t(i) * 2654435761u;
        }
        for (int c = 0; c < 3; ++c)
            plain[c].assign(kParticles, 0.0F);
    }
    void Plain()
    {
        const float* age = particles.Float(kParticleAgePercent);
        const uint32_t* seeds = particles.Seeds();
        const MinMaxCurve* curves[3] = {&module.x, &module.y, &module.z};
        for (size_t i = 0; i < kParticles; ++i)
        {
            Rand random(seeds[i] + kParticleSaltVelocityOverLifetime);
            Vector3f v;
            for (int c = 0; c < 3; ++c)
                v[c] = curves[c]->Evaluate(age[i] * 0.01F, random.GetFloat());
            v = toLocal.MultiplyVector3(v);
            plain[0][i] += v.x;
            plain[1][i] += v.y;
            plain[2][i] += v.z;
        }
    }
    bool Agree()
    {
        return module.x.IsOptimized() && module.y.IsOptimized() && module.z.IsOptimized() &&
               ModuleVelocitiesAgree(*this, kParticles);
    }
};

const bool s_WorldVelocity [[maybe_unused]] =
    RegisterModuleAgainstLoop<WorldVelocity>("BM_VelocityOverLifetimeWorldCurves", kParticles);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_VelocityOverLifetimeWorldCurves", "BM_VelocityOverLifetimeWorldCurves_PlainLoop", "<=0.5");
