// The draw order of 100,000 scattered particles by their distance from a turned camera, beside
// std::sort of the same keys (the order of equal keys free); then 10,000 mesh particles of a
// 24-vertex mesh in every stream, beside copying the bytes they come to. The sorted keys are
// compared with std::sort's first.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Particles/ParticleSystemGeometryJob.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Player/PlayerStartup.h"

namespace
{
const size_t kSorted = 100000;
const size_t kMeshParticles = 10000;
const uint32_t kMeshVertices = 24;

// Fills the particles from a fixed seed, so each run of the program gets the same scene. Aborts if
// the memory cannot be had.
void Scatter(ParticleSystemParticles& particles, size_t count)
{
    if (!particles.array_reserve(count) || !particles.array_resize(count))
        abort();
    Rand random(11);
    for (int s = 0; s < kParticleStreamCount; ++s)
        if (particles.IsStreamPresent(s))
            for (size_t i = 0; i < count; ++i)
                particles.Float(s)[i] = random.GetRange(-20.0F, 20.0F);
    // This has to follow the loop over all streams, which puts arbitrary values into them; here
    // sizes become positive, ages stay below 100 percent and the inverse lifetime of 0.5 means a
    // life of two seconds. The colour carries the low 16 bits of the index: particle 300 gets red
    // 44 and green 1.
    for (size_t i = 0; i < count; ++i)
    {
        particles.Float(kParticleSizeX)[i] = random.GetRange(0.1F, 1.0F);
        particles.Float(kParticleAgePercent)[i] = random.GetRange(0.0F, 99.0F);
        particles.Float(kParticleInvStartLifetime)[i] = 0.5F;
        particles.Seeds()[i] = random.Get();
        particles.Colors()[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), 255, 255);
    }
}

// The scene both sorting benchmarks share. The constructor works out the keys on its own from the
// positions, sorts them with std::sort and aborts the program if SortParticles gives another
// sequence, so neither benchmark is timed on a wrong order.
struct SortSetup
{
    SortSetup()
    {
        Scatter(particles, kSorted);
        view.SetTRS(Vector3f(1, -2, 30), EulerToQuaternion(Vector3f(0.3F, 1.1F, -0.4F)), Vector3f(1, 1, 1));
        // The order buffer is rounded up to a multiple of four entries: 100,000 stays as it is,
        // but 100,001 would take 100,004. Only the first kSorted entries are checked.
        order.resize(RoundUpMultiple4(kSorted));
        keys.resize(kSorted);
        for (size_t i = 0; i < kSorted; ++i)
        {
            const Vector3f p(particles.Float(kParticlePositionX)[i], particles.Float(kParticlePositionY)[i],
                             particles.Float(kParticlePositionZ)[i]);
            // The key is the view-space z held just below zero: -3 stays -3, while 5 becomes
            // -1.1920929e-7. Ascending order thus puts the most negative z first.
            keys[i] = std::min(view.MultiplyPoint3(p).z, -1.1920929e-7F);
        }
        SortParticles(view, particles, kSorted, 1, order.data());
        // Sorts a copy, because keys must stay in particle order: the std::sort benchmark pairs
        // keys[i] with index i.
        std::vector<float> expected = keys;
        std::sort(expected.begin(), expected.end());
        for (size_t i = 0; i < kSorted; ++i)
            if (std::abs(order[i].key - expected[i]) > 1e-3F)
            {
                fprintf(stderr, "the particles came out of order at %zu\n", i);
                abort();
            }
    }
    ParticleSystemParticles particles;
    Matrix4x4f view;
    std::vector<ParticleSortData> order;
    std::vector<float> keys;
};

SortSetup& GetSortSetup()
{
    // Built on the first call, which both benchmarks make ahead of their timed loops, so neither
    // the scatter nor the check is measured.
    static SortSetup setup;
    return setup;
}

void BM_SortParticlesByDistance(benchmark::State& run)
{
    SortSetup& setup = GetSortSetup();
    for (auto _ : run)
    {
        SortParticles(setup.view, setup.particles, kSorted, 1, setup.order.data());
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kSorted));
}
BENCHMARK(BM_SortParticlesByDistance);

// The same keys and indices sorted by std::sort (the keys made afresh each time, as the engine does).
void BM_StdSortOfTheSameKeys(benchmark::State& run)
{
    SortSetup& setup = GetSortSetup();
    std::vector<ParticleSortData> entries(kSorted);
    for (auto _ : run)
    {
        // The refill is needed in every iteration, since the last one left the entries sorted and
        // std::sort would then be timed on ordered input. It only copies finished keys; the cost
        // of transforming positions falls on the engine's side alone.
        for (size_t i = 0; i < kSorted; ++i)
            entries[i] = {uint32_t(i), setup.keys[i]};
        std::sort(entries.begin(), entries.end(),
                  [](const ParticleSortData& a, const ParticleSortData& b) { return a.key < b.key; });
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kSorted));
}
BENCHMARK(BM_StdSortOfTheSameKeys);

// Builds the input record for DrawParticleMeshes by hand. The record points into this object's own
// indices array, so the object must not be moved or copied; the static in GetMeshSetup keeps it in
// place.
struct MeshSetup
{
    MeshSetup()
    {
        Scatter(particles, kMeshParticles);
        // The engine has to be started before the mesh object can be produced.
        if (!InitializeEngineNoGraphics())
            abort();
        mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<Vector3f> positions(kMeshVertices), normals(kMeshVertices);
        std::vector<Vector4f> tangents(kMeshVertices);
        std::vector<Vector2f> uv(kMeshVertices);
        std::vector<ColorRGBA32> colors(kMeshVertices);
        for (uint32_t v = 0; v < kMeshVertices; ++v)
        {
            // Stacks six layers of four corners: vertex 13 lands at (1, 0, 3).
            positions[v] = Vector3f(float(v % 2), float(v / 2 % 2), float(v / 4));
            normals[v] = Vector3f(0, 0, 1);
            tangents[v] = Vector4f(1, 0, 0, 1);
            uv[v] = Vector2f(float(v % 2), float(v / 2 % 2));
            colors[v] = ColorRGBA32(200, 100, uint8_t(v), 255);
        }
        mesh->SetVertices(positions.data(), kMeshVertices);
        mesh->SetNormals(normals.data(), kMeshVertices);
        mesh->SetTangents(tangents.data(), kMeshVertices);
        mesh->SetColors(colors.data(), kMeshVertices);
        mesh->SetUv(0, uv.data(), kMeshVertices);
        mesh->SetUv(1, uv.data(), kMeshVertices);
        // The 36 indices wrap around the 24 vertices, so k of 30 gives 6 and each index stays
        // below the vertex count.
        for (uint16_t k = 0; k < 36; ++k)
            indices[k] = uint16_t(k % kMeshVertices);
        record.meshes[0] = {mesh->AcquireSharedMeshData(), indices, 36, kMeshVertices};
        record.particleCount = uint32_t(kMeshParticles);
        record.localToWorld.SetIdentity();
        record.rendererData.useCustomVertexStreams = true;
        record.rendererData.activeStreamMask = kParticleStreamAll;
        // The stride is computed from the renderer data, so the stream settings above must be in
        // place first.
        record.rendererData.vertexStride = uint16_t(ParticleMeshVertexBytes(record.rendererData));
        const uint32_t vertexCounts[1] = {kMeshVertices}, indexCounts[1] = {36};
        // The plan comes before the buffers because the ends of its last batch give their sizes.
        // That lookup needs at least one batch, so kMeshParticles must not be zero.
        PlanParticleMeshBatches(particles, kMeshParticles, vertexCounts, indexCounts, 1, record.meshBatches);
        const ParticleSystemTempMeshData& plan = record.meshBatches;
        out.assign(size_t(plan.batchEndVertex[plan.batchCount - 1]) * record.rendererData.vertexStride, 0);
        // Filling the target here also touches its memory once, so the first timed memcpy does not
        // pay for that.
        copy.assign(out.size(), 1);
        outIndices.assign(size_t(plan.batchEndIndex[plan.batchCount - 1]), 0);
        // Draws once up front so that out holds real vertex data even when the copy benchmark is
        // run by itself.
        DrawParticleMeshes(out.data(), outIndices.data(), record, particles);
    }
    ParticleSystemParticles particles;
    Mesh* mesh = nullptr;
    uint16_t indices[36] = {};
    ParticleSystemTempData record;
    std::vector<uint8_t> out, copy;
    std::vector<uint16_t> outIndices;
};

MeshSetup& GetMeshSetup()
{
    static MeshSetup setup;
    return setup;
}

void BM_MeshParticles(benchmark::State& run)
{
    MeshSetup& setup = GetMeshSetup();
    for (auto _ : run)
    {
        DrawParticleMeshes(setup.out.data(), setup.outIndices.data(), setup.record, setup.particles);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kMeshParticles));
}
BENCHMARK(BM_MeshParticles);

void BM_CopyOfTheMeshParticlesBytes(benchmark::State& run)
{
    MeshSetup& setup = GetMeshSetup();
    for (auto _ : run)
    {
        // Copies the vertex bytes only, without the indices that DrawParticleMeshes also writes.
        memcpy(setup.copy.data(), setup.out.data(), setup.out.size());
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kMeshParticles));
}
BENCHMARK(BM_CopyOfTheMeshParticlesBytes);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_SortParticlesByDistance", "BM_StdSortOfTheSameKeys", "<=1");
// The aim allows building the vertices and indices up to four times the time of the bare copy.
BENCHMARK_COMPARE("BM_MeshParticles", "BM_CopyOfTheMeshParticlesBytes", "<=4");
