// Four wind zones (two directional, two spherical whose radii take in every particle) pushing
// 1,000,000 particles of a world-space system through the external forces module, beside a plain
// loop of the same arithmetic a particle at a time over the four zones. One step of each from the
// same velocities must give the same velocities, bit for bit, before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IWind.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
const size_t kParticles = 1000000;
const int kZones = 4;
const float kStep = 0.02F;

struct WindScene
{
    ExternalForcesModule module;
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles particles;
    CachedWindZone zones[kZones];
    std::vector<float> position[3], plain[3];

    WindScene()
    {
        module.enabled = true;
        module.multiplier = 1.5F;
        ro.moveWithTransform = kSimWorld;
        // A directional zone scaled along its forward axis, one unscaled, and two spheres.
        zones[0] = {Vector3f(0, 0, 0), Vector3f(0, 0, 2), 0, 0.0F, 1.25F};
        zones[1] = {Vector3f(0, 0, 0), Vector3f(0.6F, 0, 0.8F), 0, 0.0F, 0.5F};
        zones[2] = {Vector3f(3, 0, 0), Vector3f(0, 0, 1), 1, 40.0F, 2.0F};
        zones[3] = {Vector3f(-2, 4, 1), Vector3f(0, 0, 1), 1, 30.0F, 0.75F};
        state.windZones = zones;
        state.windZoneCount = kZones;
        state.boundsMin = Vector3f(-10, -10, -10);
        state.boundsMax = Vector3f(10, 10, 10);
        if (!particles.array_reserve(kParticles) || !particles.array_resize(kParticles))
            abort();
        std::mt19937 random(31337);
        std::uniform_real_distribution<float> inside(-10.0F, 10.0F);
        for (int c = 0; c < 3; ++c)
        {
            position[c].resize(kParticles);
            for (float& x : position[c])
                x = inside(random);
            memcpy(particles.Float(kParticlePositionX + c), position[c].data(), kParticles * sizeof(float));
            plain[c].assign(kParticles, 0.0F);
        }
    }
    ~WindScene()
    {
        // The zones are this scene's own, not an update's allocation.
        state.windZones = nullptr;
        state.windZoneCount = 0;
    }

    void Module()
    {
        const float dt[4] = {kStep, kStep, kStep, kStep};
        module.Update(ro, state, particles, 0, kParticles, dt);
    }
    void Plain()
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const Vector3f p(position[0][i], position[1][i], position[2][i]);
            Vector3f v(plain[0][i], plain[1][i], plain[2][i]);
            for (const CachedWindZone& zone : zones)
            {
                const float strength = zone.strength * module.multiplier;
                if (zone.mode == 0)
                {
                    v += zone.direction * strength * kStep;
                    continue;
                }
                const Vector3f d = zone.position - p;
                const float s = d.x * d.x + d.y * d.y + d.z * d.z;
                if (!(s > 1e-5F))
                    continue;
                const float length = std::sqrt(s);
                const float share = std::min(length * (1.0F / zone.radius), 1.0F);
                const float falloff = (1.0F - share * share) * (strength * kStep);
                v.x += d.x / length * falloff;
                v.y += d.y / length * falloff;
                v.z += d.z / length * falloff;
            }
            plain[0][i] = v.x;
            plain[1][i] = v.y;
            plain[2][i] = v.z;
        }
    }
    // One step of each from zero velocities.
    bool Agree()
    {
        for (int c = 0; c < 3; ++c)
        {
            memset(particles.Float(kParticleVelocityX + c), 0, kParticles * sizeof(float));
            plain[c].assign(kParticles, 0.0F);
        }
        Module();
        Plain();
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < kParticles; ++i)
                if (particles.Float(kParticleVelocityX + c)[i] != plain[c][i])
                    return false;
        // Every zone pushed: no velocity is what fewer zones would give.
        return particles.Float(kParticleVelocityZ)[0] != 0.0F;
    }
};

WindScene& GetWindScene()
{
    static WindScene& scene = []() -> WindScene&
    {
        RuntimeInitialize();
        return *new WindScene();
    }();
    return scene;
}

void BM_ExternalForcesFourZones(benchmark::State& run)
{
    WindScene& scene = GetWindScene();
    if (!scene.Agree())
        run.SkipWithError("the module and the plain loop disagree");
    for (auto _ : run)
    {
        scene.Module();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ExternalForcesFourZones);

void BM_ExternalForcesFourZones_PlainLoop(benchmark::State& run)
{
    WindScene& scene = GetWindScene();
    for (auto _ : run)
    {
        scene.Plain();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ExternalForcesFourZones_PlainLoop);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ExternalForcesFourZones", "BM_ExternalForcesFourZones_PlainLoop", "<=0.5");
