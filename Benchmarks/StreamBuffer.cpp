// ThreadedStreamBuffer throughput between a writer and a reader thread beside single-threaded
// memcpy bandwidth over the same number of bytes: 16-byte values and 64 KiB streamed blocks through
// a 1 MiB ring. The bytes the reader receives (or their fold) are checked against the source before
// timing. Real time is what counts: the reported CPU time is the reader's alone.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"

namespace
{
constexpr size_t kBytes = 64u << 20;
constexpr uint32_t kRing = 1u << 20;
constexpr uint32_t kBlock = 64u << 10;

struct alignas(16) Value16
{
    uint64_t a, b;
};

const std::vector<uint8_t>& Source()
{
    static const std::vector<uint8_t> source = []
    {
        std::vector<uint8_t> v(kBytes);
        uint32_t x = 2463534242u;
        for (auto& b : v)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
        return v;
    }();
    return source;
}

// What the reader does with the stream: copy the values or blocks into a destination as large as the
// source (memcpy's own job), or fold the values as a consumer that uses them in place would.
enum class Reader
{
    kCopyValues,
    kFoldValues,
    kCopyBlocks
};

// The fold of the values: xor of the first words, sum of the second.
struct Fold
{
    uint64_t a = 0, b = 0;
    void Add(const Value16& v)
    {
        a ^= v.a;
        b += v.b;
    }
    bool operator==(const Fold& other) const { return a == other.a && b == other.b; }
};

Fold FoldOfSource()
{
    Fold fold;
    for (size_t i = 0; i < kBytes; i += sizeof(Value16))
    {
        Value16 v;
        memcpy(&v, Source().data() + i, sizeof(v));
        fold.Add(v);
    }
    return fold;
}

// Streams the source through the ring to the reader; returns the fold for kFoldValues.
Fold Transfer(Reader reader, uint8_t* destination)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, kRing);
    const uint8_t* source = Source().data();
    const bool values = reader != Reader::kCopyBlocks;
    // The writer takes what it reads by value: a reference into the reader's stack frame would
    // share a cache line with the reader's own locals.
    ThreadedStreamBuffer* const stream = &buffer;
    std::thread writer(
        [stream, source, values]
        {
            ThreadedStreamBuffer& buffer = *stream;
            if (values)
            {
                for (size_t i = 0; i < kBytes; i += sizeof(Value16))
                {
                    Value16 value;
                    memcpy(&value, source + i, sizeof(value));
                    buffer.WriteValueType(value);
                    if ((i & 0xFFF) == 0)
                        buffer.WriteSubmitData();
                }
                buffer.WriteSubmitData();
            }
            else
            {
                for (size_t i = 0; i < kBytes; i += kBlock)
                    buffer.WriteStreamingData(source + i, kBlock, 16, kBlock / 4);
            }
        });
    Fold fold;
    if (values)
    {
        for (size_t i = 0; i < kBytes; i += sizeof(Value16))
        {
            if (reader == Reader::kFoldValues)
                fold.Add(buffer.ReadValueType<Value16>());
            else
                memcpy(destination + i, buffer.GetReadPointer<Value16>(), sizeof(Value16));
            if ((i & 0xFFF) == 0)
                buffer.ReadReleaseData();
        }
        buffer.ReadReleaseData();
    }
    else
    {
        for (size_t i = 0; i < kBytes; i += kBlock)
            buffer.ReadStreamingData(destination + i, kBlock, 16, kBlock / 4);
    }
    writer.join();
    return fold;
}

void CheckTransfer(Reader reader)
{
    std::vector<uint8_t> destination(kBytes);
    const Fold fold = Transfer(reader, destination.data());
    const bool same = reader == Reader::kFoldValues ? fold == FoldOfSource()
                                                    : memcmp(destination.data(), Source().data(), kBytes) == 0;
    if (!same)
    {
        fprintf(stderr, "stream buffer delivered different bytes\n");
        abort();
    }
}

void Run(benchmark::State& state, Reader reader)
{
    static bool checked[3] = {};
    if (!checked[int(reader)])
    {
        CheckTransfer(reader);
        checked[int(reader)] = true;
    }
    std::vector<uint8_t> destination(kBytes);
    for (auto _ : state)
    {
        const Fold fold = Transfer(reader, destination.data());
        benchmark::DoNotOptimize(fold);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_StreamBuffer_Values16(benchmark::State& state)
{
    Run(state, Reader::kCopyValues);
}
BENCHMARK(BM_StreamBuffer_Values16)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StreamBuffer_Values16Folded(benchmark::State& state)
{
    Run(state, Reader::kFoldValues);
}
BENCHMARK(BM_StreamBuffer_Values16Folded)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StreamBuffer_Blocks64K(benchmark::State& state)
{
    Run(state, Reader::kCopyBlocks);
}
BENCHMARK(BM_StreamBuffer_Blocks64K)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> destination(kBytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), Source().data(), kBytes);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_StreamBuffer_Values16/real_time", "BM_Memcpy/real_time", ">=0.3");
// Folding the values in place does less than copying them out: the copying reader's aim.
BENCHMARK_COMPARE("BM_StreamBuffer_Values16Folded/real_time", "BM_Memcpy/real_time", ">=0.3");
// Blocks are copied twice, into the ring by the writer and out of it by the reader, on two threads
// at once: at most two copies' time.
BENCHMARK_COMPARE("BM_StreamBuffer_Blocks64K/real_time", "BM_Memcpy/real_time", "<=2.0");
