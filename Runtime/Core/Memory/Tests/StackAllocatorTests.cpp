/*
 * Checks a stack allocator for temporary memory on its own, then the per-thread stacks that the
 * memory manager builds on the same idea. The fixture tests follow one stack through allocation,
 * release, growth, overflow and resizing, and compare addresses with the region start, so they pin
 * down the layout as well as the counters. The last two tests leave the fixture: one covers the
 * limit on TLS allocator instances, the other runs the global allocation functions on two threads,
 * where a thread must be initialised before it has a stack and cleaned up after its blocks are
 * freed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/LogCapture.h"

namespace
{
constexpr size_t kMiB = 1024 * 1024;

// Google Test builds a new fixture object for each test, so a test starts with an empty 1 MiB
// stack whatever the one before it left behind.
class StackAllocatorTest : public testing::Test
{
protected:
    // Overflow goes through the memory manager's label map.
    void SetUp() override { RuntimeInitialize(); }
    StackAllocator m_Stack{kMiB, kMemTempJobAlloc, "TEST_STACK"};
};
}

TEST_F(StackAllocatorTest, BlocksFollowEachOtherAndPopInEitherOrder)
{
    // Pass 0 frees the top block first, pass 1 the lower one. Pass 1 expects the same addresses
    // again, which also shows that pass 0 wound the stack back to its start.
    for (int order = 0; order < 2; ++order)
    {
        char* first = static_cast<char*>(m_Stack.Allocate(100, 16));
        char* second = static_cast<char*>(m_Stack.Allocate(100, 16));
        EXPECT_EQ(m_Stack.GetRegion() + 16, first);
        // 100 bytes round up to 112, and the second block's 16-byte header follows. With the first
        // block at region + 16, the second lands at region + 144.
        EXPECT_EQ(first + 112 + 16, second);
        EXPECT_EQ(200u, m_Stack.GetAllocatedMemorySize());
        // Two headers of 16 bytes each. The 12 bytes of padding after the first block appear
        // neither here nor in the 200 allocated bytes, which are the sum of the requested sizes.
        EXPECT_EQ(32u, m_Stack.GetBookKeepingMemorySize());
        m_Stack.Deallocate(order == 0 ? second : first);
        EXPECT_FALSE(m_Stack.IsEmpty());
        m_Stack.Deallocate(order == 0 ? first : second);
        EXPECT_TRUE(m_Stack.IsEmpty()) << "order " << order;
        EXPECT_EQ(0u, m_Stack.GetAllocatedMemorySize());
        EXPECT_EQ(0u, m_Stack.GetBookKeepingMemorySize());
    }
    // Larger alignments reserve the alignment itself as header room.
    char* wide = static_cast<char*>(m_Stack.Allocate(10, 64));
    // Rounds the region start up to a multiple of 64. For a region starting 16 bytes past such a
    // multiple, start is region + 48 and the block sits at region + 112.
    const uintptr_t start = (uintptr_t(m_Stack.GetRegion()) + 63) & ~uintptr_t(63);
    EXPECT_EQ(reinterpret_cast<char*>(start + 64), wide);
    m_Stack.Deallocate(wide);
}

TEST_F(StackAllocatorTest, ResizeInPlaceOnlyAtTheTop)
{
    char* lower = static_cast<char*>(m_Stack.Allocate(100, 16));
    char* top = static_cast<char*>(m_Stack.Allocate(100, 16));
    memset(lower, 5, 100);
    // Nothing lies above the top block, so it can grow from 100 to 5000 bytes without changing its
    // address.
    EXPECT_EQ(top, m_Stack.Reallocate(top, 5000, 16));
    EXPECT_EQ(5000u, m_Stack.GetPtrSize(top));
    EXPECT_EQ(lower, m_Stack.Reallocate(lower, 50, 16)) << "shrinking stays";
    // The lower block cannot grow to 400 bytes because top follows it, so its contents are copied
    // to a new block above top. Only 50 bytes are compared, since the shrink before had already
    // cut the block to that size.
    char* moved = static_cast<char*>(m_Stack.Reallocate(lower, 400, 16));
    EXPECT_NE(lower, moved);
    EXPECT_GT(moved, top);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(5, moved[i]);
    // The old address in lower is not freed here: the move has already released it, and the empty
    // stack at the end confirms that.
    m_Stack.Deallocate(moved);
    m_Stack.Deallocate(top);
    EXPECT_TRUE(m_Stack.IsEmpty());
    EXPECT_EQ(0u, m_Stack.GetAllocatedMemorySize());
}

TEST_F(StackAllocatorTest, OverflowGoesToTheOverflowLabel)
{
    struct Case
    {
        MemLabelIdentifier overflow;
    } cases[] = {{kMemTempJobAlloc}, {kMemTempOverflow}};
    for (const Case& c : cases)
    {
        StackAllocator stack(kMiB, c.overflow, "TEST_STACK");
        // Either way the memory ends up in TempOverflow's allocator (the job allocator passes on
        // what does not fit its blocks).
        BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        BaseAllocator* owner = GetMemoryManager().GetAllocator(c.overflow);
        // The system-backed set-up of the sanitizer builds serves the job label itself.
        auto held = [&] { return overflow->GetAllocatedMemorySize() + (owner != overflow ? owner->GetAllocatedMemorySize() : 0); };
        const size_t before = held();
        // 2 MiB can never fit a 1 MiB stack, so the request must be served elsewhere and the stack
        // itself stays empty.
        void* big = stack.Allocate(2 * kMiB, 16);
        ASSERT_NE(nullptr, big);
        EXPECT_TRUE(stack.IsEmpty());
        EXPECT_GE(held(), before + 2 * kMiB);
        EXPECT_EQ(2 * kMiB, stack.GetPtrSize(big));
        if (c.overflow == kMemTempOverflow)
        {
            EXPECT_TRUE(stack.Contains(big));
        }
        memset(big, 1, 2 * kMiB);
        stack.Deallocate(big);
        EXPECT_EQ(before, held());
        EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    }
}

TEST_F(StackAllocatorTest, SizeChangesWaitUntilTheStackIsEmpty)
{
    void* live = m_Stack.Allocate(100, 16);
    // With a block live, the new size is merely remembered. Frame maintenance does not apply it
    // either until the stack is empty.
    m_Stack.SetRequestedSize(2 * kMiB);
    EXPECT_EQ(kMiB, m_Stack.GetCapacity());
    m_Stack.FrameMaintenance(false);
    EXPECT_EQ(kMiB, m_Stack.GetCapacity());
    {
        // Regression: an immediate resize moved the live blocks.
        LogCapture log;
        EXPECT_FALSE(m_Stack.SetBlockSize(4 * kMiB));
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
    }
    EXPECT_EQ(m_Stack.GetRegion() + 16, live);
    m_Stack.Deallocate(live);
    m_Stack.FrameMaintenance(false);
    EXPECT_EQ(2 * kMiB, m_Stack.GetCapacity());
    EXPECT_EQ(2 * kMiB, m_Stack.GetReservedMemorySize());
    // SetBlockSize takes effect on the empty stack but leaves the requested size at 2 MiB, so the
    // next frame maintenance goes back to it.
    EXPECT_TRUE(m_Stack.SetBlockSize(kMiB));
    EXPECT_EQ(kMiB, m_Stack.GetCapacity());
    m_Stack.FrameMaintenance(false);
    EXPECT_EQ(2 * kMiB, m_Stack.GetCapacity()) << "the requested size comes back";
    m_Stack.SetRequestedSize(kMiB);
    EXPECT_EQ(kMiB, m_Stack.GetCapacity()) << "applied at once on an empty stack";
}

TEST_F(StackAllocatorTest, FreeAllAllocationsEmptiesTheStack)
{
    m_Stack.Allocate(10, 16);
    void* middle = m_Stack.Allocate(20, 16);
    m_Stack.Allocate(30, 16);
    // Freeing the middle block leaves a released block between two live ones, so
    // FreeAllAllocations has to deal with a mixed stack.
    m_Stack.Deallocate(middle);
    m_Stack.FreeAllAllocations();
    EXPECT_TRUE(m_Stack.IsEmpty());
    EXPECT_EQ(0u, m_Stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, m_Stack.GetBookKeepingMemorySize());
}

TEST(TLSAllocator, OnlyOneInstance)
{
    TLSAllocator<StackAllocator> first("TEST_TLS");
    LogCapture log;
    // The first instance must still be alive here, as the message is about two existing at once.
    // The capture starts after it was built, so the text comes from the second.
    TLSAllocator<StackAllocator> second("TEST_TLS_2");
    EXPECT_NE(std::string::npos,
              log.Text().find("Only one instance of the TLS allocator is allowed because of TLS implementation"))
        << log.Text();
}

TEST(ThreadTempAllocator, EachEngineThreadGetsItsOwnStack)
{
    RuntimeInitialize();
    MemoryManager& manager = GetMemoryManager();
#if ENGINE_SYSTEM_ALLOCATOR
    const bool systemAllocator = true;
#else
    const bool systemAllocator = false;
#endif
    if (systemAllocator || manager.IsDebugAllocatorInUse())
        GTEST_SKIP() << "no thread stacks in this set-up";
    EXPECT_EQ(kMiB, manager.GetTempAllocatorSize());
    // The lower limit is inclusive: 1048575 bytes are refused and 1048576 accepted.
    EXPECT_FALSE(manager.SetTempAllocatorRequestedSize(kMiB - 1));
    EXPECT_TRUE(manager.SetTempAllocatorRequestedSize(kMiB));
    void* onMain = malloc_internal(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    EXPECT_EQ(manager.GetAllocator(kMemTempAlloc), manager.GetAllocatorContainingPtr(onMain));
    std::thread worker([&] {
        // Without a stack the request is served under TempOverflow.
        void* early = malloc_internal(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        EXPECT_TRUE(manager.GetAllocator(kMemTempOverflow)->Contains(early));
        free_alloc_internal(early, kMemTempAlloc);
        // From here on the worker has a stack of its own. GetTempAllocatorSize answers for the
        // calling thread: 65536 here, 1 MiB on the main thread.
        manager.ThreadInitialize(65536);
        EXPECT_EQ(65536u, manager.GetTempAllocatorSize());
        void* block = malloc_internal(100, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        EXPECT_TRUE(manager.GetAllocator(kMemTempAlloc)->Contains(block));
        EXPECT_FALSE(manager.GetAllocator(kMemTempAlloc)->Contains(onMain)) << "another thread's stack";
        // 100000 bytes exceed the worker's 65536-byte stack, so the block goes to TempOverflow. It
        // is still freed under the label it was requested with.
        void* big = malloc_internal(100000, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        EXPECT_TRUE(manager.GetAllocator(kMemTempOverflow)->Contains(big));
        free_alloc_internal(big, kMemTempAlloc);
        free_alloc_internal(block, kMemTempAlloc);
        manager.ThreadTempAllocFrameMaintenance();
        manager.ThreadCleanup();
        EXPECT_EQ(0u, manager.GetTempAllocatorSize());
    });
    worker.join();
    // Freed after the join, on the thread that allocated it, because the worker needs it live for
    // its Contains check.
    free_alloc_internal(onMain, kMemTempAlloc);
}
