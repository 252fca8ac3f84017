// The asset-bundle registry's hot paths beside their peers:
// - shared acquire and release of the registry lock with 1-8 readers, with and without a writer
//   thread, beside std::shared_mutex and a writer-preferring pthread_rwlock_t;
// - dependency collection over 100k objects in 10 bundles beside the same walk with a
//   std::unordered_set of visited identifiers and std::sort;
// - path lookup on a bundle of 100k entries beside std::lower_bound on the sorted keys.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Threads/ReadWriteLock.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
// ---- the lock --------------------------------------------------------------------------------

struct EngineLock
{
    ReadWriteLock lock;
    void ReadLock() { lock.ReadLock(); }
    void ReadUnlock() { lock.ReadUnlock(); }
    void WriteLock() { lock.WriteLock(); }
    void WriteUnlock() { lock.WriteUnlock(); }
};
struct StdSharedMutex
{
    std::shared_mutex mutex;
    void ReadLock() { mutex.lock_shared(); }
    void ReadUnlock() { mutex.unlock_shared(); }
    void WriteLock() { mutex.lock(); }
    void WriteUnlock() { mutex.unlock(); }
};
struct WriterPreferringRwlock
{
    pthread_rwlock_t lock;
    WriterPreferringRwlock()
    {
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock, &attributes);
        pthread_rwlockattr_destroy(&attributes);
    }
    ~WriterPreferringRwlock() { pthread_rwlock_destroy(&lock); }
    void ReadLock() { pthread_rwlock_rdlock(&lock); }
    void ReadUnlock() { pthread_rwlock_unlock(&lock); }
    void WriteLock() { pthread_rwlock_wrlock(&lock); }
    void WriteUnlock() { pthread_rwlock_unlock(&lock); }
};

// The data the holds guard: readers sum it, the writer bumps it.
int64_t s_Guarded[8];

// Thread 0 of a run with a writer writes (with a pause between holds, as registrations come
// seldom); every other thread takes shared holds. Items counted are shared holds.
template<class Lock>
void BM_SharedHolds(benchmark::State& state)
{
    static Lock* s_Lock = nullptr;
    const bool withWriter = state.range(0) != 0;
    if (state.thread_index() == 0)
        s_Lock = new Lock();
    // Google Benchmark starts all threads' loops together once every thread is here.
    int64_t sum = 0;
    int64_t holds = 0;
    for (auto _ : state)
    {
        if (withWriter && state.thread_index() == 0)
        {
            s_Lock->WriteLock();
            for (int64_t& value : s_Guarded)
                ++value;
            s_Lock->WriteUnlock();
            for (int i = 0; i < 64; ++i)
                benchmark::DoNotOptimize(i);
            continue;
        }
        s_Lock->ReadLock();
        for (const int64_t value : s_Guarded)
            sum += value;
        s_Lock->ReadUnlock();
        ++holds;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(holds);
    if (state.thread_index() == 0)
    {
        // The last thread out frees it; thread 0 waits for the others at the end of the loop.
        delete s_Lock;
        s_Lock = nullptr;
    }
}

void LockArguments(benchmark::internal::Benchmark* bench)
{
    bench->Arg(0)->ArgName("writer")->ThreadRange(1, 8)->UseRealTime();
}
void LockArgumentsWithWriter(benchmark::internal::Benchmark* bench)
{
    bench->Arg(1)->ArgName("writer")->DenseThreadRange(2, 9, 7)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_SharedHolds, EngineLock)->Apply(LockArguments);
BENCHMARK_TEMPLATE(BM_SharedHolds, StdSharedMutex)->Apply(LockArguments);
BENCHMARK_TEMPLATE(BM_SharedHolds, WriterPreferringRwlock)->Apply(LockArguments);
BENCHMARK_TEMPLATE(BM_SharedHolds, EngineLock)->Apply(LockArgumentsWithWriter);
BENCHMARK_TEMPLATE(BM_SharedHolds, StdSharedMutex)->Apply(LockArgumentsWithWriter);
BENCHMARK_TEMPLATE(BM_SharedHolds, WriterPreferringRwlock)->Apply(LockArgumentsWithWriter);

// ---- the engine's state, shared by the collection and lookup benchmarks ----------------------

constexpr int kBundles = 10;
constexpr int kAssetsPerBundle = 10000;

bool StartEngine()
{
    static const bool s_Started = []
    {
        RuntimeInitialize();
        return InitializeEngineNoGraphics();
    }();
    return s_Started;
}

// Ten bundles in a ring of dependencies; asset j of bundle b needs asset j+1 of its own bundle
// and asset j of the next bundle, so a walk from bundle 0's assets reaches all 100k objects.
// Identifiers are runtime ones the persistent manager does not know: both walks make the same
// persistent-manager queries, and the sets and the sort are what differ.
struct CollectionScene
{
    std::vector<AssetBundle*> bundles;
    std::vector<int> roots;

    static int IdOf(int bundle, int asset) { return -2 * (1 + bundle * kAssetsPerBundle + asset) - 1000000; }

    CollectionScene()
    {
        if (!StartEngine())
            abort();
        for (int b = 0; b < kBundles; ++b)
        {
            AssetBundle* bundle = new AssetBundle(kMemBaseObject, kCreateObjectDefault);
            bundle->m_AssetBundleName = ConstantString(("bundle" + std::to_string(b)).c_str(), kMemString);
            bundle->m_Dependencies.push_back(
                ConstantString(("bundle" + std::to_string((b + 1) % kBundles)).c_str(), kMemString));
            for (int a = 0; a < kAssetsPerBundle; ++a)
            {
                AssetBundle::AssetInfo info;
                info.preloadIndex = int32_t(bundle->m_PreloadTable.size());
                info.preloadSize = 2;
                info.asset.SetInstanceID(IdOf(b, a));
                bundle->m_PreloadTable.push_back(PPtr<Object>(IdOf(b, (a + 1) % kAssetsPerBundle)));
                bundle->m_PreloadTable.push_back(PPtr<Object>(IdOf((b + 1) % kBundles, a)));
                char path[64];
                snprintf(path, sizeof(path), "assets/bundle%d/asset%05d.asset", b, a);
                bundle->m_Container.emplace(TavloStr(path), info);
            }
            bundle->BuildLookupAndNameContainerFromPathContainer();
            GetAssetBundleManager().RegisterAssetBundle(bundle);
            bundles.push_back(bundle);
        }
        for (int a = 0; a < kAssetsPerBundle; ++a)
            roots.push_back(IdOf(0, a));
    }
};

CollectionScene& Scene()
{
    static CollectionScene s_Scene;
    return s_Scene;
}

std::vector<int> EngineCollect(const CollectionScene& scene)
{
    dynamic_array<int> ids(kMemTempAlloc);
    ids.assign(scene.roots.data(), scene.roots.data() + scene.roots.size());
    GetAssetBundleManager().CollectPreloadDataDependencies(scene.bundles[0], scene.bundles[0]->m_Dependencies, false,
                                                           ids);
    return std::vector<int>(ids.begin(), ids.end());
}

// The same depth-first walk and the same per-object queries, with the standard containers.
std::vector<int> PeerCollect(const CollectionScene& scene)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    ReadWriteLockSharedScope hold(manager.GetRegistryLock());
    struct Frame
    {
        const AssetBundle* bundle;
        std::vector<int> ids;
        size_t next;
    };
    std::unordered_set<int> visited;
    std::vector<Frame> stack;
    stack.push_back(Frame{scene.bundles[0], scene.roots, 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next == frame.ids.size())
        {
            stack.pop_back();
            continue;
        }
        const int id = frame.ids[frame.next++];
        if (id == 0 || !visited.insert(id).second)
            continue;
        LockObjectCreation();
        const bool inMemory = Object::IDToPointer(id) != nullptr;
        UnlockObjectCreation();
        if (inMemory)
            continue;
        dynamic_array<int> needed(kMemTempAlloc);
        const AssetBundle* owner = manager.CollectPreloadData(id, frame.bundle, frame.bundle->m_Dependencies, needed);
        if (owner != nullptr && !needed.empty())
            stack.push_back(Frame{owner, std::vector<int>(needed.begin(), needed.end()), 0});
    }
    dynamic_array<AssetBundleManager::PreloadData> records(kMemTempAlloc);
    records.reserve(visited.size());
    for (const int id : visited)
        manager.AddPreloadData(id, records, false);
    std::sort(records.begin(), records.end(), &AssetBundleManager::SortPreloadDataByIdentifier);
    std::vector<int> result;
    for (const AssetBundleManager::PreloadData& record : records)
        result.push_back(record.instanceID);
    return result;
}

bool SameSet(std::vector<int> a, std::vector<int> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b && a.size() == size_t(kBundles * kAssetsPerBundle);
}

void BM_CollectDependencies(benchmark::State& state)
{
    CollectionScene& scene = Scene();
    if (!SameSet(EngineCollect(scene), PeerCollect(scene)))
    {
        state.SkipWithError("the walks disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCollect(scene));
    state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
}

void BM_CollectDependenciesStdUnorderedSet(benchmark::State& state)
{
    CollectionScene& scene = Scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerCollect(scene));
    state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
}

BENCHMARK(BM_CollectDependencies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectDependenciesStdUnorderedSet)->Unit(benchmark::kMillisecond);

// ---- path lookup -----------------------------------------------------------------------------

constexpr int kPathEntries = 100000;

struct LookupScene
{
    AssetBundle* bundle = nullptr;
    std::vector<std::string> sortedKeys;
    std::vector<std::string> queries; // mixed case and backslashes, every one present

    LookupScene()
    {
        if (!StartEngine())
            abort();
        bundle = new AssetBundle(kMemBaseObject, kCreateObjectDefault);
        for (int i = 0; i < kPathEntries; ++i)
        {
            char path[96];
            snprintf(path, sizeof(path), "assets/textures/set%03d/texture%06d.png", i % 997, i);
            AssetBundle::AssetInfo info;
            info.asset.SetInstanceID(-2 * (i + 1));
            bundle->m_Container.emplace(TavloStr(path), info);
            sortedKeys.emplace_back(path);
        }
        bundle->BuildLookupAndNameContainerFromPathContainer();
        std::sort(sortedKeys.begin(), sortedKeys.end());
        uint32_t seed = 12345;
        for (int i = 0; i < 4096; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            std::string query = sortedKeys[seed % sortedKeys.size()];
            for (char& c : query)
                c = c == '/' ? '\\' : char(toupper(c));
            queries.push_back(query);
        }
    }
};

LookupScene& Lookups()
{
    static LookupScene s_Lookups;
    return s_Lookups;
}

// The peer does the same normalisation of the query, then bisects a sorted vector.
size_t PeerLookup(const std::vector<std::string>& keys, const std::string& query)
{
    std::string lowered(query);
    for (char& c : lowered)
        c = c == '\\' ? '/' : char(tolower(c));
    const auto found = std::lower_bound(keys.begin(), keys.end(), lowered);
    return found != keys.end() && *found == lowered ? size_t(found - keys.begin()) + 1 : 0;
}

void BM_GetPathRange(benchmark::State& state)
{
    LookupScene& scene = Lookups();
    for (const std::string& query : scene.queries)
    {
        const AssetBundle::range found = scene.bundle->GetPathRange(query);
        if (found.first == found.second || PeerLookup(scene.sortedKeys, query) == 0)
        {
            state.SkipWithError("a query was not found");
            return;
        }
    }
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.bundle->GetPathRange(scene.queries[i++ & 4095]));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetPathRangeStdLowerBound(benchmark::State& state)
{
    LookupScene& scene = Lookups();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerLookup(scene.sortedKeys, scene.queries[i++ & 4095]));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GetPathRange);
BENCHMARK(BM_GetPathRangeStdLowerBound);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same holds, walk and look-up on both sides.
BENCHMARK_COMPARE("BM_SharedHolds<EngineLock>", "BM_SharedHolds<StdSharedMutex>", "<=1.0");
BENCHMARK_COMPARE("BM_SharedHolds<EngineLock>", "BM_SharedHolds<WriterPreferringRwlock>", "<=1.0");
BENCHMARK_COMPARE("BM_CollectDependencies", "BM_CollectDependenciesStdUnorderedSet", "<=1.0");
BENCHMARK_COMPARE("BM_GetPathRange", "BM_GetPathRangeStdLowerBound", "<=1.0");
