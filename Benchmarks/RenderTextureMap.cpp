// The surface-to-render-texture map beside dense_hash_map under a std::shared_mutex: lookups from
// 1 and 8 threads while one writer keeps entering and removing surfaces. Both sides hold the same
// pairs and are checked to answer alike before anything is timed. The figures are only
// meaningful on an otherwise idle machine.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include <sparsehash/dense_hash_map>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/RenderTextureMap.h"

namespace
{
// Readers look up only these surfaces, which stay mapped from set-up on, so every timed lookup is
// a hit.
const int kStableSurfaces = 1024;
// Entered and removed by the writer alone; no reader asks for them.
const int kChurnSurfaces = 256;

// Makes a distinct, non-null pointer per index (0 gives 0x10000, 1 gives 0x10040). It stands for
// no object and must never be dereferenced; the maps' answers are only compared.
RenderTexture* TextureFor(size_t i)
{
    return reinterpret_cast<RenderTexture*>(uintptr_t(0x10000 + i * 64));
}

struct PeerMap
{
    // Hashes with the engine map's own functor, so the hash function does not tell the two sides
    // apart.
    google::dense_hash_map<const RenderSurfaceBase*, RenderTexture*, RenderTextureMap::HashFunctor> map;
    mutable std::shared_mutex mutex;
    PeerMap()
    {
        // dense_hash_map needs its empty key before the first insert and its deleted key before
        // the first erase. The two must differ and can never be entered as surfaces, hence the two
        // highest addresses.
        map.set_empty_key(reinterpret_cast<const RenderSurfaceBase*>(~uintptr_t(0)));
        map.set_deleted_key(reinterpret_cast<const RenderSurfaceBase*>(~uintptr_t(0) - 1));
    }
    void Update(const RenderSurfaceBase* surface, RenderTexture* texture)
    {
        std::unique_lock<std::shared_mutex> lock(mutex);
        map[surface] = texture;
    }
    void Remove(const RenderSurfaceBase* surface)
    {
        std::unique_lock<std::shared_mutex> lock(mutex);
        map.erase(surface);
    }
    RenderTexture* Query(const RenderSurfaceBase* surface) const
    {
        std::shared_lock<std::shared_mutex> lock(mutex);
        // find, not operator[], which would insert a missing surface while holding only the shared
        // lock.
        const auto found = map.find(surface);
        return found == map.end() ? nullptr : found->second;
    }
};

struct Scene
{
    // Both vectors get their full size here and must not grow: the maps' keys are the addresses of
    // their elements.
    std::vector<RenderSurfaceBase> stable = std::vector<RenderSurfaceBase>(kStableSurfaces);
    std::vector<RenderSurfaceBase> churn = std::vector<RenderSurfaceBase>(kChurnSurfaces);
    PeerMap peer;
    bool ready = false;

    Scene()
    {
        // Must come before the first Update of the engine's map.
        RenderTextureMap::Initialize();
        for (int i = 0; i < kStableSurfaces; ++i)
        {
            RenderTextureMap::Update(&stable[size_t(i)], TextureFor(size_t(i)));
            peer.Update(&stable[size_t(i)], TextureFor(size_t(i)));
        }
        // The loop stops at the first surface where the sides differ or both miss the expected
        // texture.
        ready = true;
        for (int i = 0; i < kStableSurfaces && ready; ++i)
            ready = RenderTextureMap::Query(&stable[size_t(i)]) == peer.Query(&stable[size_t(i)]) &&
                    peer.Query(&stable[size_t(i)]) == TextureFor(size_t(i));
    }
};

Scene& GetScene()
{
    // Built once, by whichever benchmark thread arrives first; the others wait here until it is
    // filled and checked.
    static Scene s_Scene;
    return s_Scene;
}

// One writer for the duration of a run: started by thread 0 before its loop, stopped after it.
std::atomic<bool> s_StopWriter{false};
// Must not be joinable when StartWriter assigns to it, or std::terminate is called; each start
// therefore needs its StopWriter first.
std::thread s_Writer;

template<class Write>
void StartWriter(Write write)
{
    // Cleared before the thread exists, or the new writer could see the last run's stop and quit
    // at once.
    s_StopWriter = false;
    s_Writer = std::thread(
        [write]
        {
            // Writes are rare next to lookups in a frame: one, then the writer steps aside.
            for (size_t round = 0; !s_StopWriter.load(std::memory_order_relaxed); ++round)
            {
                // The callback is copied into the thread, which outlives the StartWriter call; the
                // scene it refers to is static.
                write(round);
                std::this_thread::yield();
            }
        });
}

void StopWriter()
{
    // The join ensures that no write of this run reaches into the next benchmark.
    s_StopWriter = true;
    if (s_Writer.joinable())
        s_Writer.join();
}

void BM_RenderTextureMapQuery(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
        state.SkipWithError("the maps disagree");
    // The library holds all threads at the start and at the end of the timed loop, so the writer
    // runs before any lookup is timed and stops after the last one.
    if (state.thread_index() == 0)
        StartWriter(
            [&scene](size_t round)
            {
                RenderSurfaceBase* surface = &scene.churn[round % kChurnSurfaces];
                // Passes over the churn surfaces alternate: rounds 0-255 enter them, 256-511
                // remove them. Round 300 removes surface 44.
                if ((round / kChurnSurfaces) % 2 == 0)
                    RenderTextureMap::Update(surface, TextureFor(round));
                else
                    RenderTextureMap::Remove(surface);
            });
    // Threads start 97 surfaces apart and step by 7, which shares no factor with 1024, so each
    // visits every stable surface before repeating one.
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(RenderTextureMap::Query(&scene.stable[i % kStableSurfaces]));
        i += 7;
    }
    if (state.thread_index() == 0)
        StopWriter();
}
BENCHMARK(BM_RenderTextureMapQuery)->Threads(1)->Threads(8)->UseRealTime();

void BM_DenseHashMapSharedMutexQuery(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
        state.SkipWithError("the maps disagree");
    if (state.thread_index() == 0)
        StartWriter(
            [&scene](size_t round)
            {
                // The same write pattern as on the engine's side, here taking the exclusive lock
                // that holds up the readers.
                RenderSurfaceBase* surface = &scene.churn[round % kChurnSurfaces];
                if ((round / kChurnSurfaces) % 2 == 0)
                    scene.peer.Update(surface, TextureFor(round));
                else
                    scene.peer.Remove(surface);
            });
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.peer.Query(&scene.stable[i % kStableSurfaces]));
        i += 7;
    }
    if (state.thread_index() == 0)
        StopWriter();
}
BENCHMARK(BM_DenseHashMapSharedMutexQuery)->Threads(1)->Threads(8)->UseRealTime();
} // namespace

BENCHMARK_COMPARE("BM_RenderTextureMapQuery", "BM_DenseHashMapSharedMutexQuery", "<=1.0");
