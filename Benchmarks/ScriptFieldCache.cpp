// The per-class cache of script command queues on the real runtime: 8 threads first-transferring
// one class at once, the cache published by compare-and-swap beside the same build under
// std::call_once; finding a queue by signature beside absl::flat_hash_map holding the same queues;
// and a write of a script object through the cache beside the uncached path, which builds the
// class's queue for every transfer. Each pair checks that both sides agree before it is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ManagedFixture.h"

#include <atomic>
#include <barrier>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Player/RuntimeInitialize.h"

#if defined(HAVE_ABSL_FLAT_HASH_MAP)
#include <absl/container/flat_hash_map.h>
#endif

namespace
{
// Times the first build, the lookup and the use of a script class's command queues, all on one
// shared Scene. GetScene starts the runtime and fills the object on its first call, so each
// benchmark takes the scene first and skips itself when ready is false. The two first-transfer
// benchmarks run their work on the shared Workers and drop the built cache after every round, with
// the clock paused, so the next round starts empty. The lookups and the cached write keep using
// the scene's own record, which is never emptied.
MonoImage* g_Fixture = nullptr;

bool StartRuntime()
{
    g_Fixture = StartEngineWithManagedFixture();
    return g_Fixture != nullptr;
}

// A filled object of a class with lists, nested objects and a string, and its class's record.
struct Scene
{
    bool ready = false;
    MonoClass* klass = nullptr;
    MonoObject* object = nullptr;
    MonoScriptCache* record = nullptr;
    const TransferRequestSignature signatures[5] = {{1, 0}, {3, 0}, {6, 0}, {7, 1}, {5, 0}};

    // A failed step returns with ready still false, so the pointers may be null until ready has
    // been checked.
    Scene()
    {
        if (!StartRuntime())
            return;
        klass = scripting_class_from_name(g_Fixture, "", "ObjectCollections");
        if (klass == nullptr)
            return;
        object = scripting_object_new_and_invoke_default_constructor(klass, nullptr);
        // Taken before Fill, which runs managed code that may allocate and start a collection. The
        // handle is not kept or freed, so it holds the object for the rest of the program.
        scripting_gchandle_new(object);
        const ScriptingMethodMono fill = scripting_class_get_method_from_name(klass, "Fill", 0);
        MonoObject* exception = nullptr;
        scripting_method_invoke(fill, object, nullptr, &exception);
        record = CreateMonoScriptCache(klass, 0);
        ready = exception == nullptr && record != nullptr;
    }
    // A null cache selects the path that builds the queue for this one transfer. Allocating the
    // memory and returning the bytes cost the same on both paths, so they weigh on both timings
    // alike.
    std::vector<uint8_t> Write(const MonoScriptCache* cache) const
    {
        MemoryBlockWriter cacher(4096);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        TransferScriptingObject(writer, object, klass, cache);
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Packs kind into the low byte and referencesOnly from bit 8 up: {7, 1} gives 7 | 256 = 263, {5,
// 0} gives 5. Keys stay distinct only while kind is below 256.
uint16_t Key(TransferRequestSignature signature)
{
    return uint16_t(signature.kind | (signature.referencesOnly << 8));
}

// Eight threads attached to the runtime for the program's life; each round they all run the given
// work at once, and the round ends when the last is done.
class Workers
{
public:
    static constexpr int kCount = 8;
    // Nine parties meet at each barrier: the eight workers and the thread that calls Round.
    Workers() : m_Start(kCount + 1), m_Done(kCount + 1)
    {
        MonoDomain* domain = scripting_domain_get();
        for (int i = 0; i < kCount; ++i)
        {
            m_Threads.emplace_back(
                [this, domain]
                {
                    MonoThread* attached = scripting_thread_attach(domain);
                    for (;;)
                    {
                        m_Start.arrive_and_wait();
                        if (m_Stop)
                            break;
                        // All eight threads call the same function object at once, so whatever the
                        // work captures must bear concurrent use; the benchmarks count failures in
                        // an atomic for this reason.
                        m_Work();
                        m_Done.arrive_and_wait();
                    }
                    if (attached != nullptr)
                        scripting_thread_detach(attached);
                });
        }
    }
    ~Workers()
    {
        // Set before the start barrier, so the released workers see it and leave without going to
        // m_Done; the destructor therefore joins them and does not wait there.
        m_Stop = true;
        m_Start.arrive_and_wait();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    void Round(std::function<void()> work)
    {
        // Needs no lock: no worker touches m_Work between leaving m_Done and passing m_Start, and
        // that barrier orders this write before their calls. Two threads must not call Round at
        // once.
        m_Work = std::move(work);
        m_Start.arrive_and_wait();
        m_Done.arrive_and_wait();
    }

private:
    std::barrier<> m_Start;
    std::barrier<> m_Done;
    std::function<void()> m_Work;
    std::atomic<bool> m_Stop{false};
    std::vector<std::thread> m_Threads;
};

Workers& GetWorkers()
{
    static Workers workers;
    return workers;
}

void FirstTransferPublishedByCompareAndSwap(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    // A record of its own, because every round empties it, while the scene's record must keep its
    // queues for the other benchmarks.
    MonoScriptCache* record = CreateMonoScriptCache(scene.klass, 0);
    std::atomic<int> missing{0};
    auto work = [&]
    {
        bool reported = false;
        if (FindCommandsInCache(record, {1, 0}, reported) == nullptr)
            missing.fetch_add(1);
    };
    for (auto _ : state)
    {
        GetWorkers().Round(work);
        state.PauseTiming();
        // Puts the record back to its unbuilt state for the next round. Round has returned, so no
        // worker still uses the cache being deleted.
        DeleteCachedSerializationData(record->serializationData.exchange(nullptr));
        state.ResumeTiming();
    }
    record->Release();
    if (missing.load() != 0)
        state.SkipWithError("a thread found no queue");
}
// The work runs on the worker threads, so the CPU time of the benchmark's own thread would miss
// it.
BENCHMARK(FirstTransferPublishedByCompareAndSwap)->UseRealTime();

void FirstTransferBuiltUnderCallOnce(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    struct Once
    {
        std::once_flag flag;
        CachedSerializationData* cache = nullptr;
    };
    // A once_flag cannot be reset, so each round gets a new Once. The work captures this pointer
    // by reference and so finds the new object.
    Once* once = new Once;
    std::atomic<int> missing{0};
    auto work = [&]
    {
        std::call_once(once->flag,
                       [&]
                       {
                           bool reported = false;
                           once->cache = BuildSerializationCacheFor(scene.klass, reported);
                       });
        // A plain read is enough: call_once returns in each thread only after the one build has
        // finished and its result is visible.
        if (once->cache == nullptr || once->cache->count == 0)
            missing.fetch_add(1);
    };
    for (auto _ : state)
    {
        GetWorkers().Round(work);
        state.PauseTiming();
        DeleteCachedSerializationData(once->cache);
        delete once;
        once = new Once;
        state.ResumeTiming();
    }
    delete once;
    if (missing.load() != 0)
        state.SkipWithError("a thread found no queue");
}
BENCHMARK(FirstTransferBuiltUnderCallOnce)->UseRealTime();

void FindInCache(benchmark::State& state)
{
    Scene& scene = GetScene();
    bool reported = false;
    if (!scene.ready || FindCommandsInCache(scene.record, {5, 0}, reported) == nullptr)
    {
        state.SkipWithError("the runtime, the fixture or the cache did not start");
        return;
    }
    for (auto _ : state)
    {
        for (TransferRequestSignature signature : scene.signatures)
            benchmark::DoNotOptimize(FindCommandsInCache(scene.record, signature, reported));
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(FindInCache);

#if defined(HAVE_ABSL_FLAT_HASH_MAP)
void FindInFlatHashMap(benchmark::State& state)
{
    Scene& scene = GetScene();
    bool reported = false;
    if (!scene.ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    absl::flat_hash_map<uint16_t, const SerializationCommandQueue*> map;
    for (TransferRequestSignature signature : scene.signatures)
        map[Key(signature)] = FindCommandsInCache(scene.record, signature, reported);
    // Checks that the cache gives the same queue when asked again, and that no two signatures
    // share a key, since the later entry would then have replaced the earlier one.
    for (TransferRequestSignature signature : scene.signatures)
    {
        if (map[Key(signature)] != FindCommandsInCache(scene.record, signature, reported))
        {
            state.SkipWithError("the map and the cache disagree");
            return;
        }
    }
    for (auto _ : state)
    {
        // The result of find is used without a test against end, as each of these signatures was
        // inserted above.
        for (TransferRequestSignature signature : scene.signatures)
            benchmark::DoNotOptimize(map.find(Key(signature))->second);
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(FindInFlatHashMap);
#endif

void WriteThroughCache(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready || scene.Write(scene.record) != scene.Write(nullptr))
    {
        state.SkipWithError("the cached and the uncached write disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Write(scene.record));
}
BENCHMARK(WriteThroughCache);

void WriteBuildingTheQueueEachTime(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Write(nullptr));
}
BENCHMARK(WriteBuildingTheQueueEachTime);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("FirstTransferPublishedByCompareAndSwap/real_time", "FirstTransferBuiltUnderCallOnce/real_time", "<=1.0");
BENCHMARK_COMPARE("FindInCache", "FindInFlatHashMap", "<=1.0");
// The cached queue costs at most building it for every write.
BENCHMARK_COMPARE("WriteThroughCache", "WriteBuildingTheQueueEachTime", "<=1.0");
