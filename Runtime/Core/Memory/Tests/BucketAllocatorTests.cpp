#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/BucketAllocator.h"

namespace
{
class BucketAllocatorTest : public testing::Test
{
protected:
    BucketAllocator m_Buckets{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
};
}

TEST_F(BucketAllocatorTest, SizesMapToBuckets)
{
    struct Case
    {
        size_t size;
        int bucket;
        size_t ptrSize;
    } cases[] = {{0, 0, 16}, {1, 0, 16}, {16, 0, 16}, {17, 1, 32}, {20, 1, 32}, {100, 6, 112}, {128, 7, 128}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bucket, m_Buckets.GetBucketIndex(c.size)) << c.size;
        void* block = m_Buckets.Allocate(c.size, 16);
        ASSERT_NE(nullptr, block) << c.size;
        EXPECT_EQ(c.ptrSize, m_Buckets.GetPtrSize(block)) << c.size;
        // The page header holds the size at 0; slots begin at 16.
        EXPECT_GE(uintptr_t(block) % BucketAllocator::kPageSize, 16u);
        m_Buckets.Deallocate(block);
    }
    EXPECT_EQ(nullptr, m_Buckets.Allocate(129, 16));
    EXPECT_EQ(nullptr, m_Buckets.Allocate(16, 32));
    int local = 0;
    EXPECT_FALSE(m_Buckets.Contains(&local));
    EXPECT_FALSE(m_Buckets.TryDeallocate(&local));
    EXPECT_EQ(0u, m_Buckets.GetPtrSize(&local));
}

TEST_F(BucketAllocatorTest, ReallocateStaysWhileTheBucketFits)
{
    unsigned char* block = static_cast<unsigned char*>(m_Buckets.Allocate(20, 16));
    for (int i = 0; i < 32; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(block, m_Buckets.Reallocate(block, 30, 16));
    unsigned char* moved = static_cast<unsigned char*>(m_Buckets.Reallocate(block, 40, 16));
    ASSERT_NE(block, moved);
    EXPECT_EQ(48u, m_Buckets.GetPtrSize(moved));
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(i + 1, moved[i]);
    // The last freed slot comes back first.
    void* again = m_Buckets.Allocate(20, 16);
    EXPECT_EQ(block, again);
    m_Buckets.Deallocate(again);
    m_Buckets.Deallocate(moved);
    EXPECT_EQ(0u, m_Buckets.GetAllocatedMemorySize());
    EXPECT_EQ(48u + 32u, m_Buckets.GetPeakAllocatedMemorySize());
    EXPECT_EQ(4u * 1024 * 1024, m_Buckets.GetReservedMemorySize());
}

TEST_F(BucketAllocatorTest, StopsGrowingAfterTheLastPageAndReusesSlots)
{
    // Bucket 7 (128-byte slots, 127 per page) takes all 254 pages of the only large block.
    std::vector<void*> blocks;
    for (;;)
    {
        void* block = m_Buckets.Allocate(128, 16);
        if (block == nullptr)
            break;
        blocks.push_back(block);
    }
    EXPECT_EQ(254u * 127u, blocks.size());
    EXPECT_EQ(254, m_Buckets.GetBucketPageCount(7));
    EXPECT_FALSE(m_Buckets.GetBucketCanGrow(7));
    // Another bucket finds no page either and stops for good.
    EXPECT_EQ(nullptr, m_Buckets.Allocate(16, 16));
    EXPECT_FALSE(m_Buckets.GetBucketCanGrow(0));
    EXPECT_EQ(1, m_Buckets.GetLargeBlockCount());
    // A returned slot is served again.
    m_Buckets.Deallocate(blocks.back());
    EXPECT_EQ(blocks.back(), m_Buckets.Allocate(128, 16));
    EXPECT_EQ(nullptr, m_Buckets.Allocate(128, 16));
    for (void* block : blocks)
        m_Buckets.Deallocate(block);
    EXPECT_EQ(0u, m_Buckets.GetAllocatedMemorySize());
}
