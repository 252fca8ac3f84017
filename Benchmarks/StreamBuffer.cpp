// ThreadedStreamBuffer throughput between a writer and a reader thread beside single-threaded
// memcpy bandwidth over the same number of bytes: 16-byte values and 64 KiB streamed blocks through
// a 1 MiB ring. The bytes the reader receives are checked against the source before timing.
#include <benchmark/benchmark.h>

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
    static const std::vector<uint8_t> source = [] {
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

// Streams the source through the ring into destination, as values or as blocks.
void Transfer(bool values, uint8_t* destination)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, kRing);
    const uint8_t* source = Source().data();
    std::thread writer([&] {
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
    if (values)
    {
        for (size_t i = 0; i < kBytes; i += sizeof(Value16))
        {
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
}

void CheckTransfer(bool values)
{
    std::vector<uint8_t> destination(kBytes);
    Transfer(values, destination.data());
    if (memcmp(destination.data(), Source().data(), kBytes) != 0)
    {
        fprintf(stderr, "stream buffer delivered different bytes\n");
        abort();
    }
}

void BM_StreamBuffer_Values16(benchmark::State& state)
{
    static bool checked = (CheckTransfer(true), true);
    (void)checked;
    std::vector<uint8_t> destination(kBytes);
    for (auto _ : state)
    {
        Transfer(true, destination.data());
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_StreamBuffer_Values16)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StreamBuffer_Blocks64K(benchmark::State& state)
{
    static bool checked = (CheckTransfer(false), true);
    (void)checked;
    std::vector<uint8_t> destination(kBytes);
    for (auto _ : state)
    {
        Transfer(false, destination.data());
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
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
}
