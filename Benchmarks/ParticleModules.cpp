// The initial module's per-step update (gravity into the velocities, the module velocities cleared)
// over 1,000,000 particles beside memcpy of the three velocity streams and memset of the three
// module-velocity streams, the bytes it must move at least. The update's result is checked first.
// And a speed curve random between two three-key curves at the ages of 100,000 particles, through
// its cubics beside the animation curves' own key search (values agreeing within 1e-5 first).
// And inherit velocity with a curve amount over 1,000,000 particles beside a plain loop; velocity
// over lifetime with world-space curves on a local system, and the texture sheet's positions with a
// random row, each over 1,000,000 particles beside a plain loop of the same arithmetic a particle at
// a time (the same results first).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ParticleModuleLoop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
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

// Ages over the life and seeds of count particles.
void FillAgesAndSeeds(ParticleSystemParticles& particles, size_t count)
{
    if (!particles.array_reserve(count) || !particles.array_resize(count))
        abort();
    for (size_t i = 0; i < count; ++i)
    {
        particles.Float(kParticleAgePercent)[i] = 100.0F * ParticleRandomValue(uint32_t(i), 0x77u);
        particles.Seeds()[i] = uint32_t(i) * 2654435761u;
    }
}

// Two three-key curves for the random pair of a curve.
void SetRandomCurves(MinMaxCurve& curve, float scalar, float lift)
{
    AnimationCurve::Keyframe high[3] = {AnimationCurve::Keyframe(0.0F, 1.0F + lift),
                                        AnimationCurve::Keyframe(0.5F, 0.4F), AnimationCurve::Keyframe(1.0F, -0.5F)};
    high[0].outSlope = -2.0F;
    high[1].inSlope = high[1].outSlope = -1.0F;
    AnimationCurve::Keyframe low[3] = {AnimationCurve::Keyframe(0.0F, -1.0F), AnimationCurve::Keyframe(0.3F, lift),
                                       AnimationCurve::Keyframe(1.0F, 0.5F)};
    low[1].inSlope = low[1].outSlope = 0.8F;
    curve.minMaxState = kMMCTwoCurves;
    curve.scalar = scalar;
    curve.maxCurve.Assign(high, high + 3);
    curve.minCurve.Assign(low, low + 3);
    curve.RebuildOptimizedCurves();
}

// Velocity over lifetime, each axis random between two curves given in world space, on a system
// simulating in its own space turned about y and x: every particle's velocity is turned into the
// system's space before it is added.
struct VelocityWorldCurves
{
    VelocityModule module;
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles particles;
    std::vector<float> plain[3];

    VelocityWorldCurves()
    {
        module.enabled = true;
        module.inWorldSpace = true;
        SetRandomCurves(module.x, 2.0F, 0.1F);
        SetRandomCurves(module.y, -1.5F, 0.3F);
        SetRandomCurves(module.z, 0.75F, -0.2F);
        ro.moveWithTransform = kSimLocal;
        const Quaternionf turn = EulerToQuaternion(Vector3f(0.4F, 0.9F, 0.1F));
        state.localToWorld.SetTR(Vector3f(4.0F, -2.0F, 1.0F), turn);
        state.worldToLocal.SetTRInverse(Vector3f(4.0F, -2.0F, 1.0F), turn);
        FillAgesAndSeeds(particles, kParticles);
        for (int c = 0; c < 3; ++c)
            plain[c].assign(kParticles, 0.0F);
    }
    void Plain()
    {
        const float* age = particles.Float(kParticleAgePercent);
        const uint32_t* seeds = particles.Seeds();
        const Matrix3x3f toSimulation(state.worldToLocal);
        const MinMaxCurve* curves[3] = {&module.x, &module.y, &module.z};
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float t = age[i] * 0.01F;
            Rand random(seeds[i] + 0xE0FBD834u);
            Vector3f v;
            for (int c = 0; c < 3; ++c)
                v[c] = curves[c]->Evaluate(t, random.GetFloat());
            const Vector3f w = toSimulation.MultiplyVector3(v);
            plain[0][i] += w.x;
            plain[1][i] += w.y;
            plain[2][i] += w.z;
        }
    }
    bool Agree()
    {
        return module.x.IsOptimized() && module.y.IsOptimized() && module.z.IsOptimized() &&
               ModuleVelocitiesAgree(*this, kParticles);
    }
};

const bool s_VelocityWorldCurves [[maybe_unused]] =
    RegisterModuleAgainstLoop<VelocityWorldCurves>("BM_VelocityOverLifetimeWorldCurves", kParticles);

// The texture sheet's positions of 1,000,000 particles on a 4 x 4 sheet in single-row mode with a
// random row, the frame random between two curves run twice over the life from a start frame of a
// quarter, beside a plain loop of the same arithmetic (the same bits first).
struct SheetRandomRow
{
    SampledUVModule sheet;
    ParticleSystemParticles particles;
    std::vector<float> positions, plain;

    SheetRandomRow()
    {
        UVModule module;
        module.enabled = true;
        module.tilesX = module.tilesY = 4;
        module.animationType = kSheetSingleRow;
        module.randomRow = true;
        module.cycles = 2.0F;
        module.startFrame.scalar = 0.25F;
        SetRandomCurves(module.frameOverTime, 0.9999F, 0.2F);
        module.CheckConsistency();
        sheet.From(module);
        FillAgesAndSeeds(particles, kParticles);
        positions.assign(kParticles, 0.0F);
        plain.assign(kParticles, 0.0F);
    }
    void Update() { sheet.Update(particles, 0, kParticles, positions.data()); }
    // A particle at a time: its frame and start frame from their streams, the cycles' fraction and
    // its row's place on the sheet.
    void Plain()
    {
        const float* age = particles.Float(kParticleAgePercent);
        const uint32_t* seeds = particles.Seeds();
        const float h = float(sheet.tilesX) / float(sheet.tilesX * sheet.tilesY);
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float f = sheet.frameOverTime.Evaluate(age[i] * 0.01F, ParticleRandomValue(seeds[i], 0x13740583u));
            const float s = sheet.startFrame.Evaluate(0.0F, ParticleRandomValue(seeds[i], 0x56B3DBB0u));
            float v = s + sheet.cycles * f;
            v = v - std::floor(v);
            const float o = std::floor(ParticleRandomValue(seeds[i], 0xAF502044u) * float(sheet.tilesY)) * h;
            plain[i] = o + ((h + o) - o) * v;
        }
    }
    bool Agree()
    {
        if (!sheet.sheet || sheet.frameOverTime.state != kMMCTwoCurves)
            return false;
        positions.assign(kParticles, -1.0F);
        plain.assign(kParticles, -2.0F);
        Update();
        Plain();
        // Bit for bit, and spread over the sheet's four rows.
        int rows[4] = {};
        for (size_t i = 0; i < kParticles; ++i)
        {
            if (memcmp(&positions[i], &plain[i], sizeof(float)) != 0 || !(positions[i] >= 0.0F && positions[i] < 1.0F))
                return false;
            ++rows[int(positions[i] * 4.0F)];
        }
        return rows[0] > 0 && rows[1] > 0 && rows[2] > 0 && rows[3] > 0;
    }
};

SheetRandomRow& GetSheetRandomRow()
{
    static SheetRandomRow setup;
    return setup;
}

void BM_SheetRandomRow(benchmark::State& run)
{
    SheetRandomRow& setup = GetSheetRandomRow();
    if (!setup.Agree())
        run.SkipWithError("the sheet update and the plain loop disagree");
    for (auto _ : run)
    {
        setup.Update();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_SheetRandomRow);

void BM_SheetRandomRow_PlainLoop(benchmark::State& run)
{
    SheetRandomRow& setup = GetSheetRandomRow();
    for (auto _ : run)
    {
        setup.Plain();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_SheetRandomRow_PlainLoop);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_InitialModuleUpdate", "BM_CopyAndClearSixStreams", "<=1.2");
BENCHMARK_COMPARE("BM_RandomCurves_Cubics", "BM_RandomCurves_KeySearch", "<=0.3");
BENCHMARK_COMPARE("BM_InheritVelocityCurve", "BM_InheritVelocityCurve_PlainLoop", "<=0.5");
BENCHMARK_COMPARE("BM_VelocityOverLifetimeWorldCurves", "BM_VelocityOverLifetimeWorldCurves_PlainLoop", "<=0.5");
BENCHMARK_COMPARE("BM_SheetRandomRow", "BM_SheetRandomRow_PlainLoop", "<=0.5");
