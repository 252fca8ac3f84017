// The physics height field's description of a 1025 x 1025 terrain (every sample copied into the
// physics samples with its material bytes, 16-byte aligned, from the temporary allocator) beside
// memcpy of the samples' bytes into a block of the same size. The two agree on the heights first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// 1025 samples a side leave 1024 intervals, one unit wide at the size set below.
constexpr int kSamples = 1025;

// Starts the engine, builds the terrain and checks it on the first call. Both benchmarks call this
// before their loops, and the terrain stays until the process ends.
TerrainData& Data()
{
    static TerrainData* s_Data = []
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
        {
            fprintf(stderr, "the engine does not start\n");
            abort();
        }
        auto* data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        Heightmap& heightmap = data->GetHeightmap();
        // The resolution comes before SetHeights, which writes a block of kSamples × kSamples.
        heightmap.SetResolution(kSamples);
        heightmap.SetSize(Vector3f(1024, 100, 1024));
        std::vector<float> values(size_t(kSamples) * kSamples);
        for (int j = 0; j < kSamples; ++j)
            for (int i = 0; i < kSamples; ++i)
                values[size_t(j) * kSamples + size_t(i)] =
                    0.5F + 0.3F * std::sin(float(i) * 0.013F) * std::cos(float(j) * 0.011F);
        // The values are fractions of the terrain's height and stay between 0.2 and 0.8, so none
        // reaches the ends of the range.
        heightmap.SetHeights(0, 0, kSamples, kSamples, values.data(), false);
        // Agreement: the description holds the grid's samples in its order.
        physx::PxHeightFieldDesc desc;
        if (!heightmap.BuildDesc(desc))
            abort();
        const auto* samples = static_cast<const physx::PxHeightFieldSample*>(desc.samples.data);
        for (size_t i = 0; i < heightmap.GetHeights().size(); ++i)
            if (samples[i].height != heightmap.GetHeights()[i])
            {
                fprintf(stderr, "the description and the grid disagree at %zu\n", i);
                abort();
            }
        // The description does not free its samples. Whoever calls BuildDesc gives the block back
        // under the same label, and the cast is needed because the description holds a const
        // pointer.
        TAVLO_FREE(kMemTempAlloc, const_cast<void*>(desc.samples.data));
        return data;
    }();
    return *s_Data;
}

void BM_HeightFieldDescription(benchmark::State& state)
{
    Heightmap& heightmap = Data().GetHeightmap();
    for (auto _ : state)
    {
        physx::PxHeightFieldDesc desc;
        if (!heightmap.BuildDesc(desc))
            abort();
        benchmark::DoNotOptimize(desc.samples.data);
        // Freed inside the loop, so the allocation is part of the measured cost; the memcpy run
        // pays for its block in the same way.
        TAVLO_FREE(kMemTempAlloc, const_cast<void*>(desc.samples.data));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kSamples);
}
BENCHMARK(BM_HeightFieldDescription)->Unit(benchmark::kMillisecond);

void BM_MemcpySamples(benchmark::State& state)
{
    const dynamic_array<int16_t>& heights = Data().GetHeightmap().GetHeights();
    // A physics sample is a 16-bit height and two material bytes, 4 bytes in all: 1,050,625
    // samples make 4,202,500 bytes.
    const size_t bytes = heights.size() * sizeof(physx::PxHeightFieldSample);
    for (auto _ : state)
    {
        // The same temporary block, filled from the samples.
        void* block = TAVLO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
        // The heights take 2 of a sample's 4 bytes, so they are copied twice to fill the block.
        // The content is not a valid description; the number of bytes written is what counts.
        memcpy(block, heights.data(), heights.size() * sizeof(int16_t));
        memcpy(static_cast<uint8_t*>(block) + heights.size() * sizeof(int16_t), heights.data(),
               heights.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        TAVLO_FREE(kMemTempAlloc, block);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kSamples);
}
BENCHMARK(BM_MemcpySamples)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_COMPARE("BM_HeightFieldDescription", "BM_MemcpySamples", "<=4");
