#include "Runtime/Core/Hashing/Hash128.h"

#include "Runtime/Core/Hashing/SpookyV2.h"

namespace
{
constexpr char kHexDigits[] = "0123456789abcdef";

inline int HexValueOrZero(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}
} // namespace

void Hash128::Append(const void* data, size_t size)
{
    SpookyHash::Hash128(data, size, &hashData.u64[0], &hashData.u64[1]);
}

Hash128 ComputeHash128(const void* data, size_t size)
{
    Hash128 hash;
    hash.Append(data, size);
    return hash;
}

std::string Hash128ToString(const Hash128& hash)
{
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        text[2 * i] = kHexDigits[hash.hashData.bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[hash.hashData.bytes[i] & 15];
    }
    return text;
}

std::string Hash128ToString(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    Hash128 hash;
    hash.hashData.u32[0] = a;
    hash.hashData.u32[1] = b;
    hash.hashData.u32[2] = c;
    hash.hashData.u32[3] = d;
    return Hash128ToString(hash);
}

Hash128 StringToHash128(const char* text, size_t length)
{
    Hash128 hash;
    if (text == nullptr || length < 2)
        return hash;
    const size_t n = length / 2 < 16 ? length / 2 : 16;
    for (size_t i = 0; i < n; ++i)
        hash.hashData.bytes[i] = uint8_t(HexValueOrZero(text[2 * i]) * 16 + HexValueOrZero(text[2 * i + 1]));
    return hash;
}

Hash128 StringToHash128(const std::string& text)
{
    return StringToHash128(text.data(), text.size());
}
