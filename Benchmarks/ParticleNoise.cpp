// The noise module's curl field over 100,000 particles in three dimensions with four octaves, on a
// job queue of one worker, of eight and of one per core, and with no queue at all, beside a plain
// loop that computes the same field one particle at a time on the calling thread. The module's
// velocities are checked equal to the plain loop's before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/JobWorkers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
const size_t kParticles = 100000;
const int kOctaves = 4;

struct NoiseScene
{
    NoiseModule module;
    ParticleSystemReadOnlyState ro;
    ParticleSystemParticles particles;
    std::vector<float> plain[3];

    NoiseScene()
    {
        module.enabled = true;
        module.quality = 2;
        module.octaves = kOctaves;
        module.octaveMultiplier = 0.5F;
        module.octaveScale = 2.0F;
        module.frequency = 0.5F;
        module.damping = true;
        module.strength.scalar = 1.5F;
        ro.randomSeed = 4242;
        if (!particles.array_reserve(kParticles) || !particles.array_resize(kParticles))
            abort();
        Rand random(11);
        for (size_t i = 0; i < kParticles; ++i)
        {
            for (int c = 0; c < 3; ++c)
                particles.Float(kParticlePositionX + c)[i] = random.GetRange(-50.0F, 50.0F);
            particles.Float(kParticleAgePercent)[i] = random.GetRange(0.0F, 100.0F);
            particles.Seeds()[i] = random.Get();
        }
        for (std::vector<float>& v : plain)
            v.assign(kParticles, 0.0F);
    }

    void ClearVelocities()
    {
        for (int c = 0; c < 3; ++c)
            memset(particles.Float(kParticleModuleVelocityX + c), 0, kParticles * sizeof(float));
    }

    void Engine()
    {
        const float dt[4] = {0.02F, 0.02F, 0.02F, 0.02F};
        module.Update(ro, particles, 0, kParticles, 0.0F, dt);
    }

    // The weighted mean of the octaves' slopes.
    NoiseDerivatives Octaves(float x, float y, float z) const
    {
        float f = module.frequency, w = 1.0F, total = 0.0F;
        NoiseDerivatives sum = {0.0F, 0.0F};
        for (int o = 0; o < kOctaves; ++o)
        {
            const NoiseDerivatives d = Perlin3D(x, y, z, f);
            sum.first += w * d.first;
            sum.second += w * d.second;
            total += w;
            f *= module.octaveScale;
            w *= module.octaveMultiplier;
        }
        return {sum.first / total, sum.second / total};
    }

    // The field a particle at a time: the curl of three potentials sampled at swizzled positions
    // around the system's own place in the field, times the damped strength.
    void Plain()
    {
        Rand random(ro.randomSeed);
        const float a = random.GetFloat(), b = random.GetFloat(), c = random.GetFloat();
        const float ox = 100.0F * a, oy = 100.0F * b, oz = 100.0F * c;
        const float k = module.strength.scalar * (1.0F / module.frequency);
        const float* px = particles.Float(kParticlePositionX);
        const float* py = particles.Float(kParticlePositionY);
        const float* pz = particles.Float(kParticlePositionZ);
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float X = px[i] + ox, Y = py[i] + oy, Z = pz[i] + oz;
            const NoiseDerivatives s1 = Octaves(Z, Y, X);
            const NoiseDerivatives s2 = Octaves(X + 100.0F, Z, Y);
            const NoiseDerivatives s3 = Octaves(Y, X + 100.0F, Z);
            plain[0][i] += k * (s3.first - s2.second);
            plain[1][i] += k * (s1.first - s3.second);
            plain[2][i] += k * (s2.first - s1.second);
        }
    }

    bool Agree()
    {
        ClearVelocities();
        for (std::vector<float>& v : plain)
            std::fill(v.begin(), v.end(), 0.0F);
        Engine();
        Plain();
        size_t moved = 0;
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < kParticles; ++i)
            {
                const float engine = particles.Float(kParticleModuleVelocityX + c)[i];
                if (engine != plain[c][i])
                {
                    fprintf(stderr, "particle %zu axis %d: module %.9g, plain loop %.9g\n", i, c, double(engine),
                            double(plain[c][i]));
                    return false;
                }
                moved += engine != 0.0F;
            }
        return moved > kParticles;
    }
};

NoiseScene& GetScene()
{
    static NoiseScene scene;
    return scene;
}

void TimeEngine(benchmark::State& run, int workers)
{
    UseJobWorkers(workers);
    NoiseScene& scene = GetScene();
    if (!scene.Agree())
    {
        run.SkipWithError("the noise module and the plain loop disagree");
        return;
    }
    for (auto _ : run)
    {
        scene.Engine();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}

void BM_NoiseField_Engine(benchmark::State& run)
{
    TimeEngine(run, 1);
}
BENCHMARK(BM_NoiseField_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// Without a job queue the module computes every slice on the calling thread: the field's own cost
// beside the plain loop's, with no thread to share it.
void BM_NoiseField_EngineNoQueue(benchmark::State& run)
{
    TimeEngine(run, 0);
}
BENCHMARK(BM_NoiseField_EngineNoQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoiseField_EngineEightWorkers(benchmark::State& run)
{
    TimeEngine(run, 8);
}
BENCHMARK(BM_NoiseField_EngineEightWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoiseField_EngineAllWorkers(benchmark::State& run)
{
    TimeEngine(run, int(std::max(1u, std::thread::hardware_concurrency())));
}
BENCHMARK(BM_NoiseField_EngineAllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoiseField_PlainLoop(benchmark::State& run)
{
    NoiseScene& scene = GetScene();
    for (auto _ : run)
    {
        scene.Plain();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_NoiseField_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h). Eight
// workers at 0.7 of linear is 1 / 5.6 of one worker's time.
BENCHMARK_COMPARE("BM_NoiseField_Engine/real_time", "BM_NoiseField_PlainLoop/real_time", "<=0.4");
BENCHMARK_COMPARE("BM_NoiseField_EngineEightWorkers/real_time", "BM_NoiseField_Engine/real_time", "<=0.179");
BENCHMARK_COMPARE("BM_NoiseField_EngineNoQueue/real_time", "BM_NoiseField_PlainLoop/real_time", "<=0.4");
