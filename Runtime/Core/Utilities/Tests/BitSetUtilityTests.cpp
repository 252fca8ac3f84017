#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Core/Utilities/BitSetUtility.h"

namespace
{
std::vector<bool> BitsOf(const std::vector<uint32_t>& blocks)
{
    std::vector<bool> bits;
    for (uint32_t block : blocks)
        for (int b = 0; b < 32; ++b)
            bits.push_back((block >> b) & 1u);
    return bits;
}

std::vector<uint32_t> RandomBlocks(std::mt19937& random, size_t count)
{
    std::vector<uint32_t> blocks(count);
    for (uint32_t& b : blocks)
        b = uint32_t(random());
    return blocks;
}
} // namespace

TEST(BitSetUtility, BlockCountsAndLayout)
{
    using namespace BitSetUtility;
    const size_t cases[][2] = {{0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], GetNumberOfBlocks(c[0])) << c[0];

    uint32_t* set = CreateBitSet(70, kMemTest);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(set) % 16);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(0u, set[i]);
    SetBits(set, 0, 1, true);
    SetBits(set, 33, 1, true);
    SetBits(set, 69, 1, true);
    EXPECT_EQ(0x1u, set[0]);
    EXPECT_EQ(0x2u, set[1]);
    EXPECT_EQ(0x20u, set[2]);
    InitBitSet(set, 70);
    EXPECT_EQ(0u, set[0] | set[1] | set[2]);
    DestroyBitSet(set, kMemTest);
    EXPECT_EQ(nullptr, set);
}

TEST(BitSetUtility, SetBitsChangesExactlyTheRange)
{
    using namespace BitSetUtility;
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round)
    {
        std::vector<uint32_t> blocks = RandomBlocks(random, 5);
        std::vector<bool> expected = BitsOf(blocks);
        const size_t first = random() % 160, count = random() % (160 - first + 1);
        const bool value = (random() & 1) != 0;
        SetBits(blocks.data(), first, count, value);
        for (size_t i = first; i < first + count; ++i)
            expected[i] = value;
        ASSERT_TRUE(BitsOf(blocks) == expected) << first << "+" << count;
    }
}

TEST(BitSetUtility, CopyBitsMatchesBitByBitOnBothPaths)
{
    using namespace BitSetUtility;
    std::mt19937 random(11);
    int fastPathRounds = 0;
    for (int round = 0; round < 4000; ++round)
    {
        const std::vector<uint32_t> src = RandomBlocks(random, 10);
        std::vector<uint32_t> dst = RandomBlocks(random, 10);
        const size_t srcFirst = random() % 320;
        // Half the rounds share the position within a block so the block path runs.
        size_t dstFirst = random() % 320;
        if (round & 1)
            dstFirst = (dstFirst & ~size_t(31)) | (srcFirst & 31);
        const size_t limit = 320 - std::max(srcFirst, dstFirst);
        const size_t count = random() % (limit + 1);
        fastPathRounds += count >= 64 && (srcFirst & 31) == (dstFirst & 31);

        std::vector<bool> expected = BitsOf(dst);
        const std::vector<bool> source = BitsOf(src);
        for (size_t i = 0; i < count; ++i)
            expected[dstFirst + i] = source[srcFirst + i];
        CopyBits(src.data(), srcFirst, count, dst.data(), dstFirst);
        ASSERT_TRUE(BitsOf(dst) == expected) << srcFirst << "->" << dstFirst << " x" << count;
    }
    EXPECT_GT(fastPathRounds, 500);
}

TEST(BitSetUtility, MoveBitsHandlesOverlapInBothDirections)
{
    using namespace BitSetUtility;
    std::mt19937 random(13);
    for (int round = 0; round < 4000; ++round)
    {
        std::vector<uint32_t> blocks = RandomBlocks(random, 6);
        const size_t from = random() % 192, to = random() % 192;
        const size_t count = random() % (192 - std::max(from, to) + 1);
        std::vector<bool> expected = BitsOf(blocks);
        const std::vector<bool> before = expected;
        for (size_t i = 0; i < count; ++i)
            expected[to + i] = before[from + i];
        MoveBits(blocks.data(), from, count, to);
        ASSERT_TRUE(BitsOf(blocks) == expected) << from << "->" << to << " x" << count;
    }

    uint32_t set[1] = {0x2A5u}; // bits 0-9: 1010100101
    MoveBits(set, 0, 10, 3);
    EXPECT_EQ((0x2A5u << 3) | 0x5u, set[0]);
}
