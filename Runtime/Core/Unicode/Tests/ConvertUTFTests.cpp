/*
 * Checks the conversions between UTF-8, UTF-16 and UTF-32 for the units or bytes they produce,
 * their result codes and the positions where they stop. Two small helpers wrap the convenience
 * forms, while iconv and a plain decoder written out below supply expected values that do not come
 * from the converter itself. The table tests drive the strict pointer forms directly, because only
 * those report a result code and a stop position. The last test feeds the pointer reader
 * pseudo-random bytes in both modes and compares result, stop position and units with the plain
 * decoder.
 */
#include <gtest/gtest.h>

#include <iconv.h>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"

namespace
{
using Units = std::vector<UTF16>;

std::string Utf8Of(const Units& units)
{
    // The string form grows the string to four bytes per unit, converts in place and cuts it to
    // the written length, so no sizing is needed here. Its result is dropped because it returns
    // true for every input, lone surrogates included.
    std::string out;
    ConvertUTF16toUTF8(units.data(), int(units.size()), out);
    return out;
}

// The lenient convenience reader; false when the text is ill-formed.
bool Utf16Of(const std::string& bytes, Units& out)
{
    // One unit per input byte is the room the reader requires, since it does not check a target
    // end itself.
    out.assign(bytes.size(), 0);
    // The reader has to set the count on failure too: left at -1, it would turn into a huge size
    // and make the resize below throw.
    int count = -1;
    const bool ok = ConvertUTF8toUTF16(bytes.data(), int(bytes.size()), out.data(), count);
    out.resize(size_t(count));
    return ok;
}

// glibc's converter as an independent reference for the bytes of well-formed text.
std::string IconvUtf8Of(const Units& units)
{
    // Naming the byte order keeps iconv from looking for a byte order mark. It matches the units
    // in memory on a little-endian host.
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    std::string out(units.size() * 4, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(units.data()));
    size_t inLeft = units.size() * 2, outLeft = out.size();
    char* cursor = &out[0];
    const size_t converted = iconv(cd, &in, &inLeft, &cursor, &outLeft);
    iconv_close(cd);
    // iconv returns size_t(-1) on error. The expectation does not leave the function, so the
    // caller still gets the bytes converted up to that point.
    EXPECT_NE(size_t(-1), converted);
    out.resize(out.size() - outLeft);
    return out;
}
} // namespace

TEST(ConvertUTF, EveryBasicPlaneCharacterRoundTripsAndMatchesTheReferenceBytes)
{
    Units all;
    // The counter must be wider than 16 bits, as a UTF16 would wrap from 0xFFFF to 0 and never end
    // the loop. Without the 2048 surrogates 63487 units remain, which take 127 x 1 + 1920 x 2 +
    // 61440 x 3 = 188287 bytes.
    for (UTF32 cp = 1; cp <= 0xFFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF)
            all.push_back(UTF16(cp));
    const std::string utf8 = Utf8Of(all);
    EXPECT_TRUE(utf8 == IconvUtf8Of(all));
    EXPECT_TRUE(IsStringValidUTF8(utf8.data(), int(utf8.size())));
    Units back;
    ASSERT_TRUE(Utf16Of(utf8, back));
    EXPECT_TRUE(back == all);

    // The strict pointer form agrees on well-formed text and consumes everything.
    Units strict(utf8.size());
    const UTF8* source = reinterpret_cast<const UTF8*>(utf8.data());
    UTF16* target = strict.data();
    // Both end pointers are computed from the start values before the call advances source and
    // target.
    EXPECT_EQ(conversionOK,
              ConvertUTF8toUTF16(&source, source + utf8.size(), &target, target + strict.size(), strictConversion));
    strict.resize(size_t(target - strict.data()));
    EXPECT_TRUE(strict == all);
}

TEST(ConvertUTF, ReadingUtf8FollowsTheLegalityRulesInBothModes)
{
    const UTF16 R = 0xFFFD;
    struct Case
    {
        // The rows are read as zero-terminated strings, so none of them can contain a zero byte.
        const char* bytes;
        ConversionResult strict; // result of the strict pointer form
        // The stop is the offset of the lead byte of the refused sequence, not of the byte that
        // broke it: "x" followed by ED A0 80 stops at 1, although A0 at offset 2 is the offending
        // byte.
        size_t strictStop;       // where its source pointer stops
        bool lenientOk;          // the lenient convenience form
        // An ill-formed sequence empties the whole lenient result, so "a" before a stray 80 is
        // lost as well. A cut-off end only drops the incomplete sequence and keeps "ab".
        Units lenientUnits;
    } cases[] = {
        {"\xC0\xAF", sourceIllegal, 0, false, {}},            // overlong '/'
        {"\xC1\x81", sourceIllegal, 0, false, {}},            // lead byte C1
        {"x\xED\xA0\x80", sourceIllegal, 1, true, {'x', R}},  // encoded lone surrogate
        {"\xED\xBF\xBFy", sourceIllegal, 0, true, {R, 'y'}},  // low surrogate
        {"ab\xE2\x82", sourceExhausted, 2, true, {'a', 'b'}}, // cut off at the end
        {"\xF0\x9F\x98\x80", conversionOK, 4, true, {R}},     // U+1F600: outside the plane
        {"\xF4\x8F\xBF\xBF", conversionOK, 4, true, {R}},     // U+10FFFF
        {"\xF4\x90\x80\x80", sourceIllegal, 0, false, {}},    // above U+10FFFF
        {"\xF5\x80\x80\x80", sourceIllegal, 0, false, {}},    // lead byte F5
        {"a\x80", sourceIllegal, 1, false, {}},               // stray continuation
        {"\xE0\x80\x80", sourceIllegal, 0, false, {}},        // overlong three bytes
        {"\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF", conversionOK, 9, true, {0x800, 0xD7FF, 0xFFFF}},
        {"\xED\x41\x41", sourceIllegal, 0, false, {}}, // continuation must be 80-BF
        {"\xE2\x82\xAC\xC3", sourceExhausted, 3, true, {0x20AC}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const std::string bytes(c.bytes);
        Units out(bytes.size() + 1, 0);
        const UTF8* source = reinterpret_cast<const UTF8*>(bytes.data());
        UTF16* target = out.data();
        EXPECT_EQ(c.strict,
                  ConvertUTF8toUTF16(&source, source + bytes.size(), &target, target + out.size(), strictConversion));
        EXPECT_EQ(c.strictStop, size_t(source - reinterpret_cast<const UTF8*>(bytes.data())));

        Units lenient;
        EXPECT_EQ(c.lenientOk, Utf16Of(bytes, lenient));
        EXPECT_TRUE(lenient == c.lenientUnits) << testing::PrintToString(lenient);

        // The array form must give the same answer as the buffer form, including an empty array
        // after a failure.
        dynamic_array<UTF16> array(kMemTest);
        EXPECT_EQ(c.lenientOk, ConvertUTF8toUTF16(TavloStr(bytes.c_str()), array));
        EXPECT_TRUE(Units(array.begin(), array.end()) == c.lenientUnits);
    }
}

// Regression: a managed string holding one lone surrogate came back empty, because the writer's
// ED A0-BF form was rejected by the lenient reader.
TEST(ConvertUTF, LoneSurrogateRoundTripBecomesReplacementCharacter)
{
    const Units withLone = {'x', 0xD800, 'y', 0xDC01};
    const std::string utf8 = Utf8Of(withLone);
    // Neither surrogate has a partner next to it, so each is written as a three-byte form of its
    // own value: 0xD800 as ED A0 80 and 0xDC01 as ED B0 81.
    EXPECT_EQ(std::string("x\xED\xA0\x80y\xED\xB0\x81"), utf8);
    Units back;
    ASSERT_TRUE(Utf16Of(utf8, back));
    EXPECT_TRUE(back == Units({'x', 0xFFFD, 'y', 0xFFFD}));
}

TEST(ConvertUTF, WritingUtf8HandlesSurrogatesAndTargetSpace)
{
    // The writer does combine pairs, although the reader never produces them: 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600, which takes four bytes.
    EXPECT_EQ(std::string("\xF0\x9F\x98\x80"), Utf8Of({0xD83D, 0xDE00}));
    EXPECT_EQ(std::string("\xED\xA0\x80"), Utf8Of({0xD800}));
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \x80 escape.
    EXPECT_EQ(std::string("\xED\xA0\x80"
                          "A"),
              Utf8Of({0xD800, 'A'}));

    struct Case
    {
        Units units;
        // Target size in bytes. The last row fills it exactly with 1 + 2 + 2 + 3 = 8, so a
        // character that just fits must not be refused.
        size_t room;
        ConversionResult result;
        // Units consumed. A surrogate pair that lacks room stops at 0, so the source never rests
        // between its two halves.
        size_t stopUnit;
        std::string bytes;
    } cases[] = {
        {{0xDC00}, 16, sourceIllegal, 0, ""},                  // low surrogate first
        {{'a', 0xD800, 'b'}, 16, sourceIllegal, 1, "a"},       // high surrogate without low
        {{'a', 0xD800}, 16, conversionOK, 2, "a\xED\xA0\x80"}, // high surrogate last: by itself
        {{'a', 0x20AC}, 3, targetExhausted, 1, "a"},           // euro sign needs three bytes
        {{0xD83D, 0xDE00}, 3, targetExhausted, 0, ""},
        {{0x7F, 0x80, 0x7FF, 0x800}, 8, conversionOK, 4, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.units));
        std::string out(c.room, '\0');
        const UTF16* source = c.units.data();
        UTF8* target = reinterpret_cast<UTF8*>(&out[0]);
        EXPECT_EQ(c.result,
                  ConvertUTF16toUTF8(&source, source + c.units.size(), &target, target + c.room, strictConversion));
        EXPECT_EQ(c.stopUnit, size_t(source - c.units.data()));
        out.resize(size_t(target - reinterpret_cast<UTF8*>(&out[0])));
        EXPECT_EQ(c.bytes, out);
    }
}

TEST(ConvertUTF, Utf32KeepsWholeValuesAndReplacesOnlyBeyondTwentyOneBits)
{
    dynamic_array<UTF32> units(kMemTest);
    ASSERT_TRUE(ConvertUTF8toUTF32(std::string("a\xF0\x9F\x98\x80\xE2\x82\xAC"), units));
    ASSERT_EQ(3u, units.size());
    EXPECT_EQ(UTF32('a'), units[0]);
    EXPECT_EQ(UTF32(0x1F600), units[1]);
    EXPECT_EQ(UTF32(0x20AC), units[2]);
    std::string back;
    ConvertUTF32toUTF8(units, back);
    EXPECT_EQ(std::string("a\xF0\x9F\x98\x80\xE2\x82\xAC"), back);

    // The array still holds three units from the first conversion, so this also shows that a
    // failure clears old content.
    EXPECT_FALSE(ConvertUTF8toUTF32(std::string("ok\xC0\xAF"), units));
    EXPECT_TRUE(units.empty());
    // The UTF-16 reader turns this surrogate form into U+FFFD, whereas the UTF-32 reader is
    // expected to refuse it.
    EXPECT_FALSE(ConvertUTF8toUTF32(std::string("\xED\xA0\x80"), units));

    // 0x1FFFFF is the largest value with 21 bits and still gets four bytes. The next two are
    // larger and become U+FFFD (EF BF BD), while 0x110000 and 0xD800 are written as they are.
    const UTF32 values[] = {0x1FFFFF, 0x200000, 0xFFFFFFFFUL, 0x110000, 0xD800};
    char bytes[4 * 5];
    int written = 0;
    ASSERT_TRUE(ConvertUTF32toUTF8(values, 5, bytes, written));
    EXPECT_EQ(std::string("\xF7\xBF\xBF\xBF"
                          "\xEF\xBF\xBD"
                          "\xEF\xBF\xBD"
                          "\xF4\x90\x80\x80"
                          "\xED\xA0\x80"),
              std::string(bytes, size_t(written)));

    // One byte short for the first value, so nothing may be written and both pointers must stay
    // where they were.
    UTF8 small[3];
    const UTF32* source = values;
    UTF8* target = small;
    EXPECT_EQ(targetExhausted, ConvertUTF32toUTF8(&source, values + 5, &target, small + 3, strictConversion));
    EXPECT_EQ(values, source);
    EXPECT_EQ(small, target);
}

TEST(ConvertUTF, IsStringValidUTF8ChecksFormNotValue)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xED\xA0\x80", true},     // surrogate value: form is fine
        {"\xF4\x90\x80\x80", true}, // above U+10FFFF
        {"\xF7\xBF\xBF\xBF", true},
        {"\xC1\x81", false}, // overlong
        {"\xC0\x80", false},
        {"\xE0\x80\x80", false},
        {"\xF0\x80\x80\x80", false},
        {"\xE2\x82", false}, // cut off
        {"\x80", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\xE2\x82\x41", false},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsStringValidUTF8(c.bytes.data(), int(c.bytes.size()))) << testing::PrintToString(c.bytes);
    // A negative length counts as empty: the byte C1 would be invalid if it were looked at.
    EXPECT_TRUE(IsStringValidUTF8("\xC1", -1));
    EXPECT_TRUE(IsStringValidUTF8(nullptr, 0));
}

TEST(ConvertUTF, ArrayAndStringFormsShrinkToWhatWasProduced)
{
    dynamic_array<UTF16> units(kMemTest);
    // The ten bytes are 1 + 2 + 3 + 1 + 3 and yield seven units, so the array must shrink from the
    // room needed for reading.
    ASSERT_TRUE(ConvertUTF8toUTF16("h\xC3\xA9llo \xE2\x82\xAC", 10, units));
    EXPECT_EQ(7u, units.size());
    TavloStr text;
    EXPECT_TRUE(ConvertUTF16toUTF8(units, text));
    EXPECT_EQ(TavloStr("h\xC3\xA9llo \xE2\x82\xAC"), text);

    // Both targets are reused with their old content, which an empty input has to remove.
    EXPECT_TRUE(ConvertUTF8toUTF16("", 0, units));
    EXPECT_TRUE(units.empty());
    EXPECT_TRUE(ConvertUTF16toUTF8(units, text));
    EXPECT_TRUE(text.empty());

    core::string engineText("\xE2\x82\xAC!");
    ASSERT_TRUE(ConvertUTF8toUTF16(engineText, units));
    EXPECT_EQ(2u, units.size());
    core::string back;
    EXPECT_TRUE(ConvertUTF16toUTF8(units.data(), int(units.size()), back));
    EXPECT_TRUE(back == engineText);
}

namespace
{
// The reading rules written out plainly, one sequence at a time, to check the converter's fast
// paths against on arbitrary bytes.
ConversionResult ReferenceUtf8ToUtf16(const std::string& bytes, bool lenient, Units& out, size_t& stop)
{
    // Unsigned bytes keep values from 0x80 up positive, as the range comparisons below need.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    out.clear();
    ConversionResult result = conversionOK;
    while (i < n)
    {
        const unsigned lead = s[i];
        const size_t extra = lead < 0xC0   ? 0
                             : lead < 0xE0 ? 1
                             : lead < 0xF0 ? 2
                             : lead < 0xF8 ? 3
                             : lead < 0xFC ? 4
                                           : 5;
        // This comes before the legality test and keeps s[i + k] inside the input. As a result a
        // lone F8 at the end is reported as exhausted, not as illegal.
        if (extra >= n - i)
        {
            result = sourceExhausted;
            break;
        }
        bool legal = (lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4)) && extra <= 3;
        for (size_t k = 1; legal && k <= extra; ++k)
            legal = s[i + k] >= 0x80 && s[i + k] <= 0xBF;
        if (legal && extra >= 1)
        {
            // The second byte rules out overlong forms after E0 and F0 and values above U+10FFFF
            // after F4. After ED it rules out surrogates, in strict mode only.
            const unsigned b1 = s[i + 1];
            legal = !(lead == 0xE0 && b1 < 0xA0) && !(lead == 0xED && b1 > 0x9F && !lenient) &&
                    !(lead == 0xF0 && b1 < 0x90) && !(lead == 0xF4 && b1 > 0x8F);
        }
        if (!legal)
        {
            result = sourceIllegal;
            break;
        }
        // The mask keeps 5, 4 or 3 payload bits for 1, 2 or 3 further bytes. E2 82 AC gives 0x2,
        // then 0x82, then 0x20AC.
        UTF32 cp = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (size_t k = 1; k <= extra; ++k)
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        // Advancing only after a sequence is accepted leaves i on the lead byte of the one that
        // ends the loop.
        i += extra + 1;
        out.push_back(cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : UTF16(cp));
    }
    stop = i;
    return result;
}
} // namespace

TEST(ConvertUTF, FastPathsAgreeWithThePlainRulesOnArbitraryBytes)
{
    // The fixed seed makes each run produce the same inputs, so a failure can be repeated.
    uint32_t state = 3;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    static const unsigned char kInteresting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED,
                                                 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFC, 0xFF, 0x9F, 0xA0, 0x8F, 0x90};
    for (int round = 0; round < 20000; ++round)
    {
        std::string bytes;
        // This counts pieces, not bytes, since one piece may be a run of 16 to 23 letters.
        const size_t length = next() % 40;
        for (size_t k = 0; k < length; ++k)
        {
            // The low bits of such a generator repeat after short periods, so they are shifted out
            // before the choice.
            const uint32_t pick = next() >> 8;
            if (pick % 3 == 0)
                bytes += char(kInteresting[(pick >> 4) % sizeof(kInteresting)]);
            else if (pick % 3 == 1)
                bytes.append(16 + (pick >> 4) % 8, 'a'); // runs long enough for the wide copy
            else
                bytes += char(0x80 | ((pick >> 4) & 0x3F));
        }
        for (bool lenient : {false, true})
        {
            Units expected;
            size_t expectedStop = 0;
            const ConversionResult expectedResult = ReferenceUtf8ToUtf16(bytes, lenient, expected, expectedStop);
            Units out(bytes.size()); // exactly the promised room, so ASan sees any store past it
            const UTF8* source = reinterpret_cast<const UTF8*>(bytes.data());
            UTF16* target = out.data();
            const ConversionResult result =
                ConvertUTF8toUTF16(&source, source + bytes.size(), &target, target + out.size(),
                                   lenient ? lenientConversion : strictConversion);
            // Units past the returned target may have been overwritten, so only the part before it
            // is compared. After a failure that part is the converted prefix.
            out.resize(size_t(target - out.data()));
            ASSERT_EQ(expectedResult, result) << testing::PrintToString(bytes);
            ASSERT_EQ(expectedStop, size_t(source - reinterpret_cast<const UTF8*>(bytes.data())));
            ASSERT_TRUE(out == expected) << testing::PrintToString(bytes);
        }
    }
}
