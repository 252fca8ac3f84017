#include "Runtime/Core/Utilities/TavloGUID.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

namespace
{
constexpr char kHexDigits[] = "0123456789abcdef";

// Digit values, -1 for anything else; a constant table so concurrent parses share nothing mutable.
constexpr std::array<int8_t, 256> MakeHexTable()
{
    std::array<int8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = int8_t(i);
    for (int i = 0; i < 6; ++i)
    {
        t['a' + i] = int8_t(10 + i);
        t['A' + i] = int8_t(10 + i);
    }
    return t;
}
constexpr std::array<int8_t, 256> kHexTable = MakeHexTable();

bool ReadRandomBytes(void* out, size_t size)
{
    uint8_t* p = static_cast<uint8_t*>(out);
    while (size > 0)
    {
        const ssize_t got = getrandom(p, size, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += got;
        size -= size_t(got);
    }
    return true;
}
} // namespace

void TavloGUID::Init()
{
    uint8_t bytes[16];
    if (!ReadRandomBytes(bytes, sizeof(bytes)))
    {
        char message[128];
        snprintf(message, sizeof(message), "Failed to generate a GUID: %s", strerror(errno));
        ErrorString(message);
        data[0] = data[1] = data[2] = data[3] = 0;
        return;
    }
    // The UUID bytes in order, marked as a random (version 4, RFC 4122 variant) UUID.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    memcpy(data, bytes, sizeof(bytes));
}

bool TavloGUID::operator<(const TavloGUID& o) const
{
    for (int i = 0; i < 4; ++i)
        if (data[i] != o.data[i])
            return data[i] < o.data[i];
    return false;
}

void GUIDToString(const TavloGUID& guid, char* out)
{
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 8; ++k)
            out[8 * i + k] = kHexDigits[(guid.data[i] >> (4 * k)) & 15];
}

std::string GUIDToString(const TavloGUID& guid)
{
    std::string text(32, '0');
    GUIDToString(guid, text.data());
    return text;
}

std::string GUIDToStringWithHyphens(const TavloGUID& guid)
{
    const std::string s = GUIDToString(guid);
    return s.substr(0, 8) + "-" + s.substr(8, 4) + "-" + s.substr(12, 4) + "-" + s.substr(16, 4) + "-" +
           s.substr(20, 12);
}

bool CompareGUIDStringLess(const TavloGUID& a, const TavloGUID& b)
{
    char ta[32], tb[32];
    GUIDToString(a, ta);
    GUIDToString(b, tb);
    return memcmp(ta, tb, 32) < 0;
}

TavloGUID StringToGUID(const char* text, size_t length)
{
    TavloGUID guid;
    if (text == nullptr || length != 32)
        return guid;
    uint32_t words[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        for (int k = 0; k < 8; ++k)
        {
            const int v = kHexTable[uint8_t(text[8 * i + k])];
            if (v < 0)
                return guid;
            words[i] |= uint32_t(v) << (4 * k);
        }
    }
    return TavloGUID(words[0], words[1], words[2], words[3]);
}

TavloGUID StringToGUID(const std::string& text)
{
    return StringToGUID(text.data(), text.size());
}
