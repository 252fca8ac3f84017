/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and tests whether bytes are well-formed UTF-8.
 * The pointer-based converters share one protocol: they work on local cursors, stop at the first
 * character they cannot convert, and write both cursors back, so the caller finds the start of
 * that character and the end of the output. The count-based overloads wrap them and turn the
 * result into a bool and a length. Decoding to UTF-16 never produces surrogate pairs: code points
 * above 0xFFFF become U+FFFD, although the UTF-16 reader does join pairs. No state is kept between
 * calls.
 */
#include "Runtime/Core/Unicode/ConvertUTF.h"

#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
const UTF32 kReplacementCharacter = 0xFFFD;
const UTF32 kMaxBMP = 0xFFFF;
const UTF32 kMaxLegalUTF32 = 0x10FFFF;
// The high and low ranges adjoin, so a single test from kSurrogateHighStart to kSurrogateLowEnd
// covers both.
const UTF32 kSurrogateHighStart = 0xD800;
const UTF32 kSurrogateHighEnd = 0xDBFF;
const UTF32 kSurrogateLowStart = 0xDC00;
const UTF32 kSurrogateLowEnd = 0xDFFF;

// Count of bytes that follow a lead byte. Bytes 0x80-0xBF are not lead bytes; the legality test
// rejects them.
inline int TrailingBytesForUTF8(UTF8 lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    // The five- and six-byte forms keep their own counts, so IsLegalUTF8 is handed a length of 5
    // or 6 and refuses it in its default case.
    if (lead < 0xFC)
        return 4;
    return 5;
}

// What accumulating six bits per byte adds from the length marks, by trailing-byte count.
const UTF32 offsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL, 0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Lead-byte marks by sequence length.
const UTF8 firstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// The well-formedness test for one sequence of `length` bytes. With allowSurrogates, ED A0-BF xx
// (an encoded lone surrogate, as our own UTF-16 writer produces) passes so that a lenient reader
// can turn it into U+FFFD instead of failing the whole text.
bool IsLegalUTF8(const UTF8* source, int length, bool allowSurrogates)
{
    UTF8 a;
    // The caller has checked that length bytes are readable. The cases fall through from the last
    // byte back to the lead byte, so each length runs its own checks and those of the shorter
    // ones.
    const UTF8* cursor = source + length;
    switch (length)
    {
    default:
        return false;
    case 4:
        if ((a = *--cursor) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if ((a = *--cursor) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 2:
        if ((a = *--cursor) > 0xBF)
            return false;
        // The second byte's lower or upper limit depends on the lead. E0 and F0 need a higher
        // minimum, or the value would fit a shorter form (E0 80 80 would be 0). ED above 9F would
        // be a surrogate, and F4 above 8F would pass 0x10FFFF.
        switch (*source)
        {
        case 0xE0:
            if (a < 0xA0)
                return false;
            break;
        case 0xED:
            if (a < 0x80 || (a > 0x9F && !allowSurrogates))
                return false;
            break;
        case 0xF0:
            if (a < 0x90)
                return false;
            break;
        case 0xF4:
            if (a < 0x80 || a > 0x8F)
                return false;
            break;
        default:
            if (a < 0x80)
                return false;
        }
        [[fallthrough]];
    case 1:
        // Rejects continuation bytes used as a lead, and C0 and C1, which could only encode values
        // below 0x80.
        if (*source >= 0x80 && *source < 0xC2)
            return false;
    }
    return *source <= 0xF4;
}

// Adds the bytes with their mark bits still in place, then subtracts all the marks at once. For C3
// A9: (0xC3 << 6) + 0xA9 = 0x3169, less 0x3080 gives 0xE9. It checks nothing, so IsLegalUTF8 must
// pass first, and it leaves source after the sequence.
inline UTF32 DecodeUTF8(const UTF8*& source, int extraBytes)
{
    UTF32 ch = 0;
    for (int i = 0; i < extraBytes; ++i)
    {
        ch += *source++;
        ch <<= 6;
    }
    ch += *source++;
    return ch - offsetsFromUTF8[extraBytes];
}

inline int UTF8LengthOf(UTF32 ch)
{
    if (ch < 0x80)
        return 1;
    if (ch < 0x800)
        return 2;
    if (ch < 0x10000)
        return 3;
    return 4;
}

// Writes ch (below 0x200000) in `length` bytes at target.
inline void EncodeUTF8(UTF32 ch, int length, UTF8* target)
{
    const UTF32 byteMask = 0xBF;
    const UTF32 byteMark = 0x80;
    for (int i = length - 1; i > 0; --i)
    {
        // Sets bit 7, clears bit 6 and keeps the low six bits. U+20AC in three bytes is filled
        // from the end: AC, then 82, then the lead 0x02 | 0xE0 = E2.
        target[i] = UTF8((ch | byteMark) & byteMask);
        ch >>= 6;
    }
    target[0] = UTF8(ch | firstByteMark[length]);
}
} // namespace

// The target end is not looked at: the caller must provide one unit per input byte, which is
// enough because no sequence yields more units than it has bytes. The flags matter only for
// encoded surrogates, which lenient mode turns into U+FFFD and strict mode reports as
// sourceIllegal.
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart, UTF16*,
                                    ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF16* target = *targetStart;
    const bool lenient = flags == lenientConversion;
    while (source < sourceEnd)
    {
        const UTF8 lead = *source;
        const ptrdiff_t remaining = sourceEnd - source;
        // Most text crossing here is ASCII: widen whole runs. The caller gives one unit per input
        // byte, so a 16-unit store for 16 input bytes stays inside the target.
        if (lead < 0x80)
        {
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            if (sourceEnd - source >= 16)
            {
                // Units past the ASCII prefix of a block are written but not kept: the next
                // character overwrites them.
                for (;;)
                {
                    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
                    // Interleaving with zero bytes widens each byte to a 16-bit unit without sign
                    // extension.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_unpacklo_epi8(chunk, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8), _mm_unpackhi_epi8(chunk, zero));
                    // The mask has one bit per byte with its top bit set, so the count of trailing
                    // zeros is the length of the ASCII prefix. A first non-ASCII byte at index 5
                    // advances both cursors by 5.
                    const int mask = _mm_movemask_epi8(chunk);
                    if (mask != 0)
                    {
                        const int ascii = __builtin_ctz(unsigned(mask));
                        source += ascii;
                        target += ascii;
                        break;
                    }
                    source += 16;
                    target += 16;
                    if (sourceEnd - source < 16)
                        break;
                }
                // A non-ASCII byte goes back to the outer loop for decoding; otherwise fewer than
                // 16 bytes are left and the scalar loop below takes them.
                if (source < sourceEnd && *source >= 0x80)
                    continue;
            }
#endif
            while (source < sourceEnd && *source < 0x80)
                *target++ = *source++;
            continue;
        }
        // Two- and three-byte forms decoded in place; the same rules as the general path below.
        if (lead >= 0xC2 && lead <= 0xDF && remaining >= 2)
        {
            const UTF8 b1 = source[1];
            if ((b1 & 0xC0) != 0x80)
            {
                result = sourceIllegal;
                break;
            }
            *target++ = UTF16(((lead & 0x1F) << 6) | (b1 & 0x3F));
            source += 2;
            continue;
        }
        if (lead >= 0xE0 && lead <= 0xEF && remaining >= 3)
        {
            const UTF8 b1 = source[1], b2 = source[2];
            // These limits on the second byte mirror IsLegalUTF8: E0 needs at least A0, and ED may
            // pass 9F only in lenient mode. ED A0 80 then decodes to 0xD800 and is stored as
            // U+FFFD.
            const UTF8 low = lead == 0xE0 ? 0xA0 : 0x80;
            const UTF8 high = lead == 0xED && !lenient ? 0x9F : 0xBF;
            if (b1 < low || b1 > high || (b2 & 0xC0) != 0x80)
            {
                result = sourceIllegal;
                break;
            }
            const UTF32 ch = (UTF32(lead & 0x0F) << 12) | (UTF32(b1 & 0x3F) << 6) | (b2 & 0x3F);
            *target++ = UTF16(ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd ? kReplacementCharacter : ch);
            source += 3;
            continue;
        }

        const int extraBytes = TrailingBytesForUTF8(lead);
        // A sequence cut off by the end of the input is reported as exhausted before its bytes are
        // judged, with source left on its lead byte.
        if (extraBytes >= remaining)
        {
            result = sourceExhausted;
            break;
        }
        if (!IsLegalUTF8(source, extraBytes + 1, lenient))
        {
            result = sourceIllegal;
            break;
        }
        const UTF8* const sequence = source;
        // Shorter sequences were handled above, so what is decoded here has four bytes and a value
        // of at least 0x10000. F0 9F 98 80 (U+1F600) therefore becomes one U+FFFD unit.
        const UTF32 ch = DecodeUTF8(source, extraBytes);
        const bool surrogate = ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd;
        if (lenient)
        {
            *target++ = UTF16(ch > kMaxBMP || surrogate ? kReplacementCharacter : ch);
        }
        else if (surrogate || ch > kMaxLegalUTF32)
        {
            source = sequence;
            result = sourceIllegal;
            break;
        }
        else
        {
            *target++ = UTF16(ch > kMaxBMP ? kReplacementCharacter : ch);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Ignores the flags: encoded surrogates are illegal here even when the caller passes
// lenientConversion. As in the UTF-16 version, the target needs one unit per input byte and its
// end is not checked.
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart, UTF32*,
                                    ConversionFlags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd)
    {
        const int extraBytes = TrailingBytesForUTF8(*source);
        if (extraBytes >= sourceEnd - source)
        {
            result = sourceExhausted;
            break;
        }
        if (!IsLegalUTF8(source, extraBytes + 1, false))
        {
            result = sourceIllegal;
            break;
        }
        *target++ = DecodeUTF8(source, extraBytes);
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF16* source = *sourceStart;
    UTF8* target = *targetStart;
    const bool strict = flags == strictConversion;
    while (source < sourceEnd)
    {
        // Kept so that an error or a full target rewinds to the character's first unit, even when
        // both halves of a pair were consumed.
        const UTF16* const character = source;
        UTF32 ch = *source++;
        if (ch >= kSurrogateHighStart && ch <= kSurrogateHighEnd)
        {
            // A high surrogate as the last unit is written by itself.
            if (source < sourceEnd)
            {
                const UTF32 low = *source;
                if (low >= kSurrogateLowStart && low <= kSurrogateLowEnd)
                {
                    // Each half carries ten bits: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 =
                    // 0x1F600. In lenient mode an unpaired half keeps its value and is written as
                    // three bytes, D800 as ED A0 80.
                    ch = ((ch - kSurrogateHighStart) << 10) + (low - kSurrogateLowStart) + 0x10000;
                    ++source;
                }
                else if (strict)
                {
                    source = character;
                    result = sourceIllegal;
                    break;
                }
            }
        }
        else if (strict && ch >= kSurrogateLowStart && ch <= kSurrogateLowEnd)
        {
            source = character;
            result = sourceIllegal;
            break;
        }
        const int length = UTF8LengthOf(ch);
        // The whole sequence must fit before any byte is written, so the output never ends in a
        // partial character.
        if (targetEnd - target < length)
        {
            source = character;
            result = targetExhausted;
            break;
        }
        EncodeUTF8(ch, length, target);
        target += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags)
{
    ConversionResult result = conversionOK;
    const UTF32* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd)
    {
        UTF32 ch = *source;
        // Four bytes carry 21 bits, so EncodeUTF8 cannot take a larger value. The replacement
        // needs three bytes, which is why the length is worked out afterwards.
        if (ch >= 0x200000)
            ch = kReplacementCharacter;
        const int length = UTF8LengthOf(ch);
        if (targetEnd - target < length)
        {
            result = targetExhausted;
            break;
        }
        EncodeUTF8(ch, length, target);
        target += length;
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// The target must hold byteCount units, and no terminator is added. Illegal input returns false
// with unitCount 0, even though units may already have been written. A sequence cut off at the end
// is not a failure: the text before it is returned with true.
bool ConvertUTF8toUTF16(const char* utf8, int byteCount, UTF16* target, int& unitCount)
{
    unitCount = 0;
    if (byteCount <= 0)
        return true;
    const UTF8* source = reinterpret_cast<const UTF8*>(utf8);
    UTF16* cursor = target;
    const ConversionResult result =
        ConvertUTF8toUTF16(&source, source + byteCount, &cursor, target + byteCount, lenientConversion);
    if (result == sourceIllegal)
        return false;
    unitCount = int(cursor - target);
    return true;
}

bool ConvertUTF8toUTF16(const char* utf8, int byteCount, dynamic_array<UTF16>& units)
{
    // Sized for the worst case of one unit per byte, then cut to the units produced. After illegal
    // input produced is still 0, so the array ends up empty.
    if (!units.resize_uninitialized(byteCount > 0 ? size_t(byteCount) : 0, kExactResize))
    {
        units.clear();
        return false;
    }
    int produced = 0;
    const bool ok = ConvertUTF8toUTF16(utf8, byteCount, units.data(), produced);
    units.resize_uninitialized(size_t(produced));
    return ok;
}

bool ConvertUTF16toUTF8(const UTF16* units, int count, char* target, int& byteCount)
{
    byteCount = 0;
    if (count <= 0)
        return true;
    const UTF16* source = units;
    UTF8* begin = reinterpret_cast<UTF8*>(target);
    UTF8* cursor = begin;
    // The result can be ignored: lenient mode has no illegal input, and a unit takes at most three
    // bytes (a pair takes four), so the limit of four per unit is not reached. The target must
    // have that room, as its real size is not known here. The size_t cast keeps the product from
    // overflowing int.
    ConvertUTF16toUTF8(&source, source + count, &cursor, begin + size_t(count) * 4, lenientConversion);
    byteCount = int(cursor - begin);
    return true;
}

bool ConvertUTF8toUTF32(const char* utf8, int byteCount, UTF32* target, int& unitCount)
{
    unitCount = 0;
    if (byteCount <= 0)
        return true;
    const UTF8* source = reinterpret_cast<const UTF8*>(utf8);
    UTF32* cursor = target;
    const ConversionResult result =
        ConvertUTF8toUTF32(&source, source + byteCount, &cursor, target + byteCount, lenientConversion);
    // As in the UTF-16 overload, only illegal input fails, and a cut-off last sequence is dropped.
    if (result == sourceIllegal)
        return false;
    unitCount = int(cursor - target);
    return true;
}

bool ConvertUTF8toUTF32(const char* utf8, int byteCount, dynamic_array<UTF32>& units)
{
    if (!units.resize_uninitialized(byteCount > 0 ? size_t(byteCount) : 0, kExactResize))
    {
        units.clear();
        return false;
    }
    int produced = 0;
    const bool ok = ConvertUTF8toUTF32(utf8, byteCount, units.data(), produced);
    units.resize_uninitialized(size_t(produced));
    return ok;
}

bool ConvertUTF32toUTF8(const UTF32* units, int count, char* target, int& byteCount)
{
    byteCount = 0;
    if (count <= 0)
        return true;
    const UTF32* source = units;
    UTF8* begin = reinterpret_cast<UTF8*>(target);
    UTF8* cursor = begin;
    // No unit needs more than four bytes and this converter does not report illegal input, so the
    // result needs no check.
    ConvertUTF32toUTF8(&source, source + count, &cursor, begin + size_t(count) * 4, lenientConversion);
    byteCount = int(cursor - begin);
    return true;
}

// Checks lead-byte form, continuation bytes and shortest encoding. Values are not compared with
// the surrogate range, so ED A0 80 passes here while ConvertUTF8toUTF32 rejects it. Empty text and
// a negative length count as valid.
bool IsStringValidUTF8(const char* bytes, int length)
{
    const UTF8* cursor = reinterpret_cast<const UTF8*>(bytes);
    const UTF8* const end = cursor + (length > 0 ? length : 0);
    while (cursor < end)
    {
        const UTF8 lead = *cursor;
        int trailing;
        UTF32 value;
        UTF32 minimum;
        if (lead < 0x80)
        {
            ++cursor;
            continue;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            trailing = 1;
            value = lead & 0x1F;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            trailing = 2;
            value = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            trailing = 3;
            value = lead & 0x07;
            minimum = 0x10000;
        }
        else
            return false;
        // Tested before the continuation bytes are read; unlike in the converters, a cut-off
        // sequence makes the text invalid.
        if (end - cursor <= trailing)
            return false;
        for (int i = 1; i <= trailing; ++i)
        {
            if ((cursor[i] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (cursor[i] & 0x3F);
        }
        // Refuses overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that a three-byte form
        // must reach.
        if (value < minimum)
            return false;
        cursor += trailing + 1;
    }
    return true;
}
