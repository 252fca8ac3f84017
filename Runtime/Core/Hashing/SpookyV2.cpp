/*
 * Hashes a message to two 64-bit words, starting from two seed words. It does so either in one
 * call to Hash128 or as a stream: Init, Update for each piece, then Final. Both give the same
 * result for the same bytes and seeds, however the stream is cut. Messages shorter than two blocks
 * go through Short with four words of state. Longer ones run Mix over 96-byte blocks with twelve
 * words, then End over a padded last block. The streaming side buffers input until it has two
 * blocks, because until then it cannot know which path applies.
 */
#include "Runtime/Core/Hashing/SpookyV2.h"

#include <cstring>

#include "Runtime/Core/Hashing/SpookyShortRounds.h"

// The rounds keep the published layout, one line per step, so they can be checked against it.
// clang-format off
namespace
{
using SpookyRounds::Rot64;
using SpookyRounds::ShortEnd;
using SpookyRounds::ShortMix;

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// One 96-byte block into the 12-word state.
inline void Mix(const uint8_t* p, uint64_t& s0, uint64_t& s1, uint64_t& s2, uint64_t& s3, uint64_t& s4, uint64_t& s5,
                uint64_t& s6, uint64_t& s7, uint64_t& s8, uint64_t& s9, uint64_t& s10, uint64_t& s11)
{
    // Each line adds one message word to one state word and stirs its neighbours, with indices
    // wrapping at 12. A line uses values the line before has changed, so the order is fixed.
    s0 += Load64(p + 0);   s2 ^= s10; s11 ^= s0;  s0 = Rot64(s0, 11);   s11 += s1;
    s1 += Load64(p + 8);   s3 ^= s11; s0 ^= s1;   s1 = Rot64(s1, 32);   s0 += s2;
    s2 += Load64(p + 16);  s4 ^= s0;  s1 ^= s2;   s2 = Rot64(s2, 43);   s1 += s3;
    s3 += Load64(p + 24);  s5 ^= s1;  s2 ^= s3;   s3 = Rot64(s3, 31);   s2 += s4;
    s4 += Load64(p + 32);  s6 ^= s2;  s3 ^= s4;   s4 = Rot64(s4, 17);   s3 += s5;
    s5 += Load64(p + 40);  s7 ^= s3;  s4 ^= s5;   s5 = Rot64(s5, 28);   s4 += s6;
    s6 += Load64(p + 48);  s8 ^= s4;  s5 ^= s6;   s6 = Rot64(s6, 39);   s5 += s7;
    s7 += Load64(p + 56);  s9 ^= s5;  s6 ^= s7;   s7 = Rot64(s7, 57);   s6 += s8;
    s8 += Load64(p + 64);  s10 ^= s6; s7 ^= s8;   s8 = Rot64(s8, 55);   s7 += s9;
    s9 += Load64(p + 72);  s11 ^= s7; s8 ^= s9;   s9 = Rot64(s9, 54);   s8 += s10;
    s10 += Load64(p + 80); s0 ^= s8;  s9 ^= s10;  s10 = Rot64(s10, 22); s9 += s11;
    s11 += Load64(p + 88); s1 ^= s9;  s10 ^= s11; s11 = Rot64(s11, 46); s10 += s0;
}

// One pass of final stirring, with no message input. Each line works on words changed by the lines
// before it.
inline void EndPartial(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3, uint64_t& h4, uint64_t& h5,
                       uint64_t& h6, uint64_t& h7, uint64_t& h8, uint64_t& h9, uint64_t& h10, uint64_t& h11)
{
    h11 += h1;  h2 ^= h11;  h1 = Rot64(h1, 44);
    h0 += h2;   h3 ^= h0;   h2 = Rot64(h2, 15);
    h1 += h3;   h4 ^= h1;   h3 = Rot64(h3, 34);
    h2 += h4;   h5 ^= h2;   h4 = Rot64(h4, 21);
    h3 += h5;   h6 ^= h3;   h5 = Rot64(h5, 38);
    h4 += h6;   h7 ^= h4;   h6 = Rot64(h6, 33);
    h5 += h7;   h8 ^= h5;   h7 = Rot64(h7, 10);
    h6 += h8;   h9 ^= h6;   h8 = Rot64(h8, 13);
    h7 += h9;   h10 ^= h7;  h9 = Rot64(h9, 38);
    h8 += h10;  h11 ^= h8;  h10 = Rot64(h10, 53);
    h9 += h11;  h0 ^= h9;   h11 = Rot64(h11, 42);
    h10 += h0;  h1 ^= h10;  h0 = Rot64(h0, 54);
}

}

void SpookyHash::End(const uint64_t* data, uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3, uint64_t& h4,
                     uint64_t& h5, uint64_t& h6, uint64_t& h7, uint64_t& h8, uint64_t& h9, uint64_t& h10,
                     uint64_t& h11)
{
    h0 += data[0];   h1 += data[1];   h2 += data[2];   h3 += data[3];
    h4 += data[4];   h5 += data[5];   h6 += data[6];   h7 += data[7];
    h8 += data[8];   h9 += data[9];   h10 += data[10]; h11 += data[11];
    // Only h0 and h1 are returned, so the passes are repeated to bring the influence of all twelve
    // words into those two.
    EndPartial(h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
    EndPartial(h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
    EndPartial(h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
}

void SpookyHash::Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(message);
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConst;
    uint64_t d = kConst;

    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        // Half of each 32 bytes enters c and d before the mix and the other half a and b after it;
        // that second half is stirred by the next ShortMix or by ShortEnd.
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        // For length 50 the loop takes 32 bytes, this step 16 more, and 2 are left for the switch
        // with p pointing at them.
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The length takes the top byte of d. The tail is at most 15 bytes, which fill c and the lower
    // seven bytes of d, so the two do not overlap.
    d += uint64_t(length) << 56;
    // Bytes 0 to 7 go to c and the rest to d. With 10 left, d gets p[9] and p[8] and case 8 loads
    // the first eight at once. Cases 12, 8 and 4 load whole words and break, so that no byte is
    // added twice.
    switch (remainder)
    {
    case 15: d += uint64_t(p[14]) << 48; [[fallthrough]];
    case 14: d += uint64_t(p[13]) << 40; [[fallthrough]];
    case 13: d += uint64_t(p[12]) << 32; [[fallthrough]];
    case 12: d += Load32(p + 8); c += Load64(p); break;
    case 11: d += uint64_t(p[10]) << 16; [[fallthrough]];
    case 10: d += uint64_t(p[9]) << 8; [[fallthrough]];
    case 9: d += uint64_t(p[8]); [[fallthrough]];
    case 8: c += Load64(p); break;
    case 7: c += uint64_t(p[6]) << 48; [[fallthrough]];
    case 6: c += uint64_t(p[5]) << 40; [[fallthrough]];
    case 5: c += uint64_t(p[4]) << 32; [[fallthrough]];
    case 4: c += Load32(p); break;
    case 3: c += uint64_t(p[2]) << 16; [[fallthrough]];
    case 2: c += uint64_t(p[1]) << 8; [[fallthrough]];
    case 1: c += uint64_t(p[0]); break;
    // With no tail, constants stand in for it. An empty message comes straight here without
    // reading p.
    case 0: c += kConst; d += kConst; break;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash::Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (length < kBufferSize)
    {
        Short(message, length, hash1, hash2);
        return;
    }

    uint64_t h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11;
    // The two seeds and the constant repeat four times over the twelve words. Update must start
    // its state in the same way for the results to agree.
    h0 = h3 = h6 = h9 = *hash1;
    h1 = h4 = h7 = h10 = *hash2;
    h2 = h5 = h8 = h11 = kConst;

    const uint8_t* p = static_cast<const uint8_t*>(message);
    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        Mix(p, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);

    const size_t remainder = length - (end - static_cast<const uint8_t*>(message));
    // The last block is the leftover bytes, then zeros, with the leftover count in its final byte.
    // For length 200 two blocks are mixed and 8 bytes remain, so byte 95 holds 8. At most 95 bytes
    // can remain, so that byte is free, and with none left End still runs.
    uint64_t buf[kNumVars];
    memcpy(buf, end, remainder);
    memset(reinterpret_cast<uint8_t*>(buf) + remainder, 0, kBlockSize - remainder);
    reinterpret_cast<uint8_t*>(buf)[kBlockSize - 1] = uint8_t(remainder);
    End(buf, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
    *hash1 = h0;
    *hash2 = h1;
}

void SpookyHash::Init(uint64_t seed1, uint64_t seed2)
{
    m_Length = 0;
    m_Remainder = 0;
    // Only the two seeds are stored. Update spreads them over all twelve words at its first mix,
    // and Final needs just these two for a short message, so old values in the rest do no harm.
    m_State[0] = seed1;
    m_State[1] = seed2;
}

void SpookyHash::Update(const void* message, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(message);
    const size_t newLength = length + m_Remainder;
    uint8_t* data = reinterpret_cast<uint8_t*>(m_Data);

    // Not enough for two blocks yet: keep it for later.
    if (newLength < kBufferSize)
    {
        // memcpy must not be given a null pointer even for zero bytes, so an empty piece skips it.
        if (length != 0)
            memcpy(data + m_Remainder, p, length);
        m_Length += length;
        m_Remainder = uint8_t(newLength);
        return;
    }

    uint64_t h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11;
    // Nothing has been mixed yet, so m_State holds just the seeds. This test needs the length from
    // before this call, which is why m_Length is raised only afterwards.
    if (m_Length < kBufferSize)
    {
        h0 = h3 = h6 = h9 = m_State[0];
        h1 = h4 = h7 = h10 = m_State[1];
        h2 = h5 = h8 = h11 = kConst;
    }
    else
    {
        h0 = m_State[0]; h1 = m_State[1]; h2 = m_State[2];   h3 = m_State[3];
        h4 = m_State[4]; h5 = m_State[5]; h6 = m_State[6];   h7 = m_State[7];
        h8 = m_State[8]; h9 = m_State[9]; h10 = m_State[10]; h11 = m_State[11];
    }
    m_Length += length;

    // Complete the buffered bytes to two blocks and mix them.
    if (m_Remainder != 0)
    {
        // The new piece is long enough for this, because newLength is at least kBufferSize. With
        // 150 bytes buffered and 100 arriving, 42 complete the two blocks and 58 go on to the code
        // below.
        const size_t prefix = kBufferSize - m_Remainder;
        memcpy(data + m_Remainder, p, prefix);
        Mix(data, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
        Mix(data + kBlockSize, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
        p += prefix;
        length -= prefix;
    }

    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    // Must be worked out before the loop moves p up to end.
    const size_t remainder = length - (end - p);
    for (; p < end; p += kBlockSize)
        Mix(p, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);

    // Less than one block is left here, but later short pieces can fill the buffer to one byte
    // under two blocks.
    m_Remainder = uint8_t(remainder);
    if (remainder != 0)
        memcpy(data, end, remainder);

    m_State[0] = h0; m_State[1] = h1; m_State[2] = h2;   m_State[3] = h3;
    m_State[4] = h4; m_State[5] = h5; m_State[6] = h6;   m_State[7] = h7;
    m_State[8] = h8; m_State[9] = h9; m_State[10] = h10; m_State[11] = h11;
}

void SpookyHash::Final(uint64_t* hash1, uint64_t* hash2) const
{
    if (m_Length < kBufferSize)
    {
        *hash1 = m_State[0];
        *hash2 = m_State[1];
        // Nothing has been mixed so far, so m_Data still holds the entire message.
        Short(m_Data, m_Length, hash1, hash2);
        return;
    }

    // Final is const: pad a copy of the buffered tail.
    uint64_t buf[2 * kNumVars];
    // Because the object is left unchanged, Update can carry on after a call to Final.
    memcpy(buf, m_Data, sizeof(buf));
    const uint64_t* data = buf;
    size_t remainder = m_Remainder;

    uint64_t h0 = m_State[0], h1 = m_State[1], h2 = m_State[2], h3 = m_State[3];
    uint64_t h4 = m_State[4], h5 = m_State[5], h6 = m_State[6], h7 = m_State[7];
    uint64_t h8 = m_State[8], h9 = m_State[9], h10 = m_State[10], h11 = m_State[11];

    // The buffer can hold one whole block besides the tail. With 150 bytes, 96 are mixed here and
    // 54 remain.
    if (remainder >= kBlockSize)
    {
        Mix(reinterpret_cast<const uint8_t*>(data), h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
        data += kNumVars;
        remainder -= kBlockSize;
    }
    uint8_t* tail = reinterpret_cast<uint8_t*>(const_cast<uint64_t*>(data));
    // The same padding as in Hash128, which both paths need to agree: for 54 bytes the rest of the
    // block is cleared and its last byte becomes 54.
    memset(tail + remainder, 0, kBlockSize - remainder);
    tail[kBlockSize - 1] = uint8_t(remainder);
    End(data, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
    *hash1 = h0;
    *hash2 = h1;
}
// clang-format on
