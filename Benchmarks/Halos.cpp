// The halo geometry jobs beside memcpy of the bytes they write: 10,000 visible halos (157 batches of
// up to 64, 210,000 vertices of 24 bytes) written batch by batch on the calling thread, as each job
// writes its own batch. Before timing, every vertex is checked against a scalar reference of the
// strip (centre, ring, texture coordinates, colour).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Lighting/HaloManager.h"

namespace
{
const int kHalos = 10000;
// Rounded up: (10000 + 63) / 64 = 157, the last batch holding the remaining 16 halos.
const int kBatches = (kHalos + HaloManager::kHalosPerBatch - 1) / HaloManager::kHalosPerBatch;
const size_t kVertices = size_t(kHalos) * HaloManager::kVerticesPerHalo;

// The job is handed only the header's address; userData leads from there back to this block and so
// to the batches.
struct HaloBlock
{
    DynamicVBOGeometryJobData header;
    HaloGeometryBatch* batches;
};

// The block and outputs hold raw pointers into the vectors and the scene itself, so the vectors
// must not be resized nor the scene copied or moved once built.
struct HaloScene
{
    std::vector<HaloGeometryBatch> batches = std::vector<HaloGeometryBatch>(kBatches);
    std::vector<DynamicVBOGeometryJobOutput> outputs = std::vector<DynamicVBOGeometryJobOutput>(kBatches);
    std::vector<HaloManager::Vertex> vertices = std::vector<HaloManager::Vertex>(kVertices);
    HaloBlock block;

    HaloScene()
    {
        for (int i = 0; i < kHalos; ++i)
        {
            HaloGeometryBatch& batch = batches[size_t(i / HaloManager::kHalosPerBatch)];
            // Counts start at zero, so halo i lands in batch i / 64 at slot i % 64, where Check
            // looks for it.
            HaloManager::Halo& halo = batch.halos[batch.count++];
            // A grid of 100 by 100 at depth 50: halo 1234 stands at (34, 12), and its red wraps to
            // 210.
            halo = HaloManager::Halo(Vector3f(float(i % 100), float(i / 100), 50.0F),
                                     ColorRGBA32(uint8_t(i), 128, 64, 255), 1.0F + float(i % 7) * 0.25F, i + 1, 1);
            // Filled in by hand as for a camera at the origin, with z negated. Check derives its
            // expected vertices from it.
            halo.viewPosition = Vector3f(halo.position.x, halo.position.y, -halo.position.z);
        }
        block.header.outputs = outputs.data();
        block.header.userData = &block;
        block.batches = batches.data();
        for (int k = 0; k < kBatches; ++k)
        {
            // Each batch owns a separate range of 64 * 21 = 1344 vertices. The last starts at
            // 209,664 and its 336 vertices end exactly at 210,000.
            outputs[size_t(k)].vertexData = vertices.data() + size_t(k) * HaloManager::kHalosPerBatch * 21;
            outputs[size_t(k)].vertexCount = uint32_t(batches[size_t(k)].count) * 21;
        }
    }
    void Write()
    {
        for (unsigned k = 0; k < unsigned(kBatches); ++k)
            HaloManager::RenderGeometryJob(&block.header, k);
    }
    // The strip written out by hand: all halos lie past two radii, so their colour stays.
    bool Check() const
    {
        // Eight directions round the centre, with the first repeated to close the ring.
        const float steps[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
        for (int i = 0; i < kHalos; ++i)
        {
            const HaloManager::Halo& h = batches[size_t(i / 64)].halos[i % 64];
            const Vector3f& v = h.viewPosition;
            const float s = h.size;
            for (int k = 0; k < 21; ++k)
            {
                const HaloManager::Vertex& out = vertices[size_t(i) * 21 + size_t(k)];
                // Default for the vertices not on the ring: the centre, moved a third of the size
                // towards the viewer.
                Vector3f expected(v.x, v.y, v.z + 0.333F * s);
                float u = 0.5F, w = 0.5F;
                // Ring vertices are the even k from 2 to 18. For k = 10 the step is number 4, (1,
                // 0), giving texture coordinates (1, 0.5).
                if (k >= 2 && k <= 18 && k % 2 == 0)
                {
                    const float* step = steps[(k - 2) / 2];
                    expected = Vector3f(v.x + step[0] * s, v.y + step[1] * s, v.z);
                    u = 0.5F + 0.5F * step[0];
                    w = 0.5F + 0.5F * step[1];
                }
                // The coordinates are only 0, 0.5 or 1, which floats hold exactly, so they are
                // compared without tolerance.
                if (!(out.position == expected) || out.uv.x != u || out.uv.y != w || !(out.color == h.color))
                {
                    std::fprintf(stderr, "halo %d vertex %d differs from the reference\n", i, k);
                    return false;
                }
            }
        }
        return true;
    }
};

// Both benchmarks share this scene, written and checked on first use and never freed. A mismatch
// aborts before anything is timed.
HaloScene& Scene()
{
    static HaloScene* scene = []
    {
        auto* made = new HaloScene();
        made->Write();
        if (!made->Check())
            std::abort();
        return made;
    }();
    return *scene;
}

void BM_Halos_GeometryJobs(benchmark::State& state)
{
    HaloScene& scene = Scene();
    for (auto _ : state)
    {
        scene.Write();
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertices * sizeof(HaloManager::Vertex)));
}

void BM_Halos_Memcpy(benchmark::State& state)
{
    HaloScene& scene = Scene();
    // Allocated and filled before the loop, so first-touch page faults stay out of the timing. The
    // source was already written by Scene(), even when this benchmark runs alone.
    std::vector<HaloManager::Vertex> target(kVertices);
    for (auto _ : state)
    {
        std::memcpy(target.data(), scene.vertices.data(), kVertices * sizeof(HaloManager::Vertex));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertices * sizeof(HaloManager::Vertex)));
}
} // namespace

BENCHMARK(BM_Halos_GeometryJobs);
BENCHMARK(BM_Halos_Memcpy);
BENCHMARK_COMPARE("BM_Halos_GeometryJobs", "BM_Halos_Memcpy", "<=2");
