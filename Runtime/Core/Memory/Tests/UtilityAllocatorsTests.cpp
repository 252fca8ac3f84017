/*
 * Covers four small helpers that carve many pieces out of few allocations: a shared page table, a
 * per-thread front end that cuts pages from it, a batch that lays out one allocation with pointers
 * into itself, and a chain of linear blocks. The tests mostly compare addresses and counts, so
 * they fix padding and page switches exactly. They also run the page table and the batch past
 * their fixed limits, where a refusal must leave the state usable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Memory/BatchAllocator.h"
#include "Runtime/Core/Memory/ForwardLinearAllocator.h"
#include "Runtime/Core/Memory/PageAllocator.h"

TEST(AtomicPageAllocator, RefusesPagesPastTheTableWithMessage)
{
    AtomicPageAllocator pages("RenderNodeQueue", kMemTest);
    // The limit is on the number of pages and not on their bytes: 16-byte pages exhaust the table
    // just as well, though the message names 256.0 MB.
    for (int i = 0; i < AtomicPageAllocator::kMaxPages; ++i)
        ASSERT_NE(nullptr, pages.AllocatePage(16));
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, pages.AllocatePage(16));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, text.find("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB"))
        << text;
    EXPECT_EQ(AtomicPageAllocator::kMaxPages, pages.GetPageCount());
    // Clear empties the table, so allocation works again after the refusal.
    pages.Clear();
    EXPECT_EQ(0, pages.GetPageCount());
    EXPECT_NE(nullptr, pages.AllocatePage(16));
}

TEST(PerThreadPageAllocator, TakesPagesOfTheRightSize)
{
    AtomicPageAllocator pages("Test", kMemTest);
    PerThreadPageAllocator local(pages);
    // The constructor has already fetched a page. It is the first of the three counted at the end.
    ASSERT_NE(nullptr, local.GetCurrentPage());
    EXPECT_EQ(32768u, local.GetPageSize());
    char* first = static_cast<char*>(local.Allocate(100));
    EXPECT_EQ(first + 100, local.Allocate(8));
    // More than the standard 32768 bytes, so a page of exactly this size is made and filled
    // completely. The next request therefore needs a fresh page, which has the standard size
    // again.
    local.Allocate(40000);
    EXPECT_EQ(40000u, local.GetPageSize());
    EXPECT_EQ(40000u, local.GetUsedInPage());
    local.Allocate(100);
    EXPECT_EQ(32768u, local.GetPageSize());
    EXPECT_EQ(3, pages.GetPageCount());
}

// A record read with aligned moves (a matrix) lands on its alignment wherever the blocks before it
// ended, in the same page while it fits and at the start of a new page when the padding does not.
TEST(PerThreadPageAllocator, AnAlignedBlockStartsOnItsAlignmentAfterBlocksOfAnySize)
{
    AtomicPageAllocator pages("Test", kMemTest);
    PerThreadPageAllocator local(pages);
    char* page = local.GetCurrentPage();
    ASSERT_NE(nullptr, page);
    // The sizes leave the page offset at different distances from a 16-byte boundary. The loop
    // uses well under 32768 bytes in total, so the page must not change.
    for (size_t before : {size_t(0), size_t(1), size_t(4), size_t(8), size_t(15), size_t(16), size_t(100)})
    {
        SCOPED_TRACE(before);
        const uint32_t used = local.GetUsedInPage();
        local.Allocate(before);
        char* block = static_cast<char*>(local.Allocate(80, 16));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
        EXPECT_EQ(page, local.GetCurrentPage());
        EXPECT_GE(block, page + used + before);
        // The padding is at most 15 bytes. On a 16-byte aligned page with 80 bytes used, a 1-byte
        // block ends at 81 and the aligned one starts at 96.
        EXPECT_LT(block, page + used + before + 16);
        EXPECT_EQ(uint32_t(block - page) + 80, local.GetUsedInPage());
    }
    // The block with its padding does not fit: a new page, the block at its start.
    local.Allocate(local.GetPageSize() - local.GetUsedInPage() - 79);
    // The filler left 79 bytes in the page, one short of the 80 needed even without padding.
    char* block = static_cast<char*>(local.Allocate(80, 16));
    EXPECT_NE(page, local.GetCurrentPage());
    EXPECT_EQ(local.GetCurrentPage(), block);
    EXPECT_EQ(80u, local.GetUsedInPage());
}

TEST(PerThreadPageAllocator, FailedPageGivesNull)
{
    // Regression: a failed page request used to hand out null plus the used offset.
    AtomicPageAllocator pages("Test", kMemTest);
    // Fills the table so that the page request made by the constructor below fails.
    for (int i = 0; i < AtomicPageAllocator::kMaxPages; ++i)
        pages.AllocatePage(16);
    testing::internal::CaptureStdout();
    PerThreadPageAllocator local(pages);
    EXPECT_EQ(nullptr, local.GetCurrentPage());
    EXPECT_EQ(nullptr, local.Allocate(100));
    // Asked twice, because a failed request must not move the offset and make the next one return
    // a non-null address.
    EXPECT_EQ(nullptr, local.Allocate(100));
    testing::internal::GetCapturedStdout();
}

namespace
{
// Root piece for the batch tests. With 8-byte pointers it is 32 bytes, the literal size used
// below; Commit fills in the two pointers.
struct Root
{
    char header[16];
    uint64_t* wide;
    uint32_t* narrow;
};
}

TEST(BatchAllocator, OneAllocationWithInteriorPointers)
{
    Root* root = nullptr;
    BatchAllocator batch;
    // With -1 the first argument is the address of an ordinary pointer. With 0 it is an offset
    // into piece 0, the root, which is why an offsetof is cast to a pointer.
    batch.AllocateInternal(&root, -1, 32, 1, 8);
    batch.AllocateInternal(reinterpret_cast<void*>(offsetof(Root, wide)), 0, 32, 3, 8);
    batch.AllocateInternal(reinterpret_cast<void*>(offsetof(Root, narrow)), 0, 4, 10, 4);
    // 32 for the root, 3 * 32 for the wide part and 10 * 4 for the narrow part make 168. The parts
    // therefore start at 32 and 128, with no padding between them.
    EXPECT_EQ(168u, batch.GetTotalSize());
    EXPECT_EQ(8u, batch.GetLargestAlignment());
    ASSERT_TRUE(batch.Commit(kMemTest));
    ASSERT_NE(nullptr, root);
    char* base = reinterpret_cast<char*>(root);
    EXPECT_EQ(base + 32, reinterpret_cast<char*>(root->wide));
    EXPECT_EQ(base + 128, reinterpret_cast<char*>(root->narrow));
    memset(base, 0, 168);
    // Everything lies in one allocation, so freeing the root releases the arrays with it.
    TAVLO_FREE(kMemTest, root);

    Root* typed = nullptr;
    BatchAllocator templated;
    templated.AllocateRoot(typed);
    templated.AllocateArray<uint64_t>(offsetof(Root, wide), 3);
    ASSERT_TRUE(templated.Commit(kMemTest));
    EXPECT_EQ(reinterpret_cast<char*>(typed) + sizeof(Root), reinterpret_cast<char*>(typed->wide));
    TAVLO_FREE(kMemTest, typed);
}

TEST(BatchAllocator, RefusesThirtyThirdPiece)
{
    // Regression: a 33rd piece was written past the 32 entries.
    Root* root = nullptr;
    BatchAllocator batch;
    batch.AllocateInternal(&root, -1, sizeof(Root), 1, 8);
    // Starts at 1 because the root already took an entry; the loop brings the count to exactly 32.
    for (int i = 1; i < BatchAllocator::kMaxAllocationCount; ++i)
        batch.AllocateInternal(reinterpret_cast<void*>(offsetof(Root, wide)), 0, 8, 1, 8);
    testing::internal::CaptureStdout();
    batch.AllocateInternal(reinterpret_cast<void*>(offsetof(Root, narrow)), 0, 4, 1, 4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(32u, batch.GetAllocationCount());
    // The refused piece spoils the whole batch: Commit fails, and root is left null instead of
    // pointing to a partial layout.
    EXPECT_FALSE(batch.Commit(kMemTest));
    EXPECT_EQ(nullptr, root);
}

TEST(ForwardLinearAllocator, FillsAlignsAndChainsBlocks)
{
    ForwardLinearAllocator linear(1024, kMemTest);
    char* first = static_cast<char*>(linear.allocate(1, 1));
    char* second = static_cast<char*>(linear.allocate(5, 4));
    EXPECT_EQ(first + 4, second) << "three fill bytes after offset 1";
    // 2000 bytes exceed the 1024-byte block size, so a second block large enough for the request
    // joins the chain.
    char* big = static_cast<char*>(linear.allocate(2000, 64));
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(0u, uintptr_t(big) % 64);
    memset(big, 1, 2000);
    EXPECT_EQ(2u, linear.GetBlockCount());
    linear.Reset();
    EXPECT_EQ(0u, linear.GetBlockCount());
}

TEST(ForwardLinearAllocator, RewindKeepsTheFirstBlockEmptiedAndReleasesTheOthers)
{
    ForwardLinearAllocator linear(1024, kMemTest);
    linear.Rewind(); // nothing to keep
    EXPECT_EQ(0u, linear.GetBlockCount());
    // Two requests of 600 bytes do not fit into 1024, so each of the three opens its own block.
    char* first = static_cast<char*>(linear.allocate(600, 1));
    linear.allocate(600, 1);
    linear.allocate(600, 1);
    EXPECT_EQ(3u, linear.GetBlockCount());
    linear.Rewind();
    EXPECT_EQ(1u, linear.GetBlockCount());
    EXPECT_EQ(first, linear.allocate(600, 1)) << "the first block, from its start";
    // 424 bytes are left in the kept block, so this request has to chain a second one.
    EXPECT_NE(nullptr, linear.allocate(600, 1));
    EXPECT_EQ(2u, linear.GetBlockCount()) << "the chain grows again from the kept block";
}
