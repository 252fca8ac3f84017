// The initial module's per-step update (gravity into the velocities, the module velocities cleared)
// over 1,000,000 particles beside memcpy of the three velocity streams and memset of the three
// module-velocity streams, the bytes it must move at least. The update's result is checked first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Player/RuntimeInitialize.h"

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
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_InitialModuleUpdate", "BM_CopyAndClearSixStreams", "<=1.2");
