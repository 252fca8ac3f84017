// The lock-free stack and queue beside boost::lockfree and a mutex-guarded std::deque, on 1 to 8
// threads. Each thread pushes a batch of its own items and then takes as many back.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <boost/lockfree/queue.hpp>
#include <boost/lockfree/stack.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Runtime/Core/Containers/AtomicQueue.h"
#include "Runtime/Core/Containers/AtomicStack.h"

namespace
{
constexpr int kBatch = 64;
constexpr int kMaxThreads = 8;

struct EngineStack
{
    AtomicStack stack;
    // Each thread owns its nodes; what it pops it may push again.
    std::vector<AtomicNode> nodes{size_t(kMaxThreads * kBatch)};
    AtomicNode* held[kMaxThreads][kBatch];
    void Prepare(int thread)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            held[thread][i] = &nodes[size_t(thread * kBatch + i)];
            held[thread][i]->data[0] = reinterpret_cast<void*>(uintptr_t(thread * kBatch + i + 1));
        }
    }
    void Put(int thread, int i) { stack.Push(held[thread][i]); }
    uintptr_t Take(int thread, int i)
    {
        AtomicNode* node;
        while ((node = stack.Pop()) == nullptr)
        {
        }
        held[thread][i] = node;
        return uintptr_t(static_cast<void*>(node->data[0]));
    }
};

// Dequeue hands out the old dummy, so nodes change roles: each is a Thread-label block of its own,
// and the queue frees whichever node is its dummy at the end.
struct EngineQueue
{
    AtomicQueue queue;
    AtomicNode* held[kMaxThreads][kBatch] = {};
    ~EngineQueue()
    {
        for (auto& nodes : held)
            for (AtomicNode* node : nodes)
                DestroyAtomicNode(node);
    }
    void Prepare(int thread)
    {
        for (int i = 0; i < kBatch; ++i)
            held[thread][i] = CreateAtomicNode();
    }
    void Put(int thread, int i)
    {
        held[thread][i]->data[0] = reinterpret_cast<void*>(uintptr_t(thread * kBatch + i + 1));
        queue.Enqueue(held[thread][i]);
    }
    uintptr_t Take(int thread, int i)
    {
        AtomicNode* node;
        while ((node = queue.Dequeue()) == nullptr)
        {
        }
        held[thread][i] = node; // nodes circulate: keep the one handed out
        return uintptr_t(static_cast<void*>(node->data[0]));
    }
};

struct BoostStack
{
    boost::lockfree::stack<uintptr_t> stack{size_t(kMaxThreads * kBatch)};
    void Prepare(int) {}
    void Put(int thread, int i) { stack.push(uintptr_t(thread * kBatch + i + 1)); }
    uintptr_t Take(int, int)
    {
        uintptr_t value;
        while (!stack.pop(value))
        {
        }
        return value;
    }
};

struct BoostQueue
{
    boost::lockfree::queue<uintptr_t> queue{size_t(kMaxThreads * kBatch)};
    void Prepare(int) {}
    void Put(int thread, int i) { queue.push(uintptr_t(thread * kBatch + i + 1)); }
    uintptr_t Take(int, int)
    {
        uintptr_t value;
        while (!queue.pop(value))
        {
        }
        return value;
    }
};

struct LockedDeque
{
    std::mutex mutex;
    std::deque<uintptr_t> items;
    bool lifo = false;
    void Prepare(int) {}
    void Put(int thread, int i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.push_back(uintptr_t(thread * kBatch + i + 1));
    }
    uintptr_t Take(int, int)
    {
        for (;;)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!items.empty())
            {
                uintptr_t value = lifo ? items.back() : items.front();
                lifo ? items.pop_back() : items.pop_front();
                return value;
            }
        }
    }
};

// One thread's round trip: every item put in is taken out once; the sum shows it.
template<typename Container>
uintptr_t RoundTrip(Container& container, int thread)
{
    uintptr_t sum = 0;
    for (int i = 0; i < kBatch; ++i)
        container.Put(thread, i);
    for (int i = 0; i < kBatch; ++i)
        sum += container.Take(thread, i);
    return sum;
}

// Before timing, a single-thread round trip must return exactly the items put in.
template<typename Container>
bool CheckContainer()
{
    Container* container = new Container();
    container->Prepare(0);
    const uintptr_t expected = uintptr_t(kBatch) * (kBatch + 1) / 2;
    const bool ok = RoundTrip(*container, 0) == expected && RoundTrip(*container, 0) == expected;
    delete container;
    return ok;
}

template<typename Container>
void RunContainer(benchmark::State& state)
{
    static Container* shared = nullptr;
    static bool checked = false;
    if (state.thread_index() == 0)
    {
        checked = CheckContainer<Container>();
        shared = new Container();
        for (int t = 0; t < kMaxThreads; ++t)
            shared->Prepare(t);
    }
    // Google Benchmark starts every thread's loop together, after thread 0's set-up.
    uintptr_t sum = 0;
    for (auto _ : state)
        sum += RoundTrip(*shared, state.thread_index());
    benchmark::DoNotOptimize(sum);
    if (!checked)
        state.SkipWithError("the container lost or duplicated items");
    state.SetItemsProcessed(state.iterations() * kBatch * 2);
    if (state.thread_index() == 0)
    {
        delete shared;
        shared = nullptr;
    }
}

void BM_Stack_Engine(benchmark::State& s)
{
    RunContainer<EngineStack>(s);
}
void BM_Stack_Boost(benchmark::State& s)
{
    RunContainer<BoostStack>(s);
}
void BM_Queue_Engine(benchmark::State& s)
{
    RunContainer<EngineQueue>(s);
}
void BM_Queue_Boost(benchmark::State& s)
{
    RunContainer<BoostQueue>(s);
}
void BM_Queue_LockedDeque(benchmark::State& s)
{
    RunContainer<LockedDeque>(s);
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

BENCHMARK(BM_Stack_Engine)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_Stack_Boost)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_Queue_Engine)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_Queue_Boost)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_Queue_LockedDeque)->ThreadRange(1, 8)->UseRealTime();

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Stack_Engine", "BM_Stack_Boost", "<=1.0");
BENCHMARK_COMPARE("BM_Queue_Engine", "BM_Queue_Boost", "<=1.0");
BENCHMARK_COMPARE("BM_Queue_Engine", "BM_Queue_LockedDeque", "<=1.0");
BENCHMARK_COMPARE("BM_Queue_Engine/real_time/threads:4", "BM_Queue_LockedDeque/real_time/threads:4", "<=1.0");
BENCHMARK_COMPARE("BM_Queue_Engine/real_time/threads:8", "BM_Queue_LockedDeque/real_time/threads:8", "<=1.0");
