#pragma once
// Free functions on 8-bit text. Text is bytes: UTF-8 passes through untouched, case folding covers
// the ASCII letters only and nothing depends on the process locale. None of them logs; bad input
// shows in the result. All are thread-safe (no shared state).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/stl_allocator.h"

// A standard byte string charged to the TempAlloc label.
using TempString = std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTempAlloc, 16>>;

inline char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
inline char ToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}
// The whitespace set: tab, line feed, vertical tab, form feed, carriage return and space.
inline bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// --- Comparison (no allocation) -------------------------------------------------------------
bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
inline bool EndsWith(const std::string& text, const std::string& suffix)
{
    return EndsWith(text.c_str(), text.size(), suffix.c_str(), suffix.size());
}
// Difference of the first differing bytes as unsigned values, 0 when equal.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t n);
inline int StrICmp(const std::string& a, const std::string& b)
{
    return StrICmp(a.c_str(), b.c_str());
}
// Whether the first `length` bytes of a and b are the same; reads those bytes only. Inline and by
// words: keys of a few dozen bytes (names looked up by the frame) cost less than a call to memcmp.
inline bool BytesEqual(const char* a, const char* b, size_t length)
{
    const auto word = [](const char* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    const auto half = [](const char* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (length >= 8)
    {
        // Whole words from the start, then the word ending the bytes (it may overlap the last one).
        for (size_t i = 0; i + 8 < length; i += 8)
            if (word(a + i) != word(b + i))
                return false;
        return word(a + length - 8) == word(b + length - 8);
    }
    if (length >= 4)
        return half(a) == half(b) && half(a + length - 4) == half(b + length - 4);
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// --- Building and changing text -------------------------------------------------------------
std::string Append(const char* a, const std::string& b);
std::string Append(const char* a, const char* b);
std::string Append(const std::string& a, const char* b);
// a, then the separator only when both parts are non-empty, then b.
TempString ConcatWithSeparator(const TempString& a, char separator, const TempString& b);
// The text between the first and the last byte that is not in chars.
std::string Trim(const std::string& text, const std::string& chars = " \t");
std::string TrimChars(const std::string& text, const std::string& chars);
std::string StripAllWhitespace(const std::string& text);
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);
void ToLowerInplace(std::string& text);

// Replaces every occurrence of from by to at or after start, scanning left to right; replaced
// text is not scanned again. Works for any standard-like string type.
template<typename StringType>
void replace_string(StringType& text, const char* from, size_t fromLength, const char* to, size_t toLength,
                    size_t start = 0)
{
    if (fromLength == 0 || start > text.size())
        return;
    if (fromLength == 1 && toLength == 1)
    {
        const char f = from[0], t = to[0];
        for (size_t i = start; i < text.size(); ++i)
        {
            if (text[i] == f)
                text[i] = t;
        }
        return;
    }
    StringType result(text.data(), start);
    size_t pos = start;
    while (true)
    {
        const size_t found = text.find(from, pos, fromLength);
        if (found == StringType::npos)
            break;
        result.append(text.data() + pos, found - pos);
        result.append(to, toLength);
        pos = found + fromLength;
    }
    if (pos == start)
        return; // nothing found
    result.append(text.data() + pos, text.size() - pos);
    text.swap(result);
}
template<typename StringType>
void replace_string(StringType& text, const StringType& from, const StringType& to, size_t start = 0)
{
    replace_string(text, from.data(), from.size(), to.data(), to.size(), start);
}
template<typename StringType>
void replace_string(StringType& text, const char* from, const char* to, size_t start = 0)
{
    replace_string(text, from, std::char_traits<char>::length(from), to, std::char_traits<char>::length(to), start);
}

// In place: backslash, carriage return and line feed become "\\\\", "\\r" and "\\n", and back.
void EncodeStringWithNewlines(std::string& text);
void DecodeStringWithNewlines(std::string& text);

// --- Splitting -------------------------------------------------------------------------------
// Appends the non-empty segments between separators. maxTokens of 2 or more makes the rest after
// maxTokens - 1 tokens the last token unchanged; 1 keeps the whole text; 0 or less: no limit.
void Split(const std::string& text, char separator, std::vector<std::string>& tokens, int maxTokens = 0);
void Split(const std::string& text, const char* separators, std::vector<std::string>& tokens, int maxTokens = 0);
// Whitespace-separated tokens; double quotes group and are removed ("" alone gives an empty token).
void SplitRespectQuotes(const std::string& text, std::vector<std::string>& tokens);

// --- Numbers ---------------------------------------------------------------------------------
// Digits, a sign only first, at most one '.' or ',' in total, at least one digit.
bool IsStringNumber(const char* text);
bool IsStringNumber(const std::string& text);
// The decimal number at the start of text (leading white space, an optional sign, digits); 0 when
// there are no digits. A number outside 32 bits gives the nearest limit: it never wraps.
int StringToInt(const char* text);
// The same, for text from outside: false (value untouched) when the number does not fit 32 bits,
// so the caller can refuse it.
bool StringToIntChecked(const char* text, int& value);
uint32_t StringToUInt32(const char* text);
uint64_t StringToUInt64(const char* text);
inline int StringToInt(const std::string& text)
{
    return StringToInt(text.c_str());
}
std::string IntToString(int value);
std::string UnsignedIntToString(unsigned value);
std::string Int64ToString(long long value);
std::string UnsignedInt64ToString(unsigned long long value);
std::string DoubleToString(double value);
// "NaN", "-Infinity" and "Infinity" for those values, else the value printed with format.
std::string FloatToString(float value, const char* format = "%f");
// Optional sign, digits, optionally '.' and digits; no exponent, no whitespace. consumed may be null.
float SimpleStringToFloat(const char* text, int* consumed = nullptr);

// --- Hexadecimal and digests -----------------------------------------------------------------
// The value of one hexadecimal digit of either case, or -1 for any other character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// Reads up to 2 * byteCount hexadecimal characters, stopping at the terminator; bytes past the
// text's end are left as they were. A character that is not a hex digit gives a nibble of 0.
// Returns the number of bytes fully read.
size_t HexStringToBytes(const char* text, size_t byteCount, void* out);
// Writes 2 * byteCount lowercase characters, high nibble first, and no terminator.
void BytesToHexString(const void* data, size_t byteCount, char* out);
std::string BytesToHexString(const void* data, size_t byteCount);
std::string SHA1ToString(const uint8_t digest[20]);
std::string MD5ToString(const uint8_t digest[16]);

// --- Hash and fill ---------------------------------------------------------------------------
// FNV-1a over sign-extended bytes followed by a final mix (input axis names use it).
uint32_t FNVHash(const char* text);
// Fills byteCount bytes with pattern in memory order (least significant byte first).
void memset32(void* destination, uint32_t pattern, size_t byteCount);
