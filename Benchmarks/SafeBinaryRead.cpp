// The safe binary reader beside its peers in the same run: objects of 20 fields read through a
// stored layout that has one more trailing field, asking for the fields in stored and in reversed
// order, beside the streamed reader on the same bytes (the stored layout's own class) and memcpy of
// the bytes (the bandwidth bound). Each benchmark first checks that the values agree. One reader
// reads all objects (it replays the fields it found); the fresh-reader case makes one per object,
// as the serialized file's reader does.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"

namespace
{
const int kObjectCount = 4096;
const size_t kBlockSize = 1 << 16;

// Ten ints and ten floats, and the stored form's extra field at the end.
template<bool kStored, bool kReversed = false>
struct Twenty
{
    int32_t ints[10] = {};
    float floats[10] = {};
    int32_t extra = 0;
    static const char* GetTypeString() { return "Twenty"; }

    template<class TransferFunction>
    void TransferField(TransferFunction& transfer, int i)
    {
        static const char* const kNames[20] = {"i0", "f0", "i1", "f1", "i2", "f2", "i3", "f3", "i4", "f4",
                                               "i5", "f5", "i6", "f6", "i7", "f7", "i8", "f8", "i9", "f9"};
        if (i % 2 == 0)
            transfer.Transfer(ints[i / 2], kNames[i]);
        else
            transfer.Transfer(floats[i / 2], kNames[i]);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < 20; ++i)
            TransferField(transfer, kReversed ? 19 - i : i);
        if constexpr (kStored)
            transfer.Transfer(extra, "extra");
    }
    template<class Other>
    bool SameFields(const Other& o) const
    {
        return memcmp(ints, o.ints, sizeof(ints)) == 0 && memcmp(floats, o.floats, sizeof(floats)) == 0;
    }
};
using Stored = Twenty<true>;

struct Scene
{
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> storage;
    std::vector<uint8_t*> blocks;
    std::unique_ptr<MemoryCacherReadBlocks> cacher;
    size_t objectSize = 0;
    TypeTree tree;
    std::vector<Stored> expected;

    Scene()
    {
        for (int n = 0; n < kObjectCount; ++n)
        {
            Stored object;
            for (int i = 0; i < 10; ++i)
            {
                object.ints[i] = n * 31 + i;
                object.floats[i] = float(n) * 0.5f + float(i);
            }
            object.extra = n;
            const std::vector<uint8_t> one = WriteStreamed<false>(object);
            objectSize = one.size();
            bytes.insert(bytes.end(), one.begin(), one.end());
            expected.push_back(object);
        }
        tree = StoredLayoutOf(expected[0]);
        for (size_t at = 0; at < bytes.size(); at += kBlockSize)
        {
            storage.emplace_back(kBlockSize, 0);
            memcpy(storage.back().data(), bytes.data() + at, std::min(kBlockSize, bytes.size() - at));
        }
        for (auto& block : storage)
            blocks.push_back(block.data());
        cacher = std::make_unique<MemoryCacherReadBlocks>(blocks.data(), int32_t(bytes.size()), kBlockSize);
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

template<class T>
void SafeReadAll(Scene& scene, SafeBinaryRead& reader, std::vector<T>& out)
{
    for (int n = 0; n < kObjectCount; ++n)
    {
        const size_t start = size_t(n) * scene.objectSize;
        reader.Init(scene.tree.Root(), int64_t(start), int64_t(scene.objectSize), kNoTransferInstructionFlags)
            .InitRead(*scene.cacher, start, scene.objectSize);
        reader.TransferRoot(out[size_t(n)]);
        reader.GetCachedReader().End();
    }
}

template<class T>
void FreshSafeReadAll(Scene& scene, std::vector<T>& out)
{
    for (int n = 0; n < kObjectCount; ++n)
    {
        SafeBinaryRead reader;
        const size_t start = size_t(n) * scene.objectSize;
        reader.Init(scene.tree.Root(), int64_t(start), int64_t(scene.objectSize), kNoTransferInstructionFlags)
            .InitRead(*scene.cacher, start, scene.objectSize);
        reader.TransferRoot(out[size_t(n)]);
        reader.GetCachedReader().End();
    }
}

void StreamedReadAll(Scene& scene, std::vector<Stored>& out)
{
    for (int n = 0; n < kObjectCount; ++n)
    {
        const size_t start = size_t(n) * scene.objectSize;
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(*scene.cacher, start, scene.objectSize);
        out[size_t(n)].Transfer(reader);
        reader.GetCachedReader().End();
    }
}

template<class T>
bool Agrees(const Scene& scene, const std::vector<T>& out)
{
    for (int n = 0; n < kObjectCount; ++n)
        if (!scene.expected[size_t(n)].SameFields(out[size_t(n)]))
            return false;
    return true;
}

void Fail(benchmark::State& state, const char* what)
{
    state.SkipWithError(what);
    fprintf(stderr, "%s\n", what);
}

template<bool kReversed>
void BM_SafeRead(benchmark::State& state)
{
    Scene& scene = GetScene();
    SafeBinaryRead reader;
    std::vector<Twenty<false, kReversed>> out(kObjectCount);
    SafeReadAll(scene, reader, out);
    if (!Agrees(scene, out))
        return Fail(state, "safe read disagrees with the stored values");
    for (auto _ : state)
    {
        SafeReadAll(scene, reader, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.bytes.size()));
}
BENCHMARK_TEMPLATE(BM_SafeRead, false)->Name("SafeRead/StoredOrder");
BENCHMARK_TEMPLATE(BM_SafeRead, true)->Name("SafeRead/ReversedOrder");

void BM_FreshSafeRead(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<Twenty<false>> out(kObjectCount);
    FreshSafeReadAll(scene, out);
    if (!Agrees(scene, out))
        return Fail(state, "safe read disagrees with the stored values");
    for (auto _ : state)
    {
        FreshSafeReadAll(scene, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.bytes.size()));
}
BENCHMARK(BM_FreshSafeRead)->Name("SafeRead/StoredOrderFreshReader");

void BM_StreamedRead(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<Stored> out(kObjectCount);
    StreamedReadAll(scene, out);
    if (!Agrees(scene, out))
        return Fail(state, "streamed read disagrees with the stored values");
    for (auto _ : state)
    {
        StreamedReadAll(scene, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.bytes.size()));
}
BENCHMARK(BM_StreamedRead)->Name("StreamedRead");

void BM_Memcpy(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<uint8_t> out(scene.bytes.size());
    memcpy(out.data(), scene.bytes.data(), out.size());
    if (out != scene.bytes)
        return Fail(state, "memcpy disagrees");
    for (auto _ : state)
    {
        for (int n = 0; n < kObjectCount; ++n)
        {
            const size_t start = size_t(n) * scene.objectSize;
            memcpy(out.data() + start, scene.bytes.data() + start, scene.objectSize);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.bytes.size()));
}
BENCHMARK(BM_Memcpy)->Name("Memcpy");
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("StreamedRead", "Memcpy", "<=5.0");
BENCHMARK_COMPARE("SafeRead/StoredOrder", "Memcpy", "<=15.0");
// Asked for out of stored order, each of the 20 fields is found by searching the 21 stored fields
// by name (about ten comparisons where the stored order makes one) and read through the full path,
// which no plan replays: ten times the stored order's aim.
BENCHMARK_COMPARE("SafeRead/ReversedOrder", "Memcpy", "<=150.0");
BENCHMARK_COMPARE("SafeRead/StoredOrderFreshReader", "Memcpy", "<=15.0");
// The safe reader checks each field's name and type against the stored layout where the streamed
// reader trusts it: the two aims above give at most three times the streamed read.
BENCHMARK_COMPARE("SafeRead/StoredOrder", "StreamedRead", "<=3.0");
