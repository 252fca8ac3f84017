#pragma once
// Conversion between UTF-8, UTF-16 and UTF-32 with the engine's policy: the engine's UTF-16 stays in
// the Basic Multilingual Plane (characters beyond it become U+FFFD, never surrogate pairs), while
// UTF-32 keeps every decoded value. All functions are thread-safe and allocate only where an
// array or string is passed.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

typedef uint8_t UTF8;
typedef uint16_t UTF16;
typedef unsigned long UTF32; // a 32-bit value in a machine-word slot

enum ConversionResult
{
    conversionOK = 0,    // everything converted
    sourceExhausted = 1, // a multi-byte sequence is cut off by the end of the input
    targetExhausted = 2, // the next character does not fit before the target end
    sourceIllegal = 3    // an ill-formed sequence
};

enum ConversionFlags
{
    strictConversion = 0,
    lenientConversion = 1
};

// Pointer forms: both pointers are advanced past what was converted, also on failure. The two
// readers of UTF-8 do not consult the target end: the caller provides one unit per input byte
// (units past the returned target pointer may be overwritten within that room).
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);

// Convenience forms, the ones the engine calls. Readers of UTF-8 are lenient, drop a sequence cut
// off at the end and fail (count 0, empty result) only on an ill-formed sequence. Writers of UTF-8
// never fail. Caller buffers: byteCount units for the readers, 4 x count bytes for the writers.
bool ConvertUTF8toUTF16(const char* utf8, int byteCount, UTF16* target, int& unitCount);
bool ConvertUTF8toUTF16(const char* utf8, int byteCount, dynamic_array<UTF16>& units);
bool ConvertUTF16toUTF8(const UTF16* units, int count, char* target, int& byteCount);
bool ConvertUTF8toUTF32(const char* utf8, int byteCount, UTF32* target, int& unitCount);
bool ConvertUTF8toUTF32(const char* utf8, int byteCount, dynamic_array<UTF32>& units);
bool ConvertUTF32toUTF8(const UTF32* units, int count, char* target, int& byteCount);

// Forms over the engine's byte strings (any string with size, data and resize).
template<typename String>
bool ConvertUTF8toUTF16(const String& utf8, dynamic_array<UTF16>& units)
{
    return ConvertUTF8toUTF16(utf8.data(), int(utf8.size()), units);
}

template<typename String>
bool ConvertUTF8toUTF32(const String& utf8, dynamic_array<UTF32>& units)
{
    return ConvertUTF8toUTF32(utf8.data(), int(utf8.size()), units);
}

template<typename String>
bool ConvertUTF16toUTF8(const UTF16* units, int count, String& utf8)
{
    utf8.resize(count > 0 ? size_t(count) * 4 : 0);
    int written = 0;
    if (count > 0)
        ConvertUTF16toUTF8(units, count, &utf8[0], written);
    utf8.resize(size_t(written));
    return true;
}

template<typename String>
bool ConvertUTF16toUTF8(const dynamic_array<UTF16>& units, String& utf8)
{
    return ConvertUTF16toUTF8(units.data(), int(units.size()), utf8);
}

template<typename String>
bool ConvertUTF32toUTF8(const dynamic_array<UTF32>& units, String& utf8)
{
    const int count = int(units.size());
    utf8.resize(size_t(count) * 4);
    int written = 0;
    if (count > 0)
        ConvertUTF32toUTF8(units.data(), count, &utf8[0], written);
    utf8.resize(size_t(written));
    return true;
}

// Well-formed sequences of 1 to 4 bytes without overlong forms. Surrogate values and values above
// U+10FFFF are not rejected here.
bool IsStringValidUTF8(const char* bytes, int length);
