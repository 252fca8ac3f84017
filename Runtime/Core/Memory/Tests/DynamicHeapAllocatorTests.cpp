#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
