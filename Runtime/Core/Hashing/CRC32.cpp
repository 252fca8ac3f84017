/*
 * Advances a 32-bit reflected CRC register over a buffer, choosing the fastest route the machine
 * and the length allow. CRCFeed gives FeedFolded the largest multiple of 16 bytes when the buffer
 * has at least 64 and the CPU has the instructions; FeedSliced takes what is left eight bytes at a
 * time and passes the last 0 to 7 to FeedBytes. All three take and return the same plain register,
 * so the split between them does not affect the result. The complement steps stay in CRCBegin and
 * CRCDone.
 */
#include "Runtime/Core/Hashing/CRC32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// kTables[0] is the per-byte table that defines the checksum; kTables[1..7] let eight bytes be
// folded per step (slicing by eight), giving the same register.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables()
{
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        // Runs the register over one byte, lowest bit first. For i = 128 seven plain shifts bring
        // c to 1 and the eighth gives 0xEDB88320, so t[0][128] is the polynomial itself.
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[0][i] = c;
    }
    // t[s][i] is t[s - 1][i] pushed through one more zero byte, that is, the effect of byte i with
    // s bytes after it. t[0] must be complete first, because any of its entries may be looked up.
    for (uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables kTables = MakeTables();

uint32_t FeedBytes(uint32_t crc, const uint8_t* p, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kTables[0][(crc ^ p[i]) & 0xFF];
    return crc;
}

uint32_t FeedSliced(uint32_t crc, const uint8_t* p, size_t length)
{
    while (length >= 8)
    {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        // The register lines up with the next four message bytes, so it is xored into those; after
        // eight bytes nothing else of it remains.
        lo ^= crc;
        // The table number is the count of bytes that follow in the block: p[0] has seven after it
        // and uses kTables[7], p[7] has none and uses kTables[0].
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    return FeedBytes(crc, p, length);
}

#if defined(__x86_64__)
// Carry-less multiplication folding of 64-byte blocks down to the same 32-bit register. length is
// at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t FeedFolded(uint32_t crc, const uint8_t* buf, size_t length)
{
    // The 16-byte alignment is required by _mm_load_si128.
    alignas(16) static const uint64_t k1k2[] = {0x0154442bd4ull, 0x01c6e41596ull};
    alignas(16) static const uint64_t k3k4[] = {0x01751997d0ull, 0x00ccaa009eull};
    alignas(16) static const uint64_t k5k0[] = {0x0163cd6124ull, 0x0000000000ull};
    alignas(16) static const uint64_t poly[] = {0x01db710641ull, 0x01f7011641ull};

    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    buf += 64;
    length -= 64;

    while (length >= 64)
    {
        // 0x00 multiplies the low halves and 0x11 the high halves. The low products are taken
        // first because the high ones overwrite x1 to x4.
        const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        const __m128i x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
        const __m128i x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
        const __m128i x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
        x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
        x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
        const __m128i y5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
        const __m128i y6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
        const __m128i y7 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), y5);
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), y6);
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), y7);
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), y8);
        buf += 64;
        length -= 64;
    }

    // Fold the four lanes into one.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    // Each step carries the running lane 16 bytes forward onto the next, in message order: x1 onto
    // x2, then x3, then x4.
    __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x3), x5);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x4), x5);

    while (length >= 16)
    {
        x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf));
        x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
        buf += 16;
        length -= 16;
    }

    // 128 bits to 64, then Barrett reduction to 32.
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    x3 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_srli_si128(x1, 8);
    x1 = _mm_xor_si128(x1, x2);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, x3);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);

    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_and_si128(x1, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
    x2 = _mm_and_si128(x2, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // The xor leaves the remainder in the second 32-bit lane. This extract is the SSE4.1
    // instruction that HasCarrylessMultiply tests for.
    return uint32_t(_mm_extract_epi32(x1, 1));
}

bool HasCarrylessMultiply()
{
    static const bool s_Has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return s_Has;
}
#endif
} // namespace

uint32_t CRCFeed(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    if (length >= 64 && HasCarrylessMultiply())
    {
        // For length 100 folded is 96, and the last 4 bytes go through the tables.
        const size_t folded = length & ~size_t(15);
        crc = FeedFolded(crc, p, folded);
        p += folded;
        length -= folded;
    }
#endif
    return FeedSliced(crc, p, length);
}
