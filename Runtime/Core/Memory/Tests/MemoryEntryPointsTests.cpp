/*
 * Checks the contract of the raw allocation calls and the label macros: alignment, zeroing,
 * overflow, kept contents and label numbers. No test here calls RuntimeInitialize itself, so each
 * must hold whichever allocators are serving the labels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"

TEST(MemoryEntryPoints, BlocksAreAlignedToAtLeastSixteenBytes)
{
    struct Case
    {
        int alignment;
        // Requests below 16 are raised to 16, so alignment 4 must give an address divisible by 16,
        // while 64 stays 64.
        uintptr_t expected;
    } cases[] = {{1, 16}, {4, 16}, {16, 16}, {64, 64}, {4096, 4096}};
    for (const Case& c : cases)
    {
        void* block = malloc_internal(24, c.alignment, kMemDefault, kAllocateOptionNone, "", 0);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % c.expected) << "alignment " << c.alignment;
        free_alloc_internal(block, kMemDefault);
    }
}

TEST(MemoryEntryPoints, CallocZeroesAndRefusesOverflowingProducts)
{
    auto* bytes = static_cast<unsigned char*>(calloc_internal(100, 3, 16, kMemDefault, kAllocateOptionMayFail, "", 0));
    ASSERT_NE(nullptr, bytes);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(0, bytes[i]);
    free_alloc_internal(bytes, kMemDefault);
    // Three times SIZE_MAX / 2 exceeds size_t, so the call must return null, not a block of the
    // wrapped size.
    EXPECT_EQ(nullptr, calloc_internal(SIZE_MAX / 2, 3, 16, kMemDefault, kAllocateOptionMayFail, "", 0));
}

TEST(MemoryEntryPoints, ReallocKeepsContents)
{
    char* block = static_cast<char*>(TAVLO_MALLOC(kMemString, 8));
    ASSERT_NE(nullptr, block);
    // The eight bytes include the terminating zero, which the string comparison after the move
    // relies on.
    memcpy(block, "abcdefg", 8);
    block = static_cast<char*>(TAVLO_REALLOC(kMemString, block, 4096));
    ASSERT_NE(nullptr, block);
    EXPECT_STREQ("abcdefg", block);
    TAVLO_FREE(kMemString, block);
    TAVLO_FREE(kMemString, nullptr);
}

TEST(MemoryEntryPoints, LabelValuesMatchTheFixedTable)
{
    EXPECT_EQ(1, kMemTempAlloc);
    EXPECT_EQ(66, kMemString);
    EXPECT_EQ(126, kMemHolographicAnchors);
    // Custom allocator labels start at 127, directly after the last built-in one.
    EXPECT_EQ(127, kMemLabelCount);
}
