/*
 * Pins how Hash128 converts to and from text, how it is filled, cleared and packed, and how Append
 * chains through SpookyHash. The first test fixes the text form against literals, and the parse
 * table then relies on it by comparing printed results. The shared sample value has sixteen
 * distinct bytes, so a swapped byte shows up.
 */
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Hashing/SpookyV2.h"

#include <gtest/gtest.h>

namespace
{
Hash128 BytesOneToSixteen()
{
    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = uint8_t(i + 1);
    return h;
}

TEST(Hash128, TextIsBytesInOrderHighNibbleFirstAndParsesBack)
{
    const Hash128 h = BytesOneToSixteen();
    EXPECT_EQ("0102030405060708090a0b0c0d0e0f10", Hash128ToString(h));
    EXPECT_EQ(h, StringToHash128("0102030405060708090a0b0c0d0e0f10"));
    EXPECT_EQ(h, StringToHash128("0102030405060708090A0B0C0D0E0F10"));
    // The word 1 lies in memory as 01 00 00 00, so the text begins with 01000000 and not 00000001.
    EXPECT_EQ("01000000" + std::string(24, '0'), Hash128ToString(1, 0, 0, 0));
    EXPECT_EQ(Hash128ToString(h),
              Hash128ToString(h.hashData.u32[0], h.hashData.u32[1], h.hashData.u32[2], h.hashData.u32[3]));
}

TEST(Hash128, StringToHash128IsLenient)
{
    struct Row
    {
        std::string text;
        std::string expected;
    } rows[] = {
        {"", std::string(32, '0')},
        {"a", std::string(32, '0')},
        {"zz", std::string(32, '0')},                              // non-digits count as 0
        {"abc", "ab" + std::string(30, '0')},                      // odd last character ignored
        {"g1ff", "01ff" + std::string(28, '0')},                   // one bad digit does not fail the parse
        {std::string(32, 'f') + "01234567", std::string(32, 'f')}, // only 32 characters read
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, Hash128ToString(StringToHash128(row.text))) << row.text;
    // 'a' is 10 and 'b' is 11, so the byte is 10 * 16 + 11 = 171.
    EXPECT_EQ(171, StringToHash128("abc").hashData.bytes[0]);
}

TEST(Hash128, ConstructionSetResetAndPack)
{
    const Hash128 a("abcdefghijklmnopqrstuvwxyz", 26);
    EXPECT_EQ(0, memcmp(a.hashData.bytes, "abcdefghijklmnop", 16));
    const Hash128 b("xy", 2);
    EXPECT_EQ('x', b.hashData.bytes[0]);
    // Construction zeroes what a short source does not cover, whereas Set below keeps the old
    // bytes.
    EXPECT_EQ(0, b.hashData.bytes[2]);

    Hash128 c = BytesOneToSixteen();
    const unsigned char two[] = {0xAA, 0xBB};
    c.Set(two, 2);
    EXPECT_EQ(0xAA, c.hashData.bytes[0]);
    EXPECT_EQ(0xBB, c.hashData.bytes[1]);
    EXPECT_EQ(3, c.hashData.bytes[2]); // untouched
    c.Reset();
    EXPECT_FALSE(c.IsValid());

    Hash128 equalWords;
    for (int i = 0; i < 4; ++i)
        equalWords.hashData.u32[i] = 0xDEADBEEF;
    // The words are folded with XOR, so equal ones cancel: a packed 0 does not imply an empty
    // hash.
    EXPECT_EQ(0u, equalWords.PackToUInt32());
    EXPECT_EQ(1u ^ 2u, Hash128(uint64_t(1) | uint64_t(2) << 32, 0).PackToUInt32());
}

TEST(Hash128, AppendChainsSpookyWithTheWordsAsSeedsAndIsOrderSensitive)
{
    Hash128 h;
    h.Append("abc", 3);
    uint64_t s1 = 0, s2 = 0;
    SpookyHash::Hash128("abc", 3, &s1, &s2);
    EXPECT_EQ(Hash128(s1, s2), h);
    EXPECT_EQ(h, ComputeHash128("abc", 3));

    Hash128 x, y;
    x.AppendValue(1);
    x.AppendValue(2);
    y.AppendValue(2);
    y.AppendValue(1);
    EXPECT_NE(x, y);
}
} // namespace
