#pragma once
// The MurmurHash family. Lengths are signed 32-bit byte counts as in the published functions;
// multi-byte words are read little-endian from buffers of any alignment. Pure and thread-safe.
// These have C++ linkage on purpose: a system library exports C symbols of the same names.
#include <cstdint>
#include <cstring>

uint32_t MurmurHash1(const void* key, int len, uint32_t seed);
uint32_t MurmurHash1Aligned(const void* key, int len, uint32_t seed);
uint32_t MurmurHash2(const void* key, int len, uint32_t seed);
uint64_t MurmurHash64A(const void* key, int len, uint64_t seed); // for 64-bit platforms
uint64_t MurmurHash64B(const void* key, int len, uint64_t seed); // for 32-bit platforms; differs from 64A
uint32_t MurmurHashNeutral2(const void* key, int len, uint32_t seed);
uint32_t MurmurHashAligned2(const void* key, int len, uint32_t seed);

void MurmurHash3_x86_32(const void* key, int len, uint32_t seed, void* out);  // 4 bytes
void MurmurHash3_x86_128(const void* key, int len, uint32_t seed, void* out); // 16 bytes
void MurmurHash3_x64_128(const void* key, int len, uint32_t seed, void* out); // 16 bytes

// MurmurHash2A inline: message and method names are hashed on every look-up by name, and a call
// with a per-byte tail cost as much as the hash. Whole words only: the tail is the last four bytes
// shifted, where the name has four.
namespace MurmurHashDetail
{
constexpr uint32_t kM2A = 0x5bd1e995;

inline uint32_t Word(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void Mix2A(uint32_t& h, uint32_t k)
{
    k *= kM2A;
    k ^= k >> 24;
    k *= kM2A;
    h *= kM2A;
    h ^= k;
}
} // namespace MurmurHashDetail

inline uint32_t MurmurHash2A(const void* key, int len, uint32_t seed)
{
    using namespace MurmurHashDetail;
    const unsigned char* data = static_cast<const unsigned char*>(key);
    const uint32_t l = uint32_t(len);
    uint32_t h = seed;
    uint32_t tail = 0;
    if (len >= 4)
    {
        const unsigned char* const end = data + len;
        for (const unsigned char* const last = end - 4; data <= last; data += 4)
            Mix2A(h, Word(data));
        // The bytes past the last whole word are the top ones of the word ending the key (none
        // when the length is a multiple of four: a shift by 32 in 64 bits).
        tail = uint32_t(uint64_t(Word(end - 4)) >> (32 - 8 * (l & 3)));
    }
    else
    {
        switch (len)
        {
        case 3:
            tail ^= uint32_t(data[2]) << 16;
            [[fallthrough]];
        case 2:
            tail ^= uint32_t(data[1]) << 8;
            [[fallthrough]];
        case 1:
            tail ^= data[0];
        }
    }
    Mix2A(h, tail);
    Mix2A(h, l);
    h ^= h >> 13;
    h *= kM2A;
    h ^= h >> 15;
    return h;
}
