/*
 * Drives worker heaps from real threads and checks where blocks land, who may release them and
 * that the totals return to zero. Worker lambdas record what they see in per-thread structs, and
 * the test thread asserts on those after joining. HeapHolding names the heap behind a pointer,
 * Steps puts threads in order, and FillOf with HoldsFill lets a receiver verify bytes that another
 * thread wrote. The last test puts the same heaps behind a DualThreadAllocator, next to a main
 * heap and a heap it was not given.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DualThreadAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/WorkerHeapAllocator.h"

namespace
{
constexpr uint32_t kWorkerPool = 1024 * 1024;

// The one heap of the set that holds the block; -1 for none, -2 when two claim it.
int HeapHolding(const WorkerHeapAllocator& heaps, const void* block)
{
    // Once two heaps claim the block the result stays -2, so callers can catch both failures with
    // a single test for a negative value.
    int found = -1;
    for (int index = 0; index < WorkerHeapAllocator::kHeapCount; ++index)
    {
        if (heaps.GetHeap(index).Contains(block))
            found = found == -1 ? index : -2;
    }
    return found;
}

// A counter that threads wait on until it reaches their step.
class Steps
{
public:
    // Returns false if the step is not reached within 60 seconds, so a stuck thread fails its test
    // instead of hanging it. The comparison is >=, so a thread that arrives late still passes.
    bool WaitFor(int step)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_Step >= step; });
    }
    void Advance()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Step;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Step = 0;
};

// Sender and receiver compute the same byte independently: thread 1, index 2 gives 37 + 22 + 1 =
// 60. Larger sums wrap modulo 256.
unsigned char FillOf(int thread, int index)
{
    return static_cast<unsigned char>(thread * 37 + index * 11 + 1);
}

// Samples every 97th byte and the last one; for 200 bytes that is offsets 0, 97, 194 and 199. The
// size must not be zero, since size - 1 would wrap.
bool HoldsFill(const unsigned char* block, size_t size, unsigned char fill)
{
    for (size_t i = 0; i < size; i += 97)
    {
        if (block[i] != fill)
            return false;
    }
    return block[size - 1] == fill;
}
} // namespace

TEST(WorkerHeapAllocator, ThreadsTakeTheLeastUsedHeapAndGiveItBackWhenTheyEnd)
{
    WorkerHeapAllocator heaps(kWorkerPool, 1024, "TEST_WORKERS");
    // The thread counts are static, not per instance, so the test compares against this baseline
    // and does not assume zero.
    int countsBefore[WorkerHeapAllocator::kHeapCount];
    for (int index = 0; index < WorkerHeapAllocator::kHeapCount; ++index)
        countsBefore[index] = WorkerHeapAllocator::GetThreadCountOfHeap(index);

    constexpr int kThreads = 4;
    Steps steps;
    // The defaults are failing values, so a thread that records nothing cannot pass the checks.
    struct Result
    {
        int heap = -1;
        int fewestBefore = -1;
        int countOfChosenBefore = -1;
        int countOfChosenAfter = -1;
        bool waited = false;
    } results[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                Result& result = results[t];
                // One thread at a time takes its heap; all stay alive until the last has one.
                result.waited = steps.WaitFor(t);
                int counts[WorkerHeapAllocator::kHeapCount];
                // Starts above any count the test can meet, so the first heap read replaces it.
                result.fewestBefore = 1 << 30;
                for (int index = 0; index < WorkerHeapAllocator::kHeapCount; ++index)
                {
                    counts[index] = WorkerHeapAllocator::GetThreadCountOfHeap(index);
                    if (counts[index] < result.fewestBefore)
                        result.fewestBefore = counts[index];
                }
                // The counts are read just before this first allocation and again after it, so the
                // difference of one shows which heap the thread was assigned.
                void* block = heaps.Allocate(3000, 16);
                result.heap = HeapHolding(heaps, block);
                if (result.heap >= 0)
                {
                    result.countOfChosenBefore = counts[result.heap];
                    result.countOfChosenAfter = WorkerHeapAllocator::GetThreadCountOfHeap(result.heap);
                }
                steps.Advance();
                // The wait stands on the left of && so that it runs even if the first wait failed;
                // the other way round, a thread could skip it and end early.
                result.waited = steps.WaitFor(kThreads) && result.waited;
                heaps.Deallocate(block);
            });
    }
    // Joining comes before both the reading of results and the final count comparison, because a
    // thread gives its heap back only when it ends.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        const Result& result = results[t];
        EXPECT_TRUE(result.waited) << t;
        ASSERT_GE(result.heap, 0) << t;
        EXPECT_EQ(result.fewestBefore, result.countOfChosenBefore) << "thread " << t << " took a busier heap";
        EXPECT_EQ(result.countOfChosenBefore + 1, result.countOfChosenAfter) << t;
    }
    for (int index = 0; index < WorkerHeapAllocator::kHeapCount; ++index)
        EXPECT_EQ(countsBefore[index], WorkerHeapAllocator::GetThreadCountOfHeap(index)) << "heap " << index;
    EXPECT_EQ(0u, heaps.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heaps.GetReservedMemorySize());
}

// Eight threads at once, each passing every block it allocates (pool and direct sizes) to the
// next thread, which checks it, grows some of them and frees them all: each block must reach the
// heap that holds it, and the sums must come back to nothing.
TEST(WorkerHeapAllocator, BlocksFreedOnOtherThreadsGoBackToTheHeapThatHoldsThem)
{
    WorkerHeapAllocator heaps(kWorkerPool, 1024, "TEST_WORKERS");
    constexpr int kThreads = 8;
    constexpr int kBlocks = 48;
    // Indexed by (t + i) % 6, so thread 0 begins with 200 and thread 1 with 1500, and 48 blocks
    // take each thread through the list eight times.
    const size_t sizes[] = {200, 1500, 40000, 70000, kWorkerPool / 4, 300000};
    // One sender appends and one receiver takes from the front, so the i-th block received is the
    // i-th sent. The receiver relies on that order to recompute the fill.
    struct Mailbox
    {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<std::pair<unsigned char*, size_t>> blocks;
    } mailboxes[kThreads];
    struct Outcome
    {
        int badOwners = 0;
        int badContents = 0;
        int refused = 0;
        bool complete = false;
    } outcomes[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                Outcome& outcome = outcomes[t];
                // The threads form a ring: thread 7 sends to mailbox 0, and thread 0 computes its
                // sender as (0 + 8 - 1) % 8 = 7.
                Mailbox& next = mailboxes[(t + 1) % kThreads];
                for (int i = 0; i < kBlocks; ++i)
                {
                    const size_t size = sizes[(t + i) % (sizeof(sizes) / sizeof(sizes[0]))];
                    auto* block = static_cast<unsigned char*>(heaps.Allocate(size, 16));
                    if (block == nullptr || HeapHolding(heaps, block) < 0)
                    {
                        ++outcome.badOwners;
                        // A skipped block leaves the receiver one short, so its last wait runs out
                        // and its complete flag stays false.
                        continue;
                    }
                    // The block is filled before it is posted; the mailbox mutex then makes these
                    // bytes visible to the receiver.
                    memset(block, FillOf(t, i), size);
                    std::lock_guard<std::mutex> lock(next.mutex);
                    next.blocks.emplace_back(block, size);
                    next.arrived.notify_one();
                }
                // Receiving starts only after all sends are done, and sending never waits for a
                // receiver, so the ring cannot deadlock.
                Mailbox& own = mailboxes[t];
                const int from = (t + kThreads - 1) % kThreads;
                for (int i = 0; i < kBlocks; ++i)
                {
                    std::pair<unsigned char*, size_t> entry;
                    {
                        std::unique_lock<std::mutex> lock(own.mutex);
                        if (!own.arrived.wait_for(lock, std::chrono::seconds(60), [&] { return !own.blocks.empty(); }))
                            return;
                        entry = own.blocks.front();
                        own.blocks.erase(own.blocks.begin());
                    }
                    unsigned char* block = entry.first;
                    size_t size = entry.second;
                    const int owner = HeapHolding(heaps, block);
                    // The reported size may exceed the requested one, so only a smaller value
                    // counts as an error.
                    if (owner < 0 || !heaps.Contains(block) || heaps.GetPtrSize(block) < size)
                        ++outcome.badOwners;
                    if (!HoldsFill(block, size, FillOf(from, i)))
                        ++outcome.badContents;
                    // Takes 16 of the 48 blocks. Only the first size bytes are compared
                    // afterwards, because the 5000 added bytes have no defined content.
                    if (i % 3 == 0)
                    {
                        // Grown by another thread: it stays in (or moves within) the sender's heap.
                        auto* grown = static_cast<unsigned char*>(heaps.Reallocate(block, size + 5000, 16));
                        if (grown == nullptr || HeapHolding(heaps, grown) != owner)
                            ++outcome.badOwners;
                        else if (!HoldsFill(grown, size, FillOf(from, i)))
                            ++outcome.badContents;
                        if (grown != nullptr)
                            block = grown;
                    }
                    // Without hints the owner is found by asking every heap.
                    if (i % 2 == 1)
                        heaps.ForgetOwnerHints();
                    // The result is counted, not asserted, so one refusal does not stop the thread
                    // from draining its mailbox.
                    if (!heaps.TryDeallocate(block))
                        ++outcome.refused;
                }
                outcome.complete = true;
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_TRUE(outcomes[t].complete) << t;
        EXPECT_EQ(0, outcomes[t].badOwners) << t;
        EXPECT_EQ(0, outcomes[t].badContents) << t;
        EXPECT_EQ(0, outcomes[t].refused) << t;
    }
    EXPECT_EQ(0u, heaps.GetAllocatedMemorySize());
    EXPECT_EQ(0, heaps.GetNumberOfAllocations());
    EXPECT_EQ(0u, heaps.GetReservedMemorySize()) << "a pool or direct block was never given back";
    EXPECT_EQ(0u, heaps.GetBookKeepingMemorySize());
    EXPECT_TRUE(heaps.CheckIntegrity());
}

TEST(WorkerHeapAllocator, ADualThreadAllocatorOverTheHeapsRoutesEveryKindOfBlock)
{
    using Heap = DynamicHeapAllocator<LowLevelAllocator>;
    BucketAllocator bucket("TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1);
    Heap mainHeap(4 * 1024 * 1024, 1024, false, nullptr, "TEST_MAIN");
    WorkerHeapAllocator workers(kWorkerPool, 1024, "TEST_WORKERS");
    DualThreadAllocator<Heap> dual("TEST_DUAL", &bucket, &mainHeap, &workers);
    // Not passed to the dual allocator, so its blocks stand for memory the dual allocator must
    // refuse.
    Heap foreignHeap(kWorkerPool, 0, true, nullptr, "TEST_OTHER");
    // Starts a fresh thread and joins it at once, so the lambdas can write captured locals without
    // a lock and their results are ready on the next line.
    auto onWorker = [](auto work) { std::thread(work).join(); };

    void* onMain = dual.Allocate(200, 16);
    ASSERT_TRUE(mainHeap.Contains(onMain));
    // Two worker blocks are needed: one is released by a different worker, the other later by the
    // main thread.
    void* fromWorker = nullptr;
    void* second = nullptr;
    onWorker([&] {
        fromWorker = dual.Allocate(5000, 16);
        second = dual.Allocate(5000, 16);
    });
    ASSERT_GE(HeapHolding(workers, fromWorker), 0);
    void* foreign = foreignHeap.Allocate(300, 16);

    // Each flag starts at the opposite of its expected result; foreignBlock is true because a
    // refusal must turn it false.
    struct Taken
    {
        bool workerBlock = false;
        size_t workersAfter = 0;
        bool mainBlock = false;
        bool foreignBlock = true;
    } taken;
    // Both sizes are taken while the block is live, since it cannot be asked for its size after
    // the release.
    const size_t workersBefore = workers.GetAllocatedMemorySize();
    const size_t fromWorkerSize = workers.GetPtrSize(fromWorker);
    // Another worker: a worker block is released at once, a main block waits, a foreign one is refused.
    onWorker([&] {
        taken.workerBlock = dual.TryDeallocate(fromWorker);
        // Read between the releases, so that the drop reflects the worker block alone.
        taken.workersAfter = workers.GetAllocatedMemorySize();
        taken.mainBlock = dual.TryDeallocate(onMain);
        taken.foreignBlock = dual.TryDeallocate(foreign);
    });
    EXPECT_TRUE(taken.workerBlock);
    EXPECT_EQ(workersBefore - fromWorkerSize, taken.workersAfter);
    EXPECT_TRUE(taken.mainBlock);
    ASSERT_NE(nullptr, dual.GetDelayedDeletionManager());
    // TryDeallocate already answered true for the main block, yet it is still pending here.
    EXPECT_EQ(1u, dual.GetDelayedDeletionManager()->GetPendingCount());
    EXPECT_FALSE(taken.foreignBlock);
    // The refusal must have left the block untouched, so its own heap can still release it.
    EXPECT_TRUE(foreignHeap.TryDeallocate(foreign));
    // Runs on the main thread and releases the pending main block, which brings the main heap to
    // zero.
    dual.FrameMaintenance(false);
    EXPECT_EQ(0u, mainHeap.GetAllocatedMemorySize());

    // The main thread frees worker blocks at once; the pending array is the last worker block.
    const size_t secondSize = workers.GetPtrSize(second);
    const size_t workersBeforeSecond = workers.GetAllocatedMemorySize();
    EXPECT_TRUE(dual.TryDeallocate(second));
    EXPECT_EQ(workersBeforeSecond - secondSize, workers.GetAllocatedMemorySize());
    EXPECT_TRUE(dual.CheckIntegrity());
    // The worker heaps reach zero only after this cleanup pass, because the pending array still
    // occupies one of their blocks.
    dual.FrameMaintenance(true);
    EXPECT_EQ(0u, workers.GetAllocatedMemorySize());
    EXPECT_EQ(0u, workers.GetReservedMemorySize());
}
