// 10k empty operations through the preload manager (queued, performed on its loading thread,
// integrated on the main thread frame after frame) beside the same job on a std::mutex and
// std::condition_variable queue with one worker and a main-thread completion list.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/PreloadManagerOperation.h"

namespace
{
constexpr int kOperations = 10000;

// Counts what happened to it so that both runners can be checked.
struct Journal
{
    std::atomic<int> performed{0};
    int integrated = 0;
    int outOfOrder = 0;
    int nextIndex = 0;
};

class EmptyOperation : public PreloadManagerOperation
{
public:
    EmptyOperation(Journal& journal, int index) : m_Journal(journal), m_Index(index) {}
    void Perform() override { m_Journal.performed.fetch_add(1, std::memory_order_relaxed); }
    void IntegrateMainThread() override
    {
        m_Journal.outOfOrder += m_Index == m_Journal.nextIndex ? 0 : 1;
        m_Journal.nextIndex = m_Index + 1;
        ++m_Journal.integrated;
    }

private:
    Journal& m_Journal;
    int m_Index;
};

// One iteration of the engine: queue everything, then frames until the last one is done.
void RunEngine(Journal& journal)
{
    PreloadManager& manager = GetPreloadManager();
    std::vector<EmptyOperation*> operations;
    operations.reserve(kOperations);
    for (int i = 0; i < kOperations; ++i)
    {
        operations.push_back(new EmptyOperation(journal, i));
        manager.AddToQueue(operations.back());
    }
    while (!operations.back()->IsDone())
        manager.UpdatePreloading();
    for (EmptyOperation* operation : operations)
        operation->Release();
}

// The peer: a worker takes operations in queue order and hands them back through a completion
// list, which the main thread drains each "frame".
class LockedQueueRunner
{
public:
    LockedQueueRunner() : m_Worker([this] { Work(); }) {}
    ~LockedQueueRunner()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Wake.notify_one();
        m_Worker.join();
    }
    void Add(PreloadManagerOperation* operation)
    {
        operation->Retain();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(operation);
        }
        m_Wake.notify_one();
    }
    // Integrates what is complete; the number integrated.
    size_t Frame()
    {
        {
            std::lock_guard<std::mutex> lock(m_CompletedMutex);
            m_Taken.swap(m_Completed);
        }
        for (PreloadManagerOperation* operation : m_Taken)
        {
            operation->IntegrateMainThread();
            operation->SetStatus(PreloadManagerOperation::kStatusDone);
            operation->Release();
        }
        const size_t count = m_Taken.size();
        m_Taken.clear();
        return count;
    }

private:
    void Work()
    {
        for (;;)
        {
            PreloadManagerOperation* operation;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [this] { return m_Quit || !m_Queue.empty(); });
                if (m_Queue.empty())
                    return;
                operation = m_Queue.front();
                m_Queue.pop_front();
            }
            operation->Perform();
            operation->SetStatus(PreloadManagerOperation::kStatusPerformed);
            std::lock_guard<std::mutex> lock(m_CompletedMutex);
            m_Completed.push_back(operation);
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<PreloadManagerOperation*> m_Queue;
    bool m_Quit = false;
    std::mutex m_CompletedMutex;
    std::vector<PreloadManagerOperation*> m_Completed;
    std::vector<PreloadManagerOperation*> m_Taken;
    std::thread m_Worker;
};

void RunPeer(LockedQueueRunner& runner, Journal& journal)
{
    std::vector<EmptyOperation*> operations;
    operations.reserve(kOperations);
    for (int i = 0; i < kOperations; ++i)
    {
        operations.push_back(new EmptyOperation(journal, i));
        runner.Add(operations.back());
    }
    while (!operations.back()->IsDone())
        runner.Frame();
    for (EmptyOperation* operation : operations)
        operation->Release();
}

bool Agrees(const Journal& journal)
{
    return journal.performed.load() == kOperations && journal.integrated == kOperations && journal.outOfOrder == 0;
}

void BM_PreloadManager(benchmark::State& state)
{
    {
        Journal check;
        RunEngine(check);
        if (!Agrees(check))
        {
            state.SkipWithError("the operations were not all performed and integrated in order");
            return;
        }
    }
    for (auto _ : state)
    {
        Journal journal;
        RunEngine(journal);
        benchmark::DoNotOptimize(journal.integrated);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}

void BM_LockedQueueAndCompletionList(benchmark::State& state)
{
    LockedQueueRunner runner;
    {
        Journal check;
        RunPeer(runner, check);
        if (!Agrees(check))
        {
            state.SkipWithError("the operations were not all performed and integrated in order");
            return;
        }
    }
    for (auto _ : state)
    {
        Journal journal;
        RunPeer(runner, journal);
        benchmark::DoNotOptimize(journal.integrated);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOperations);
}
} // namespace

BENCHMARK(BM_PreloadManager)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockedQueueAndCompletionList)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int status = RunEngineBenchmarks(argc, argv);
    ReleasePreloadManager();
    return status;
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_PreloadManager/real_time", "BM_LockedQueueAndCompletionList/real_time", "<=1.5");
