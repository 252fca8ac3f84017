/*
 * Checks how one allocator divides its work among three others: small blocks go to shared buckets,
 * larger ones to the main thread's heap or the workers' heap, depending on the calling thread.
 * Worker steps run on a thread that is joined before the main thread looks, so the figures can be
 * compared exactly. The central path is a worker releasing a main-heap block: it is queued, stays
 * counted, and goes back when the main thread next allocates through the dual allocator or runs
 * frame maintenance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DualThreadAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"

namespace
{
using ThreadHeap = DynamicHeapAllocator<LowLevelAllocator>;
using DualUnderTest = DualThreadAllocator<ThreadHeap>;

// The test program's main thread is the engine's main thread; std::threads play the workers.
class DualThreadAllocatorTest : public testing::Test
{
protected:
    // Runs before the members are destroyed, while the heaps can still take back queued blocks.
    ~DualThreadAllocatorTest() override { m_Dual.FrameMaintenance(true); }

    // Joining before the return lets the work capture locals by reference and makes its results
    // visible to the caller.
    template<typename Work>
    static void OnWorker(Work work)
    {
        std::thread worker(work);
        worker.join();
    }

    BucketAllocator m_Bucket{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    ThreadHeap m_Main{4 * 1024 * 1024, 1024, false, nullptr, "TEST_MAIN"};
    ThreadHeap m_Worker{1024 * 1024, 1024, true, nullptr, "TEST_THREAD"};
    // Declared last because it takes the addresses of the other three; it is therefore also
    // destroyed first.
    DualUnderTest m_Dual{"TEST_DUAL", &m_Bucket, &m_Main, &m_Worker};
};
}

TEST_F(DualThreadAllocatorTest, EachThreadUsesItsHeapAndSmallBlocksUseBuckets)
{
    void* small = m_Dual.Allocate(64, 16);
    EXPECT_TRUE(m_Bucket.Contains(small));
    // 200 bytes exceed the buckets' limit of 128, so the request goes to a heap.
    void* onMain = m_Dual.Allocate(200, 16);
    EXPECT_TRUE(m_Main.Contains(onMain));
    void* onWorker = nullptr;
    OnWorker([&] { onWorker = m_Dual.Allocate(200, 16); });
    EXPECT_TRUE(m_Worker.Contains(onWorker));
    // The main thread releases worker blocks at once; any thread returns bucket blocks at once.
    EXPECT_TRUE(m_Dual.TryDeallocate(onWorker));
    EXPECT_EQ(0u, m_Worker.GetAllocatedMemorySize());
    OnWorker([&] { EXPECT_TRUE(m_Dual.TryDeallocate(small)); });
    EXPECT_EQ(0u, m_Bucket.GetAllocatedMemorySize());
    // The worker heap and the buckets are back at 0, so the total must equal the main heap's
    // share.
    EXPECT_EQ(m_Main.GetAllocatedMemorySize(), m_Dual.GetAllocatedMemorySize());
    m_Dual.Deallocate(onMain);
}

TEST_F(DualThreadAllocatorTest, WorkerFreesOfMainBlocksWaitForTheMainThread)
{
    // 200 blocks are more than the 128 entries the queue first holds, so it has to grow once.
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i)
        blocks.push_back(m_Dual.Allocate(200, 16));
    const size_t allocated = m_Main.GetAllocatedMemorySize();
    uint32_t capacityAfter128 = 0;
    OnWorker([&] {
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_TRUE(m_Dual.TryDeallocate(blocks[i]));
            // Index 127 is the 128th release, which fills the queue exactly; the 129th makes it
            // grow to 256.
            if (i == 127)
                capacityAfter128 = m_Dual.GetDelayedDeletionManager()->GetPendingCapacity();
        }
    });
    DelayedPointerDeletionManager* pending = m_Dual.GetDelayedDeletionManager();
    ASSERT_NE(nullptr, pending);
    EXPECT_EQ(128u, capacityAfter128);
    EXPECT_EQ(256u, pending->GetPendingCapacity());
    EXPECT_EQ(200u, pending->GetPendingCount());
    EXPECT_EQ(allocated, m_Main.GetAllocatedMemorySize()) << "queued blocks stay counted";
    // The next main-thread allocation through the allocator releases them first.
    void* next = m_Dual.Allocate(200, 16);
    EXPECT_EQ(0u, pending->GetPendingCount());
    // With the queue emptied, the new block is the only one the main heap still counts.
    EXPECT_EQ(m_Main.GetPtrSize(next), m_Main.GetAllocatedMemorySize());
    OnWorker([&] { m_Dual.Deallocate(next); });
    EXPECT_EQ(1u, pending->GetPendingCount());
    // Maintenance is the other way to empty the queue, for frames in which the main thread
    // allocates nothing.
    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(0u, m_Main.GetAllocatedMemorySize());
}

TEST_F(DualThreadAllocatorTest, WorkerReallocationMovesTheBlockToTheWorkerHeap)
{
    unsigned char* block = static_cast<unsigned char*>(m_Dual.Allocate(200, 16));
    memset(block, 0x11, 200);
    unsigned char* moved = nullptr;
    // The worker does not resize the block in the main heap: it gets a new one from its own heap,
    // the 200 bytes are copied, and the old block joins the queue.
    OnWorker([&] { moved = static_cast<unsigned char*>(m_Dual.Reallocate(block, 5000, 16)); });
    ASSERT_NE(nullptr, moved);
    EXPECT_TRUE(m_Worker.Contains(moved));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(0x11, moved[i]);
    EXPECT_EQ(1u, m_Dual.GetDelayedDeletionManager()->GetPendingCount());
    m_Dual.FrameMaintenance(false);
    EXPECT_EQ(0u, m_Main.GetAllocatedMemorySize());
    m_Dual.Deallocate(moved);
}

TEST_F(DualThreadAllocatorTest, WorkerRefusesBlocksOfAnotherAllocator)
{
    // Regression: a worker queued every block it did not own and reported success, so a block
    // of another allocator freed under the wrong label never reached its owner.
    ThreadHeap other(1024 * 1024, 0, true, nullptr, "TEST_OTHER");
    void* foreign = other.Allocate(200, 16);
    // Starts as true, so the check below passes only if the worker's call really returned false.
    bool taken = true;
    OnWorker([&] { taken = m_Dual.TryDeallocate(foreign); });
    EXPECT_FALSE(taken);
    // The queue's manager does not exist until a block is queued, so null shows that the foreign
    // block was not.
    EXPECT_EQ(nullptr, m_Dual.GetDelayedDeletionManager());
    EXPECT_TRUE(other.TryDeallocate(foreign));
    EXPECT_EQ(0u, other.GetAllocatedMemorySize());
}

TEST_F(DualThreadAllocatorTest, PeakAndCountSumTheHeaps)
{
    // Regression: peak and allocation count read 0, so the out-of-memory overview showed peak 0.
    void* onMain = m_Dual.Allocate(3000, 16);
    void* onWorker = nullptr;
    OnWorker([&] { onWorker = m_Dual.Allocate(3000, 16); });
    EXPECT_EQ(2, m_Dual.GetNumberOfAllocations());
    // Headers and rounding may add to the two requests of 3000 bytes, hence a lower bound.
    EXPECT_GE(m_Dual.GetPeakAllocatedMemorySize(), 6000u);
    // The sum of separate peaks can exceed what was ever live at once: 3000 bytes on one heap,
    // freed before 3000 on the other, still give 6000.
    EXPECT_EQ(m_Main.GetPeakAllocatedMemorySize() + m_Worker.GetPeakAllocatedMemorySize(),
              m_Dual.GetPeakAllocatedMemorySize());
    m_Dual.Deallocate(onMain);
    m_Dual.Deallocate(onWorker);
    EXPECT_TRUE(m_Dual.CheckIntegrity());
}
