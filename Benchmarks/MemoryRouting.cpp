// Allocation and release through the memory manager's routing beside the allocator behind the
// label (called directly) and the C library's malloc, for small (8-128 B) and medium (200 B-64 KiB)
// blocks, on 1 and 8 threads, and for medium blocks on one worker thread alone (the main thread's
// heap takes no lock; a worker's does, whether or not other threads run).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
constexpr int kBatch = 64;

struct SizeTable
{
    size_t sizes[1024];
    SizeTable(size_t low, size_t high)
    {
        uint32_t state = 12345;
        for (size_t& size : sizes)
        {
            state = state * 1664525u + 1013904223u;
            size = low + (state >> 8) % (high - low + 1);
        }
    }
};

const SizeTable& SmallSizes()
{
    static const SizeTable table(8, 128);
    return table;
}

const SizeTable& MediumSizes()
{
    static const SizeTable table(200, 65536);
    return table;
}

struct ManagerPath
{
    static void* Allocate(size_t size) { return malloc_internal(size, 16, kMemDefault, kAllocateOptionNone, "", 0); }
    static void Free(void* block) { free_alloc_internal(block, kMemDefault); }
};

struct AllocatorPath
{
    static BaseAllocator* Get()
    {
        static BaseAllocator* const allocator = GetMemoryManager().GetAllocator(kMemDefault);
        return allocator;
    }
    static void* Allocate(size_t size) { return Get()->Allocate(size, 16); }
    static void Free(void* block) { Get()->Deallocate(block); }
};

struct MallocPath
{
    static void* Allocate(size_t size) { return malloc(size); }
    static void Free(void* block) { free(block); }
};

// Every path must hand out distinct, writable, 16-byte aligned blocks before it is timed.
template<typename Path>
bool CheckPath(const SizeTable& table)
{
    void* blocks[kBatch];
    for (int i = 0; i < kBatch; ++i)
    {
        blocks[i] = Path::Allocate(table.sizes[i]);
        if (blocks[i] == nullptr || reinterpret_cast<uintptr_t>(blocks[i]) % 16 != 0)
            return false;
        memset(blocks[i], i, table.sizes[i]);
    }
    for (int i = 0; i < kBatch; ++i)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(blocks[i]);
        if (bytes[0] != i || bytes[table.sizes[i] - 1] != i)
            return false;
    }
    for (void* block : blocks)
        Path::Free(block);
    return true;
}

// One batch: kBatch blocks of the table's sizes from offset on, allocated, then freed in order.
template<typename Path>
inline void AllocFreeBatch(const SizeTable& table, size_t offset)
{
    void* blocks[kBatch];
    for (int i = 0; i < kBatch; ++i)
    {
        blocks[i] = Path::Allocate(table.sizes[(offset + i) & 1023]);
        benchmark::DoNotOptimize(blocks[i]);
    }
    for (int i = 0; i < kBatch; ++i)
        Path::Free(blocks[i]);
}

template<typename Path>
void AllocFree(benchmark::State& state, const SizeTable& table)
{
    if (!CheckPath<Path>(table))
    {
        state.SkipWithError("the path's blocks are wrong");
        return;
    }
    size_t offset = size_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        AllocFreeBatch<Path>(table, offset);
        offset += kBatch;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// An iteration is kWorkerBatches batches on a thread started for it; the thread's start and end
// are not timed.
template<typename Path>
void AllocFreeOnWorker(benchmark::State& state, const SizeTable& table)
{
    constexpr int kWorkerBatches = 256;
    bool checked = false;
    std::thread([&] { checked = CheckPath<Path>(table); }).join();
    if (!checked)
    {
        state.SkipWithError("the path's blocks are wrong");
        return;
    }
    for (auto _ : state)
    {
        double seconds = 0;
        std::thread(
            [&]
            {
                const auto start = std::chrono::steady_clock::now();
                for (int batch = 0; batch < kWorkerBatches; ++batch)
                    AllocFreeBatch<Path>(table, size_t(batch) * kBatch);
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            })
            .join();
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kWorkerBatches * kBatch);
}

void BM_Small_Manager(benchmark::State& s)
{
    AllocFree<ManagerPath>(s, SmallSizes());
}
void BM_Small_Allocator(benchmark::State& s)
{
    AllocFree<AllocatorPath>(s, SmallSizes());
}
void BM_Small_Malloc(benchmark::State& s)
{
    AllocFree<MallocPath>(s, SmallSizes());
}
void BM_Medium_Manager(benchmark::State& s)
{
    AllocFree<ManagerPath>(s, MediumSizes());
}
void BM_Medium_Allocator(benchmark::State& s)
{
    AllocFree<AllocatorPath>(s, MediumSizes());
}
void BM_Medium_Malloc(benchmark::State& s)
{
    AllocFree<MallocPath>(s, MediumSizes());
}
void BM_MediumOnWorker_Manager(benchmark::State& s)
{
    AllocFreeOnWorker<ManagerPath>(s, MediumSizes());
}
void BM_MediumOnWorker_Malloc(benchmark::State& s)
{
    AllocFreeOnWorker<MallocPath>(s, MediumSizes());
}
} // namespace

BENCHMARK(BM_Small_Manager)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Small_Allocator)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Small_Malloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Medium_Manager)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Medium_Allocator)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Medium_Malloc)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MediumOnWorker_Manager)->UseManualTime();
BENCHMARK(BM_MediumOnWorker_Malloc)->UseManualTime();

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// Beside malloc the job is the same: the same blocks, allocated and freed in the same order.
BENCHMARK_COMPARE("BM_Small_Manager", "BM_Small_Malloc", "<=1.0");
// Beside the allocator behind the label, the routing adds a label-to-allocator look-up on each
// allocation and an owner look-up on each free, a few loads on a call of tens of nanoseconds: <= 1.2.
BENCHMARK_COMPARE("BM_Small_Manager", "BM_Small_Allocator", "<=1.2");
BENCHMARK_COMPARE("BM_Medium_Manager", "BM_Medium_Malloc", "<=1.0");
BENCHMARK_COMPARE("BM_Medium_Manager/real_time/threads:8", "BM_Medium_Malloc/real_time/threads:8", "<=1.5");
BENCHMARK_COMPARE("BM_Medium_Manager", "BM_Medium_Allocator", "<=1.2");
// A worker's heap takes its lock on every call, as the eight threads' heaps do: their aim.
BENCHMARK_COMPARE("BM_MediumOnWorker_Manager/manual_time", "BM_MediumOnWorker_Malloc/manual_time", "<=1.5");
