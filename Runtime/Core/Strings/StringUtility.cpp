#include "Runtime/Core/Strings/StringUtility.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool BeginsWith(const char* text, const char* prefix)
{
    while (*prefix != 0)
    {
        if (*text++ != *prefix++)
            return false;
    }
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    while (*prefix != 0)
    {
        if (ToLower(*text++) != ToLower(*prefix++))
            return false;
    }
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return strncmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return StrNICmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

int StrCmp(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
}

int StrICmp(const char* a, const char* b)
{
    while (*a != 0 && ToLower(*a) == ToLower(*b))
    {
        ++a;
        ++b;
    }
    return int(static_cast<unsigned char>(ToLower(*a))) - int(static_cast<unsigned char>(ToLower(*b)));
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char ca = static_cast<unsigned char>(ToLower(a[i]));
        const unsigned char cb = static_cast<unsigned char>(ToLower(b[i]));
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
    return 0;
}

namespace
{
std::string AppendParts(const char* a, size_t aLength, const char* b, size_t bLength)
{
    std::string result;
    result.reserve(aLength + bLength);
    result.append(a, aLength);
    result.append(b, bLength);
    return result;
}
} // namespace

std::string Append(const char* a, const std::string& b)
{
    return AppendParts(a, strlen(a), b.data(), b.size());
}

std::string Append(const char* a, const char* b)
{
    return AppendParts(a, strlen(a), b, strlen(b));
}

std::string Append(const std::string& a, const char* b)
{
    return AppendParts(a.data(), a.size(), b, strlen(b));
}

TempString ConcatWithSeparator(const TempString& a, char separator, const TempString& b)
{
    TempString result;
    result.reserve(a.size() + 1 + b.size());
    result += a;
    if (!a.empty() && !b.empty())
        result += separator;
    result += b;
    return result;
}

std::string TrimChars(const std::string& text, const std::string& chars)
{
    const size_t first = text.find_first_not_of(chars);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

std::string Trim(const std::string& text, const std::string& chars)
{
    return TrimChars(text, chars);
}

std::string StripAllWhitespace(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        if (!IsSpace(c))
            result += c;
    }
    return result;
}

std::string ToLower(const std::string& text)
{
    std::string result(text);
    ToLowerInplace(result);
    return result;
}

std::string ToUpper(const std::string& text)
{
    std::string result(text);
    for (char& c : result)
        c = ToUpper(c);
    return result;
}

void ToLowerInplace(std::string& text)
{
    for (char& c : text)
        c = ToLower(c);
}

void EncodeStringWithNewlines(std::string& text)
{
    const size_t end = strlen(text.c_str());
    if (text.find_first_of("\\\r\n") >= end)
        return;
    std::string result;
    result.reserve(end + 8);
    for (size_t i = 0; i < end; ++i)
    {
        const char c = text[i];
        if (c == '\\')
            result += "\\\\";
        else if (c == '\r')
            result += "\\r";
        else if (c == '\n')
            result += "\\n";
        else
            result += c;
    }
    text.swap(result);
}

void DecodeStringWithNewlines(std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size())
        {
            result += c;
            continue;
        }
        const char next = text[++i];
        if (next == '\\')
            result += '\\';
        else if (next == 'n')
            result += '\n';
        else if (next == 'r')
            result += '\r';
        else
            result += next;
    }
    text.swap(result);
}

namespace
{
template<typename IsSeparator>
void SplitBy(const std::string& text, IsSeparator isSeparator, std::vector<std::string>& tokens, int maxTokens)
{
    if (maxTokens == 1)
    {
        if (!text.empty())
            tokens.push_back(text);
        return;
    }
    int left = maxTokens > 0 ? maxTokens : 0;
    size_t start = 0;
    const size_t size = text.size();
    while (start < size)
    {
        size_t end = start;
        while (end < size && !isSeparator(text[end]))
            ++end;
        if (end > start)
        {
            tokens.push_back(text.substr(start, end - start));
            if (left > 0 && --left == 1)
            {
                if (end + 1 < size)
                    tokens.push_back(text.substr(end + 1));
                return;
            }
        }
        start = end + 1;
    }
}
} // namespace

void Split(const std::string& text, char separator, std::vector<std::string>& tokens, int maxTokens)
{
    SplitBy(
        text, [separator](char c) { return c == separator; }, tokens, maxTokens);
}

void Split(const std::string& text, const char* separators, std::vector<std::string>& tokens, int maxTokens)
{
    SplitBy(
        text, [separators](char c) { return c != 0 && strchr(separators, c) != nullptr; }, tokens, maxTokens);
}

void SplitRespectQuotes(const std::string& text, std::vector<std::string>& tokens)
{
    size_t pos = 0;
    const size_t size = text.size();
    while (pos < size)
    {
        while (pos < size && IsSpace(text[pos]))
            ++pos;
        if (pos >= size)
            return;
        bool quoted = false;
        std::string token;
        while (pos < size && (quoted || !IsSpace(text[pos])))
        {
            if (text[pos] == '"')
                quoted = !quoted;
            else
                token += text[pos];
            ++pos;
        }
        tokens.push_back(token);
        ++pos;
    }
}

bool IsStringNumber(const char* text)
{
    bool digit = false;
    bool separator = false;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        const char c = text[i];
        if (IsDigit(c))
            digit = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if ((c == '.' || c == ',') && !separator)
            separator = true;
        else
            return false;
    }
    return digit;
}

bool IsStringNumber(const std::string& text)
{
    return IsStringNumber(text.c_str());
}

namespace
{
// Read as 64 bits (saturating there), so the 32-bit range is checked on the number itself.
long long LeadingDecimal(const char* text)
{
    return strtoll(text, nullptr, 10);
}
} // namespace

int StringToInt(const char* text)
{
    const long long value = LeadingDecimal(text);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

bool StringToIntChecked(const char* text, int& value)
{
    const long long number = LeadingDecimal(text);
    if (number > INT_MAX || number < INT_MIN)
        return false;
    value = int(number);
    return true;
}

uint32_t StringToUInt32(const char* text)
{
    return uint32_t(strtoul(text, nullptr, 10));
}

uint64_t StringToUInt64(const char* text)
{
    return uint64_t(strtoull(text, nullptr, 10));
}

namespace
{
template<typename T>
std::string PrintNumber(const char* format, T value)
{
    char buffer[64];
    const int n = snprintf(buffer, sizeof(buffer), format, value);
    if (n < 0)
        return std::string();
    if (size_t(n) < sizeof(buffer))
        return std::string(buffer, size_t(n));
    std::string result(size_t(n), '\0');
    snprintf(result.data(), size_t(n) + 1, format, value);
    return result;
}
} // namespace

std::string IntToString(int value)
{
    return PrintNumber("%i", value);
}

std::string UnsignedIntToString(unsigned value)
{
    return PrintNumber("%u", value);
}

std::string Int64ToString(long long value)
{
    return PrintNumber("%lli", value);
}

std::string UnsignedInt64ToString(unsigned long long value)
{
    return PrintNumber("%llu", value);
}

std::string DoubleToString(double value)
{
    return PrintNumber("%f", value);
}

std::string FloatToString(float value, const char* format)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    return PrintNumber(format, double(value));
}

float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    while (IsDigit(*p))
        value = value * 10.0 + double(*p++ - '0');
    if (*p == '.')
    {
        ++p;
        double weight = 1.0;
        while (IsDigit(*p))
        {
            weight *= 0.1;
            value += double(*p++ - '0') * weight;
        }
    }
    if (consumed != nullptr)
        *consumed = int(p - text);
    const float result = float(value);
    return negative ? -result : result;
}

namespace
{
// Characters that are not hex digits read as 0.
int HexNibble(char c)
{
    const int value = HexDigitValue(c);
    return value < 0 ? 0 : value;
}
} // namespace

size_t HexStringToBytes(const char* text, size_t byteCount, void* out)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < byteCount; ++i)
    {
        if (text[0] == 0 || text[1] == 0)
            return i;
        bytes[i] = uint8_t((HexNibble(text[0]) << 4) | HexNibble(text[1]));
        text += 2;
    }
    return byteCount;
}

void BytesToHexString(const void* data, size_t byteCount, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < byteCount; ++i)
    {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
}

std::string BytesToHexString(const void* data, size_t byteCount)
{
    std::string result(byteCount * 2, '\0');
    BytesToHexString(data, byteCount, result.data());
    return result;
}

std::string SHA1ToString(const uint8_t digest[20])
{
    return BytesToHexString(digest, 20);
}

std::string MD5ToString(const uint8_t digest[16])
{
    return BytesToHexString(digest, 16);
}

uint32_t FNVHash(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    for (; *text != 0; ++text)
    {
        // Bytes are taken as signed chars, so the hashes of non-ASCII names stay what they always were.
        h ^= uint32_t(int32_t(static_cast<signed char>(*text)));
        h *= 16777619u;
    }
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    return h;
}

void memset32(void* destination, uint32_t pattern, size_t byteCount)
{
    uint8_t bytesOfPattern[4] = {uint8_t(pattern), uint8_t(pattern >> 8), uint8_t(pattern >> 16),
                                 uint8_t(pattern >> 24)};
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t words = byteCount / 4;
    for (size_t i = 0; i < words; ++i)
        memcpy(out + 4 * i, bytesOfPattern, 4);
    for (size_t i = words * 4; i < byteCount; ++i)
        out[i] = bytesOfPattern[i & 3];
}
