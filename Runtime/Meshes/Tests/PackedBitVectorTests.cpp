/*
 * Checks the packed vectors that store integers, floats and quaternions as codes of a few bits,
 * written one after another from the least significant bit up. Most tests pack values, look at the
 * width and bytes, and unpack again; some fill the stored fields by hand to reach states that
 * packing would not produce. ReadStreamBits serves as a second, simple decoder, so the faster
 * paths in the vectors are compared with something independent of them. Unpacking returns false
 * and writes nothing when the stored width, count and bytes do not fit together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"

namespace
{
// Prefills the result with a value outside the tested ranges, so an element that unpacking skipped
// shows up in the comparison.
std::vector<float> UnpackAll(const PackedFloatVector& v, int start, int count)
{
    std::vector<float> out(size_t(count), -12345.0F);
    EXPECT_TRUE(v.UnpackFloats(out.data(), 1, sizeof(float), start, count));
    return out;
}

// Collects one bit at a time: stream bit n is bit n % 8 of byte n / 8, and the first bit read is
// the lowest of the result. With the byte 0x0D, three bits from 0 give 5 and three bits from 3
// give 1. Handles up to 32 bits.
uint32_t ReadStreamBits(const std::vector<uint8_t>& bytes, int first, int bits)
{
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i)
        value |= uint32_t((bytes[size_t(first + i) / 8] >> ((first + i) % 8)) & 1U) << i;
    return value;
}
} // namespace

TEST(PackedIntVector, StoresSmallestWidthLeastSignificantBitFirst)
{
    PackedIntVector v;
    const uint32_t zeros[] = {0, 0, 0};
    v.PackInts(zeros, 3);
    // If the largest value is 0, no bits are stored. The count is still kept, so unpacking knows
    // to write three zeros over the sevens.
    EXPECT_EQ(0, v.m_BitSize);
    EXPECT_TRUE(v.m_Data.empty());
    uint32_t out[3] = {7, 7, 7};
    ASSERT_TRUE(v.UnpackInts(out));
    EXPECT_EQ(0U, out[0] | out[1] | out[2]);

    const uint16_t small[] = {5, 1};
    v.PackInts(small, 2);
    // 5 needs three bits, and 1 gets the same width. The byte is 5 | (1 << 3) = 0x0D.
    EXPECT_EQ(3, v.m_BitSize);
    ASSERT_EQ(1U, v.m_Data.size());
    EXPECT_EQ(0x0D, v.m_Data[0]);
}

TEST(PackedIntVector, EveryWidthRoundTripsExactly)
{
    std::mt19937 rng(7);
    for (int bits = 1; bits <= 32; ++bits)
    {
        // Shifting a 32-bit value by 32 is undefined, so the full width needs its own case.
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFU : (1U << bits) - 1U;
        std::vector<uint32_t> values(37);
        for (uint32_t& x : values)
            x = rng() & mask;
        values[5] = mask; // fixes the width
        PackedIntVector v;
        v.PackInts(values.data(), int(values.size()));
        ASSERT_EQ(bits, v.m_BitSize);
        // The size is rounded up to whole bytes: 37 values of 3 bits are 111 bits and take 14
        // bytes.
        EXPECT_EQ((values.size() * bits + 7) / 8, v.m_Data.size());
        std::vector<uint32_t> out(values.size());
        ASSERT_TRUE(v.UnpackInts(out.data()));
        EXPECT_EQ(values, out) << bits << " bits";
    }
}

TEST(PackedFloatVector, EveryWidthReadsBackFromAnyStartIndex)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-3.0F, 5.0F);
    std::vector<float> values(29);
    for (float& x : values)
        x = dist(rng);
    // The two ends are planted so that the start and range are known: -3 and 8. Value 1 is the
    // maximum, which the checks on the second code and on all[1] rely on.
    values[0] = -3.0F;
    values[1] = 5.0F;
    for (int bits = 1; bits <= 32; ++bits)
    {
        PackedFloatVector v;
        v.PackFloats(values.data(), 1, sizeof(float), int(values.size()), bits, false);
        ASSERT_EQ(bits, v.m_BitSize);
        ASSERT_EQ((values.size() * bits + 7) / 8, v.m_Data.size());
        // The largest value takes the top code.
        EXPECT_EQ(bits == 32 ? 0xFFFFFFFFU : (1U << bits) - 1U, ReadStreamBits(v.m_Data, bits, bits));

        const std::vector<float> all = UnpackAll(v, 0, int(values.size()));
        EXPECT_EQ(v.m_Start + v.m_Range, all[1]);
        // The distance between neighbouring codes, computed in double because 2^32 does not fit a
        // 32-bit integer. At 8 bits it is 8 / 255, about 0.031. Packing rounds to the nearest
        // code, so the error is at most half of that, plus a little for float arithmetic.
        const double step = double(v.m_Range) / (std::ldexp(1.0, bits) - 1.0);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], all[i], step * 0.5 + 1e-6) << bits << " bits, value " << i;
        // These starts put the first code in the middle of a byte for many widths: at 3 bits they
        // are stream bits 9, 15 and 39. The result must equal the tail of the full read exactly,
        // not just nearly.
        for (int start : {3, 5, 13})
        {
            const std::vector<float> tail = UnpackAll(v, start, int(values.size()) - start);
            EXPECT_EQ(std::vector<float>(all.begin() + start, all.end()), tail) << bits << " bits from " << start;
        }
    }
}

// Long runs take their values a word at a time and narrow codes through a table of their values:
// every value must still be the stored code's own conversion, up to the last byte held (which the
// data ends on exactly, so a read past it shows under the address checker).
TEST(PackedFloatVector, LongRunsGiveEachCodesOwnValue)
{
    std::mt19937 rng(23);
    for (int bits = 1; bits <= 32; ++bits)
    {
        PackedFloatVector v;
        // The count grows with the number of codes, from 15 values at 1 bit to 16391 at 12 bits;
        // wider codes use a fixed 3001.
        v.m_NumItems = bits <= 12 ? (4U << bits) + 7 : 3001;
        v.m_BitSize = uint8_t(bits);
        v.m_Start = -2.5F;
        v.m_Range = 6.75F;
        v.m_Data.resize((size_t(v.m_NumItems) * bits + 7) / 8);
        // Random bytes serve as codes directly, so decoding is tested without depending on
        // PackFloats.
        for (uint8_t& b : v.m_Data)
            b = uint8_t(rng());
        const double scale = double(v.m_Range) / (std::ldexp(1.0, bits) - 1.0);

        // Chunks of three values, 20 bytes apart, from value 5 to the end.
        const int start = 5, chunks = int(v.m_NumItems - start) / 3;
        // Held as bytes because the chunks are placed by a byte stride: 12 bytes of floats, then 8
        // that are skipped. The values are copied out with memcpy for the same reason.
        std::vector<uint8_t> out(size_t(chunks) * 20, 0);
        ASSERT_TRUE(v.UnpackFloats(reinterpret_cast<float*>(out.data()), 3, 20, start, chunks));
        for (int c = 0; c < chunks; ++c)
        {
            for (int i = 0; i < 3; ++i)
            {
                const int index = start + 3 * c + i;
                // Computed in double and rounded to float once. The comparison is exact, so a
                // decoder that rounds in between would fail.
                const float expected =
                    float(double(v.m_Start) + double(ReadStreamBits(v.m_Data, index * bits, bits)) * scale);
                float got;
                std::memcpy(&got, out.data() + 20 * c + 4 * i, sizeof(got));
                ASSERT_EQ(expected, got) << bits << " bits, value " << index;
            }
        }

        // The same bytes read as plain integers must give the raw codes, which checks the integer
        // path on the same data.
        PackedIntVector ints;
        ints.m_NumItems = v.m_NumItems;
        ints.m_BitSize = v.m_BitSize;
        ints.m_Data = v.m_Data;
        std::vector<uint32_t> codes(ints.m_NumItems);
        ASSERT_TRUE(ints.UnpackInts(codes.data()));
        for (uint32_t i = 0; i < ints.m_NumItems; ++i)
            ASSERT_EQ(ReadStreamBits(v.m_Data, int(i) * bits, bits), codes[i]) << bits << " bits, value " << i;
    }
}

TEST(PackedFloatVector, WidthFollowsRangeAndData)
{
    // With adjust set, the requested width is shifted by the size of the range. A range of 1000 is
    // just below 2^10, so 16 becomes 26, and 30 would become 40 but is capped at 32. A range of
    // 0.0019 lowers 8 to 0. Without adjust the request is used as it is, up to 32, except that a
    // range of zero needs no bits.
    struct Case
    {
        float low, high;
        int requested;
        bool adjust;
        int width;
    } cases[] = {
        {0.0F, 1000.0F, 16, true, 26}, {0.0F, 0.0019F, 8, true, 0},   {2.0F, 2.0F, 12, false, 0},
        {0.0F, 1.0F, 40, false, 32},   {0.0F, 1000.0F, 30, true, 32},
    };
    for (const Case& c : cases)
    {
        const float values[] = {c.low, c.high, c.low};
        PackedFloatVector v;
        v.PackFloats(values, 1, sizeof(float), 3, c.requested, c.adjust);
        EXPECT_EQ(c.width, v.m_BitSize) << c.high;
        const std::vector<float> out = UnpackAll(v, 0, 3);
        // Without stored codes, each value reads back as the start. For the 0.0019 case this means
        // the high value comes back as 0 as well.
        if (c.width == 0)
        {
            EXPECT_TRUE(v.m_Data.empty());
            EXPECT_EQ(std::vector<float>(3, c.low), out);
        }
    }

    PackedFloatVector empty;
    // A null source is fine with a count of 0, as nothing is read.
    empty.PackFloats(nullptr, 3, 12, 0, 8, false);
    EXPECT_EQ(0U, empty.m_NumItems);
    EXPECT_TRUE(empty.m_Data.empty());
    // With no values, minimum and maximum keep their starting points of plus and minus infinity,
    // and their difference is minus infinity. Unpacking must not use them, and succeeds without
    // writing.
    EXPECT_EQ(INFINITY, empty.m_Start);
    EXPECT_EQ(-INFINITY, empty.m_Range);
    float untouched = 4.0F;
    EXPECT_TRUE(empty.UnpackFloats(&untouched, 3, 12));
    EXPECT_EQ(4.0F, untouched);
}

TEST(PackedFloatVector, ChunksReadAndWriteInterleavedData)
{
    // The stride is 16 bytes for a chunk of three floats, so the member other sits in the gap
    // between chunks.
    struct Vertex
    {
        float position[3];
        float other;
    };
    Vertex in[4] = {{{0, 1, 2}, 9}, {{3, 4, 5}, 9}, {{6, 7, 8}, 9}, {{1, 1, 1}, 9}};
    PackedFloatVector v;
    // The twelve floats share one range, 0 to 8. With 16 bits a step is about 0.00012, well inside
    // the tolerance below.
    v.PackFloats(in[0].position, 3, sizeof(Vertex), 4, 16, false);
    EXPECT_EQ(12U, v.m_NumItems);
    Vertex out[4] = {};
    ASSERT_TRUE(v.UnpackFloats(out[0].position, 3, sizeof(Vertex)));
    for (int i = 0; i < 4; ++i)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(in[i].position[k], out[i].position[k], 1e-3);
        // Still zero: unpacking must step over the gap and not write to it.
        EXPECT_EQ(0.0F, out[i].other);
    }
}

TEST(PackedFloatVector, SerializesBitSizeAfterTheAlignedData)
{
    PackedFloatVector v;
    v.m_NumItems = 2;
    v.m_Range = 1.0F;
    v.m_Start = 0.0F;
    v.m_Data = {0xAB};
    v.m_BitSize = 4;
    MemoryBlockWriter cacher(16);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    v.Transfer(writer);
    // The writer caches its output, so it has to be completed before the bytes are compared.
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    // Little-endian fields in order: count 2, range 1.0, start 0.0, then the data as a length of 1
    // and the byte 0xAB. Three bytes of padding follow so that the bit size starts on a multiple
    // of 4, and it is padded in turn.
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 0,    0, 0x80, 0x3F, 0, 0, 0, 0,
                                           1, 0, 0, 0, 0xAB, 0, 0,    0,    4, 0, 0, 0};
    EXPECT_EQ(expected, cacher.Bytes());
}

TEST(PackedQuatVector, HeaderNamesTheDroppedComponent)
{
    const Quaternionf quats[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {0.5F, 0.5F, 0.5F, 0.5F}};
    PackedQuatVector v;
    v.PackQuats(quats, 3);
    // Each quaternion takes 32 bits: a 3-bit header and three kept components of 9, 10 and 10
    // bits.
    ASSERT_EQ(12U, v.m_Data.size());
    // The low two bits of the header give the index of the dropped component, 3 for w. Bit 2 is
    // set when that component was negative, so -1 turns 3 into 7. With four equal components the
    // first one, x, is dropped.
    EXPECT_EQ(3U, ReadStreamBits(v.m_Data, 0, 3));
    EXPECT_EQ(7U, ReadStreamBits(v.m_Data, 32, 3));
    EXPECT_EQ(0U, ReadStreamBits(v.m_Data, 64, 3));
    // y follows the dropped x, so it has 9 bits: trunc(0.75 * 511).
    EXPECT_EQ(383U, ReadStreamBits(v.m_Data, 67, 9));
    // z starts after the header and y, at bit 64 + 3 + 9 = 76. Its value 0.5 maps to 0.75 of the
    // code range, which truncates to 767.
    EXPECT_EQ(uint32_t(0.75F * 1023.0F), ReadStreamBits(v.m_Data, 76, 10));

    Quaternionf out[3];
    ASSERT_TRUE(v.UnpackQuats(out));
    // A stored 0 decodes to -1/1023, so the rebuilt w misses 1 by about 1e-6.
    EXPECT_NEAR(-1.0F, out[1].w, 1e-5);
    // The sign comes from the header, so w and -w stay apart although both quaternions describe
    // the same rotation.
    EXPECT_NEAR(1.0F, out[0].w, 1e-5);
}

TEST(PackedQuatVector, RandomUnitQuaternionsComeBackWithinOneStep)
{
    std::mt19937 rng(3);
    std::normal_distribution<float> dist;
    std::vector<Quaternionf> quats(10000);
    for (Quaternionf& q : quats)
    {
        // Four normally distributed numbers scaled to length 1 point in evenly spread directions,
        // so each component gets its turn at being the dropped one.
        q = Quaternionf(dist(rng), dist(rng), dist(rng), dist(rng));
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = Quaternionf(q.x / len, q.y / len, q.z / len, q.w / len);
    }
    PackedQuatVector v;
    v.PackQuats(quats.data(), int(quats.size()));
    std::vector<Quaternionf> out(quats.size());
    ASSERT_TRUE(v.UnpackQuats(out.data()));
    for (size_t i = 0; i < quats.size(); ++i)
    {
        // A 9-bit code covers -1 to 1 in steps of 2 / 511, about 0.004, while the tolerance is
        // about 0.031. The slack is for the rebuilt component, the root of one minus the other
        // squares, which gathers the errors of all three.
        for (int c = 0; c < 4; ++c)
        {
            ASSERT_FALSE(std::isnan(out[i][c])) << i;
            // One 9-bit step on a stored component; the rebuilt one may move a little further.
            ASSERT_NEAR(quats[i][c], out[i][c], 2.0 / 255.0 * 4) << i << " component " << c;
        }
    }
}

// A stored quaternion whose kept components square to more than 1 decoded its dropped one as NaN.
TEST(PackedQuatVector, OverfullStoredComponentsGiveZeroNotNaN)
{
    PackedQuatVector v;
    v.m_NumItems = 1;
    v.m_Data = {0, 0, 0, 0}; // header 0 (x dropped), every kept component at code 0, that is -1
    Quaternionf out;
    // The kept squares add up to 3, which leaves 1 - 3 = -2 under the root. That is treated as 0,
    // and the call still succeeds with the stored components as they are.
    ASSERT_TRUE(v.UnpackQuats(&out));
    EXPECT_EQ(0.0F, out.x);
    EXPECT_EQ(-1.0F, out.y);
}

// Stored widths above 32 and counts larger than the bytes held read and wrote past the buffers.
TEST(PackedBitVector, InconsistentStoredWidthsAndCountsWriteNothing)
{
    // Fills the outputs, so a write made before a refusal would be noticed.
    const float sentinel = 77.0F;
    std::vector<float> floats(64, sentinel);

    PackedFloatVector f;
    const float values[] = {0.0F, 1.0F, 0.5F, 0.25F};
    // A consistent vector of four 9-bit values, 36 bits in 5 bytes. Each copy below changes one
    // field, so a refusal can be traced to that field.
    f.PackFloats(values, 1, sizeof(float), 4, 9, false);
    PackedFloatVector wide = f;
    wide.m_BitSize = 40;
    EXPECT_FALSE(wide.UnpackFloats(floats.data(), 1, sizeof(float)));
    PackedFloatVector many = f;
    // 60 values of 9 bits would need 68 bytes.
    many.m_NumItems = 60;
    EXPECT_FALSE(many.UnpackFloats(floats.data(), 1, sizeof(float)));
    EXPECT_FALSE(f.UnpackFloats(floats.data(), 1, sizeof(float), 3, 2)); // past the stored values
    EXPECT_FALSE(f.UnpackFloats(floats.data(), 1, sizeof(float), -1, 1));
    EXPECT_EQ(std::vector<float>(64, sentinel), floats);
    // Starting at 2 and reading 2 ends exactly at the fourth value, so the range check must still
    // allow it.
    EXPECT_TRUE(f.UnpackFloats(floats.data(), 1, sizeof(float), 2, 2));

    PackedIntVector i;
    const uint32_t ints[] = {1, 2, 3};
    i.PackInts(ints, 3);
    std::vector<uint32_t> out(64, 99);
    PackedIntVector wideInts = i;
    wideInts.m_BitSize = 255;
    EXPECT_FALSE(wideInts.UnpackInts(out.data()));
    PackedIntVector manyInts = i;
    // The values 1 to 3 take 2 bits each and fit in one byte; 50 of them would need 13.
    manyInts.m_NumItems = 50;
    EXPECT_FALSE(manyInts.UnpackInts(out.data()));
    EXPECT_EQ(std::vector<uint32_t>(64, 99), out);

    PackedQuatVector q;
    q.m_NumItems = 3;
    // Three quaternions need 12 bytes. With one missing the whole call is refused, and the two
    // that are complete are not written either.
    q.m_Data.assign(11, 0);
    std::vector<Quaternionf> quats(3, Quaternionf(9, 9, 9, 9));
    EXPECT_FALSE(q.UnpackQuats(quats.data()));
    EXPECT_EQ(9.0F, quats[0].x);
}
