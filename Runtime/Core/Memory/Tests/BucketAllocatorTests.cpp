#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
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

namespace
{
// Runs body on a new thread, whose thread-local cache is still free for the allocator under test.
template<typename Body>
void OnFreshThread(Body body)
{
    std::thread thread(body);
    thread.join();
}
} // namespace

TEST(BucketThreadCache, SlotsComeBackWhenTheirThreadEnds)
{
    BucketAllocator buckets{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    buckets.EnableThreadCaches();
    size_t capacity = 0;
    OnFreshThread([&] {
        // Exhaust bucket 7, free everything into this thread's cache and its spill-over.
        std::vector<void*> blocks;
        while (void* block = buckets.Allocate(128, 16))
            blocks.push_back(block);
        capacity = blocks.size();
        for (void* block : blocks)
            buckets.Deallocate(block);
        EXPECT_EQ(0u, buckets.GetAllocatedMemorySize()) << "cached slots are not allocated";
    });
    EXPECT_EQ(254u * 127u, capacity);
    OnFreshThread([&] {
        // Had the first thread kept its cached slots, this one would come up short.
        std::vector<void*> blocks;
        while (void* block = buckets.Allocate(128, 16))
            blocks.push_back(block);
        EXPECT_EQ(capacity, blocks.size());
        for (void* block : blocks)
            buckets.Deallocate(block);
    });
    EXPECT_EQ(0u, buckets.GetAllocatedMemorySize());
}

TEST(BucketThreadCache, ThreadCleanupHandsTheCacheBack)
{
    BucketAllocator buckets{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    buckets.EnableThreadCaches();
    std::atomic<bool> cleaned{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        void* block = buckets.Allocate(16, 16);
        buckets.Deallocate(block);
        buckets.ThreadCleanup();
        cleaned.store(true);
        while (!done.load())
            std::this_thread::yield();
    });
    while (!cleaned.load())
        std::this_thread::yield();
    // The holder still runs, but its slots are shared again: a page's worth is all there.
    OnFreshThread([&] {
        std::vector<void*> blocks;
        while (void* block = buckets.Allocate(16, 16))
            blocks.push_back(block);
        EXPECT_EQ(254u * ((BucketAllocator::kPageSize - BucketAllocator::kPageHeaderSize) / 16), blocks.size());
        for (void* block : blocks)
            buckets.Deallocate(block);
    });
    done.store(true);
    holder.join();
}

TEST(BucketThreadCache, ManyThreadsFreeEachOthersBlocks)
{
    BucketAllocator buckets{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 4};
    buckets.EnableThreadCaches();
    constexpr int kThreads = 8;
    constexpr int kRounds = 1000;
    constexpr int kBatch = 48; // past a cache's capacity, so slots spill to the shared lists
    struct Batch
    {
        int owner;
        std::vector<std::pair<void*, size_t>> blocks;
    };
    // Batches go into one pool and any thread frees whichever it takes out.
    std::mutex poolLock;
    std::vector<Batch> pool;
    std::atomic<int> failures{0};
    auto release = [&](const Batch& batch) {
        for (const auto& [block, size] : batch.blocks)
        {
            const unsigned char* bytes = static_cast<const unsigned char*>(block);
            if (bytes[0] != batch.owner || bytes[size - 1] != batch.owner)
                failures.fetch_add(1);
            buckets.Deallocate(block);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            uint32_t random = 1234567u * uint32_t(t + 1);
            for (int round = 0; round < kRounds; ++round)
            {
                Batch batch{t + 1, {}};
                for (int i = 0; i < kBatch; ++i)
                {
                    random = random * 1664525u + 1013904223u;
                    const size_t size = 1 + (random >> 8) % 128;
                    void* block = buckets.Allocate(size, 16);
                    if (block == nullptr || buckets.GetPtrSize(block) < size)
                    {
                        failures.fetch_add(1);
                        continue;
                    }
                    memset(block, t + 1, size);
                    batch.blocks.emplace_back(block, size);
                }
                Batch taken;
                {
                    std::lock_guard<std::mutex> lock(poolLock);
                    pool.push_back(std::move(batch));
                    const size_t pick = (random >> 4) % pool.size();
                    taken = std::move(pool[pick]);
                    pool[pick] = std::move(pool.back());
                    pool.pop_back();
                }
                release(taken);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(pool.empty()) << "every round takes out what it puts in";
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0u, buckets.GetAllocatedMemorySize());
}

TEST(BucketThreadCache, DestroyedAllocatorLeavesNoCacheBehind)
{
    OnFreshThread([] {
        {
            BucketAllocator first{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
            first.EnableThreadCaches();
            void* block = first.Allocate(40, 16);
            first.Deallocate(block); // now cached on this thread
        }
        // The thread lives on and caches for the next allocator; the first one's slots are gone.
        BucketAllocator second{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
        second.EnableThreadCaches();
        void* block = second.Allocate(40, 16);
        ASSERT_NE(nullptr, block);
        EXPECT_TRUE(second.Contains(block));
        second.Deallocate(block);
        EXPECT_EQ(0u, second.GetAllocatedMemorySize());
    });
}

// The shared free lists' pops read the links of slots that another thread had just taken and was
// writing into (a data race, whatever the swap did with the value read).
TEST(BucketThreadCache, SlotsTakenFromTheSharedListsAreWrittenAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 4000;
    constexpr int kBatch = 40; // past a cache's refill, so every round refills and spills
    constexpr size_t kSize = 32;
    for (const bool caches : {true, false})
    {
        BucketAllocator buckets{"TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1};
        if (caches)
            buckets.EnableThreadCaches();
        // The threads share nothing but the allocator: any other synchronisation between them
        // would order the racing accesses and hide the race from the detector.
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    void* blocks[kBatch];
                    int bad = 0;
                    for (int round = 0; round < kRounds; ++round)
                    {
                        const unsigned char fill = (unsigned char)(t * 31 + round);
                        for (void*& block : blocks)
                        {
                            block = buckets.Allocate(kSize, 16);
                            if (block != nullptr)
                                memset(block, fill, kSize);
                        }
                        for (void* block : blocks)
                        {
                            const unsigned char* bytes = static_cast<const unsigned char*>(block);
                            if (block == nullptr || bytes[0] != fill || bytes[kSize - 1] != fill)
                                ++bad;
                            buckets.Deallocate(block);
                        }
                    }
                    failures.fetch_add(bad);
                });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, failures.load()) << (caches ? "with thread caches" : "shared lists only");
        EXPECT_EQ(0u, buckets.GetAllocatedMemorySize()) << (caches ? "with thread caches" : "shared lists only");
    }
}
