// Remapper lookups over 10^5 stored addresses: 10^6 hits (address to identifier) and 10^6 misses
// (identifiers of no stored object to their address), the engine's remapper beside std::map and
// sparsehash's dense_hash_map holding the same pairs in both directions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Runtime/Persistence/Remapper.h"

namespace
{
const int kPairCount = 100000;
const int kProbeCount = 1000000;

struct AddressHash
{
    size_t operator()(const SerializedObjectIdentifier& id) const
    {
        return std::hash<int64_t>()(id.localIdentifierInFile * 31 + id.serializedFileIndex);
    }
};

struct Scene
{
    Remapper remapper;
    std::map<SerializedObjectIdentifier, int> stdMap;
    google::dense_hash_map<SerializedObjectIdentifier, int, AddressHash> denseMap;
    std::map<int, SerializedObjectIdentifier> stdReverse;
    google::dense_hash_map<int, SerializedObjectIdentifier> denseReverse;
    std::vector<SerializedObjectIdentifier> hits;
    std::vector<int> missingInstanceIDs;

    Scene()
    {
        denseMap.set_empty_key(SerializedObjectIdentifier(-1, -1));
        denseReverse.set_empty_key(0);
        std::mt19937_64 random(7);
        std::vector<SerializedObjectIdentifier> stored;
        // Ten files with sparse local identifiers, as the build pipeline writes them.
        for (int i = 0; i < kPairCount; ++i)
        {
            const SerializedObjectIdentifier id(i % 10, int64_t(random() % (1ull << 40)));
            const int instanceID = remapper.GetOrGenerateInstanceID(id);
            stdMap.emplace(id, instanceID);
            denseMap[id] = instanceID;
            stdReverse.emplace(instanceID, id);
            denseReverse[instanceID] = id;
            stored.push_back(id);
        }
        for (int i = 0; i < kProbeCount; ++i)
        {
            hits.push_back(stored[random() % stored.size()]);
            missingInstanceIDs.push_back(-2 * int(1 + random() % kPairCount));
        }
        if (!Agree())
        {
            std::fprintf(stderr, "remapper and peers disagree\n");
            std::abort();
        }
    }

    bool Agree()
    {
        for (int i = 0; i < kProbeCount; i += 97)
        {
            const int expected = stdMap.at(hits[i]);
            if (remapper.GetOrGenerateInstanceID(hits[i]) != expected || denseMap.find(hits[i])->second != expected)
                return false;
            SerializedObjectIdentifier found;
            if (!remapper.InstanceIDToSerializedObjectIdentifier(expected, found) || !(found == hits[i]))
                return false;
            if (remapper.InstanceIDToSerializedObjectIdentifier(missingInstanceIDs[i], found) ||
                stdReverse.count(missingInstanceIDs[i]) != 0 || denseReverse.count(missingInstanceIDs[i]) != 0)
                return false;
        }
        return true;
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

// Hits: the address of a stored object to its identifier.
void BM_RemapperHits(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (const SerializedObjectIdentifier& id : scene.hits)
            benchmark::DoNotOptimize(scene.remapper.GetOrGenerateInstanceID(id));
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
void BM_StdMapHits(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (const SerializedObjectIdentifier& id : scene.hits)
            benchmark::DoNotOptimize(scene.stdMap.find(id)->second);
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
void BM_DenseHashMapHits(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (const SerializedObjectIdentifier& id : scene.hits)
            benchmark::DoNotOptimize(scene.denseMap.find(id)->second);
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}

// Misses: identifiers of no stored object (run-time objects) asked for their address.
void BM_RemapperMisses(benchmark::State& state)
{
    Scene& scene = GetScene();
    SerializedObjectIdentifier found;
    for (auto _ : state)
        for (int instanceID : scene.missingInstanceIDs)
            benchmark::DoNotOptimize(scene.remapper.InstanceIDToSerializedObjectIdentifier(instanceID, found));
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
void BM_StdMapMisses(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (int instanceID : scene.missingInstanceIDs)
            benchmark::DoNotOptimize(scene.stdReverse.find(instanceID) == scene.stdReverse.end());
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
void BM_DenseHashMapMisses(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        for (int instanceID : scene.missingInstanceIDs)
            benchmark::DoNotOptimize(scene.denseReverse.find(instanceID) == scene.denseReverse.end());
    state.SetItemsProcessed(state.iterations() * kProbeCount);
}
} // namespace

BENCHMARK(BM_RemapperHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseHashMapHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemapperMisses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapMisses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseHashMapMisses)->Unit(benchmark::kMillisecond);
