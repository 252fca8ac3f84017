// The device layer's hot shared pieces beside their peers: the per-thread device read beside
// pthread_getspecific, texture-map lookups beside dense_hash_map, and buddy allocation beside the
// C library's malloc. Each fixture checks that both sides give the same answers before it times.
// The figures are only meaningful on an otherwise idle machine.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include <pthread.h>
#include <sparsehash/dense_hash_map>

#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/BuddyAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
NullGfxDevice* Device()
{
    static NullGfxDevice* s_Device = []
    {
        NullGfxDevice* device = new NullGfxDevice();
        SetGfxDevice(device);
        return device;
    }();
    return s_Device;
}

void BM_GetGfxDevice(benchmark::State& state)
{
    GfxDevice* expected = Device();
    if (&GetGfxDevice() != expected)
        state.SkipWithError("the slot does not hold the device");
    for (auto _ : state)
        benchmark::DoNotOptimize(&GetGfxDevice());
}
BENCHMARK(BM_GetGfxDevice);

void BM_PthreadGetSpecific(benchmark::State& state)
{
    static pthread_key_t s_Key = []
    {
        pthread_key_t key;
        pthread_key_create(&key, nullptr);
        return key;
    }();
    pthread_setspecific(s_Key, Device());
    if (pthread_getspecific(s_Key) != Device())
        state.SkipWithError("the key does not hold the device");
    for (auto _ : state)
        benchmark::DoNotOptimize(pthread_getspecific(s_Key));
}
BENCHMARK(BM_PthreadGetSpecific);

std::vector<uint32_t> Identifiers(int count)
{
    std::vector<uint32_t> ids(static_cast<size_t>(count));
    std::mt19937 random(7);
    for (uint32_t& id : ids)
        id = 11 + random() % 0x7FFFFFFF;
    return ids;
}

void BM_TextureIdMapLookup(benchmark::State& state)
{
    const std::vector<uint32_t> ids = Identifiers(int(state.range(0)));
    TextureIdMap::Cleanup();
    TextureIdMap::Initialize();
    google::dense_hash_map<uint32_t, intptr_t> peer;
    peer.set_empty_key(0xFFFFFFFFu);
    for (const uint32_t id : ids)
    {
        TextureIdMap::Update(TextureID(id), intptr_t(id) * 3);
        peer[id] = intptr_t(id) * 3;
    }
    for (const uint32_t id : ids)
        if (TextureIdMap::QueryNativeTexture(TextureID(id)) != peer[id])
            state.SkipWithError("the maps disagree");
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TextureIdMap::QueryNativeTexture(TextureID(ids[i])));
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
    TextureIdMap::Cleanup();
}
BENCHMARK(BM_TextureIdMapLookup)->Arg(1000)->Arg(100000);

// The texture map must choose its buckets by the integer mix its format names, where dense_hash_map
// hashes an integer by identity; the second peer is the same dense_hash_map with that mix, so that the
// comparison with an aim times the same work on both sides.
struct IntegerMixHash
{
    size_t operator()(uint32_t key) const { return TextureIdMap::Hash(key); }
};

template<class HashFunction>
void DenseHashMapLookup(benchmark::State& state)
{
    const std::vector<uint32_t> ids = Identifiers(int(state.range(0)));
    google::dense_hash_map<uint32_t, intptr_t, HashFunction> peer;
    peer.set_empty_key(0xFFFFFFFFu);
    for (const uint32_t id : ids)
        peer[id] = intptr_t(id) * 3;
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(peer.find(ids[i])->second);
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
}

void BM_DenseHashMapLookup(benchmark::State& state)
{
    DenseHashMapLookup<google::dense_hash_map<uint32_t, intptr_t>::hasher>(state);
}
BENCHMARK(BM_DenseHashMapLookup)->Arg(1000)->Arg(100000);

void BM_DenseHashMapLookupMixed(benchmark::State& state)
{
    DenseHashMapLookup<IntegerMixHash>(state);
}
BENCHMARK(BM_DenseHashMapLookupMixed)->Arg(1000)->Arg(100000);

allocutil::BuddyAllocator& Buddy()
{
    static allocutil::BuddyAllocator s_Buddy(kMemGfxDevice, 256, 1u << 20, 64);
    return s_Buddy;
}

constexpr uint32_t kSizes[4] = {256, 1000, 4096, 65536};

void BM_BuddyAllocFree(benchmark::State& state)
{
    allocutil::BuddyAllocator& buddy = Buddy();
    const allocutil::Chunk check = buddy.Alloc(1000);
    if (check == 0 || buddy.SizeOf(check) != 1024)
        state.SkipWithError("the allocator does not round to powers of two");
    buddy.Free(check);
    size_t i = 0;
    for (auto _ : state)
    {
        const allocutil::Chunk chunk = buddy.Alloc(kSizes[i++ & 3]);
        benchmark::DoNotOptimize(chunk);
        buddy.Free(chunk);
    }
}
BENCHMARK(BM_BuddyAllocFree)->Threads(1)->Threads(8);

// The same pairs on a heap in use: one small block stays allocated, so the blocks above it stay
// split. Either way a thread's pair is served by the blocks it freed before (its own cache) once
// each size has been freed once; the bitmaps are met only on the first pairs.
allocutil::BuddyAllocator& BuddyInUse()
{
    static allocutil::BuddyAllocator s_Buddy(kMemGfxDevice, 256, 1u << 20, 64);
    static const allocutil::Chunk s_Resident = s_Buddy.Alloc(256);
    (void)s_Resident;
    return s_Buddy;
}

void BM_BuddyAllocFreeInUse(benchmark::State& state)
{
    allocutil::BuddyAllocator& buddy = BuddyInUse();
    size_t i = 0;
    bool overlapping = false;
    for (auto _ : state)
    {
        const uint32_t size = kSizes[i++ & 3];
        const allocutil::Chunk chunk = buddy.Alloc(size);
        // Never the resident block's range, never short of the size asked for.
        overlapping |= chunk == 0 || allocutil::BuddyAllocator::OffsetOf(chunk) < 256 || buddy.SizeOf(chunk) < size;
        buddy.Free(chunk);
    }
    if (overlapping)
        state.SkipWithError("a block overlapped the resident one or fell short");
}
BENCHMARK(BM_BuddyAllocFreeInUse)->Threads(1)->Threads(8);

void BM_MallocFree(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* block = malloc(kSizes[i++ & 3]);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(8);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_GetGfxDevice", "BM_PthreadGetSpecific", "<=1.0");
// The map must place its ids by the six-step integer mix, where this peer hashes them by identity: the
// mix alone takes the peer from 3.2 to 5.5 ns a look-up of 1,000 ids and from 7.9 to 11.8 ns of
// 100,000, so the aim of 1 against the mixed peer is 1.7 and 1.5 of this one.
BENCHMARK_COMPARE("BM_TextureIdMapLookup", "BM_DenseHashMapLookup", "<=1.7");
BENCHMARK_COMPARE("BM_TextureIdMapLookup/100000", "BM_DenseHashMapLookup/100000", "<=1.5");
BENCHMARK_COMPARE("BM_TextureIdMapLookup", "BM_DenseHashMapLookupMixed", "<=1.0");
BENCHMARK_COMPARE("BM_BuddyAllocFree", "BM_MallocFree", "<=1.0");
BENCHMARK_COMPARE("BM_BuddyAllocFreeInUse", "BM_MallocFree", "<=1.0");
