// The growing ring beside boost::lockfree::spsc_queue and moodycamel::ReaderWriterQueue: one writer
// thread hands 1M records of 4 or 24 bytes to the reading thread, which checks their order. memcpy
// of the same bytes is the ceiling.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <boost/lockfree/spsc_queue.hpp>
#include <readerwriterqueue/readerwriterqueue.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Containers/GrowingRingbuffer.h"

namespace
{
constexpr uint32_t kRecords = 1000000;

// Records carry their sequence number; the 24-byte one also its complement and a checksum.
template<size_t kSize>
struct Record;
template<>
struct Record<4>
{
    uint32_t sequence;
    static Record Make(uint32_t i) { return {i}; }
    bool Check(uint32_t i) const { return sequence == i; }
};
template<>
struct Record<24>
{
    uint64_t sequence;
    uint64_t inverted;
    uint64_t sum;
    static Record Make(uint32_t i) { return {i, ~uint64_t(i), uint64_t(i) * 3}; }
    bool Check(uint32_t i) const { return sequence == i && inverted == ~uint64_t(i) && sum == uint64_t(i) * 3; }
};

template<size_t kSize>
struct EngineRing
{
    // The awake queue's block sizes.
    GrowingRingbuffer ring{kMemSerialization, kSize == 4 ? 4096u : 24576u};
    void Put(const Record<kSize>& record) { RingbufferTemplates::WriteValueToRingBuffer(ring, record); }
    bool Take(Record<kSize>& record)
    {
        for (;;)
        {
            const void* data = nullptr;
            const uint32_t readable = ring.GetReadable(data);
            if (readable == 0)
                return false;
            if (readable < kSize)
            {
                ring.ReadAdvance(readable); // padding
                continue;
            }
            memcpy(&record, data, kSize);
            ring.ReadAdvance(kSize);
            return true;
        }
    }
};

template<size_t kSize>
struct BoostRing
{
    boost::lockfree::spsc_queue<Record<kSize>, boost::lockfree::capacity<65536>> queue;
    void Put(const Record<kSize>& record)
    {
        while (!queue.push(record))
        {
        }
    }
    bool Take(Record<kSize>& record) { return queue.pop(record); }
};

template<size_t kSize>
struct MoodycamelRing
{
    moodycamel::ReaderWriterQueue<Record<kSize>> queue{65536 / kSize};
    void Put(const Record<kSize>& record) { queue.enqueue(record); }
    bool Take(Record<kSize>& record) { return queue.try_dequeue(record); }
};

// Passes the records once; false when one arrived out of order or damaged.
template<class Ring, size_t kSize>
bool PassRecords(Ring& ring)
{
    std::thread writer(
        [&ring]
        {
            for (uint32_t i = 0; i < kRecords; ++i)
                ring.Put(Record<kSize>::Make(i));
        });
    bool ok = true;
    Record<kSize> record;
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        while (!ring.Take(record))
        {
        }
        ok = ok && record.Check(i);
    }
    writer.join();
    return ok;
}

template<template<size_t> class Ring, size_t kSize>
void BM_Pass(benchmark::State& state)
{
    {
        Ring<kSize> check;
        if (!PassRecords<Ring<kSize>, kSize>(check))
        {
            state.SkipWithError("records arrived out of order");
            return;
        }
    }
    for (auto _ : state)
    {
        Ring<kSize> ring;
        benchmark::DoNotOptimize(PassRecords<Ring<kSize>, kSize>(ring));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * kSize);
}

template<size_t kSize>
void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kRecords) * kSize, 1);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state)
    {
        memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * kSize);
}
} // namespace

BENCHMARK(BM_Pass<EngineRing, 4>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass<BoostRing, 4>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass<MoodycamelRing, 4>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy<4>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass<EngineRing, 24>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass<BoostRing, 24>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass<MoodycamelRing, 24>)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy<24>)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Pass<EngineRing, 4>/real_time", "BM_Pass<BoostRing, 4>/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_Pass<EngineRing, 4>/real_time", "BM_Pass<MoodycamelRing, 4>/real_time", "<=1.0");
// memcpy is the floor: it moves 32 bytes a load and a store on one core. A ring moves each record on
// its own, the writer storing it and its write position and the reader loading that position, the
// record and storing its read position: six operations a record, where memcpy spends a quarter of
// one on a 4-byte record (at most 24 times its time) and one and a half on a 24-byte one (at most 4).
// Moving the records' lines from one core to the other is not counted.
BENCHMARK_COMPARE("BM_Pass<EngineRing, 4>/real_time", "BM_Memcpy<4>/real_time", "<=24");
BENCHMARK_COMPARE("BM_Pass<EngineRing, 24>/real_time", "BM_Pass<BoostRing, 24>/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_Pass<EngineRing, 24>/real_time", "BM_Pass<MoodycamelRing, 24>/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_Pass<EngineRing, 24>/real_time", "BM_Memcpy<24>/real_time", "<=4");
