/*
 * Chains buffers into a 16-byte hash through SpookyHash and converts hashes to and from hex text.
 * Text is read two digits a byte in storage order, high digit first.
 */
#include "Runtime/Core/Hashing/Hash128.h"

#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
// Hash texts are read leniently: characters that are not hex digits count as 0.
int HexValueOrZero(char c)
{
    const int value = HexDigitValue(c);
    return value < 0 ? 0 : value;
}
} // namespace

void Hash128::Append(const void* data, size_t size)
{
    // The two words are both the seeds read and the place the result is written.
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
    return BytesToHexString(hash.hashData.bytes, 16);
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
    // An odd last digit is dropped: length 5 gives n = 2, which fills bytes 0 and 1 and leaves the
    // other 14 zero from the constructor.
    const size_t n = length / 2 < 16 ? length / 2 : 16;
    for (size_t i = 0; i < n; ++i)
        hash.hashData.bytes[i] = uint8_t(HexValueOrZero(text[2 * i]) * 16 + HexValueOrZero(text[2 * i + 1]));
    return hash;
}

Hash128 StringToHash128(const std::string& text)
{
    return StringToHash128(text.data(), text.size());
}
