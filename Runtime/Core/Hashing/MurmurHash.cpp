/*
 * Hashes a byte buffer with a seed into 32, 64 or 128 bits, without shared state. The functions
 * follow one plan: mix whole words or blocks into the state, fold in the leftover bytes through a
 * switch that falls from the highest byte down, then scramble the state so that late input reaches
 * all of it. MMix2 is the word step of the second-generation functions, while FMix32 and FMix64
 * finish the third-generation ones. The older functions mix the length in at the start, the
 * MurmurHash3 ones at the end. Constants, shifts and step order are part of the result, so
 * changing one changes the hashes.
 */
#include "Runtime/Core/Hashing/MurmurHash.h"

#include <cstring>

// The rounds keep the published layout, one line per step, so they can be checked against it.
// clang-format off
namespace
{
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// r must be 1 to 31, since r = 0 would shift by 32, which is undefined. The callers pass constants
// from 13 to 19.
inline uint32_t Rotl32(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

inline uint64_t Rotl64(uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// Multiplication carries changes only upward, so the shifts in between bring high bits back down.
// Each step can be undone, so different inputs give different outputs, and 0 stays 0.
inline uint32_t FMix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

// The 64-bit counterpart of FMix32, with the same properties: one output for one input, and 0 maps
// to 0.
inline uint64_t FMix64(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

constexpr uint32_t kM2 = 0x5bd1e995;
constexpr int kR2 = 24;

// The word is scrambled on its own before it meets the state. Multiplying h before the xor makes
// the order of words count; a zero word still multiplies h.
inline void MMix2(uint32_t& h, uint32_t k)
{
    k *= kM2;
    k ^= k >> kR2;
    k *= kM2;
    h *= kM2;
    h ^= k;
}
}

uint32_t MurmurHash1(const void* key, int len, uint32_t seed)
{
    const uint32_t m = 0xc6a4a793;
    const int r = 16;
    const uint8_t* data = static_cast<const uint8_t*>(key);
    // Starting from the length separates keys that differ only in trailing zero bytes. The
    // unsigned cast lets the product wrap without signed overflow.
    uint32_t h = seed ^ (uint32_t(len) * m);
    while (len >= 4)
    {
        h += Load32(data);
        h *= m;
        h ^= h >> 16;
        data += 4;
        len -= 4;
    }
    // 0 to 3 bytes are left. Tail bytes 01 02 03 add 0x030000, 0x0200 and 0x01, so they count as
    // the little-endian number 0x030201. The multiply sits in case 1, which each longer tail falls
    // into; with no tail it is skipped.
    switch (len)
    {
    case 3: h += uint32_t(data[2]) << 16; [[fallthrough]];
    case 2: h += uint32_t(data[1]) << 8; [[fallthrough]];
    case 1:
        h += data[0];
        h *= m;
        h ^= h >> r;
    }
    // The last word has had just one round, so these steps spread it over the whole result.
    h *= m;
    h ^= h >> 10;
    h *= m;
    h ^= h >> 17;
    return h;
}

// Reading through memcpy is already alignment-safe, so the aligned form shares the body.
uint32_t MurmurHash1Aligned(const void* key, int len, uint32_t seed)
{
    return MurmurHash1(key, len, seed);
}

uint32_t MurmurHash2(const void* key, int len, uint32_t seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    uint32_t h = seed ^ uint32_t(len);
    while (len >= 4)
    {
        MMix2(h, Load32(data));
        data += 4;
        len -= 4;
    }
    // The tail is xored in without the scrambling that MMix2 gives whole words, and then gets one
    // multiply.
    switch (len)
    {
    case 3: h ^= uint32_t(data[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(data[1]) << 8; [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= kM2;
    }
    h ^= h >> 13;
    h *= kM2;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64A(const void* key, int len, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    const int r = 47;
    const uint8_t* data = static_cast<const uint8_t*>(key);
    // The length is widened before the multiply so that the product fills all 64 bits of the
    // state.
    uint64_t h = seed ^ (uint64_t(int64_t(len)) * m);
    // For len 21 end is data + 16. The loop stops there with data at the tail, and len & 7 is the
    // 5 bytes left.
    const uint8_t* end = data + (len / 8) * 8;
    for (; data != end; data += 8)
    {
        uint64_t k = Load64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    // The tail bytes form a little-endian number of up to 56 bits; a length that is a multiple of
    // 8 skips both the xor and the multiply.
    switch (len & 7)
    {
    case 7: h ^= uint64_t(data[6]) << 48; [[fallthrough]];
    case 6: h ^= uint64_t(data[5]) << 40; [[fallthrough]];
    case 5: h ^= uint64_t(data[4]) << 32; [[fallthrough]];
    case 4: h ^= uint64_t(data[3]) << 24; [[fallthrough]];
    case 3: h ^= uint64_t(data[2]) << 16; [[fallthrough]];
    case 2: h ^= uint64_t(data[1]) << 8; [[fallthrough]];
    case 1:
        h ^= uint64_t(data[0]);
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

uint64_t MurmurHash64B(const void* key, int len, uint64_t seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    // Two 32-bit hashes run side by side, each seeded with one half of the seed. The length enters
    // h1 only and reaches h2 in the final cross-mixing.
    uint32_t h1 = uint32_t(seed) ^ uint32_t(len);
    uint32_t h2 = uint32_t(seed >> 32);
    while (len >= 8)
    {
        MMix2(h1, Load32(data));
        MMix2(h2, Load32(data + 4));
        data += 8;
        len -= 8;
    }
    // A leftover word goes to h1 and the last bytes to h2: len 15 is one pair of words, one word
    // for h1 and three bytes for h2.
    if (len >= 4)
    {
        MMix2(h1, Load32(data));
        data += 4;
        len -= 4;
    }
    switch (len)
    {
    case 3: h2 ^= uint32_t(data[2]) << 16; [[fallthrough]];
    case 2: h2 ^= uint32_t(data[1]) << 8; [[fallthrough]];
    case 1:
        h2 ^= data[0];
        h2 *= kM2;
    }
    // Until here h1 and h2 have seen different parts of the key. Each step feeds one into the
    // other, so both halves of the result depend on the whole key.
    h1 ^= h2 >> 18;
    h1 *= kM2;
    h2 ^= h1 >> 22;
    h2 *= kM2;
    h1 ^= h2 >> 17;
    h1 *= kM2;
    h2 ^= h1 >> 19;
    h2 *= kM2;
    return (uint64_t(h1) << 32) | h2;
}

uint32_t MurmurHashNeutral2(const void* key, int len, uint32_t seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    uint32_t h = seed ^ uint32_t(len);
    while (len >= 4)
    {
        // Building the word with shifts makes it independent of the machine's byte order: bytes 78
        // 56 34 12 give 0x12345678. On a little-endian machine the result equals that of
        // MurmurHash2.
        const uint32_t k = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                           uint32_t(data[3]) << 24;
        MMix2(h, k);
        data += 4;
        len -= 4;
    }
    switch (len)
    {
    case 3: h ^= uint32_t(data[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(data[1]) << 8; [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= kM2;
    }
    h ^= h >> 13;
    h *= kM2;
    h ^= h >> 15;
    return h;
}

uint32_t MurmurHashAligned2(const void* key, int len, uint32_t seed)
{
    return MurmurHash2(key, len, seed);
}

void MurmurHash3_x86_32(const void* key, int len, uint32_t seed, void* out)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    const int nblocks = len / 4;
    const uint32_t c1 = 0xcc9e2d51;
    const uint32_t c2 = 0x1b873593;
    uint32_t h1 = seed;
    for (int i = 0; i < nblocks; ++i)
    {
        uint32_t k1 = Load32(data + i * 4);
        k1 *= c1;
        k1 = Rotl32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
        h1 = Rotl32(h1, 13);
        h1 = h1 * 5 + 0xe6546b64;
    }
    const uint8_t* tail = data + nblocks * 4;
    // This k1 is separate from the one inside the loop and starts at 0, so the tail bytes can be
    // xored into place.
    uint32_t k1 = 0;
    switch (len & 3)
    {
    case 3: k1 ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        // The tail gets the same scrambling as a whole word, but h1 is not rotated and multiplied
        // afterwards.
        k1 ^= tail[0];
        k1 *= c1;
        k1 = Rotl32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
    }
    // An empty key with seed 0 leaves h1 at 0, and FMix32 keeps it there, so the result is 0.
    h1 ^= uint32_t(len);
    h1 = FMix32(h1);
    // memcpy lets out have any alignment; it needs room for 4 bytes.
    memcpy(out, &h1, 4);
}

void MurmurHash3_x86_128(const void* key, int len, uint32_t seed, void* out)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    const int nblocks = len / 16;
    // The four lanes start equal and are driven apart by their different constants and rotations.
    uint32_t h1 = seed, h2 = seed, h3 = seed, h4 = seed;
    const uint32_t c1 = 0x239b961b;
    const uint32_t c2 = 0xab0e9789;
    const uint32_t c3 = 0x38b34ae5;
    const uint32_t c4 = 0xa1e38b93;

    for (int i = 0; i < nblocks; ++i)
    {
        const uint8_t* b = data + i * 16;
        uint32_t k1 = Load32(b), k2 = Load32(b + 4), k3 = Load32(b + 8), k4 = Load32(b + 12);

        // Each lane takes in its neighbour after its own word, and h4 adds the h1 already updated
        // in this block, so the lines cannot be reordered.
        k1 *= c1; k1 = Rotl32(k1, 15); k1 *= c2; h1 ^= k1;
        h1 = Rotl32(h1, 19); h1 += h2; h1 = h1 * 5 + 0x561ccd1b;
        k2 *= c2; k2 = Rotl32(k2, 16); k2 *= c3; h2 ^= k2;
        h2 = Rotl32(h2, 17); h2 += h3; h2 = h2 * 5 + 0x0bcaa747;
        k3 *= c3; k3 = Rotl32(k3, 17); k3 *= c4; h3 ^= k3;
        h3 = Rotl32(h3, 15); h3 += h4; h3 = h3 * 5 + 0x96cd1c35;
        k4 *= c4; k4 = Rotl32(k4, 18); k4 *= c1; h4 ^= k4;
        h4 = Rotl32(h4, 13); h4 += h1; h4 = h4 * 5 + 0x32ac3b17;
    }

    const uint8_t* tail = data + nblocks * 16;
    uint32_t k1 = 0, k2 = 0, k3 = 0, k4 = 0;
    // Cases 13, 9, 5 and 1 finish a lane and fall into the next. With 10 bytes left, k3 takes
    // tail[9] and tail[8] and is mixed into h3, then k2 and k1 take four bytes each; k4 and h4 are
    // not touched.
    switch (len & 15)
    {
    case 15: k4 ^= uint32_t(tail[14]) << 16; [[fallthrough]];
    case 14: k4 ^= uint32_t(tail[13]) << 8; [[fallthrough]];
    case 13:
        k4 ^= uint32_t(tail[12]);
        k4 *= c4; k4 = Rotl32(k4, 18); k4 *= c1; h4 ^= k4;
        [[fallthrough]];
    case 12: k3 ^= uint32_t(tail[11]) << 24; [[fallthrough]];
    case 11: k3 ^= uint32_t(tail[10]) << 16; [[fallthrough]];
    case 10: k3 ^= uint32_t(tail[9]) << 8; [[fallthrough]];
    case 9:
        k3 ^= uint32_t(tail[8]);
        k3 *= c3; k3 = Rotl32(k3, 17); k3 *= c4; h3 ^= k3;
        [[fallthrough]];
    case 8: k2 ^= uint32_t(tail[7]) << 24; [[fallthrough]];
    case 7: k2 ^= uint32_t(tail[6]) << 16; [[fallthrough]];
    case 6: k2 ^= uint32_t(tail[5]) << 8; [[fallthrough]];
    case 5:
        k2 ^= uint32_t(tail[4]);
        k2 *= c2; k2 = Rotl32(k2, 16); k2 *= c3; h2 ^= k2;
        [[fallthrough]];
    case 4: k1 ^= uint32_t(tail[3]) << 24; [[fallthrough]];
    case 3: k1 ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k1 ^= uint32_t(tail[0]);
        k1 *= c1; k1 = Rotl32(k1, 15); k1 *= c2; h1 ^= k1;
    }

    h1 ^= uint32_t(len); h2 ^= uint32_t(len); h3 ^= uint32_t(len); h4 ^= uint32_t(len);
    // h1 gathers the other lanes and is then added back to each. This is done before and after
    // FMix32, so that every output word depends on all four lanes.
    h1 += h2; h1 += h3; h1 += h4;
    h2 += h1; h3 += h1; h4 += h1;
    h1 = FMix32(h1); h2 = FMix32(h2); h3 = FMix32(h3); h4 = FMix32(h4);
    h1 += h2; h1 += h3; h1 += h4;
    h2 += h1; h3 += h1; h4 += h1;
    const uint32_t result[4] = {h1, h2, h3, h4};
    memcpy(out, result, 16);
}

void MurmurHash3_x64_128(const void* key, int len, uint32_t seed, void* out)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    const int nblocks = len / 16;
    uint64_t h1 = seed, h2 = seed;
    const uint64_t c1 = 0x87c37b91114253d5ull;
    const uint64_t c2 = 0x4cf5ad432745937full;

    for (int i = 0; i < nblocks; ++i)
    {
        uint64_t k1 = Load64(data + i * 16);
        uint64_t k2 = Load64(data + i * 16 + 8);
        // The two lanes use c1 and c2 in opposite order. h2 adds the h1 just updated, so the first
        // lane must be done first.
        k1 *= c1; k1 = Rotl64(k1, 31); k1 *= c2; h1 ^= k1;
        h1 = Rotl64(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;
        k2 *= c2; k2 = Rotl64(k2, 33); k2 *= c1; h2 ^= k2;
        h2 = Rotl64(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
    }

    const uint8_t* tail = data + nblocks * 16;
    uint64_t k1 = 0, k2 = 0;
    // Bytes 8 to 14 go to k2 and bytes 0 to 7 to k1. For len 20 four bytes are left, so entry is
    // at case 4 and h2 gets no tail.
    switch (len & 15)
    {
    case 15: k2 ^= uint64_t(tail[14]) << 48; [[fallthrough]];
    case 14: k2 ^= uint64_t(tail[13]) << 40; [[fallthrough]];
    case 13: k2 ^= uint64_t(tail[12]) << 32; [[fallthrough]];
    case 12: k2 ^= uint64_t(tail[11]) << 24; [[fallthrough]];
    case 11: k2 ^= uint64_t(tail[10]) << 16; [[fallthrough]];
    case 10: k2 ^= uint64_t(tail[9]) << 8; [[fallthrough]];
    case 9:
        k2 ^= uint64_t(tail[8]);
        k2 *= c2; k2 = Rotl64(k2, 33); k2 *= c1; h2 ^= k2;
        [[fallthrough]];
    case 8: k1 ^= uint64_t(tail[7]) << 56; [[fallthrough]];
    case 7: k1 ^= uint64_t(tail[6]) << 48; [[fallthrough]];
    case 6: k1 ^= uint64_t(tail[5]) << 40; [[fallthrough]];
    case 5: k1 ^= uint64_t(tail[4]) << 32; [[fallthrough]];
    case 4: k1 ^= uint64_t(tail[3]) << 24; [[fallthrough]];
    case 3: k1 ^= uint64_t(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= uint64_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k1 ^= uint64_t(tail[0]);
        k1 *= c1; k1 = Rotl64(k1, 31); k1 *= c2; h1 ^= k1;
    }

    h1 ^= uint64_t(int64_t(len)); h2 ^= uint64_t(int64_t(len));
    // h2 adds the new h1, not the old one, here and again after FMix64.
    h1 += h2; h2 += h1;
    h1 = FMix64(h1); h2 = FMix64(h2);
    h1 += h2; h2 += h1;
    const uint64_t result[2] = {h1, h2};
    memcpy(out, result, 16);
}
// clang-format on
