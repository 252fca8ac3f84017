#include <gtest/gtest.h>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Player/RuntimeInitialize.h"

#if defined(__SANITIZE_ADDRESS__)
namespace
{
using PoisonedHeap = DynamicHeapAllocator<LowLevelAllocator>;

// Writes into a block after it went back to its allocator. A block of the same size stays held,
// so the pool or page stays with the heap instead of going back to the system (whose own
// checks would then report the write).
void WriteAfterRelease(BaseAllocator& allocator, size_t size, size_t offset)
{
    allocator.Allocate(size, 16);
    volatile char* block = static_cast<volatile char*>(allocator.Allocate(size, 16));
    block[offset] = 1; // still held: fine
    allocator.Deallocate(const_cast<char*>(block));
    block[offset] = 2;
}

void WriteAfterRelease(MemLabelIdentifier label, size_t size, size_t offset)
{
    malloc_internal(size, 16, label, 0, __FILE__, __LINE__);
    volatile char* block = static_cast<volatile char*>(malloc_internal(size, 16, label, 0, __FILE__, __LINE__));
    block[offset] = 1;
    free_alloc_internal(const_cast<char*>(block), label);
    block[offset] = 2;
}
} // namespace
#endif

// A block given back to an engine heap could still be written without the address sanitizer
// noticing: the heap's memory was all addressable to it.
TEST(HeapPoisoningDeathTest, UseAfterFreeInsideAnEngineHeapIsReported)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the address sanitizer build poisons released ranges";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const kReport = "AddressSanitizer: use-after-poison";
    EXPECT_DEATH(
        {
            BucketAllocator buckets("TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1);
            WriteAfterRelease(buckets, 64, 20);
        },
        kReport);
    EXPECT_DEATH(
        {
            BucketAllocator buckets("TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1);
            buckets.EnableThreadCaches();
            WriteAfterRelease(buckets, 128, 120); // the slot waits in the thread's cache
        },
        kReport);
    EXPECT_DEATH(
        {
            PoisonedHeap heap(4 * 1024 * 1024, 0, true, nullptr, "TEST_HEAP");
            WriteAfterRelease(heap, 3000, 2999);
        },
        kReport);
#if ENGINE_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "every label is served by the system allocator";
#endif
    // The production set-up's routes: the small-block cache and the main heaps' pools.
    RuntimeInitialize();
    EXPECT_DEATH(WriteAfterRelease(kMemDefault, 40, 32), kReport);
    EXPECT_DEATH(WriteAfterRelease(kMemDefault, 5000, 4000), kReport);
    EXPECT_DEATH(WriteAfterRelease(kMemString, 200000, 100), kReport);
#endif
}
