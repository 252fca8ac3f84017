// The billboard batch writer beside memcpy of the bytes it writes: 20,000 billboards of 4 vertices
// and 6 indices, in the batches the batcher forms (16,383 and 3,617). The writer runs on the calling
// thread here, not on the device's geometry jobs. Before timing it checks the written positions and
// indices.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstring>
#include <vector>

#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"

namespace
{
const uint32_t kBillboards = 20000;

struct BillboardScene
{
    SharedBillboardData shared{kMemRenderer};
    std::vector<BillboardBatchManager::BillboardInstance> instances;
    std::vector<uint32_t> batchEnds;

    BillboardScene()
    {
        const Vector2f quad[4] = {Vector2f(-1, 0), Vector2f(1, 0), Vector2f(1, 2), Vector2f(-1, 2)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        shared.vertices.assign(quad, quad + 4);
        shared.indices.assign(indices, indices + 6);
        for (uint32_t i = 0; i < kBillboards; ++i)
            instances.push_back({&shared, Vector3f(float(i), 0, float(i % 97)), Vector4f(1, 2, 0.5F, 0)});
        const uint32_t limit = BillboardBatchManager::GetMaxBatchInstances(shared);
        for (uint32_t end = 0; end < kBillboards;)
        {
            end = end + limit < kBillboards ? end + limit : kBillboards;
            batchEnds.push_back(end);
        }
    }
    void Write(BillboardVertex* vertices, uint16_t* indices) const
    {
        uint32_t first = 0;
        for (uint32_t end : batchEnds)
        {
            BillboardBatchManager::TransformBillboards(vertices + 4 * first, indices + 6 * first, shared,
                                                       instances.data(), first, end, 0);
            first = end;
        }
    }
};

const BillboardScene& Scene()
{
    static BillboardScene s_Scene;
    return s_Scene;
}

bool CheckWrite(std::vector<BillboardVertex>& vertices, std::vector<uint16_t>& indices)
{
    Scene().Write(vertices.data(), indices.data());
    // The second batch restarts its vertex numbers at 0.
    return vertices[4 * 16383].position.x == 16383.0F && indices[6 * 16382 + 5] == 16382 * 4 + 3 &&
           indices[6 * 16383] == 0 && vertices.back().position.x == float(kBillboards - 1);
}

void BM_BillboardBatch_TransformBillboards(benchmark::State& state)
{
    std::vector<BillboardVertex> vertices(4 * kBillboards);
    std::vector<uint16_t> indices(6 * kBillboards);
    if (!CheckWrite(vertices, indices))
    {
        state.SkipWithError("the batch writer does not write the billboards");
        return;
    }
    for (auto _ : state)
    {
        Scene().Write(vertices.data(), indices.data());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBillboards * (4 * 36 + 6 * 2)));
}

void BM_BillboardBatch_Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kBillboards) * (4 * 36 + 6 * 2);
    std::vector<uint8_t> source(bytes, 1), destination(bytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
} // namespace

BENCHMARK(BM_BillboardBatch_TransformBillboards);
BENCHMARK(BM_BillboardBatch_Memcpy);
BENCHMARK_COMPARE("BM_BillboardBatch_TransformBillboards", "BM_BillboardBatch_Memcpy", ">=0.5");
