// The quads of an emitter's worth of legacy particles (16,250) built into vertex memory as
// camera-facing billboards and as billboards sorted far to near, beside the engine's particle
// system writing camera-facing quads of the same particles for the same camera. The billboards'
// corners are checked against the particle system's first (as sets of four, within float
// rounding).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
const size_t kParticles = ParticleEmitter::kMaxParticles;

// The tolerance is absolute and applies to each component. Coordinates here stay within a few tens
// of units, where single-precision steps are about 2e-6, so 1e-4 absorbs rounding but not a
// misplaced corner. A NaN fails every comparison and so never counts as near.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) <= 1e-4F && std::fabs(a.y - b.y) <= 1e-4F && std::fabs(a.z - b.z) <= 1e-4F;
}

// Holds both sides' inputs and outputs. The constructor fills them from one set of particles, runs
// each writer once and aborts on a mismatch, so a Setup that exists has passed the check.
struct Setup
{
    Setup()
    {
        if (!engineParticles.array_reserve(kParticles) || !engineParticles.array_resize(kParticles))
            abort();
        Rand random(7);
        // Every present stream is cleared first, because the loop below writes only position, size
        // and colour. Streams left at zero, such as any rotation, then match the zeros given to
        // the legacy particles.
        for (int s = 0; s < kParticleStreamCount; ++s)
            if (engineParticles.IsStreamPresent(s))
                for (size_t i = 0; i < kParticles; ++i)
                    engineParticles.Float(s)[i] = 0.0F;
        legacy.resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            const Vector3f p(random.GetRange(-5.0F, 5.0F), random.GetRange(-5.0F, 5.0F), random.GetRange(-5.0F, 5.0F));
            const float size = random.GetRange(0.1F, 1.0F);
            // The index is spread over two channels, so each particle has its own colour: particle
            // 300 gets 44 and 1 in the first two.
            const ColorRGBA32 color(uint8_t(i), uint8_t(i >> 8), 255, 255);
            engineParticles.Float(kParticlePositionX)[i] = p.x;
            engineParticles.Float(kParticlePositionY)[i] = p.y;
            engineParticles.Float(kParticlePositionZ)[i] = p.z;
            engineParticles.Float(kParticleSizeX)[i] = size;
            engineParticles.Colors()[i] = color;
            Particle& q = legacy[i];
            q.position = p;
            q.velocity = Vector3f(0, 0, 0);
            q.size = size;
            q.rotation = 0.0F;
            q.angularVelocity = 0.0F;
            q.energy = q.startEnergy = 1.0F;
            q.color = color;
        }
        // The view only translates: a particle at the origin lands at (0, -1, -20). With no
        // rotation in it, it agrees with the identity cameraRotation given to the legacy side.
        Matrix4x4f view, localToWorld;
        view.SetIdentity();
        view.SetPosition(Vector3f(0.0F, -1.0F, -20.0F));
        localToWorld.SetIdentity();
        ParticleSystemRendererData data;
        data.activeStreamMask = kParticleStreamDefault;
        data.renderAlignment = 0;
        PrepareParticleTempData(record, nullptr, view, localToWorld, Vector3f(1, 1, 1), data);
        record.particleCount = uint32_t(kParticles);
        // The particle system writes whole groups of four particles.
        const size_t groups = (kParticles + 3) / 4 * 4;
        // The count rounds up to 16252 for 16250 particles, which leaves room for the two extra
        // quads of the last group.
        engineVertices.assign(groups * 4 * ParticleVertexStride(kParticleStreamDefault), 0);

        rendering = LegacyParticleRenderingData{};
        rendering.localToWorld.SetIdentity();
        rendering.worldToCamera = view;
        rendering.cameraRotation = Quaternionf::identity();
        // No size limit binds, as none does for the particle system without a camera.
        rendering.maxSizeConstant = 1e30F;
        rendering.lengthScale = 2.0F;
        rendering.renderMode = kBillboard;
        rendering.useWorldSpace = true;
        rendering.particleCount = int32_t(kParticles);
        // This pointer, and its copy in Fill, stays valid only while legacy is not resized.
        rendering.particles = legacy.data();
        vertices.resize(kParticles * 4);

        DrawParticlesWithPivot(engineVertices.data(), record, engineParticles);
        ParticleRenderer_FillVertexData(vertices.data(), rendering, legacy.data(), nullptr);
        if (ParticleVertexStride(kParticleStreamDefault) != sizeof(ParticleVertex))
            Fail("the two vertex layouts differ in size");
        // Quads are paired by particle index, but corners within a quad may come in any order, so
        // each engine corner is searched for among the four legacy ones. The padding quads past
        // kParticles are not looked at.
        for (size_t i = 0; i < kParticles; ++i)
            for (int k = 0; k < 4; ++k)
            {
                Vector3f corner;
                // The buffer is raw bytes, so the position is copied out from the start of each
                // vertex. Stepping by sizeof(ParticleVertex) is valid because the strides were
                // compared above.
                memcpy(&corner, engineVertices.data() + (i * 4 + size_t(k)) * sizeof(ParticleVertex), sizeof(corner));
                bool found = false;
                for (int j = 0; j < 4 && !found; ++j)
                    found = Near(corner, vertices[i * 4 + size_t(j)].position);
                if (!found)
                    Fail("the two billboards differ");
            }
    }
    static void Fail(const char* what)
    {
        fprintf(stderr, "%s\n", what);
        abort();
    }
    ParticleSystemParticles engineParticles;
    ParticleSystemTempData record;
    std::vector<uint8_t> engineVertices;
    std::vector<Particle> legacy;
    LegacyParticleRenderingData rendering;
    std::vector<ParticleVertex> vertices;
};

// The first caller builds and checks the data. Callers fetch it before their timed loop, so that
// cost is not measured.
Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

void Fill(benchmark::State& run, int mode)
{
    Setup& setup = GetSetup();
    // A copy, so changing the mode here does not leak into the next benchmark.
    LegacyParticleRenderingData rendering = setup.rendering;
    rendering.renderMode = mode;
    for (auto _ : run)
    {
        ParticleRenderer_FillVertexData(setup.vertices.data(), rendering, setup.legacy.data(), nullptr);
        // Makes the compiler treat the written vertices as observed, so the fill is not dropped.
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}

void BM_LegacyBillboards(benchmark::State& run)
{
    Fill(run, kBillboard);
}
BENCHMARK(BM_LegacyBillboards);

// Setup compares the unsorted mode only, since its pairing by index does not hold once quads are
// reordered by depth.
void BM_LegacySortedBillboards(benchmark::State& run)
{
    Fill(run, kSortedBillboard);
}
BENCHMARK(BM_LegacySortedBillboards);

void BM_ParticleSystemBillboards(benchmark::State& run)
{
    Setup& setup = GetSetup();
    for (auto _ : run)
    {
        DrawParticlesWithPivot(setup.engineVertices.data(), setup.record, setup.engineParticles);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ParticleSystemBillboards);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_LegacyBillboards", "BM_ParticleSystemBillboards", "<=1.2");
// The peer does not sort, so this ratio includes the whole cost of the sorting.
BENCHMARK_COMPARE("BM_LegacySortedBillboards", "BM_ParticleSystemBillboards", "<=1.2");
