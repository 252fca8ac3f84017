// Choosing a program's variant for a keyword set once the choice is cached: GetMatchingSubProgram
// on 1 to 16 threads (hash of the set, the cache's lock-free probe) beside the same job done
// raw, a dense_hash_map find keyed by XXH64 of the set's 32 bytes with no lock. And the cache's
// reader-writer spin lock beside std::shared_mutex, 1 to 16 readers taking it around one read.
// The set-up checks that the cached answers are the scored answers and that the peer's are the
// same, and that the spin lock counts its readers and excludes them from a writer, before timing.
// The figures are only meaningful on an otherwise idle machine.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include <sparsehash/dense_hash_map>
// Inlined, as the engine builds it.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <atomic>
#include <cstring>
#include <random>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderSubProgram.h"

using namespace Lumivex;

namespace
{
constexpr int kVariantCount = 64;
constexpr int kRequestCount = 256;

struct RawKey
{
    uint64_t words[4];
    bool operator==(const RawKey& other) const { return std::memcmp(words, other.words, sizeof(words)) == 0; }
};
struct RawKeyHash
{
    size_t operator()(const RawKey& key) const { return uint32_t(XXH64(key.words, sizeof(key.words), 0x9747B287u)); }
};
using PeerMap = google::dense_hash_map<RawKey, const SubProgram*, RawKeyHash>;

RawKey RawOf(const ShaderKeywordSet& set)
{
    RawKey key;
    for (int i = 0; i < 4; ++i)
        key.words[i] = set.GetWord(i);
    return key;
}

// A program of 64 variants (two keywords each: one of 0-7, one of 8-15), 256 requests of up to four
// keywords of 0-23, every request answered once so that the engine's cache holds it, and the peer
// holding the same answers.
struct Scene
{
    NullGfxDevice device;
    PropertyNamesSet names;
    Program* program = nullptr;
    std::vector<ShaderKeywordSet> requests;
    PeerMap peer;
    bool agree = true;

    static Scene& Get()
    {
        static Scene s_Scene;
        return s_Scene;
    }

private:
    Scene()
    {
        SetGfxDevice(&device);
        program = new Program(kVariantCount, 1);
        dynamic_array<ShaderKeywordSet> sets(kMemTempAlloc);
        for (int i = 0; i < kVariantCount; ++i)
        {
            ShaderKeywordSet set;
            set.Enable(i % 8);
            set.Enable(8 + i / 8);
            sets.push_back(set);
            dynamic_array<uint8_t> code(kMemTempAlloc);
            code.push_back(uint8_t(i));
            program->AddSubProgram(TAVLO_NEW(SubProgram, kMemShader)("Bench", 0, code, &names, set));
        }
        std::mt19937 random(7);
        RawKey empty;
        std::memset(empty.words, 0xFF, sizeof(empty.words));
        peer.set_empty_key(empty);
        while (requests.size() < size_t(kRequestCount))
        {
            ShaderKeywordSet set;
            for (uint32_t k = random() % 5; k > 0; --k)
                set.Enable(int(random() % 24));
            if (peer.find(RawOf(set)) != peer.end())
                continue;
            ShaderSnippetResult result = kShaderSnippetSuccess;
            const SubProgram* answer = program->GetMatchingSubProgram(set, nullptr, result);
            const int scored = FindBestMatchingShaderKeywordSet(set, sets, nullptr);
            agree = agree && result == kShaderSnippetSuccess && answer != nullptr && scored >= 0 &&
                    answer->GetKeywords() == sets[size_t(scored)];
            peer[RawOf(set)] = answer;
            requests.push_back(set);
        }
        // The cached answers, asked again, are the same objects the peer holds.
        for (const ShaderKeywordSet& set : requests)
        {
            ShaderSnippetResult result = kShaderSnippetSuccess;
            agree = agree && program->GetMatchingSubProgram(set, nullptr, result) == peer.find(RawOf(set))->second;
        }
    }
};

void BM_GetMatchingSubProgram_Cached(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    if (!scene.agree)
        state.SkipWithError("the cached choices are not the scored ones");
    size_t i = size_t(state.thread_index()) * 37;
    for (auto _ : state)
    {
        ShaderSnippetResult result = kShaderSnippetSuccess;
        benchmark::DoNotOptimize(
            scene.program->GetMatchingSubProgram(scene.requests[i % kRequestCount], nullptr, result));
        ++i;
    }
}
BENCHMARK(BM_GetMatchingSubProgram_Cached)->ThreadRange(1, 16)->UseRealTime();

void BM_DenseHashMapXXH64_Raw(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    size_t i = size_t(state.thread_index()) * 37;
    for (auto _ : state)
    {
        // The same job without the cache's lock: the set's words, their hash, the find.
        const PeerMap::const_iterator found = scene.peer.find(RawOf(scene.requests[i % kRequestCount]));
        benchmark::DoNotOptimize(found != scene.peer.end() ? found->second : nullptr);
        ++i;
    }
}
BENCHMARK(BM_DenseHashMapXXH64_Raw)->ThreadRange(1, 16)->UseRealTime();

// Readers count up and down; a writer waits for them and holds them off while it writes.
bool SpinLockBehaves()
{
    ReadWriteSpinLock lock;
    lock.ReadLock();
    lock.ReadLock();
    bool behaves = lock.GetWord() == 2;
    lock.ReadUnlock();
    lock.ReadUnlock();
    behaves = behaves && lock.GetWord() == 0;
    int value = 0;
    std::atomic<bool> torn{false};
    std::thread reader(
        [&]
        {
            for (int i = 0; i < 100000; ++i)
            {
                ReadSpinLockScope scope(lock);
                if (value % 2 != 0)
                    torn = true;
            }
        });
    for (int i = 0; i < 100000; ++i)
    {
        WriteSpinLockScope scope(lock);
        ++value; // odd only while held
        ++value;
    }
    reader.join();
    return behaves && !torn && value == 200000 && lock.GetWord() == 0;
}

struct Guarded
{
    ReadWriteSpinLock spin;
    std::shared_mutex mutex;
    alignas(64) uint64_t value = 42;
    bool spinBehaves = SpinLockBehaves();
};

Guarded& GetGuarded()
{
    static Guarded s_Guarded;
    return s_Guarded;
}

void BM_ReadWriteSpinLock_Read(benchmark::State& state)
{
    Guarded& guarded = GetGuarded();
    if (!guarded.spinBehaves)
        state.SkipWithError("the spin lock does not count or exclude its readers");
    for (auto _ : state)
    {
        ReadSpinLockScope scope(guarded.spin);
        benchmark::DoNotOptimize(guarded.value);
    }
}
BENCHMARK(BM_ReadWriteSpinLock_Read)->ThreadRange(1, 16)->UseRealTime();

void BM_SharedMutex_Read(benchmark::State& state)
{
    Guarded& guarded = GetGuarded();
    for (auto _ : state)
    {
        std::shared_lock<std::shared_mutex> scope(guarded.mutex);
        benchmark::DoNotOptimize(guarded.value);
    }
}
BENCHMARK(BM_SharedMutex_Read)->ThreadRange(1, 16)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// Every thread count of the engine's runs beside the same count of the peer's.
BENCHMARK_COMPARE("BM_GetMatchingSubProgram_Cached", "BM_DenseHashMapXXH64_Raw", "<=1.2");
BENCHMARK_COMPARE("BM_ReadWriteSpinLock_Read", "BM_SharedMutex_Read", "<=1.0");
