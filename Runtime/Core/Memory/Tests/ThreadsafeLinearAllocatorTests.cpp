/*
 * Tests a linear allocator that several threads share for short-lived job memory. Requests are cut
 * from large blocks, small ones through a chunk held by the calling thread, and what does not fit
 * goes to an overflow allocation. The header in front of each allocation records which way was
 * taken, and the tests read it to tell the cases apart. A block becomes usable again once
 * everything in it is released, while frame maintenance ages live allocations, reports leftovers
 * and collects chunks of finished threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/LogCapture.h"

namespace
{
constexpr int kBlock = 1024 * 1024;

class ThreadsafeLinearAllocatorTest : public testing::Test
{
protected:
    void SetUp() override { RuntimeInitialize(); }
    static const ThreadsafeLinearAllocatorHeader& Header(const void* block)
    {
        // The header lies directly in front of the user memory, so index -1 from the block address
        // reaches it.
        return static_cast<const ThreadsafeLinearAllocatorHeader*>(block)[-1];
    }
    // The second argument limits the number of blocks, as the instances built with 2 further down
    // show. With 64 the fixture's tests stay clear of that limit.
    ThreadsafeLinearAllocator m_Linear{kBlock, 64, "TEST_TEMP_JOB"};
};
}

TEST_F(ThreadsafeLinearAllocatorTest, BlockSizeBoundaryAndHeader)
{
    // The largest request that still fits: 1048544 + 16 + 15 = 1048575, one below the block size.
    // One byte more reaches 1048576 and overflows.
    void* fits = m_Linear.Allocate(kBlock - 32, 16);
    ASSERT_NE(nullptr, fits);
    EXPECT_FALSE(Header(fits).IsOverflow());
    EXPECT_EQ(0u, Header(fits).BlockIndex());
    EXPECT_EQ(uint32_t(ThreadsafeLinearAllocatorHeader::kLiveMarker), Header(fits).Marker());
    EXPECT_EQ(m_Linear.GetFrameIndex(), Header(fits).FrameIndex());
    EXPECT_GE(Header(fits).Distance(), 16u);
    EXPECT_EQ(size_t(kBlock - 32), m_Linear.GetPtrSize(fits));
    EXPECT_TRUE(m_Linear.Contains(fits));
    m_Linear.Deallocate(fits);

    // needed = size + alignment + 15 equal to the block size already overflows.
    void* overflows = m_Linear.Allocate(kBlock - 31, 16);
    ASSERT_NE(nullptr, overflows);
    EXPECT_TRUE(Header(overflows).IsOverflow());
    EXPECT_EQ(0u, Header(overflows).BlockIndex());
    EXPECT_EQ(1, m_Linear.GetOverflowCount());
    m_Linear.Deallocate(overflows);
    EXPECT_EQ(0, m_Linear.GetOverflowCount());
    // The overflow did not open a second block: a new one would have been just as small for that
    // request.
    EXPECT_EQ(1, m_Linear.GetBlockCount());
}

TEST_F(ThreadsafeLinearAllocatorTest, DoubleReleaseIsDetected)
{
    void* block = m_Linear.Allocate(100, 16);
    m_Linear.Deallocate(block);
    // Reads the header after the release, so the test depends on the memory staying with the
    // allocator and on the marker being left in place. The same marker is what exposes the second
    // release.
    EXPECT_EQ(uint32_t(ThreadsafeLinearAllocatorHeader::kReleasedMarker), Header(block).Marker());
    LogCapture log;
    m_Linear.Deallocate(block);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos, log.Text().find("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"));
}

TEST_F(ThreadsafeLinearAllocatorTest, WarnsAboutAllocationsOlderThanFourFrames)
{
    void* old = m_Linear.Allocate(100, 16);
    LogCapture log;
    // Three maintenance calls must pass silently; the fourth makes the allocation old enough for
    // the warning.
    for (int frame = 1; frame <= 3; ++frame)
    {
        m_Linear.FrameMaintenance(false);
        EXPECT_EQ(0u, log.Count()) << "frame " << frame;
    }
    m_Linear.FrameMaintenance(false);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
    EXPECT_NE(std::string::npos,
              log.Text().find("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak"));
    // Cleared so that the next message is known to come from the call with true, which reports
    // remaining allocations with a different text.
    log.Clear();
    m_Linear.FrameMaintenance(true);
    EXPECT_NE(std::string::npos,
              log.Text().find("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"));
    m_Linear.Deallocate(old);
}

TEST_F(ThreadsafeLinearAllocatorTest, FullBlocksOverflowAndRecycle)
{
    // Two blocks of 65536 bytes take at most 16 requests of 4000 bytes each, so at least 8 of the
    // 40 overflow.
    ThreadsafeLinearAllocator linear(65536, 2, "TEST_TEMP_JOB");
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back(linear.Allocate(4000, 16));
    EXPECT_EQ(2, linear.GetBlockCount());
    // -1 means that no block is current: both are full and the limit forbids a third.
    EXPECT_EQ(-1, linear.GetCurrentBlockIndex());
    void* overflow = linear.Allocate(4000, 16);
    EXPECT_TRUE(Header(overflow).IsOverflow());
    // Overflow blocks are interior pointers; the engine's heaps know them by range, the
    // sanitizer builds' exact system-backed allocator does not.
#if !ENGINE_SYSTEM_ALLOCATOR
    EXPECT_TRUE(linear.Contains(overflow));
#endif
    // Reserved memory counts the two blocks and leaves out the overflow allocations.
    EXPECT_EQ(size_t(2 * 65536), linear.GetReservedMemorySize());
    linear.Deallocate(overflow);
    // Releases what lies in the blocks first and the overflow afterwards. The second loop looks
    // again at headers that are already released, so their overflow flag must outlive the release.
    for (void* block : blocks)
    {
        if (!Header(block).IsOverflow())
            linear.Deallocate(block);
    }
    for (void* block : blocks)
    {
        if (Header(block).IsOverflow())
            linear.Deallocate(block);
    }
    EXPECT_NE(-1, linear.GetCurrentBlockIndex()) << "an emptied block becomes current again";
    EXPECT_EQ(0u, linear.GetAllocatedMemorySize());
    void* again = linear.Allocate(4000, 16);
    EXPECT_FALSE(Header(again).IsOverflow());
    linear.Deallocate(again);
}

TEST_F(ThreadsafeLinearAllocatorTest, SmallBlocksAreCutFromTheThreadsChunkAndCutAgainOnceReleased)
{
    void* first = m_Linear.Allocate(100, 16);
    void* second = m_Linear.Allocate(200, 16);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_TRUE(Header(first).IsInChunk());
    EXPECT_EQ(m_Linear.GetFrameIndex(), Header(first).FrameIndex());
    EXPECT_GT(static_cast<char*>(second), static_cast<char*>(first));
    EXPECT_GT(m_Linear.GetAllocatedMemorySize(), 0u);
    // While one is live the chunk is not cut again.
    m_Linear.Deallocate(first);
    void* third = m_Linear.Allocate(100, 16);
    EXPECT_GT(static_cast<char*>(third), static_cast<char*>(second));
    m_Linear.Deallocate(second);
    m_Linear.Deallocate(third);
    EXPECT_EQ(0u, m_Linear.GetAllocatedMemorySize()) << "a held chunk with nothing live counts as free";
    // With nothing live in the chunk, cutting starts over at its beginning, so the very first
    // address comes back.
    void* again = m_Linear.Allocate(100, 16);
    EXPECT_EQ(first, again);
    m_Linear.Deallocate(again);

    // Larger requests still come from the block itself.
    void* large = m_Linear.Allocate(64 * 1024, 16);
    // 64 KiB is too large for a chunk yet fits the block, so neither flag is set.
    EXPECT_FALSE(Header(large).IsInChunk());
    EXPECT_FALSE(Header(large).IsOverflow());
    m_Linear.Deallocate(large);

    // Nothing live: no leak reported although the thread still holds its chunk.
    LogCapture log;
    m_Linear.FrameMaintenance(true);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_EQ(1, m_Linear.GetBlockCount());
}

// Chunks of several threads, released by yet another thread, give their blocks back.
TEST_F(ThreadsafeLinearAllocatorTest, ChunksReleasedOnAnotherThreadLetTheirBlocksBeRecycled)
{
    ThreadsafeLinearAllocator linear(65536, 2, "TEST_TEMP_JOB");
    std::vector<void*> blocks[4];
    std::vector<std::thread> threads;
    // Each thread appends to its own vector, so the vectors need no lock and the allocator is the
    // one thing shared.
    for (std::vector<void*>& mine : blocks)
        threads.emplace_back([&linear, &mine] {
            for (int i = 0; i < 80; ++i)
            {
                void* block = linear.Allocate(500, 16);
                memset(block, 0xAB, 500);
                mine.push_back(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    size_t inChunks = 0;
    for (std::vector<void*>& mine : blocks)
        for (void* block : mine)
            inChunks += Header(block).IsInChunk() ? 1 : 0;
    EXPECT_GT(inChunks, 0u);
    EXPECT_EQ(2, linear.GetBlockCount());
    // 320 * 500 = 160000 bytes against the 131072 that two blocks hold, even before headers are
    // counted.
    EXPECT_EQ(-1, linear.GetCurrentBlockIndex()) << "320 blocks of 500 bytes fill both blocks";
    // Releases from a thread that allocated none of the blocks, so the accounting cannot depend on
    // the caller owning the chunk.
    std::thread releaser([&] {
        for (std::vector<void*>& mine : blocks)
            for (void* block : mine)
                linear.Deallocate(block);
    });
    releaser.join();
    EXPECT_EQ(0, linear.GetOverflowCount());
    EXPECT_EQ(0u, linear.GetAllocatedMemorySize());
    // The threads that held chunks are gone; frame maintenance hands their chunks back.
    LogCapture log;
    // Must run after the releases: passing true would otherwise report the live allocations as
    // leaks.
    linear.FrameMaintenance(true);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_NE(-1, linear.GetCurrentBlockIndex());
    std::vector<void*> again;
    // 50000 bytes of requests fit easily into the recycled blocks, so an overflow here would mean
    // that space was not handed back.
    for (int i = 0; i < 100; ++i)
        again.push_back(linear.Allocate(500, 16));
    for (void* block : again)
    {
        EXPECT_FALSE(Header(block).IsOverflow());
        linear.Deallocate(block);
    }
}
