/*
 * Pins down the results of the text helpers, the formatters and the enum name lookup. Most tests
 * walk a local table of inputs and expected results and add the failing input to the message.
 * Formatting is checked against snprintf on the same arguments, so those cases need no literal
 * results, and the hash is checked against a second computation of its steps. The string editing
 * template runs on several string types, because it relies only on members they share.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
TEST(StringCompare, FoldsAsciiLettersOnlyAndComparesUnsignedBytes)
{
    EXPECT_EQ(0, StrICmp("BatchMode", "batchmode"));
    EXPECT_GT(StrCmp("\x80", "z"), 0);
    // The first three letters fold to equal; then the terminator, 0, is compared with 'd', so the
    // shorter text sorts first.
    EXPECT_LT(StrICmp("abc", "ABCD"), 0);
    EXPECT_NE(0, StrICmp("\xC3\x84", "\xC3\xA4")); // UTF-8 letters do not fold
    // The limit of 6 ends the comparison just before 'r' meets 'O'.
    EXPECT_EQ(0, StrNICmp("PREFIXrest", "prefixOTHER", 6));
    EXPECT_TRUE(BeginsWith("anything", ""));
    EXPECT_TRUE(BeginsWithCaseInsensitive("Assets/Foo", "assets/"));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_TRUE(EndsWithCaseInsensitive("image.PNG", 9, ".png", 4));
    // A suffix longer than the text is no match; as size_t, 3 - 4 would wrap to a huge offset.
    EXPECT_FALSE(EndsWith("png", 3, ".png", 4));
}

// Every length up to five words, the bytes at the very end of their buffers (a read past them
// is a fault under the address checker): equal copies agree, and one changed byte anywhere, in
// either of its bits at the ends of the byte, is seen.
TEST(StringCompare, BytesEqualSeesAChangeAtEveryPositionOfEveryLength)
{
    // Covers the three paths of BytesEqual: single bytes below 4, two overlapping halves from 4 to
    // 7, and words from 8 on. At length 13 it compares the words at 0 and at 5, so bytes 5 to 7
    // are read twice.
    for (size_t length = 0; length <= 40; ++length)
    {
        std::vector<char> a(length), b(length);
        // Steps of 7 modulo 26 visit all the letters before one repeats, so comparing bytes at
        // mismatched offsets would not go unnoticed.
        for (size_t i = 0; i < length; ++i)
            a[i] = b[i] = char('A' + (i * 7) % 26);
        EXPECT_TRUE(BytesEqual(a.data(), b.data(), length)) << length;
        for (size_t at = 0; at < length; ++at)
            for (const char flip : {char(0x01), char(0x80)})
            {
                b[at] = char(b[at] ^ flip);
                EXPECT_FALSE(BytesEqual(a.data(), b.data(), length)) << length << " " << at;
                EXPECT_FALSE(BytesEqual(b.data(), a.data(), length)) << length << " " << at;
                // Restores the byte so that exactly one differs in each round.
                b[at] = a[at];
            }
    }
}

TEST(StringFormatting, FormatReturnsTheWholeText)
{
    // Fault: output was cut at 10239 bytes without notice.
    const std::string big(20000, 'x');
    const std::string formatted = Format("<%s>", big.c_str());
    EXPECT_EQ(20002u, formatted.size());
    EXPECT_EQ('>', formatted.back());
    const core::string asCore = FormatString("%s|%d", big.c_str(), 7);
    EXPECT_EQ(20002u, asCore.size());
    EXPECT_EQ(kMemTempAlloc, asCore.get_memory_label());
    // Skips the 20000 filler characters to show that what follows a long argument is still
    // written.
    EXPECT_STREQ("|7", asCore.c_str() + 20000);
    EXPECT_EQ("1.500000 and -3", Format("%f and %i", 1.5, -3));

    char small[8];
    // The return value is the length of the whole text, 11, although only 7 characters and the
    // terminator fit. A result not below the buffer size therefore signals a cut.
    EXPECT_EQ(11, VFormatBuffer(small, sizeof(small), "%s", "hello world"));
    EXPECT_STREQ("hello w", small);
}

// Format writes the common conversions itself and leaves the rest to the C library; either way
// the text must be the C library's, byte for byte.
template<typename... Args>
void ExpectAsSnprintf(const char* format, Args... args)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // Holds the reference text, so every case has to stay under 4096 bytes. The arguments are
    // taken by value, which turns literals into pointers, and the same values go to snprintf and
    // to both formatters.
    char expected[4096];
    const int length = snprintf(expected, sizeof(expected), format, args...);
    if (length < 0) // a format the C library refuses gives an empty text
    {
        EXPECT_EQ("", Format(format, args...)) << format;
        return;
    }
    // Guards the two reads of `length` bytes from expected below. A failure leaves only this
    // helper, and the calling test goes on with its next case.
    ASSERT_LT(size_t(length), sizeof(expected)) << format;
    EXPECT_EQ(std::string(expected, size_t(length)), Format(format, args...)) << format;
    EXPECT_EQ(std::string(expected, size_t(length)), std::string(FormatString(format, args...).c_str(), size_t(length)))
        << format;
#pragma GCC diagnostic pop
}

TEST(StringFormatting, EveryConversionGivesTheCLibrarysText)
{
    // Numbers: limits, every length modifier, widths and padding with a sign.
    ExpectAsSnprintf("%d %i %d", INT_MIN, INT_MAX, 0);
    ExpectAsSnprintf("%lld %llu %ld %lu", LLONG_MIN, ULLONG_MAX, LONG_MIN, ULONG_MAX);
    // Each value is narrowed before printing: 200 as a signed char is -56, 300 as an unsigned char
    // is 44, and 70000 as a short is 4464.
    ExpectAsSnprintf("%hhd %hhu %hd %hu", 200, 300, 70000, 70000);
    ExpectAsSnprintf("%zu %zd %jd %td", SIZE_MAX, ssize_t(-5), intmax_t(INTMAX_MIN), ptrdiff_t(-7));
    ExpectAsSnprintf("%x %X %lx %llX %hhx", 0xdeadbeefu, 0xdeadbeefu, 0xabcdefUL, 0x123456789abcULL, 0x1ff);
    // Zero padding goes between sign and digits, so -42 in width 5 is "-0042". With both '-' and
    // '0' the zero is ignored, and -3 is followed by spaces.
    ExpectAsSnprintf("[%5d][%-5d][%05d][%05d][%08x][%-08d]", 42, 42, -42, 42, 0xbeefu, -3);
    // Fixed-point numbers: ties (round to even, as the C library), tiny, huge, negative zero.
    ExpectAsSnprintf("%f %f %f %f", 0.0, -0.0, 1.5, -1.5);
    // These values are exact in binary, so they are true ties: 0.5 gives 0, 1.5 and 2.5 both give
    // 2, 0.125 gives 0.12 and 0.375 gives 0.38.
    ExpectAsSnprintf("%.0f %.0f %.0f %.2f %.2f %.1f", 0.5, 1.5, 2.5, 0.125, 0.375, 0.25);
    // 0.0005 and 0.0015 only look like ties; their stored values lie slightly off the halfway
    // point, and that decides the rounding.
    ExpectAsSnprintf("%.3f %.3f %.3f %lf", 0.318, 0.0005, 0.0015, 1e-7);
    ExpectAsSnprintf("%.20f %.17f %.9f", 0.1, 1.0 / 3.0, 123456789.987654321);
    ExpectAsSnprintf("%f", 1e300);
    // The largest double has 309 digits before the point, so with ".000" one number takes 313
    // characters.
    ExpectAsSnprintf("%.3f", std::numeric_limits<double>::max());
    ExpectAsSnprintf("%.64f", std::numeric_limits<double>::denorm_min());
    // The width counts sign, point and decimals: -1.5 as %08.2f is "-0001.50".
    ExpectAsSnprintf("[%01.1f][%08.2f][%08.2f][%-8.1f][%10.4f]", 0.5, 1.5, -1.5, 2.25, 3.14159);
    ExpectAsSnprintf("%.1f KB %01.2f GB", 512.0 / 1024.0, 1.0 / 3.0);
    // Texts and characters.
    ExpectAsSnprintf("%s|%.3s|%.*s|%.*s|%.0s", "plain", "abcdef", 2, "xyz", -1, "whole", "none");
    ExpectAsSnprintf("[%10s][%-10s][%3c][%-3c][%c]", "right", "left", 'x', 'y', 'z');
    // A doubled percent takes no argument, so "%%d" prints "%d" and "done" is still there for the
    // %s.
    ExpectAsSnprintf("100%% %%d %s%%", "done");
    ExpectAsSnprintf("Object '%s' #%d took %.3f s", "PlayerCharacter", 1204, 0.318);
    ExpectAsSnprintf("no conversions at all");
    ExpectAsSnprintf("");
    // What the C library writes for itself: other conversions and flags, null texts, infinities.
    ExpectAsSnprintf("%e %g %G %a", 12345.678, 0.0001234, 1e20, 1.0);
    // %*d takes two arguments, the width 6 and then the value 9; missing the first would print 6
    // instead.
    ExpectAsSnprintf("%+d % d %#x %#o %o %.3d %*d", 5, 5, 255u, 8u, 8u, 7, 6, 9);
    // %Lf expects a long double, which is passed differently from a double on common platforms, so
    // the length modifier must not be dropped.
    ExpectAsSnprintf("%Lf %.70f", 1.25L, 0.1);
    ExpectAsSnprintf("%f %f %f %5.1f", std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::nan(""), -std::numeric_limits<double>::infinity());
    // What a null text prints as is the C library's choice, so it is compared with snprintf and
    // not with a literal.
    ExpectAsSnprintf("%s and %d", static_cast<const char*>(nullptr), 3);
    ExpectAsSnprintf("%5%|%"); // refused by the C library
    // Texts at the end of the formatter's own buffer and past it.
    for (const size_t size : {1023u, 1024u, 1025u, 3000u})
    {
        const std::string text(size, 'q');
        ExpectAsSnprintf("%s", text.c_str());
        // One character shorter, so the digit lands where the text's last character was: with 1024
        // it is the 1024th byte.
        ExpectAsSnprintf("%s%d", text.c_str() + 1, 7);
        // 1020 padded characters and "1.000" make 1025, so the number itself straddles the 1024th
        // byte.
        ExpectAsSnprintf("%1020s%.3f", "a", 1.0);
    }
}

TEST(StringFormatting, FormatOrderedPlaceholders)
{
    // The null pointer ends the argument list and has to be passed even when there are no
    // arguments.
    EXPECT_EQ("a and b", FormatOrdered("{0} and {1}", "a", "b", nullptr));
    // Doubled braces stand for literal ones, so the 0 between them is text and "a" goes unused.
    EXPECT_EQ("{0}", FormatOrdered("{{0}}", "a", nullptr));
    EXPECT_EQ("{{", FormatOrdered("{{", nullptr));
    // Only the first digit selects: {12} is argument 1, "b", and the 2 is dropped.
    EXPECT_EQ("b!", FormatOrdered("{12}!", "a", "b", nullptr));
    // A placeholder without a digit, or with an index past the arguments, expands to nothing.
    EXPECT_EQ("[][]", FormatOrdered("[{x}][{7}]", "a", nullptr));
    // A placeholder that is not closed is dropped, while the text before it stays.
    EXPECT_EQ("cut ", FormatOrdered("cut {0", "a", nullptr));
    EXPECT_EQ("a } b", FormatOrdered("{0} } {1}", "a", "b", nullptr));
    const std::string big(3000, 'q');
    EXPECT_EQ(big + big, FormatOrdered("{0}{0}", big.c_str(), nullptr));
}

TEST(StringFormatting, FormatBytesDividesWholeUnitsFirst)
{
    struct Case
    {
        long long count;
        const char* expected;
    };
    // The unit changes at half of the next one: 511 is still bytes, 512 is 0.5 KB, 524288 is 0.5
    // MB and 536870912 is 0.50 GB. One byte below a change, rounding shows 512.0 of the smaller
    // unit. Gigabytes carry two decimals, the units between one.
    const Case cases[] = {
        {-1, "Unknown"},
        {0, "0 B"},
        {511, "511 B"},
        {512, "0.5 KB"},
        {524287, "512.0 KB"},
        {524288, "0.5 MB"},
        {536870911, "512.0 MB"},
        {536870912, "0.50 GB"},
        {1048576 + 1023, "1.0 MB"},
        {(1LL << 30) + (1LL << 20) - 1, "1.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FormatBytes(c.count)) << c.count;
}

TEST(StringNumbers, IsStringNumber)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    // The whole text has to be a number, so a blank on either side fails, whereas StringToInt
    // skips leading blanks and ignores what follows the digits.
    const Case cases[] = {
        {"1.5", true},    {"-3", true},     {"+.5", true},  {"1,5", true}, {"007", true},
        {"1.2.3", false}, {"1,2.5", false}, {"1e5", false}, {" 1", false}, {"+", false},
        {"-", false},     {".", false},     {"", false},    {"1-", false}, {"1 ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.number, IsStringNumber(c.text)) << '"' << c.text << '"';
}

TEST(StringNumbers, SimpleStringToFloat)
{
    struct Case
    {
        const char* text;
        float value;
        int consumed;
    };
    // The count includes a point with no digits after it, so "7." consumes 2. "1e5" stops at the
    // 'e' after 1, and a leading blank consumes nothing and gives 0.
    const Case cases[] = {
        {"-12.5x", -12.5f, 5}, {"7.", 7.0f, 2}, {"+3", 3.0f, 2}, {".25", 0.25f, 3},
        {"1e5", 1.0f, 1},      {" 4", 0.0f, 0}, {"", 0.0f, 0},   {"0.1", 0.1f, 3},
    };
    for (const Case& c : cases)
    {
        // Starting at -1 tells a written 0 from a count that was not written at all.
        int consumed = -1;
        // Allows a few units in the last place, since a fraction such as 0.1 has no exact float.
        EXPECT_FLOAT_EQ(c.value, SimpleStringToFloat(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(2.5f, SimpleStringToFloat("2.5", nullptr));
}

TEST(StringNumbers, NumbersOutside32BitsNeverWrap)
{
    // StringToInt truncated strtol's long: 99999999999 read as 1215752191.
    struct Case
    {
        const char* text;
        int saturated;
        bool fits;
    };
    // Both limits fit and the next value outward does not. "abc" counts as fitting with value 0:
    // having no digits is not reported as a failure, so the checked form cannot tell it from "0".
    const Case cases[] = {
        {"2147483647", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"2147483648", INT_MAX, false},
        {"-2147483649", INT_MIN, false},
        {"99999999999", INT_MAX, false},
        {" -99999999999x", INT_MIN, false},
        {"99999999999999999999999", INT_MAX, false}, // past 64 bits too
        {"12abc", 12, true},
        {"abc", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.saturated, StringToInt(c.text));
        // The 7 is a marker: it must survive when the number is refused.
        int value = 7;
        EXPECT_EQ(c.fits, StringToIntChecked(c.text, value));
        EXPECT_EQ(c.fits ? c.saturated : 7, value);
    }
}

TEST(StringNumbers, ConversionsToAndFromText)
{
    EXPECT_EQ(-42, StringToInt("  -42abc"));
    EXPECT_EQ(0, StringToInt("abc"));
    // Above the signed 32-bit limit, so it would be cut to 2147483647 if it were read as an int.
    EXPECT_EQ(4000000000u, StringToUInt32("4000000000"));
    EXPECT_EQ(18446744073709551615ull, StringToUInt64("18446744073709551615"));
    EXPECT_EQ("-7", IntToString(-7));
    EXPECT_EQ("4294967295", UnsignedIntToString(4294967295u));
    // The lowest value has no positive counterpart in 64 bits, so it cannot be printed by negating
    // it first.
    EXPECT_EQ("-9223372036854775808", Int64ToString(std::numeric_limits<long long>::min()));
    EXPECT_EQ("0.100000", DoubleToString(0.1));
    // The format does not suit a float, which shows that NaN is answered before the format is
    // used.
    EXPECT_EQ("NaN", FloatToString(std::nanf(""), "%d"));
    EXPECT_EQ("-Infinity", FloatToString(-std::numeric_limits<float>::infinity()));
    EXPECT_EQ("Infinity", FloatToString(std::numeric_limits<float>::infinity()));
    EXPECT_EQ("1.50", FloatToString(1.5f, "%.2f"));
}

TEST(StringSplit, SplitByCharacterAndSet)
{
    struct Case
    {
        const char* text;
        const char* separators;
        int maxTokens;
        std::vector<std::string> expected;
    };
    // With a limit of 2, ",,a,,b,,c" skips the leading separators, takes "a" and the one separator
    // after it, and leaves ",b,,c" as it stands. For "a," the remainder is empty and adds no
    // token.
    const Case cases[] = {
        {"a,,b,", ",", 0, {"a", "b"}},
        {"a,b,c,d", ",", 2, {"a", "b,c,d"}},
        {"a,b,c,d", ",", 3, {"a", "b", "c,d"}},
        {",,a,,b,,c", ",", 2, {"a", ",b,,c"}},
        {"a,b", ",", 1, {"a,b"}},
        {"a,b", ",", -1, {"a", "b"}},
        {"a,", ",", 2, {"a"}},
        {"", ",", 0, {}},
        {"x;y z", "; ", 0, {"x", "y", "z"}},
    };
    for (const Case& c : cases)
    {
        // Split appends, so an element already in the vector has to stay in front.
        std::vector<std::string> tokens{"kept"};
        // A single separator goes to the overload for one character, a longer list to the one for
        // a set, so the table covers both.
        if (strlen(c.separators) == 1)
            Split(c.text, c.separators[0], tokens, c.maxTokens);
        else
            Split(c.text, c.separators, tokens, c.maxTokens);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(expected, tokens) << c.text << " max " << c.maxTokens;
    }
}

TEST(StringSplit, SplitRespectQuotes)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> expected;
    };
    // Quotes may open inside a token: x"y z"w is the single token "xy zw". A quote left open runs
    // to the end of the text, and only an explicit "" gives an empty token.
    const Case cases[] = {
        {"one \"two three\" four", {"one", "two three", "four"}},
        {"a \"\" b", {"a", "", "b"}},
        {"  a \t\n b  ", {"a", "b"}},
        {"x\"y z\"w", {"xy zw"}},
        {"end \"open quote", {"end", "open quote"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> tokens;
        SplitRespectQuotes(c.text, tokens);
        EXPECT_EQ(c.expected, tokens) << c.text;
    }
}

TEST(StringEdit, ReplaceTrimAndEscapes)
{
    std::string text = "aaaa";
    // Matches at 0 and 2 each become "a". Scanning the result again would shrink it to a single
    // "a".
    replace_string(text, "aa", "a");
    EXPECT_EQ("aa", text);
    text = "xxxx";
    replace_string(text, "x", "y", 2);
    EXPECT_EQ("xxyy", text);
    text = "abab";
    // The replacement contains the pattern, so this ends only because the search goes on after
    // each match in the old text.
    replace_string(text, "ab", "abab");
    EXPECT_EQ("abababab", text);
    text = "abc";
    // An empty pattern and a start past the end both return at once and leave the text as it was.
    replace_string(text, "", "z");
    replace_string(text, "a", "z", 10);
    EXPECT_EQ("abc", text);
    core::string engineText("one two one");
    replace_string(engineText, "one", "1");
    EXPECT_EQ("1 two 1", engineText);
    TavloStr labelled("a-b-c");
    // One character for one takes the path that overwrites in place and builds no second string.
    replace_string(labelled, "-", "+");
    EXPECT_EQ("a+b+c", labelled);

    EXPECT_EQ("mid dle", Trim("  mid dle\t "));
    EXPECT_EQ("", TrimChars("xxxx", "x"));
    EXPECT_EQ("abc", StripAllWhitespace(" a\tb\r\n\v\fc "));
    EXPECT_EQ("a-b", ConcatWithSeparator(TempString("a"), '-', TempString("b")));
    EXPECT_EQ("b", ConcatWithSeparator(TempString(""), '-', TempString("b")));
    EXPECT_EQ("ab", Append("a", std::string("b")));

    std::string escaped = "a\\b\r\nc";
    EncodeStringWithNewlines(escaped);
    // The backslash has to be escaped as well; otherwise a backslash followed by 'n' in the source
    // would come back as a line feed.
    EXPECT_EQ("a\\\\b\\r\\nc", escaped);
    DecodeStringWithNewlines(escaped);
    EXPECT_EQ("a\\b\r\nc", escaped);
    // An unknown escape loses its backslash and keeps the letter, while a lone backslash at the
    // end stays.
    std::string odd = "\\qx\\";
    DecodeStringWithNewlines(odd);
    EXPECT_EQ("qx\\", odd);
}

TEST(StringHex, BytesAndHexText)
{
    const uint8_t bytes[] = {0x00, 0x7f, 0x80, 0xff, 0x1a};
    EXPECT_EQ("007f80ff1a", BytesToHexString(bytes, sizeof(bytes)));
    uint8_t read[5] = {};
    EXPECT_EQ(5u, HexStringToBytes("007F80fF1A", 5, read));
    EXPECT_EQ(0, memcmp(bytes, read, 5));

    // Fault: reading ran past the terminator and left undefined nibbles for other characters.
    uint8_t partial[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // "1g" gives 0x10 because 'g' counts as 0. The single '2' is half a byte, so it is not counted
    // and the second byte keeps its 0xEE.
    EXPECT_EQ(1u, HexStringToBytes("1g2", 4, partial));
    EXPECT_EQ(0x10, partial[0]);
    EXPECT_EQ(0xEE, partial[1]);
    uint8_t junk[1];
    EXPECT_EQ(1u, HexStringToBytes("zz", 1, junk));
    EXPECT_EQ(0, junk[0]);

    uint8_t digest[20];
    for (int i = 0; i < 20; ++i)
        digest[i] = uint8_t(i * 13);
    EXPECT_EQ(40u, SHA1ToString(digest).size());
    // The two digests differ only in length, so the 16-byte form has to equal plain hex of the
    // first 16 bytes.
    EXPECT_EQ(BytesToHexString(digest, 16), MD5ToString(digest));
}

TEST(StringHash, FnvSignExtendsHighBytesAndMixes)
{
    // The final mix is written out again here so that the test does not depend on the code it
    // checks. Unsigned arithmetic wraps at 32 bits, which the steps rely on.
    auto mix = [](uint32_t h)
    {
        h += h << 13;
        h ^= h >> 7;
        h += h << 3;
        h ^= h >> 17;
        h += h << 5;
        return h;
    };
    // No bytes are hashed, so only the start value goes through the mix.
    EXPECT_EQ(mix(0x811C9DC5u), FNVHash(""));
    EXPECT_EQ(mix((0x811C9DC5u ^ 'a') * 16777619u), FNVHash("a"));
    // 0xE9 is taken as the signed value -23, so all the high bits take part in the xor.
    EXPECT_EQ(mix((0x811C9DC5u ^ 0xFFFFFFE9u) * 16777619u), FNVHash("\xE9"));
}

TEST(StringFill, Memset32WritesThePatternInMemoryOrder)
{
    // The count of 6 is not a multiple of 4: one whole pattern is written, then its two lowest
    // bytes, 0x44 and 0x33. The 0xAA bytes catch a write past the count.
    uint8_t out[8] = {0, 0, 0, 0, 0, 0, 0xAA, 0xAA};
    memset32(out, 0x11223344u, 6);
    const uint8_t expected[8] = {0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0xAA, 0xAA};
    EXPECT_EQ(0, memcmp(expected, out, 8));
}
} // namespace

#include "Runtime/Core/Strings/EnumTraits.h"

namespace
{
TEST(EnumTraits, NameForValueIsTheFirstMatch)
{
    static const char* const kNames[] = {"None", "Some", "Alias", "All"};
    static const int32_t kValues[] = {0, 1, 1, -1};
    // The count has to match both arrays, which are read in parallel. The value 1 appears at index
    // 1 and 2, and the lower index wins, giving "Some".
    const EnumTraits::ReflectionInfo info = {4, kNames, kValues};
    EXPECT_STREQ("Some", info.GetNameForValue(1));
    EXPECT_STREQ("All", info.GetNameForValue(-1));
    EXPECT_EQ(nullptr, info.GetNameForValue(7));
}
} // namespace
