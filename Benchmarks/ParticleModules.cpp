// The initial module's per-step update (gravity into the velocities, the module velocities cleared)
// over 1,000,000 particles beside memcpy of the three velocity streams and memset of the three
// module-velocity streams, the bytes it must move at least. The update's result is checked first.
// And a speed curve random between two three-key curves at the ages of 100,000 particles, through
// its cubics beside the animation curves' own key search (values agreeing within 1e-5 first).
// And inherit velocity with a curve amount over 1,000,000 particles beside a plain loop.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ParticleModuleLoop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
const size_t kParticles = 1000000;

class DownPhysics : public IPhysics
{
public:
    void* CreateNxMeshFromNxStream(bool, const uint8_t*, uint32_t) override { return nullptr; }
    Vector3f GetGravity() override { return Vector3f(0, -10, 0); }
};

struct Setup
{
    Setup()
    {
        SetIPhysics(&physics);
        module.gravityModifier.scalar = 0.5F;
        ro.moveWithTransform = kSimWorld;
        if (!particles.array_reserve(kParticles) || !particles.array_resize(kParticles))
            abort();
        for (int s = 0; s < kParticleStreamCount; ++s)
            if (particles.IsStreamPresent(s))
                memset(particles.Float(s), 0, kParticles * sizeof(float));
        for (int c = 0; c < 3; ++c)
        {
            source[c].assign(kParticles, 1.0F);
            target[c].assign(kParticles, 0.0F);
        }
        // The update's result before timing: every velocity gains g * 0.5 * dt once a call.
        const float dt[4] = {0.02F, 0.02F, 0.02F, 0.02F};
        particles.Float(kParticleModuleVelocityX)[kParticles - 1] = 3.0F;
        module.Update(ro, state, particles, 0, kParticles, dt);
        if (std::fabs(particles.Float(kParticleVelocityY)[kParticles - 1] + 0.1F) > 1e-6F ||
            particles.Float(kParticleVelocityX)[kParticles - 1] != 0.0F ||
            particles.Float(kParticleModuleVelocityX)[kParticles - 1] != 0.0F)
        {
            fprintf(stderr, "the initial module's update did not give the expected velocities\n");
            abort();
        }
    }

    DownPhysics physics;
    InitialModule module;
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles particles;
    std::vector<float> source[3], target[3];
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

void BM_InitialModuleUpdate(benchmark::State& run)
{
    Setup& setup = GetSetup();
    const float dt[4] = {0.02F, 0.02F, 0.02F, 0.02F};
    for (auto _ : run)
    {
        setup.module.Update(setup.ro, setup.state, setup.particles, 0, kParticles, dt);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_InitialModuleUpdate);

void BM_CopyAndClearSixStreams(benchmark::State& run)
{
    Setup& setup = GetSetup();
    for (auto _ : run)
    {
        for (int c = 0; c < 3; ++c)
        {
            memcpy(setup.target[c].data(), setup.source[c].data(), kParticles * sizeof(float));
            memset(setup.particles.Float(kParticleModuleVelocityX + c), 0, kParticles * sizeof(float));
        }
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_CopyAndClearSixStreams);

constexpr size_t kCurveParticles = 100000;

struct RandomCurves
{
    MinMaxCurve cubic, searched;
    std::vector<float> ages, factors, out;

    RandomCurves()
    {
        AnimationCurve::Keyframe high[3] = {AnimationCurve::Keyframe(0.0F, 0.2F), AnimationCurve::Keyframe(0.4F, 1.5F),
                                            AnimationCurve::Keyframe(1.0F, 0.0F)};
        high[0].outSlope = 4.0F;
        high[1].inSlope = high[1].outSlope = 0.5F;
        high[2].inSlope = -3.0F;
        AnimationCurve::Keyframe low[3] = {AnimationCurve::Keyframe(0.0F, -1.0F), AnimationCurve::Keyframe(0.7F, 0.3F),
                                           AnimationCurve::Keyframe(1.0F, 0.5F)};
        for (MinMaxCurve* curve : {&cubic, &searched})
        {
            curve->minMaxState = kMMCTwoCurves;
            curve->scalar = 3.0F;
            curve->maxCurve.Assign(high, high + 3);
            curve->minCurve.Assign(low, low + 3);
        }
        cubic.RebuildOptimizedCurves();
        ages.resize(kCurveParticles);
        factors.resize(kCurveParticles);
        out.resize(kCurveParticles);
        for (size_t i = 0; i < kCurveParticles; ++i)
        {
            ages[i] = ParticleRandomValue(uint32_t(i), 0x1234u);
            factors[i] = ParticleRandomValue(uint32_t(i), 0xB1A5u);
        }
    }
    void Evaluate(const MinMaxCurve& curve)
    {
        curve.EvaluateMany(ages.data(), factors.data(), out.data(), kCurveParticles);
    }
    bool Agree()
    {
        if (!cubic.IsOptimized() || searched.IsOptimized())
            return false;
        Evaluate(searched);
        const std::vector<float> other = out;
        Evaluate(cubic);
        for (size_t i = 0; i < kCurveParticles; ++i)
            if (std::fabs(out[i] - other[i]) > 1e-5F)
                return false;
        return true;
    }
};

void BM_RandomCurves_Cubics(benchmark::State& run)
{
    RandomCurves setup;
    if (!setup.Agree())
        run.SkipWithError("the cubics and the key search disagree");
    for (auto _ : run)
    {
        setup.Evaluate(setup.cubic);
        benchmark::DoNotOptimize(setup.out.data());
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kCurveParticles));
}
BENCHMARK(BM_RandomCurves_Cubics);

void BM_RandomCurves_KeySearch(benchmark::State& run)
{
    RandomCurves setup;
    for (auto _ : run)
    {
        setup.Evaluate(setup.searched);
        benchmark::DoNotOptimize(setup.out.data());
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kCurveParticles));
}
BENCHMARK(BM_RandomCurves_KeySearch);

// Inherit velocity in the current mode with a three-key curve amount over 1,000,000 particles,
// beside a plain loop of the same arithmetic a particle at a time (the same animated velocities
// first).
struct InheritCurve
{
    InheritVelocityModule module;
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles particles;
    std::vector<float> plain[3];

    InheritCurve()
    {
        AnimationCurve::Keyframe keys[3] = {AnimationCurve::Keyframe(0.0F, 1.0F), AnimationCurve::Keyframe(0.5F, 0.4F),
                                            AnimationCurve::Keyframe(1.0F, 0.0F)};
        keys[0].outSlope = -2.0F;
        keys[1].inSlope = keys[1].outSlope = -1.0F;
        keys[2].inSlope = -0.5F;
        module.enabled = true;
        module.m_Mode = kInheritVelocityCurrent;
        module.m_Curve.minMaxState = kMMCCurve;
        module.m_Curve.scalar = 1.5F;
        module.m_Curve.maxCurve.Assign(keys, keys + 3);
        module.m_Curve.RebuildOptimizedCurves();
        ro.moveWithTransform = kSimWorld;
        state.emitterVelocity = Vector3f(2.0F, -1.0F, 0.5F);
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
        const Vector3f& v = state.emitterVelocity;
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float amount = module.m_Curve.Evaluate(age[i] * 0.01F, 0.0F);
            plain[0][i] += v.x * amount;
            plain[1][i] += v.y * amount;
            plain[2][i] += v.z * amount;
        }
    }
    bool Agree() { return module.m_Curve.IsOptimized() && ModuleVelocitiesAgree(*this, kParticles); }
};

const bool s_InheritCurve [[maybe_unused]] =
    RegisterModuleAgainstLoop<InheritCurve>("BM_InheritVelocityCurve", kParticles);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_InitialModuleUpdate", "BM_CopyAndClearSixStreams", "<=1.2");
BENCHMARK_COMPARE("BM_RandomCurves_Cubics", "BM_RandomCurves_KeySearch", "<=0.3");
BENCHMARK_COMPARE("BM_InheritVelocityCurve", "BM_InheritVelocityCurve_PlainLoop", "<=0.5");
