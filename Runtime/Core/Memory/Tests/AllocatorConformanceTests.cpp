// One suite over every allocator that serves labels: random allocate, reallocate and free with
// fill patterns, checked sizes, alignments and ownership, statistics back to where they started;
// the thread-safe ones also from 8 threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DebugAllocator.h"
#include "Runtime/Core/Memory/DualThreadAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Memory/WorkerHeapAllocator.h"

namespace
{
using ConformanceHeap = DynamicHeapAllocator<LowLevelAllocator>;
using ConformanceDual = DualThreadAllocator<ConformanceHeap>;

// Each fixture builds its allocator and says what it can serve.
struct BucketSetup
{
    static constexpr bool kThreadSafe = true;
    // Eight buckets in steps of 16 end at 16 * 8 = 128 bytes. A request for 129 gets null, which
    // RandomWork counts as a failure.
    static constexpr size_t kMaxSize = 128;
    // The buckets answer an alignment of 32 with null, so RandomWork has to cap its requests at 16
    // here.
    static constexpr int kMaxAlignment = 16;
    static constexpr bool kFreesOutOfOrder = true;
    std::unique_ptr<BucketAllocator> allocator{new BucketAllocator("TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1)};
    BaseAllocator* Get() { return allocator.get(); }
};
struct HeapSetup
{
    static constexpr bool kThreadSafe = true;
    static constexpr size_t kMaxSize = 300000;
    static constexpr int kMaxAlignment = 64;
    static constexpr bool kFreesOutOfOrder = true;
    std::unique_ptr<ConformanceHeap> allocator{new ConformanceHeap(1024 * 1024, 1024, true, nullptr, "TEST_HEAP")};
    BaseAllocator* Get() { return allocator.get(); }
};
struct DualSetup
{
    static constexpr bool kThreadSafe = true;
    // Only 128 of the 20000 possible sizes fit a bucket; the rest put the load on the heaps.
    static constexpr size_t kMaxSize = 20000;
    static constexpr int kMaxAlignment = 64;
    static constexpr bool kFreesOutOfOrder = true;
    // The bucket and both heaps are declared before the allocator that receives their addresses,
    // so they are built before it and destroyed after it.
    BucketAllocator bucket{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    ConformanceHeap mainHeap{4 * 1024 * 1024, 1024, false, nullptr, "TEST_MAIN"};
    ConformanceHeap workerHeap{1024 * 1024, 1024, true, nullptr, "TEST_THREAD"};
    ConformanceDual allocator{"TEST_DUAL", &bucket, &mainHeap, &workerHeap};
    // The destructor body runs before any member is destroyed, so blocks handed back by this call
    // still find their heap alive.
    ~DualSetup() { allocator.FrameMaintenance(true); }
    BaseAllocator* Get() { return &allocator; }
};
// Has the same limits as HeapSetup, so a given seed asks both allocators for the same sequence of
// sizes, alignments and frees.
struct WorkerHeapsSetup
{
    static constexpr bool kThreadSafe = true;
    static constexpr size_t kMaxSize = 300000;
    static constexpr int kMaxAlignment = 64;
    static constexpr bool kFreesOutOfOrder = true;
    WorkerHeapAllocator allocator{1024 * 1024, 1024, "TEST_WORKERS"};
    BaseAllocator* Get() { return &allocator; }
};
// Repeats DualSetup with the same limits, but a WorkerHeapAllocator takes the place of the worker
// heap.
struct DualOverWorkerHeapsSetup
{
    static constexpr bool kThreadSafe = true;
    static constexpr size_t kMaxSize = 20000;
    static constexpr int kMaxAlignment = 64;
    static constexpr bool kFreesOutOfOrder = true;
    BucketAllocator bucket{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    ConformanceHeap mainHeap{4 * 1024 * 1024, 1024, false, nullptr, "TEST_MAIN"};
    WorkerHeapAllocator workerHeaps{1024 * 1024, 1024, "TEST_WORKERS"};
    ConformanceDual allocator{"TEST_DUAL", &bucket, &mainHeap, &workerHeaps};
    ~DualOverWorkerHeapsSetup() { allocator.FrameMaintenance(true); }
    BaseAllocator* Get() { return &allocator; }
};
struct StackSetup
{
    // False makes ManyThreadsAtOnce skip this allocator.
    static constexpr bool kThreadSafe = false;
    static constexpr size_t kMaxSize = 2000;
    static constexpr int kMaxAlignment = 64;
    // True also for the stack, so blocks below its top are released and reallocated too.
    static constexpr bool kFreesOutOfOrder = true;
    StackAllocator allocator{1024 * 1024, kMemTempJobAlloc, "TEST_STACK"};
    BaseAllocator* Get() { return &allocator; }
};
struct LinearSetup
{
    static constexpr bool kThreadSafe = true;
    static constexpr size_t kMaxSize = 5000;
    static constexpr int kMaxAlignment = 64;
    static constexpr bool kFreesOutOfOrder = true;
    ThreadsafeLinearAllocator allocator{1024 * 1024, 8, "TEST_TEMP_JOB"};
    BaseAllocator* Get() { return &allocator; }
};
struct DebugSetup
{
    static constexpr bool kThreadSafe = true;
    static constexpr size_t kMaxSize = 5000;
    static constexpr int kMaxAlignment = 64;
    static constexpr bool kFreesOutOfOrder = true;
    DebugAllocator allocator{"TEST_DEBUG"};
    BaseAllocator* Get() { return &allocator; }
};

// RandomWork's record of a block it still owns. All size bytes of the block hold fill; the record
// lives outside the block, so damage to the block cannot hide itself.
struct Live
{
    unsigned char* block;
    size_t size;
    unsigned char fill;
};

// Samples the block instead of reading all of it, which keeps blocks of 300000 bytes affordable. A
// failed ASSERT returns from this function only; the caller carries on.
void CheckFill(const Live& live)
{
    for (size_t i = 0; i < live.size; i += 61)
        ASSERT_EQ(live.fill, live.block[i]);
    // The stride can miss the tail: for size 100 the loop reads bytes 0 and 61, and byte 99 is
    // read here. The size must be at least 1, or the index wraps.
    ASSERT_EQ(live.fill, live.block[live.size - 1]);
}

// Random work on one allocator; every live block is checked before it is touched again.
template<class Setup>
void RandomWork(BaseAllocator* allocator, unsigned seed, int steps, bool checkOwnership)
{
    // The standard fixes the output of mt19937, so a failing seed replays the same requests.
    std::mt19937 random(seed);
    std::vector<Live> live;
    for (int step = 0; step < steps; ++step)
    {
        // Half the draws allocate, a quarter free and a quarter reallocate. The live set therefore
        // grows by about one block in four steps: 3000 steps leave roughly 750 blocks for the last
        // loop to release.
        const unsigned action = random() % 4;
        // An empty list forces an allocation, since the index below is taken modulo its size.
        if (action <= 1 || live.empty())
        {
            const size_t size = 1 + random() % Setup::kMaxSize;
            // Gives 16, 32 or 64, before the cap of the setup.
            int alignment = 16 << (random() % 3);
            if (alignment > Setup::kMaxAlignment)
                alignment = Setup::kMaxAlignment;
            auto* block = static_cast<unsigned char*>(allocator->Allocate(size, alignment));
            ASSERT_NE(nullptr, block) << size;
            ASSERT_EQ(0u, uintptr_t(block) % alignment);
            // Allocators may round up, as when a bucket reports 32 for a request of 20, so the
            // reported size only has to be large enough.
            ASSERT_GE(allocator->GetPtrSize(block), size);
            if (checkOwnership)
            {
                ASSERT_TRUE(allocator->Contains(block));
            }
            const unsigned char fill = static_cast<unsigned char>(random());
            memset(block, fill, size);
            live.push_back({block, size, fill});
            continue;
        }
        // Stacks prefer the top; other allocators any block.
        const size_t index = Setup::kFreesOutOfOrder ? random() % live.size() : live.size() - 1;
        const Live entry = live[index];
        CheckFill(entry);
        if (action == 2)
        {
            // TryDeallocate also reports whether the allocator accepted the block; the closing
            // loop goes through Deallocate, so both ways of releasing are covered.
            ASSERT_TRUE(allocator->TryDeallocate(entry.block));
            live.erase(live.begin() + long(index));
        }
        else
        {
            const size_t size = 1 + random() % Setup::kMaxSize;
            auto* block = static_cast<unsigned char*>(allocator->Reallocate(entry.block, size, 16));
            ASSERT_NE(nullptr, block);
            ASSERT_GE(allocator->GetPtrSize(block), size);
            // Only the shorter of the two lengths survives a reallocation. Going from 100 to 40
            // bytes or from 40 to 100, the last byte that must be kept is 39.
            const size_t kept = size < entry.size ? size : entry.size;
            ASSERT_EQ(entry.fill, block[kept - 1]);
            // Bytes beyond the kept part have no defined content after growing, so the whole block
            // is filled again before CheckFill may see it.
            memset(block, entry.fill, size);
            live[index] = {block, size, entry.fill};
        }
    }
    for (const Live& entry : live)
    {
        CheckFill(entry);
        allocator->Deallocate(entry.block);
    }
}
}

template<class Fixture>
class AllocatorConformance : public testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so both tests start with an allocator
    // that has served nothing.
    Fixture m_Setup;
};

using AllocatorSetups = testing::Types<BucketSetup, HeapSetup, DualSetup, WorkerHeapsSetup, DualOverWorkerHeapsSetup,
                                       StackSetup, LinearSetup, DebugSetup>;
TYPED_TEST_SUITE(AllocatorConformance, AllocatorSetups);

TYPED_TEST(AllocatorConformance, RandomWorkKeepsContentsAndStatistics)
{
    BaseAllocator* allocator = this->m_Setup.Get();
    // The later checks compare with this figure and not with 0, so an allocator may count
    // something of its own from the start.
    const size_t allocatedBefore = allocator->GetAllocatedMemorySize();
    RandomWork<TypeParam>(allocator, 11, 3000, true);
    allocator->FrameMaintenance(false);
    EXPECT_EQ(allocatedBefore, allocator->GetAllocatedMemorySize());
    EXPECT_TRUE(allocator->CheckIntegrity());
    // Releasing null does nothing.
    allocator->Deallocate(nullptr);
    EXPECT_EQ(allocatedBefore, allocator->GetAllocatedMemorySize());
}

// Each thread keeps its own list and frees only what it allocated, so the threads meet only inside
// the allocator. Seeds 100 to 107 give them different sequences.
TYPED_TEST(AllocatorConformance, ManyThreadsAtOnce)
{
    if (!TypeParam::kThreadSafe)
        GTEST_SKIP() << "one thread's allocator";
    BaseAllocator* allocator = this->m_Setup.Get();
    const size_t allocatedBefore = allocator->GetAllocatedMemorySize();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t)
        threads.emplace_back([allocator, t] { RandomWork<TypeParam>(allocator, 100 + t, 1500, false); });
    for (std::thread& thread : threads)
        thread.join();
    // Runs after the joins and before the size is read: a dual allocator keeps counting blocks
    // queued for the main thread until they are released.
    allocator->FrameMaintenance(false);
    EXPECT_EQ(allocatedBefore, allocator->GetAllocatedMemorySize());
    EXPECT_TRUE(allocator->CheckIntegrity());
}
