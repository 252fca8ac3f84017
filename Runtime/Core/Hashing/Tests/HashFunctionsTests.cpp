/*
 * Checks CRC-32, the MurmurHash family and SpookyHash against fixed known values, against slow
 * independent implementations written here, and against zlib and an optional MurmurHash3 library.
 * Inputs come from RandomBytes with fixed seeds, and the alignment tests use buffers longer than
 * the longest length so that the start can be shifted. The reference routines assemble words byte
 * by byte, so they depend on neither alignment nor host byte order. The last test repeats some of
 * the hashes on several threads and compares them with results computed beforehand.
 */
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Hashing/MurmurHash.h"
#include "Runtime/Core/Hashing/SpookyV2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>
#include <zlib.h>

#if HAVE_REFERENCE_MURMURHASH3
// The system library's own names; its header also declares C symbols that clash with ours.
extern "C" void lmmh_x86_32(const void* addr, unsigned int len, uint32_t seed, uint32_t out[1]);
extern "C" void lmmh_x86_128(const void* addr, unsigned int len, uint32_t seed, uint32_t out[4]);
extern "C" void lmmh_x64_128(const void* addr, unsigned int len, uint32_t seed, uint64_t out[2]);
#endif

namespace
{
// The output of std::mt19937 is fixed by the standard, so the same n and seed give the same bytes
// on every run and a failure can be reproduced.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// --- CRC-32 ---------------------------------------------------------------------------------

uint32_t ReferenceCrcRegister(uint32_t crc, const uint8_t* p, size_t n)
{
    // Works on the raw register with no inversion at either end, so it is comparable with CRCFeed
    // but not with CRC32.
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= p[i];
        // One step per bit, lowest first. 0u - (crc & 1) is all ones for a set low bit and 0
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

TEST(CRC32, KnownChecksums)
{
    EXPECT_EQ(0xCBF43926u, CRCDone(CRCFeed(CRCBegin(), "123456789", 9)));
    EXPECT_EQ(0u, CRCDone(CRCFeed(CRCBegin(), "", 0)));
    // With length 0 the register passes through unchanged, and the null pointer must not be read.
    EXPECT_EQ(0x12345678u, CRCFeed(0x12345678u, nullptr, 0));
}

TEST(CRC32, RegisterEqualsBitwiseTableAndZlibAtEveryLengthAndOffset)
{
    const std::vector<uint8_t> data = RandomBytes(4096 + 16, 1);
    // Most lengths sit on or beside multiples of 8, 16 and 64, where a block loop would hand over
    // to its tail.
    const size_t lengths[] = {0, 1, 7, 8, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 1000, 4096};
    for (size_t offset = 0; offset < 8; ++offset)
    {
        for (size_t len : lengths)
        {
            const uint8_t* p = data.data() + offset;
            // An arbitrary starting register shows that CRCFeed does not assume the value from
            // CRCBegin. The zlib comparison covers the complete checksum, with its standard start
            // and finish.
            const uint32_t reg = CRCFeed(0xA5A5F00Du, p, len);
            EXPECT_EQ(ReferenceCrcRegister(0xA5A5F00Du, p, len), reg) << "len " << len << " offset " << offset;
            EXPECT_EQ(uint32_t(crc32(0, p, uInt(len))), CRC32(p, len)) << "len " << len << " offset " << offset;
        }
    }
}

TEST(CRC32, FeedingInPiecesEqualsFeedingWhole)
{
    const std::vector<uint8_t> data = RandomBytes(3000, 2);
    const uint32_t whole = CRCFeed(CRCBegin(), data.data(), data.size());
    std::mt19937 rng(3);
    for (int trial = 0; trial < 50; ++trial)
    {
        uint32_t crc = CRCBegin();
        size_t pos = 0;
        while (pos < data.size())
        {
            // rng() % 300 can be 0, so empty pieces occur too; the min keeps the last piece inside
            // the data.
            const size_t piece = std::min<size_t>(rng() % 300, data.size() - pos);
            crc = CRCFeed(crc, data.data() + pos, piece);
            pos += piece;
        }
        EXPECT_EQ(whole, crc);
    }
    EXPECT_EQ(uint32_t(crc32(0, data.data(), uInt(data.size()))), CRCDone(whole));
}

// --- MurmurHash -----------------------------------------------------------------------------

TEST(MurmurHash3, KnownValues)
{
    uint32_t h = 1;
    MurmurHash3_x86_32("hello", 5, 0, &h);
    EXPECT_EQ(0x248BFA47u, h);
    // h still holds the previous result, so reading 0 afterwards proves that an empty key writes
    // its output.
    MurmurHash3_x86_32("", 0, 0, &h);
    EXPECT_EQ(0u, h);
}

#if HAVE_REFERENCE_MURMURHASH3
TEST(MurmurHash3, EqualsReferenceLibraryAtAllLengthsAndOffsets)
{
    const std::vector<uint8_t> data = RandomBytes(1024 + 8, 4);
    // Lengths 0 to 64 meet each possible tail of a 16-byte block at least four times; 1024 adds a
    // long run without a tail.
    std::vector<int> lengths;
    for (int n = 0; n <= 64; ++n)
        lengths.push_back(n);
    lengths.push_back(1024);
    for (int offset = 0; offset < 8; ++offset)
    {
        for (int len : lengths)
        {
            const uint8_t* p = data.data() + offset;
            const uint32_t seed = 0x9747b28cu + uint32_t(len);
            uint32_t a32, r32;
            MurmurHash3_x86_32(p, len, seed, &a32);
            lmmh_x86_32(p, unsigned(len), seed, &r32);
            EXPECT_EQ(r32, a32) << "x86_32 len " << len << " offset " << offset;

            uint32_t a128[4], r128[4];
            MurmurHash3_x86_128(p, len, seed, a128);
            lmmh_x86_128(p, unsigned(len), seed, r128);
            EXPECT_EQ(0, memcmp(a128, r128, 16)) << "x86_128 len " << len << " offset " << offset;

            uint64_t a64[2], r64[2];
            MurmurHash3_x64_128(p, len, seed, a64);
            lmmh_x64_128(p, unsigned(len), seed, r64);
            EXPECT_EQ(0, memcmp(a64, r64, 16)) << "x64_128 len " << len << " offset " << offset;
        }
    }
}
#endif

// The published verification values of the family: keys {}, {0}, {0, 1}, ... {0 .. 254} hashed
// with seed 256 - length, the results concatenated and hashed with seed 0; the first four bytes.
template<typename Hash>
uint32_t VerificationValue(Hash hash, int hashBytes)
{
    uint8_t key[256];
    std::vector<uint8_t> hashes(size_t(hashBytes) * 256);
    // Sized for the widest result, 16 bytes, because the hash writes its full width even though
    // four bytes are read back.
    uint8_t final[16];
    for (int i = 0; i < 256; ++i)
    {
        // key[i] is stored before the call but lies just past the i bytes hashed. At i = 2 the key
        // is {0, 1} and the seed 254; the byte 255 written last is never hashed.
        key[i] = uint8_t(i);
        hash(key, i, uint32_t(256 - i), &hashes[size_t(i) * hashBytes]);
    }
    hash(hashes.data(), hashBytes * 256, 0, final);
    return uint32_t(final[0]) | uint32_t(final[1]) << 8 | uint32_t(final[2]) << 16 | uint32_t(final[3]) << 24;
}

// Adapts a function that returns its hash to the output-pointer form VerificationValue calls. R is
// both the seed and the result type, so the 32-bit seed is widened for 64-bit hashes, and
// sizeof(R) must equal the hashBytes passed with it, or the slots would overlap or leave gaps.
template<typename R, R (*F)(const void*, int, R)>
void AsOutput(const void* key, int len, uint32_t seed, void* out)
{
    const R h = F(key, len, R(seed));
    memcpy(out, &h, sizeof(h));
}

TEST(MurmurHash, PublishedVerificationValues)
{
    EXPECT_EQ(0xB0F57EE3u, VerificationValue(MurmurHash3_x86_32, 4));
    EXPECT_EQ(0xB3ECE62Au, VerificationValue(MurmurHash3_x86_128, 16));
    EXPECT_EQ(0x6384BA69u, VerificationValue(MurmurHash3_x64_128, 16));
    // These three share one expected value because they must compute the same function; so do the
    // two MurmurHash1 forms below.
    EXPECT_EQ(0x27864C1Eu, VerificationValue(AsOutput<uint32_t, MurmurHash2>, 4));
    EXPECT_EQ(0x27864C1Eu, VerificationValue(AsOutput<uint32_t, MurmurHashNeutral2>, 4));
    EXPECT_EQ(0x27864C1Eu, VerificationValue(AsOutput<uint32_t, MurmurHashAligned2>, 4));
    EXPECT_EQ(0x7FBD4396u, VerificationValue(AsOutput<uint32_t, MurmurHash2A>, 4));
    EXPECT_EQ(0x1F0D3804u, VerificationValue(AsOutput<uint64_t, MurmurHash64A>, 8));
    EXPECT_EQ(0xDD537C05u, VerificationValue(AsOutput<uint64_t, MurmurHash64B>, 8));
    EXPECT_EQ(0x9EA7D056u, VerificationValue(AsOutput<uint32_t, MurmurHash1>, 4));
    EXPECT_EQ(0x9EA7D056u, VerificationValue(AsOutput<uint32_t, MurmurHash1Aligned>, 4));
}

// Independent transcription of the 64-bit MurmurHash2 and of MurmurHash2A over aligned words.
uint64_t Reference64A(const uint8_t* data, int len, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    uint64_t h = seed ^ (uint64_t(len) * m);
    int i = 0;
    for (; i + 8 <= len; i += 8)
    {
        uint64_t k = 0;
        // Folding from the highest byte down leaves the first byte lowest, which is a
        // little-endian read at any address.
        for (int b = 7; b >= 0; --b)
            k = (k << 8) | data[i + b];
        k *= m;
        k ^= k >> 47;
        k *= m;
        h ^= k;
        h *= m;
    }
    // For len 11, i is 8 here and bytes 8, 9 and 10 are XORed in at shifts 0, 8 and 16. Without a
    // tail the multiply has to be skipped too, since it would change the result.
    if (len & 7)
    {
        for (int b = (len & 7) - 1; b >= 0; --b)
            h ^= uint64_t(data[i + b]) << (8 * b);
        h *= m;
    }
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    return h;
}

// Covers two functions. With merkleDamgard false the length goes into the starting state and the
// tail is XORed straight in; with true the state starts as the plain seed, and the tail and then
// the length go through mix at the end.
uint32_t Reference2(const uint8_t* data, int len, uint32_t seed, bool merkleDamgard)
{
    const uint32_t m = 0x5bd1e995;
    auto mix = [m](uint32_t& h, uint32_t k)
    {
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
    };
    uint32_t h = merkleDamgard ? seed : seed ^ uint32_t(len);
    int i = 0;
    for (; i + 4 <= len; i += 4)
        mix(h,
            uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24);
    uint32_t t = 0;
    for (int b = (len & 3) - 1; b >= 0; --b)
        t ^= uint32_t(data[i + b]) << (8 * b);
    if (merkleDamgard)
    {
        // Mixed in even when the tail is empty: with t = 0 the step still multiplies h by m, so
        // skipping it for lengths divisible by 4 would give another hash.
        mix(h, t);
        mix(h, uint32_t(len));
    }
    else if (len & 3)
    {
        h ^= t;
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

TEST(MurmurHash2, VariantsAgreeWithEachOtherAndAreAlignmentIndependent)
{
    const std::vector<uint8_t> data = RandomBytes(300, 5);
    for (int offset = 0; offset < 8; ++offset)
    {
        for (int len = 0; len <= 70; ++len)
        {
            const uint8_t* p = data.data() + offset;
            const uint32_t seed = 0x1234u + uint32_t(len);
            const uint32_t h2 = MurmurHash2(p, len, seed);
            EXPECT_EQ(Reference2(p, len, seed, false), h2) << len;
            EXPECT_EQ(h2, MurmurHashNeutral2(p, len, seed));
            EXPECT_EQ(h2, MurmurHashAligned2(p, len, seed));
            EXPECT_EQ(Reference2(p, len, seed, true), MurmurHash2A(p, len, seed)) << len;
            // The seed has bits set above the low 32, so narrowing it on the way in would show as
            // a mismatch.
            EXPECT_EQ(Reference64A(p, len, 0xfeedull << 32 | seed), MurmurHash64A(p, len, 0xfeedull << 32 | seed))
                << len;
            // MurmurHash1 and MurmurHash64B have no reference routine here; they are held to
            // agreement between variants or between addresses, and to the published values above.
            EXPECT_EQ(MurmurHash1(p, len, seed), MurmurHash1Aligned(p, len, seed));
            // The same bytes at another address hash the same.
            std::vector<uint8_t> copy(p, p + len);
            EXPECT_EQ(MurmurHash64B(p, len, seed), MurmurHash64B(copy.data(), len, seed));
            EXPECT_EQ(MurmurHash1(p, len, seed), MurmurHash1(copy.data(), len, seed));
        }
    }
    // 64B is a different function from 64A.
    EXPECT_NE(MurmurHash64A(data.data(), 32, 7), MurmurHash64B(data.data(), 32, 7));
}

// Method names under the seed the script method cache uses: these values are kept in caches
// keyed by them, so a faster implementation must give them unchanged, tail lengths 0 ... 3 included.
TEST(MurmurHash2A, MessageNamesKeepTheirKnownHashes)
{
    const struct
    {
        const char* name;
        uint32_t hash;
    } kKnown[] = {{"", 0xE4263F0Fu},
                  {"A", 0x24F4C150u},
                  {"Up", 0x267ED4A5u},
                  {"Run", 0x634FE86Cu},
                  {"Awake", 0xE99D8481u},
                  {"Update", 0x63C86AC2u},
                  {"OnEnable", 0x9583A0DEu},
                  {"OnCountedMessage", 0x0D3FAD1Du},
                  {"OnApplicationPause", 0xEF28CB3Au},
                  {"OnTransformChildChanged", 0x7205A6B6u},
                  {"OnControllerColliderHit", 0x652B4A6Eu}};
    // strlen leaves out the terminating zero: "Run" is hashed as 3 bytes, all of them tail, and
    // "OnEnable" as 8 with no tail.
    for (const auto& known : kKnown)
        EXPECT_EQ(known.hash, MurmurHash2A(known.name, int(strlen(known.name)), 0xD00DD00Du)) << known.name;
}

// --- SpookyHash -----------------------------------------------------------------------------

// A second implementation, written from the algorithm's description in array form, used to check
// the engine's unrolled one.
struct ReferenceSpooky
{
    // k must be 1 to 63, because a 64-bit shift by 64 is undefined. The rotation tables below stay
    // between 5 and 63.
    static uint64_t Rot(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static uint64_t Word(const uint8_t* p)
    {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b)
            v = (v << 8) | p[b];
        return v;
    }
    // Absorbs one 96-byte block, one word per step, with indices wrapping modulo 12: step 0
    // touches s[0], s[1], s[2], s[10] and s[11]. The statements cannot be reordered, since later
    // ones read what earlier ones changed.
    static void Mix(const uint8_t* p, uint64_t s[12])
    {
        static const int r[12] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
        for (int i = 0; i < 12; ++i)
        {
            s[i] += Word(p + 8 * i);
            s[(i + 2) % 12] ^= s[(i + 10) % 12];
            s[(i + 11) % 12] ^= s[i];
            s[i] = Rot(s[i], r[i]);
            s[(i + 11) % 12] += s[(i + 1) % 12];
        }
    }
    // One pass of the final mixing, without input. Step 0 adds h[1] to h[11], XORs h[11] into h[2]
    // and rotates h[1] by 44; each later step moves one word along.
    static void EndPartial(uint64_t h[12])
    {
        static const int r[12] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
        for (int i = 0; i < 12; ++i)
        {
            h[(i + 11) % 12] += h[(i + 1) % 12];
            h[(i + 2) % 12] ^= h[(i + 11) % 12];
            h[(i + 1) % 12] = Rot(h[(i + 1) % 12], r[i]);
        }
    }
    static void ShortMix(uint64_t h[4])
    {
        static const int r[12] = {50, 52, 30, 41, 54, 48, 38, 37, 62, 34, 5, 36};
        for (int i = 0; i < 12; ++i)
        {
            // The roles rotate through the four words: step 0 uses h[2], h[3] and h[0], step 1
            // uses h[3], h[0] and h[1].
            const int a = (i + 2) % 4, b = (i + 3) % 4, c = i % 4;
            h[a] = Rot(h[a], r[i]);
            h[a] += h[b];
            h[c] ^= h[a];
        }
    }
    static void ShortEnd(uint64_t h[4])
    {
        static const int r[11] = {15, 52, 26, 51, 28, 9, 47, 54, 32, 25, 63};
        // Eleven steps, not twelve. Step 0 has a = 3 and b = 2, step 1 has a = 0 and b = 3, so the
        // word just updated feeds the next one.
        for (int i = 0; i < 11; ++i)
        {
            const int a = (i + 3) % 4, b = (i + 2) % 4;
            h[a] ^= h[b];
            h[b] = Rot(h[b], r[i]);
            h[a] += h[b];
        }
    }
    static void Hash(const uint8_t* msg, size_t len, uint64_t* h1, uint64_t* h2)
    {
        const uint64_t k = 0xDEADBEEFDEADBEEFull;
        // 192 is SpookyHash::kBufferSize, so this branch must switch at the same length as the
        // engine's short path.
        if (len < 192)
        {
            uint64_t h[4] = {*h1, *h2, k, k};
            size_t pos = 0;
            if (len > 15)
            {
                // Each round adds two words before the mix and two after it; the second pair is
                // first stirred by the next ShortMix or by ShortEnd.
                for (; pos + 32 <= len; pos += 32)
                {
                    h[2] += Word(msg + pos);
                    h[3] += Word(msg + pos + 8);
                    ShortMix(h);
                    h[0] += Word(msg + pos + 16);
                    h[1] += Word(msg + pos + 24);
                }
                // At most one 16-byte half is left to take. For len 60 one round uses 32 bytes, 16
                // of the remaining 28 go here, and rem becomes 12.
                if (len - pos >= 16)
                {
                    h[2] += Word(msg + pos);
                    h[3] += Word(msg + pos + 8);
                    ShortMix(h);
                    pos += 16;
                }
            }
            const size_t rem = len - pos;
            // The length occupies the top byte of h[3]. It is below 192, so it fits, and rem is at
            // most 15, so the tail bytes added to h[3] fill no more than its low 56 bits.
            h[3] += uint64_t(len) << 56;
            // Taken by an empty message as well as by lengths that are multiples of 16.
            if (rem == 0)
            {
                h[2] += k;
                h[3] += k;
            }
            else
            {
                // The remaining bytes, little-endian: the first eight into c, the rest into d.
                for (size_t i = 0; i < rem; ++i)
                    h[i < 8 ? 2 : 3] += uint64_t(msg[pos + i]) << (8 * (i % 8));
            }
            ShortEnd(h);
            *h1 = h[0];
            *h2 = h[1];
            return;
        }
        uint64_t s[12];
        // The seeds and the constant repeat every three words: *h1 goes to s[0], s[3], s[6] and
        // s[9], *h2 to the word after each, and k to the third.
        for (int i = 0; i < 12; ++i)
            s[i] = (i % 3 == 0) ? *h1 : (i % 3 == 1) ? *h2 : k;
        size_t pos = 0;
        for (; pos + 96 <= len; pos += 96)
            Mix(msg + pos, s);
        // A last block is added even when len is a multiple of 96, and is then all zeros.
        // Otherwise at most 95 bytes remain, which leaves byte 95 free for their count: len 200
        // leaves 8 bytes and last[95] is 8.
        uint8_t last[96] = {};
        memcpy(last, msg + pos, len - pos);
        last[95] = uint8_t(len - pos);
        // The last block is only added to the state and does not go through Mix; the three
        // EndPartial passes spread it.
        for (int i = 0; i < 12; ++i)
            s[i] += Word(last + 8 * i);
        EndPartial(s);
        EndPartial(s);
        EndPartial(s);
        *h1 = s[0];
        *h2 = s[1];
    }
};

TEST(SpookyHash, EqualsIndependentImplementationAtEveryLengthAndOffset)
{
    const std::vector<uint8_t> data = RandomBytes(1200, 6);
    for (size_t offset = 0; offset < 8; offset += 3)
    {
        // Single steps up to 400 cross the switch at 192 and the block edges at 288 and 384;
        // beyond that a stride of 37 keeps varying the remainder.
        for (size_t len = 0; len <= 1100; len += (len < 400 ? 1 : 37))
        {
            uint64_t a1 = 0x0123456789abcdefull ^ len, a2 = 0xfedcba9876543210ull;
            // Both functions overwrite their seeds with the result, so each needs its own copy.
            uint64_t r1 = a1, r2 = a2;
            SpookyHash::Hash128(data.data() + offset, len, &a1, &a2);
            ReferenceSpooky::Hash(data.data() + offset, len, &r1, &r2);
            ASSERT_EQ(r1, a1) << "len " << len << " offset " << offset;
            ASSERT_EQ(r2, a2) << "len " << len << " offset " << offset;
        }
    }
}

// The low 32 bits of the hash with seeds 0 of the bytes i + 128, for lengths 0 to 7, as published
// with the algorithm.
TEST(SpookyHash, PublishedValues)
{
    uint8_t buf[8];
    for (int i = 0; i < 8; ++i)
        buf[i] = uint8_t(i + 128);
    const uint32_t expected[8] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf,
                                  0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233};
    for (int len = 0; len < 8; ++len)
    {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(buf, size_t(len), &h1, &h2);
        // Only the low half of h1 is compared; the remaining bits are covered by the independent
        // implementation above.
        EXPECT_EQ(expected[len], uint32_t(h1)) << len;
    }
}

TEST(SpookyHash, ShortPathBelow192Bytes)
{
    const std::vector<uint8_t> data = RandomBytes(192, 7);
    // 191 is the last length that Hash128 must hand to Short. At 192 the long path takes over, so
    // the same bytes and seeds must give a different result.
    for (size_t len : {size_t(191), size_t(192)})
    {
        uint64_t h1 = 1, h2 = 2, s1 = 1, s2 = 2;
        SpookyHash::Hash128(data.data(), len, &h1, &h2);
        SpookyHash::Short(data.data(), len, &s1, &s2);
        if (len == 191)
            EXPECT_TRUE(h1 == s1 && h2 == s2);
        else
            EXPECT_FALSE(h1 == s1 && h2 == s2);
    }
}

TEST(SpookyHash, EmptyInputStillMixesTheSeeds)
{
    uint64_t h1 = 0, h2 = 0;
    // A null message is allowed with length 0, and zero seeds must still not come out as zeros.
    SpookyHash::Hash128(nullptr, 0, &h1, &h2);
    EXPECT_FALSE(h1 == 0 && h2 == 0);
    uint64_t g1 = 5, g2 = 6;
    SpookyHash::Hash128("", 0, &g1, &g2);
    EXPECT_FALSE(g1 == 5 && g2 == 6);
    EXPECT_FALSE(g1 == h1 && g2 == h2);
}

TEST(SpookyHash, IncrementalEqualsOneShotAtEverySplit)
{
    const std::vector<uint8_t> data = RandomBytes(600, 8);
    uint64_t e1 = 11, e2 = 22;
    SpookyHash::Hash128(data.data(), data.size(), &e1, &e2);
    // Splits 0 and 600 give one Update no bytes at all; those between leave the internal buffer at
    // different fill levels for the second call.
    for (size_t split = 0; split <= data.size(); ++split)
    {
        SpookyHash h;
        h.Init(11, 22);
        h.Update(data.data(), split);
        h.Update(data.data() + split, data.size() - split);
        uint64_t r1, r2;
        h.Final(&r1, &r2);
        ASSERT_EQ(e1, r1) << split;
        ASSERT_EQ(e2, r2) << split;
    }
    // Many small pieces, and Final twice gives the same answer.
    for (size_t total : {size_t(0), size_t(100), size_t(191), size_t(192), size_t(287), size_t(600)})
    {
        // The totals cover no input, the short path up to its last length 191, the first long
        // length 192, and 287 = 2 * 96 + 95, which has the largest possible remainder.
        uint64_t o1 = 3, o2 = 4;
        SpookyHash::Hash128(data.data(), total, &o1, &o2);
        SpookyHash h;
        h.Init(3, 4);
        // 7 does not divide 96, so pieces straddle block edges. For total 0 the loop makes no
        // call, and Final has to work straight after Init.
        for (size_t pos = 0; pos < total; pos += 7)
            h.Update(data.data() + pos, std::min<size_t>(7, total - pos));
        uint64_t r1, r2, q1, q2;
        h.Final(&r1, &r2);
        // Final is const, so a second call must start from the same state and repeat the answer.
        h.Final(&q1, &q2);
        EXPECT_EQ(o1, r1) << total;
        EXPECT_EQ(o2, r2) << total;
        EXPECT_EQ(r1, q1);
    }
}

TEST(Hashes, SameResultsFromManyThreads)
{
    const std::vector<uint8_t> data = RandomBytes(5000, 9);
    uint64_t e1 = 0, e2 = 0;
    SpookyHash::Hash128(data.data(), data.size(), &e1, &e2);
    const uint32_t crc = CRC32(data.data(), data.size());
    const uint64_t m = MurmurHash64A(data.data(), int(data.size()), 1);
    std::vector<std::thread> threads;
    // One slot per thread, so no lock is needed. The threads only count matches, and the
    // expectations run on the main thread after the joins.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                int good = 0;
                for (int i = 0; i < 50; ++i)
                {
                    uint64_t h1 = 0, h2 = 0;
                    SpookyHash::Hash128(data.data(), data.size(), &h1, &h2);
                    good += (h1 == e1 && h2 == e2 && CRC32(data.data(), data.size()) == crc &&
                             MurmurHash64A(data.data(), int(data.size()), 1) == m);
                }
                ok[t] = good;
            });
    for (auto& t : threads)
        t.join();
    for (int good : ok)
        EXPECT_EQ(50, good);
}
} // namespace
