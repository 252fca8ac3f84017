/*
 * Pins the text form of TavloGUID, the strictness of its parser and the bits that Init sets.
 * Writing, parsing and text comparison must agree on one nibble order, since stored text is turned
 * back into the same four words. Parsing reports failure by returning a GUID that isn't valid.
 */
#include "Runtime/Core/Utilities/TavloGUID.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TEST(TavloGUID, TextPutsEachWordsLeastSignificantNibbleFirst)
{
    const TavloGUID g(0x12345678u, 0, 0, 0);
    EXPECT_EQ("87654321" + std::string(24, '0'), GUIDToString(g));
    EXPECT_EQ("87654321-0000-0000-0000-000000000000", GUIDToStringWithHyphens(g));
    char out[33];
    // The guard byte shows that exactly 32 characters are written, so callers of this form must
    // terminate the buffer themselves.
    out[32] = '#';
    GUIDToString(TavloGUID(0, 0, 0, 0xABCDEF01u), out);
    EXPECT_EQ(std::string(24, '0') + "10fedcba", std::string(out, 32));
    EXPECT_EQ('#', out[32]); // no terminator written
}

TEST(TavloGUID, StringToGUIDIsStrict)
{
    const TavloGUID g(0x12345678u, 0, 0, 0);
    const std::string text = GUIDToString(g);
    EXPECT_EQ(g, StringToGUID(text));
    EXPECT_EQ(g, StringToGUID("87654321" + std::string(24, '0')));
    std::string upper = "ABCDEF01" + std::string(24, '0');
    // Capitals are accepted. The first character is the lowest nibble, so "ABCDEF01" reads as
    // 0x10fedcba.
    EXPECT_EQ(TavloGUID(0x10fedcbau, 0, 0, 0), StringToGUID(upper));

    // The hyphenated form is refused as well, so it can be written but not read back. The byte
    // 0xE9 is negative where char is signed, which matters to a digit lookup.
    const std::string bad[] = {
        std::string(31, '1'),
        std::string(33, '1'),
        "g" + std::string(31, '1'),
        "-" + std::string(31, '1'),
        GUIDToStringWithHyphens(TavloGUID(1, 2, 3, 4)),
        std::string(31, '1') + "\xE9",
        "",
    };
    for (const std::string& b : bad)
        EXPECT_FALSE(StringToGUID(b).IsValid()) << b;
    EXPECT_FALSE(StringToGUID(nullptr, 32).IsValid());
}

TEST(TavloGUID, RoundTripAndTextOrder)
{
    for (int i = 0; i < 100; ++i)
    {
        TavloGUID g;
        g.Init();
        ASSERT_TRUE(g.IsValid());
        EXPECT_EQ(g, StringToGUID(GUIDToString(g)));
    }
    // The text order looks at each word's low nibble first.
    const TavloGUID a(0x10, 0, 0, 0), b(0x01, 0, 0, 0);
    // As numbers a is the larger, 0x10 against 0x01, so this fails if the words are compared
    // directly.
    EXPECT_TRUE(CompareGUIDStringLess(a, b)); // "01..." < "10..."
    EXPECT_FALSE(CompareGUIDStringLess(b, a));
    EXPECT_FALSE(CompareGUIDStringLess(a, a));
}

TEST(TavloGUID, InitGivesFreshVersion4UUIDs)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
    {
        TavloGUID g;
        g.Init();
        // Version 4 shows as a high nibble of 4 in byte 6 and top bits 10 in byte 8, counted in
        // memory order and not in text order.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(g.data);
        EXPECT_EQ(0x40, bytes[6] & 0xF0);
        EXPECT_EQ(0x80, bytes[8] & 0xC0);
        seen.insert(GUIDToString(g));
    }
    EXPECT_EQ(1000u, seen.size());
}
} // namespace
