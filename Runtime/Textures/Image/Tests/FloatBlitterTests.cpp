// Float and half blits: the half conversions and their rounding, conversions to and from the
// integer formats, bilinear scaling and clears.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Image/Blitter.h"
#include "Runtime/Textures/Image/Half.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Copies the representation with memcpy, so two floats can be compared bit for bit. A float
// comparison with == would treat 0.0 and -0.0 as equal and NaN as unequal to itself.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Views one row as floats. The index counts components, not pixels: in a four-channel image pixel
// p starts at index 4 * p. Other rows go through GetRowPtr, so callers need not know the row
// stride.
float* Floats(ImageReference& image, int row = 0)
{
    return reinterpret_cast<float*>(image.GetRowPtr(row));
}

uint16_t* Halves(ImageReference& image, int row = 0)
{
    return reinterpret_cast<uint16_t*>(image.GetRowPtr(row));
}

TEST(Half, FromFloatRoundsHalvesUpAndRaisesOverflowForInfinity)
{
    // The expected bits can be worked by hand: 1/3 is 1.3333 * 2^-2, so the exponent field is 15 -
    // 2 = 13 (0x3400) and the mantissa is 0.3333 * 1024 = 341 (0x155), together 0x3555. 65520 lies
    // midway between 65504, the largest finite half, and 65536; the tie rounds up, giving infinity
    // and the overflow flag. An infinite input gives the same bits without the flag.
    const struct
    {
        float value;
        uint16_t bits;
        bool overflow;
    } cases[] = {
        {0.0f, 0x0000, false},
        {-0.0f, 0x0000, false},
        {1.0f, 0x3C00, false},
        {-2.0f, 0xC000, false},
        {1.0f / 3.0f, 0x3555, false},
        {0.1f, 0x2E66, false},
        {std::ldexp(1.0f, -25), 0x0001, false}, // half of the smallest denormal rounds up
        {std::ldexp(1.0f, -26), 0x0000, false},
        {-std::ldexp(1.0f, -26), 0x0000, false}, // the sign is dropped on underflow
        {std::ldexp(1.0f, -14), 0x0400, false},
        {65504.0f, 0x7BFF, false},
        {65520.0f, 0x7C00, true},
        {std::numeric_limits<float>::infinity(), 0x7C00, false},
        {-std::numeric_limits<float>::infinity(), 0xFC00, false},
        {std::numeric_limits<float>::quiet_NaN(), 0x7E00, false},
    };
    for (const auto& c : cases)
    {
        // Floating-point exception flags are sticky, so they are cleared before each case;
        // otherwise the overflow of 65520 would still be set for the infinities after it. The
        // conversion has to run between this line and the flag test.
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(c.bits, half(c.value).bits()) << c.value;
        EXPECT_EQ(c.overflow, std::fetestexcept(FE_OVERFLOW) != 0) << c.value;
    }
}

TEST(Half, EveryFloatNaNConvertsToAHalfNaN)
{
    // A half keeps the top 10 of the 23 mantissa bits, so the payload moves down by 13. 0x7F802000
    // has mantissa 0x2000, which becomes 1 and gives 0x7C01. For 0x7F800001 the shift leaves 0,
    // and 0x7C00 would be infinity, so bit 0x200 is set to keep it a NaN: 0x7E00.
    const struct
    {
        uint32_t floatBits;
        uint16_t halfBits;
    } cases[] = {
        {0x7F800001u, 0x7E00}, // payload only in the bits a half drops
        {0xFF801FFFu, 0xFE00}, // the same with the sign
        {0x7F802000u, 0x7C01}, // the lowest payload bit a half keeps
        {0x7FC00000u, 0x7E00},
        {0xFFFFFFFFu, 0xFFFF},
        {0x7FA00001u, 0x7D00}, // a signalling payload with top bits keeps them
    };
    for (const auto& c : cases)
    {
        float f;
        // The pattern is copied into the float rather than computed, since arithmetic on a
        // signalling NaN may alter its payload.
        std::memcpy(&f, &c.floatBits, 4);
        EXPECT_EQ(c.halfBits, half::FromFloat(f)) << std::hex << c.floatBits;
    }
}

TEST(Half, EveryHalfConvertsExactlyToFloatAndBack)
{
    // 2^-24 is the smallest positive half, bits 0x0001. The trip through half must give back the
    // identical float, compared by bits.
    EXPECT_EQ(Bits(std::ldexp(1.0f, -24)), Bits(float(half(std::ldexp(1.0f, -24)))));
    half h;
    h.setBits(0x0001);
    EXPECT_EQ(std::ldexp(1.0f, -24), float(h));
    h.setBits(0x7C01);
    EXPECT_TRUE(std::isnan(float(h)));
    h.setBits(0xFC00);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), float(h));
    // The counter is wider than a half on purpose: a 16-bit counter would wrap to 0 after 65535
    // and the loop would not end.
    for (uint32_t bits = 0; bits < 65536; ++bits)
    {
        // Exponent bits all set with a non-zero mantissa mean NaN. The mantissa test keeps the two
        // infinities, 0x7C00 and 0xFC00, in the round trip.
        if ((bits & 0x7C00) == 0x7C00 && (bits & 0x3FF) != 0)
            continue; // NaNs
        if (bits == 0x8000)
            continue; // -0 becomes +0
        h.setBits(uint16_t(bits));
        ASSERT_EQ(bits, half(float(h)).bits()) << bits;
    }
}

// FromFloat is the reference here: FromFloats has to give the same bits for every element,
// wherever the element falls in a group and however many elements are left over at the end.
TEST(Half, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    // Edge values among ordinary ones, so that groups of eight mix the two paths, then runs of
    // values of the fast path alone, then a sweep over the float bit patterns of both signs.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 std::ldexp(1.0f, -25),
                                 -std::ldexp(1.0f, -26),
                                 std::ldexp(1.0f, -14),
                                 std::nextafter(std::ldexp(1.0f, -14), 0.0f),
                                 std::ldexp(1.0f, -24) * 1.5f,
                                 32767.0f,
                                 32768.0f,
                                 65504.0f,
                                 65519.0f,
                                 65520.0f,
                                 1.0009765625f + std::ldexp(1.0f, -11), // a tie: rounds up
                                 -1.0009765625f - std::ldexp(1.0f, -11),
                                 std::nextafter(2.0f, 0.0f), // rounds into the next exponent
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -0.3f,
                                 0.7f};
    // Runs of normal halves, the fast path: around the rounding bit and the carries into the
    // exponent, for every exponent and both signs.
    for (uint32_t sign : {0u, 0x80000000u})
        for (uint32_t exponent = 113; exponent <= 141; ++exponent)
            for (uint32_t top : {0u, 1u, 0x1FFu, 0x3FEu, 0x3FFu})
                for (uint32_t low : {0u, 1u, 0xFFFu, 0x1000u, 0x1001u, 0x1FFFu})
                {
                    // Builds a float from its fields: top holds the 10 mantissa bits a half keeps,
                    // low the 13 it drops, with 0x1000 as the rounding bit. Exponents 113 to 141
                    // are 2^-14 to 2^14, so even a carry stays finite. With exponent 127, top
                    // 0x3FF and low 0x1000, the rounding carries through the whole mantissa and
                    // gives 2.0, 0x4000.
                    const uint32_t b = sign | (exponent << 23) | (top << 13) | low;
                    float f;
                    std::memcpy(&f, &b, 4);
                    values.push_back(f);
                }
    // The counter has 64 bits because the bound 2^32 does not fit in 32. The step is odd, so the
    // low mantissa bits vary along with the sign and exponent; the sweep adds 65552 values, NaNs
    // among them.
    for (uint64_t bits = 0; bits < (uint64_t(1) << 32); bits += 65521)
    {
        float f;
        const uint32_t b = uint32_t(bits);
        std::memcpy(&f, &b, 4);
        values.push_back(f);
    }
    // Each offset shifts which values share a group of eight. It also shortens the run by one, so
    // over the eight passes the count takes every remainder modulo 8.
    for (size_t offset = 0; offset < 8; ++offset)
    {
        SCOPED_TRACE(offset);
        const size_t count = values.size() - offset;
        // Prefilled with a marker so that an element the conversion skips shows up as a mismatch
        // instead of as a plausible zero.
        std::vector<uint16_t> halves(count, 0xCDCD);
        half::FromFloats(values.data() + offset, halves.data(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(half::FromFloat(values[offset + i]), halves[i]) << i << " " << values[offset + i];
    }
    // Overflow among values of the fast path still raises the flag.
    const float eight[8] = {1.0f, 2.0f, 3.0f, 65520.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    uint16_t out[8];
    std::feclearexcept(FE_ALL_EXCEPT);
    half::FromFloats(eight, out, 8);
    EXPECT_NE(0, std::fetestexcept(FE_OVERFLOW));
    EXPECT_EQ(0x7C00, out[3]);
    // With a count of 3 the 65520 at index 3 is outside the input. The flag must stay clear, which
    // shows that values past the count do not take part in the conversion.
    std::feclearexcept(FE_ALL_EXCEPT);
    half::FromFloats(eight, out, 3);
    EXPECT_EQ(0, std::fetestexcept(FE_OVERFLOW));
}

TEST(FloatBlitter, FloatRowsBecomeHalvesValueByValue)
{
    // Rows of floats in the half's channel order convert as one run; the other orders one
    // component at a time. Both round each value as one conversion does.
    for (TextureFormat from : {kTexFormatRGBAFloat, kTexFormatARGBFloat, kTexFormatRFloat, kTexFormatRGFloat})
    {
        SCOPED_TRACE(from);
        // Each component is a 4-byte float, so this gives 4, 4, 1 and 2 for the formats in the
        // list.
        const int components = GetImageBytesPerPixel(from) / 4;
        // A width of 13 leaves a remainder after groups of eight for each component count: 52 = 6
        // * 8 + 4, 13 = 8 + 5 and 26 = 3 * 8 + 2.
        Image floats(13, 2, from);
        // The value 1e6 at index 5 is beyond the half range, so each row has one infinity among
        // ordinary values. Adding r makes the two rows differ, which exposes a row that is read
        // twice.
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 13 * components; ++i)
                Floats(floats, r)[i] = i == 5 ? 1e6f : float(i * 7 + r) * 0.3718f - 11.0f;
        const TextureFormat to = components == 1   ? kTexFormatRHalf
                                 : components == 2 ? kTexFormatRGHalf
                                                   : kTexFormatRGBAHalf;
        Image halves(13, 2, to);
        halves.BlitImage(floats);
        // order[c] is the source component that supplies half component c. For ARGB floats it is
        // {1, 2, 3, 0}: red comes from index 1 and alpha, last in the half pixel, from index 0.
        // One- and two-component formats use only the leading entries.
        const int order[4] = {from == kTexFormatARGBFloat ? 1 : 0, from == kTexFormatARGBFloat ? 2 : 1,
                              from == kTexFormatARGBFloat ? 3 : 2, from == kTexFormatARGBFloat ? 0 : 3};
        for (int r = 0; r < 2; ++r)
            for (int p = 0; p < 13; ++p)
                for (int c = 0; c < components; ++c)
                    ASSERT_EQ(half::FromFloat(Floats(floats, r)[p * components + order[c]]),
                              Halves(halves, r)[p * components + c])
                        << r << " " << p << " " << c;
    }
}

TEST(FloatBlitter, BytesBecomeFloatsByTheNearestReciprocalAndComeBackUnchanged)
{
    // One pixel for each byte value, with the same value in all four channels, so the change of
    // channel order between ARGB bytes and RGBA floats cannot affect the round trip.
    Image bytes(256, 1, kTexFormatARGB32), floats(256, 1, kTexFormatRGBAFloat), back(256, 1, kTexFormatARGB32);
    for (int v = 0; v < 256; ++v)
    {
        uint8_t* p = bytes.GetImageData() + v * 4;
        p[0] = p[1] = p[2] = p[3] = uint8_t(v);
    }
    floats.BlitImage(bytes);
    back.BlitImage(floats);
    EXPECT_TRUE(back == bytes);
    // Full scale has to be exactly 1.0. The float nearest to 1/255 is 8421505 / 2^31; times 255
    // that is 1 + 127 / 2^31, just under half a step above 1, so the product rounds to 1.0.
    EXPECT_EQ(1.0f, Floats(floats)[255 * 4]);

    Image one(1, 1, kTexFormatARGB32), asFloat(1, 1, kTexFormatRGBAFloat);
    // The bytes are alpha, red, green, blue. Red 128 therefore arrives at float index 0 and green
    // 0 at index 1, while blue and alpha, both 255, fill indices 2 and 3.
    const uint8_t argb[4] = {255, 128, 0, 255};
    std::memcpy(one.GetImageData(), argb, 4);
    asFloat.BlitImage(one);
    EXPECT_EQ(Bits(0.50196081f), Bits(Floats(asFloat)[0]));
    EXPECT_EQ(0.0f, Floats(asFloat)[1]);
    EXPECT_EQ(1.0f, Floats(asFloat)[2]);
    EXPECT_EQ(1.0f, Floats(asFloat)[3]);
}

TEST(FloatBlitter, FloatsClampToBytesAndMissingChannelsBecomeFull)
{
    // 0.5 * 255 = 127.5 rounds up to 128. Values outside 0 to 1 clamp to the nearer end, and NaN,
    // which has no nearer end, becomes 0.
    const struct
    {
        float r;
        uint8_t expected;
    } cases[] = {{0.5f, 128}, {-0.25f, 0}, {7.0f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0}, {0.0f, 0}};
    for (const auto& c : cases)
    {
        Image r(1, 1, kTexFormatRFloat), argb(1, 1, kTexFormatARGB32);
        Floats(r)[0] = c.r;
        argb.BlitImage(r);
        // In ARGB order: only red comes from the source. Alpha, green and blue are absent from a
        // one-channel format and are filled with 255, not 0.
        const uint8_t expected[4] = {255, c.expected, 255, 255};
        EXPECT_EQ(0, std::memcmp(expected, argb.GetImageData(), 4)) << c.r;
    }
    Image r(1, 1, kTexFormatRFloat), rgbaHalf(1, 1, kTexFormatRGBAHalf);
    Floats(r)[0] = 0.25f;
    rgbaHalf.BlitImage(r);
    // 0.25 is 0x3400 and 1.0 is 0x3C00, so the missing channels are full in a half image as well.
    const uint16_t expected[4] = {0x3400, 0x3C00, 0x3C00, 0x3C00};
    EXPECT_EQ(0, std::memcmp(expected, rgbaHalf.GetImageData(), 8));

    Image rgba(1, 1, kTexFormatRGBAFloat), rg(1, 1, kTexFormatRGFloat), argbFloat(1, 1, kTexFormatARGBFloat);
    const float values[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(rgba.GetImageData(), values, 16);
    rg.BlitImage(rgba);
    // Eight bytes are two floats: narrowing to two channels keeps red and green bit for bit and
    // drops the rest.
    EXPECT_EQ(0, std::memcmp(values, rg.GetImageData(), 8));
    argbFloat.BlitImage(rgba);
    const float reordered[4] = {0.4f, 0.1f, 0.2f, 0.3f};
    EXPECT_EQ(0, std::memcmp(reordered, argbFloat.GetImageData(), 16));
    Image rgb565(1, 1, kTexFormatRGB565);
    rgb565.BlitImage(rgba); // through ARGB8888: 26, 51, 77 kept to their top bits
    // The stored pixel is put together from its low byte first. 26 >> 3 = 3, 51 >> 2 = 12 and 77
    // >> 3 = 9, so the expected value is 3 << 11 | 12 << 5 | 9 = 6537.
    EXPECT_EQ((26 >> 3) << 11 | (51 >> 2) << 5 | (77 >> 3), rgb565.GetImageData()[0] | rgb565.GetImageData()[1] << 8);
}

TEST(FloatBlitter, ScalingIsBilinearInBothModesAndOnlyBetweenEqualFormats)
{
    Image source(2, 1, kTexFormatRFloat);
    Floats(source)[0] = 0.0f;
    Floats(source)[1] = 1.0f;
    // Both modes share one set of expected values: asking for nearest on a float image still
    // interpolates.
    for (ImageReference::BlitMode mode : {ImageReference::kBlitModeNearest, ImageReference::kBlitModeBilinear})
    {
        Image four(4, 1, kTexFormatRFloat);
        four.BlitImage(source, mode);
        // Step (2 - 1) * 65536 / 3 = 21845: fractions 0, 21845, 43690 and 65535 of 65536.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(float(i * 21845) / 65536.0f, Floats(four)[i]) << mode << " " << i;
    }

    // Has to exist before the blit below, since it is what catches the error message.
    LogCapture log;
    Image halves(64, 64, kTexFormatRGBAHalf), floats(32, 32, kTexFormatRGBAFloat);
    std::memset(halves.GetImageData(), 0x3C, halves.GetSize());
    // A marker pattern in the destination: the refused blit must leave every byte of it as it was.
    std::memset(floats.GetImageData(), 0x7A, floats.GetSize());
    floats.BlitImage(halves, ImageReference::kBlitModeBilinear);
    for (size_t i = 0; i < floats.GetSize(); ++i)
        ASSERT_EQ(0x7A, floats.GetImageData()[i]);
    // An ASSERT, so that a missing message ends the test before Lines()[0] is read.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos,
              log.Text().find("Bilinear floating-point blitter is not supported for different pixel formats"));

    Image floatSource(64, 64, kTexFormatRGBAFloat);
    for (int r = 0; r < 64; ++r)
        for (int k = 0; k < 256; ++k)
            Floats(floatSource, r)[k] = 2.0f;
    // The same destination and mode now succeed because both formats match. The source is constant
    // and the weights sum to one, so the last component of the last row must be exactly 2.0,
    // replacing the marker.
    floats.BlitImage(floatSource, ImageReference::kBlitModeBilinear);
    EXPECT_EQ(2.0f, Floats(floats, 31)[127]);
}

TEST(FloatBlitter, HalfBilinearResultsAreTruncatedToHalf)
{
    // Each destination pixel of a 4 x 4 to 2 x 2 shrink weighs its 2 x 2 block by a quarter each.
    // Three samples of 1 + 2^-10 and one of 1 give 1 + 0.75 * 2^-10: rounding would give 0x3C01,
    // truncation keeps 0x3C00; four samples of 1 + 2^-10 stay 0x3C01.
    Image source(4, 4, kTexFormatRHalf), destination(2, 2, kTexFormatRHalf);
    // Halves are stored as raw bits: 0x3C00 is 1.0 and 0x3C01 the next value up, 1 + 2^-10. The
    // single lower sample sits in the block of destination pixel (0, 0).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            Halves(source, r)[c] = (r == 0 && c == 0) ? 0x3C00 : 0x3C01;
    Halves(source, 2)[2] = 0x4000; // 2.0 in the top-right block: (2 + 3 * (1 + 2^-10)) / 4
    destination.BlitImage(source, ImageReference::kBlitModeBilinear);
    EXPECT_EQ(0x3C00, Halves(destination, 0)[0]);
    // This block and the next hold four equal samples, so the average is exact and truncation has
    // nothing to drop.
    EXPECT_EQ(0x3C01, Halves(destination, 0)[1]);
    EXPECT_EQ(0x3C01, Halves(destination, 1)[0]);
    // 1.25 + 0.75 * 2^-10 truncates to 1.25 (rounding would give 0x3D01).
    EXPECT_EQ(0x3D00, Halves(destination, 1)[1]);

    // Bytes scaled into a half image go through the half format at the source size.
    Image bytes(2, 2, kTexFormatARGB32), halfWide(4, 4, kTexFormatRGBAHalf);
    std::memset(bytes.GetImageData(), 255, bytes.GetSize());
    halfWide.BlitImage(bytes, ImageReference::kBlitModeBilinear);
    // The 16 components are the four RGBA pixels of the last row. Byte 255 becomes 1.0, and
    // interpolating between equal values keeps it at 0x3C00.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(0x3C00, Halves(halfWide, 3)[k]);
}

TEST(FloatBlitter, ClearWritesTheSelectedComponents)
{
    Image image(2, 2, kTexFormatRGBAFloat);
    // -1 cannot come from a byte colour, so a component that still holds it was not written.
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 8; ++k)
            Floats(image, r)[k] = -1.0f;
    // Indices 4 to 7 of row 1 are the last pixel. In alpha mode its red stays at -1 and only index
    // 7 changes, to 102 / 255.
    prcore::ClearImageFloat(image, ColorRGBA32(255, 0, 51, 102), ImageReference::kClearModeAlpha);
    EXPECT_EQ(-1.0f, Floats(image, 1)[4]);
    EXPECT_EQ(102.0f / 255.0f, Floats(image, 1)[7]);
    // The colour passed here has alpha 0 while the image holds 102 / 255 from the clear before, so
    // the last check of this group fails if colour mode touches alpha.
    prcore::ClearImageFloat(image, ColorRGBA32(255, 0, 51, 0), ImageReference::kClearModeColor);
    EXPECT_EQ(1.0f, Floats(image, 1)[4]);
    EXPECT_EQ(0.0f, Floats(image, 1)[5]);
    EXPECT_EQ(51.0f / 255.0f, Floats(image, 1)[6]);
    EXPECT_EQ(102.0f / 255.0f, Floats(image, 1)[7]);

    Image halves(1, 1, kTexFormatRGHalf);
    // A two-channel image takes red and green; the colour's blue and alpha have no place in it.
    prcore::ClearImageFloat(halves, ColorRGBA32(255, 128, 0, 0), ImageReference::kClearModeAll);
    EXPECT_EQ(0x3C00, Halves(halves)[0]);
    EXPECT_EQ(half(128.0f / 255.0f).bits(), Halves(halves)[1]);
}
} // namespace
