// Texts of remote calls: the compressor's code, its round trips, its cut, and received texts that lie
// about their length or end within a code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/StringCompressor.h"

namespace
{
const StringCompressor& Compressor()
{
    return StringCompressor::Instance();
}

std::vector<uint8_t> Encoded(const std::string& text, int limit = 4096)
{
    std::vector<uint8_t> block;
    BitstreamPacker out(block);
    EXPECT_TRUE(Compressor().EncodeString(text.c_str(), limit, out));
    return block;
}

TEST(StringCompressor, EveryByteHasADistinctCodeAndCommonLettersAreShorterThanRareBytes)
{
    // Each byte's code alone decodes to that byte, so the code is prefix-free and complete.
    for (int c = 1; c < 256; ++c)
    {
        const char text[2] = {char(c), 0};
        const std::vector<uint8_t> block = Encoded(text);
        ASSERT_GT(Compressor().GetCodeLength(uint8_t(c)), 0);
        ASSERT_LE(Compressor().GetCodeLength(uint8_t(c)), 32);
        BitstreamPacker in(block.data(), block.size());
        char decoded[8] = {};
        ASSERT_TRUE(Compressor().DecodeString(decoded, 8, in)) << c;
        EXPECT_EQ(std::string(text), decoded) << c;
    }
    EXPECT_LT(Compressor().GetCodeLength(' '), Compressor().GetCodeLength('q'));
    EXPECT_LT(Compressor().GetCodeLength('e'), Compressor().GetCodeLength('Q'));
    EXPECT_LT(Compressor().GetCodeLength('Q'), Compressor().GetCodeLength(0x01));
    // An English sentence takes well under its eight bits a byte, with the 32-bit length.
    const std::string sentence = "the player joined the game and took the red flag";
    EXPECT_LT(Encoded(sentence).size(), 4 + sentence.size() * 6 / 8);
}

TEST(StringCompressor, TextsRoundTripOneAfterAnotherAndALongOneIsCutBelowTheLimit)
{
    const std::vector<std::string> texts = {"", "a", "Hello, peer", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC",
                                            std::string(4095, 'z')};
    std::vector<uint8_t> block;
    BitstreamPacker out(block);
    for (const std::string& text : texts)
        ASSERT_TRUE(Compressor().EncodeString(text.c_str(), 4096, out));
    unsigned marker = 0xA5A5A5A5;
    out.Serialize(marker);
    BitstreamPacker in(block.data(), block.size());
    std::vector<char> decoded(4096);
    for (const std::string& text : texts)
    {
        ASSERT_TRUE(Compressor().DecodeString(decoded.data(), 4096, in));
        EXPECT_EQ(text, decoded.data());
    }
    unsigned after = 0;
    in.Serialize(after);
    EXPECT_EQ(0xA5A5A5A5u, after);

    // The encoder writes at most the limit less one byte.
    const std::vector<uint8_t> cut = Encoded(std::string(5000, 'x'), 4096);
    BitstreamPacker cutIn(cut.data(), cut.size());
    ASSERT_TRUE(Compressor().DecodeString(decoded.data(), 4096, cutIn));
    EXPECT_EQ(std::string(4095, 'x'), decoded.data());
    std::vector<uint8_t> none;
    BitstreamPacker noneOut(none);
    EXPECT_FALSE(Compressor().EncodeString("x", 4096, noneOut, 1));
    EXPECT_TRUE(none.empty());
}

TEST(StringCompressor, ReceivedTextsThatLieOrDoNotFitReadAsNothingAndKeepTheStreamInPlace)
{
    const std::vector<uint8_t> hello = Encoded("Hello, peer");
    struct Case
    {
        const char* what;
        std::vector<uint8_t> block;
        int room;
    };
    std::vector<uint8_t> huge = {0x7F, 0xFF, 0xFF, 0xFF, 'H', 'i'};
    std::vector<uint8_t> truncated(hello.begin(), hello.end() - 2);
    std::vector<uint8_t> shortLength(hello.begin(), hello.begin() + 3);
    // One bit fewer than the codes take: the text ends within a code.
    std::vector<uint8_t> withinACode = hello;
    ASSERT_NE(0, withinACode[3]);
    withinACode[3] = uint8_t(withinACode[3] - 1);
    const std::vector<Case> cases = {
        {"a length beyond the block", huge, 4096},
        {"a block cut within the text", truncated, 4096},
        {"a block cut within the length", shortLength, 4096},
        {"a text ending within a code", withinACode, 4096},
        {"a text longer than the room", hello, 5},
        {"no room", hello, 0},
    };
    for (const Case& c : cases)
    {
        BitstreamPacker in(c.block.data(), c.block.size());
        char decoded[4096] = {'?', '?'};
        EXPECT_FALSE(Compressor().DecodeString(decoded, c.room, in)) << c.what;
        // Cut short, the reader has run out; otherwise it stands after the text.
        EXPECT_EQ(c.block.size() < hello.size(), in.HasReadPastEnd()) << c.what;
        if (c.room > 0)
        {
            EXPECT_EQ(0, decoded[0]) << c.what;
        }
    }
    // A text too long for the room is still read to its end, so what follows is in place.
    std::vector<uint8_t> block;
    BitstreamPacker out(block);
    Compressor().EncodeString("Hello, peer", 4096, out);
    unsigned marker = 77;
    out.Serialize(marker);
    BitstreamPacker in(block.data(), block.size());
    char small[4];
    EXPECT_FALSE(Compressor().DecodeString(small, 4, in));
    unsigned after = 0;
    in.Serialize(after);
    EXPECT_EQ(77u, after);
}
} // namespace
