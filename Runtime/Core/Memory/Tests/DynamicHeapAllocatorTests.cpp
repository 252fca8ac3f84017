#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.inl"
#include "Runtime/Core/Memory/HeapPoisoning.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Heap = DynamicHeapAllocator<LowLevelAllocator>;
constexpr uint32_t kPool = 4 * 1024 * 1024;

}

// A system allocator that refuses requests of at least a given size.
struct RefusingLowLevelAllocator
{
    static size_t s_RefuseFrom;
    static void* Malloc(size_t size) { return size >= s_RefuseFrom ? nullptr : malloc(size); }
    static void* Realloc(void* block, size_t size, size_t) { return realloc(block, size); }
    static void Free(void* block, size_t) { free(block); }
};
size_t RefusingLowLevelAllocator::s_RefuseFrom = SIZE_MAX;

template class DynamicHeapAllocator<RefusingLowLevelAllocator>;

TEST(DynamicHeapAllocator, SplitSizeChoosesThePoolList)
{
    struct Case
    {
        size_t split;
        int smallPools;
        int largePools;
    } cases[] = {{1024, 1, 1}, {0, 0, 1}};
    for (const Case& c : cases)
    {
        Heap heap(kPool, c.split, true, nullptr, "TEST_HEAP");
        void* small = heap.Allocate(100, 16);
        void* large = heap.Allocate(2000, 16);
        EXPECT_EQ(c.smallPools, heap.GetPoolCount(false)) << c.split;
        EXPECT_EQ(c.largePools, heap.GetPoolCount(true)) << c.split;
        EXPECT_EQ(2u * kPool - (c.split ? 0 : kPool), heap.GetReservedMemorySize());
        heap.Deallocate(small);
        heap.Deallocate(large);
        EXPECT_EQ(0u, heap.GetReservedMemorySize());
    }
}

TEST(DynamicHeapAllocator, EmptyHeapMakesAndDropsAPoolEachTime)
{
    Heap heap(kPool, 0, false, nullptr, "TEST_HEAP");
    for (int i = 0; i < 3; ++i)
    {
        void* block = heap.Allocate(200, 16);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(kPool, heap.GetReservedMemorySize());
        EXPECT_EQ(1, heap.GetNumberOfAllocations());
        heap.Deallocate(block);
        EXPECT_EQ(0u, heap.GetReservedMemorySize());
        EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    }
    EXPECT_FALSE(heap.Contains(&heap));
    int local = 0;
    EXPECT_FALSE(heap.TryDeallocate(&local));
}

TEST(DynamicHeapAllocator, LargeRequestsGoToTheSystem)
{
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    // Three blocks just under a quarter fill the first pool (each rounds up to its size class).
    void* fillers[3];
    for (void*& filler : fillers)
    {
        filler = heap.Allocate(kPool / 4 - 64, 16);
        ASSERT_NE(nullptr, filler);
    }
    EXPECT_EQ(0, heap.GetLargeAllocationCount());
    EXPECT_EQ(1, heap.GetPoolCount(true));
    const size_t reserved = heap.GetReservedMemorySize();
    void* quarter = heap.Allocate(kPool / 4, 16);
    EXPECT_EQ(1, heap.GetLargeAllocationCount()) << "a request of P/4 the active pool cannot take is direct";
    EXPECT_EQ(1, heap.GetPoolCount(true));
    EXPECT_EQ(reserved + kPool / 4, heap.GetReservedMemorySize());
    unsigned char* aligned = static_cast<unsigned char*>(heap.Allocate(kPool, 64));
    ASSERT_NE(nullptr, aligned);
    EXPECT_EQ(0u, uintptr_t(aligned) % 64);
    EXPECT_EQ(size_t(kPool), heap.GetPtrSize(aligned));
    EXPECT_EQ(2, heap.GetLargeAllocationCount());
    EXPECT_TRUE(heap.Contains(aligned));
    EXPECT_FALSE(heap.Contains(aligned + 16)) << "a large block is known by its start only";
    // The skipped bytes read 0xAA except the 4 before the header, which hold their count.
    const uint32_t skipped = *reinterpret_cast<uint32_t*>(aligned - 12);
    ASSERT_GE(skipped, 8u);
    ASSERT_LT(skipped, 64u + 8u);
    for (uint32_t i = 0; i < skipped - 4; ++i)
        EXPECT_EQ(0xAA, (aligned - 8 - skipped)[i]) << i;
    EXPECT_EQ(1u, *reinterpret_cast<uint64_t*>(aligned - 8) & 1);
    // Shrinking a large block moves it and copies only the new size.
    memset(aligned, 0x3C, 4096);
    unsigned char* shrunk = static_cast<unsigned char*>(heap.Reallocate(aligned, 1000, 16));
    ASSERT_NE(nullptr, shrunk);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0x3C, shrunk[i]);
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    heap.Deallocate(shrunk);
    heap.Deallocate(quarter);
    for (void* filler : fillers)
        heap.Deallocate(filler);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetBookKeepingMemorySize());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
}

namespace
{
// A block header lies in the heap's own memory, which the address sanitizer build keeps
// unaddressable for everyone but the heap.
HEAP_INTERNALS size_t ReadHeapWord(const size_t* word)
{
    return *word;
}
HEAP_INTERNALS void WriteHeapWord(size_t* word, size_t value)
{
    *word = value;
}
} // namespace

TEST(DynamicHeapAllocator, CheckIntegrityReportsACorruptedSizeWord)
{
    // Regression: the integrity check returned true whatever the pools held.
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    void* a = heap.Allocate(200, 16);
    void* b = heap.Allocate(200, 16);
    EXPECT_TRUE(heap.CheckIntegrity());
    size_t* sizeWord = reinterpret_cast<size_t*>(a) - 1;
    const size_t saved = ReadHeapWord(sizeWord);
    WriteHeapWord(sizeWord, saved + 4096);
    EXPECT_FALSE(heap.CheckIntegrity());
    WriteHeapWord(sizeWord, saved);
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(a);
    heap.Deallocate(b);
}

TEST(DynamicHeapAllocator, ReallocateAcrossBucketsAndPools)
{
    BucketAllocator buckets("TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1);
    Heap heap(kPool, 0, true, &buckets, "TEST_HEAP");
    unsigned char* block = static_cast<unsigned char*>(heap.Allocate(64, 16));
    EXPECT_TRUE(buckets.Contains(block));
    memset(block, 7, 64);
    unsigned char* grown = static_cast<unsigned char*>(heap.Reallocate(block, 500, 16));
    EXPECT_FALSE(buckets.Contains(grown));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(7, grown[i]);
    EXPECT_EQ(0u, buckets.GetAllocatedMemorySize());
    // In a pool the block grows in place while its successor is free.
    EXPECT_EQ(grown, heap.Reallocate(grown, 900, 16));
    heap.Deallocate(grown);
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
}

TEST(DynamicHeapAllocator, SizeOverflowIsRefused)
{
    LogCapture log;
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    EXPECT_EQ(nullptr, heap.Allocate(SIZE_MAX - 8, 16));
    EXPECT_NE(std::string::npos, log.Text().find("Size overflow in allocator.")) << log.Text();
}

TEST(DynamicHeapAllocator, DirectAllocationProbesFiveTimes)
{
    LogCapture log;
    DynamicHeapAllocator<RefusingLowLevelAllocator> heap(kPool, 0, true, nullptr, "TEST_HEAP");
    RefusingLowLevelAllocator::s_RefuseFrom = 1 << 20;
    // Pools cannot be had either (halving stops above twice the request), so this goes direct.
    void* block = heap.Allocate(5000000, 16);
    RefusingLowLevelAllocator::s_RefuseFrom = SIZE_MAX;
    EXPECT_EQ(nullptr, block);
    std::string expected;
    for (int attempt = 1; attempt <= 4; ++attempt)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(attempt) +
                    " failed - Could not get memory for large allocation 5000000.\n";
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 5000000!\n";
    EXPECT_EQ(expected, log.Text());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

// A caller that asked again every frame for a block the system refused stalled a fifth of a second
// and logged five lines each time: the repeat is tried once, quietly, until the size is had again.
TEST(DynamicHeapAllocator, ARefusedSizeAskedAgainFailsQuietlyUntilItIsHadAgain)
{
    LogCapture log;
    DynamicHeapAllocator<RefusingLowLevelAllocator> heap(kPool, 0, true, nullptr, "TEST_HEAP");
    RefusingLowLevelAllocator::s_RefuseFrom = 1 << 20;
    EXPECT_EQ(nullptr, heap.Allocate(5000000, 16));
    const size_t reported = log.Count();
    EXPECT_EQ(5u, reported) << log.Text();
    for (int frame = 0; frame < 10; ++frame)
    {
        EXPECT_EQ(nullptr, heap.Allocate(5000000, 16));
        EXPECT_EQ(nullptr, heap.Allocate(9000000, 16));
    }
    EXPECT_EQ(reported, log.Count()) << log.Text();
    // A smaller refused request still probes and says so.
    EXPECT_EQ(nullptr, heap.Allocate(3000000, 16));
    EXPECT_EQ(2 * reported, log.Count()) << log.Text();

    RefusingLowLevelAllocator::s_RefuseFrom = SIZE_MAX;
    void* block = heap.Allocate(5000000, 16);
    ASSERT_NE(nullptr, block);
    heap.Deallocate(block);
    // Had again: the next refusal is reported in full.
    RefusingLowLevelAllocator::s_RefuseFrom = 1 << 20;
    EXPECT_EQ(nullptr, heap.Allocate(5000000, 16));
    RefusingLowLevelAllocator::s_RefuseFrom = SIZE_MAX;
    EXPECT_EQ(3 * reported, log.Count()) << log.Text();
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

TEST(DynamicHeapAllocator, AlignedBlocksFollowOneAnotherWithoutGapsAndStayAlignedBesideOtherAlignments)
{
    // 16-byte aligned blocks of a fresh pool lie back to back (no free gap cut before every
    // other one); once 64-byte aligned blocks have broken that pattern, every block still has
    // the alignment it asked for and keeps its contents.
    Heap heap(kPool, 0, true, nullptr, "TEST_HEAP");
    const size_t sizes[] = {200, 1000, 4096, 33000, 7, 65536, 520};
    unsigned char* previous = nullptr;
    std::vector<unsigned char*> blocks;
    for (size_t size : sizes)
    {
        auto* block = static_cast<unsigned char*>(heap.Allocate(size, 16));
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, uintptr_t(block) % 16) << size;
        if (previous != nullptr)
        {
            EXPECT_EQ(previous + heap.GetPtrSize(previous) + 8, block) << "a gap before the block of " << size;
        }
        previous = block;
        blocks.push_back(block);
    }
    struct Request
    {
        size_t size;
        int alignment;
    };
    std::vector<std::pair<Request, unsigned char*>> mixed;
    for (int round = 0; round < 40; ++round)
    {
        const Request request{size_t(24 + round * 977 % 20000), round % 3 == 0 ? 64 : round % 3 == 1 ? 32 : 16};
        auto* block = static_cast<unsigned char*>(heap.Allocate(request.size, request.alignment));
        ASSERT_NE(nullptr, block);
        ASSERT_EQ(0u, uintptr_t(block) % request.alignment) << round;
        memset(block, round, request.size);
        mixed.push_back({request, block});
        if (round % 4 == 3)
        {
            // Freeing some leaves holes of every shape for the next requests.
            heap.Deallocate(mixed[size_t(round) / 2].second);
            mixed[size_t(round) / 2].second = nullptr;
        }
    }
    for (size_t i = 0; i < mixed.size(); ++i)
    {
        if (mixed[i].second == nullptr)
            continue;
        EXPECT_EQ(static_cast<unsigned char>(i), mixed[i].second[0]) << i;
        EXPECT_EQ(static_cast<unsigned char>(i), mixed[i].second[mixed[i].first.size - 1]) << i;
        heap.Deallocate(mixed[i].second);
    }
    EXPECT_TRUE(heap.CheckIntegrity());
    for (unsigned char* block : blocks)
        heap.Deallocate(block);
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}

TEST(DynamicHeapAllocator, ALookupNeverFollowsAPoolThatWasGivenBack)
{
    // The lookup remembers the pool of its last find; once that pool has gone back to the system
    // its range holds nothing of the heap any more.
    Heap heap(kPool, 0, false, nullptr, "TEST_HEAP");
    std::vector<void*> first;
    for (int i = 0; i < 4; ++i)
        first.push_back(heap.Allocate(900 * 1024, 16));
    void* second = heap.Allocate(900 * 1024, 16);
    ASSERT_EQ(2, heap.GetPoolCount(true));
    // The first pool is no longer the active one: this lookup walks to it and remembers it.
    EXPECT_TRUE(heap.Contains(first[0]));
    EXPECT_GE(heap.GetPtrSize(first[1]), 900u * 1024);
    for (void* block : first)
        EXPECT_TRUE(heap.TryDeallocate(block));
    ASSERT_EQ(1, heap.GetPoolCount(true));
    for (void* block : first)
        EXPECT_FALSE(heap.Contains(block));
    EXPECT_TRUE(heap.Contains(second));
    heap.Deallocate(second);
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
}
