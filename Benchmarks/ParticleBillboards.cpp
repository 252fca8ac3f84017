// The quads of 100,000 camera-facing particles (turned by their rotations, in the default layout of
// position, normal, colour and texture coordinates) written four particles a step, as the geometry
// jobs do, beside the same writer taking one particle at a time; then the same for 100,000 quads
// facing the camera's position, each in its own frame, turned about three axes. Both outputs are
// compared byte for byte first.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/ParticleQuadWriter.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
const size_t kParticles = 100000;

struct Setup
{
    // facing: aligned to the camera's position and turned about three axes.
    explicit Setup(bool facing)
    {
        if (!particles.array_reserve(kParticles) || !particles.array_resize(kParticles))
            abort();
        if (facing && !particles.SetUses3DRotation())
            abort();
        Rand random(7);
        for (int s = 0; s < kParticleStreamCount; ++s)
            if (particles.IsStreamPresent(s))
                for (size_t i = 0; i < kParticles; ++i)
                    particles.Float(s)[i] = random.GetRange(-5.0F, 5.0F);
        for (size_t i = 0; i < kParticles; ++i)
        {
            particles.Float(kParticleSizeX)[i] = random.GetRange(0.1F, 1.0F);
            particles.Float(kParticleAgePercent)[i] = random.GetRange(0.0F, 99.0F);
            particles.Colors()[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), 255, 255);
        }
        Matrix4x4f view, localToWorld;
        view.SetIdentity();
        view.SetPosition(Vector3f(0.0F, -1.0F, -20.0F));
        localToWorld.SetIdentity();
        ParticleSystemRendererData data;
        data.activeStreamMask = kParticleStreamDefault;
        data.renderAlignment = facing ? 3 : 0;
        PrepareParticleTempData(record, nullptr, view, localToWorld, Vector3f(1, 1, 1), data);
        record.particleCount = uint32_t(kParticles);
        const size_t bytes = kParticles * 4 * ParticleVertexStride(kParticleStreamDefault);
        four.assign(bytes, 0);
        one.assign(bytes, 1);
        DrawParticlesWithPivot(four.data(), record, particles);
        WriteParticleQuads<false, float>(one.data(), record, particles, kParticles, nullptr);
        if (memcmp(four.data(), one.data(), bytes) != 0)
        {
            fprintf(stderr, "the two writers wrote different quads\n");
            abort();
        }
    }
    ParticleSystemParticles particles;
    ParticleSystemTempData record;
    std::vector<uint8_t> four, one;
};

Setup& GetSetup()
{
    static Setup setup(false);
    return setup;
}

Setup& GetFacingSetup()
{
    static Setup setup(true);
    return setup;
}

void BM_ParticleBillboards(benchmark::State& run)
{
    Setup& setup = GetSetup();
    for (auto _ : run)
    {
        DrawParticlesWithPivot(setup.four.data(), setup.record, setup.particles);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ParticleBillboards);

void BM_OneParticleAtATime(benchmark::State& run)
{
    Setup& setup = GetSetup();
    for (auto _ : run)
    {
        WriteParticleQuads<false, float>(setup.one.data(), setup.record, setup.particles, kParticles, nullptr);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_OneParticleAtATime);

void BM_ParticleBillboardsFacing3D(benchmark::State& run)
{
    Setup& setup = GetFacingSetup();
    for (auto _ : run)
    {
        DrawParticlesWithPivot(setup.four.data(), setup.record, setup.particles);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ParticleBillboardsFacing3D);

void BM_OneParticleAtATimeFacing3D(benchmark::State& run)
{
    Setup& setup = GetFacingSetup();
    for (auto _ : run)
    {
        WriteParticleQuads<false, float>(setup.one.data(), setup.record, setup.particles, kParticles, nullptr);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_OneParticleAtATimeFacing3D);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ParticleBillboards", "BM_OneParticleAtATime", "<=0.5");
BENCHMARK_COMPARE("BM_ParticleBillboardsFacing3D", "BM_OneParticleAtATimeFacing3D", "<=0.5");
