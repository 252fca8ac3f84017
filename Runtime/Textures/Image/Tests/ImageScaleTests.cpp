// Integer scaling: nearest and bilinear positions in 16.16 fixed point, the working format and
// its conversions, and rows too long for 32-bit positions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/Image.h"

namespace
{
// Neighbouring bytes differ by 29 and rows by 83, modulo 256, so a sample from the wrong column,
// row or channel changes the result. Byte 2 of row 1, for example, is 83 + 58 + 7 = 148. Only
// pixel bytes are written, not any padding after them.
void FillDistinct(ImageReference& image)
{
    const int bytes = GetImageBytesPerPixel(image.GetFormat());
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int i = 0; i < image.GetWidth() * bytes; ++i)
            image.GetRowPtr(r)[i] = uint8_t(r * 83 + i * 29 + 7);
}

// The sampling rules one pixel at a time, for images of one format: 8-bit channels (bytes = 4)
// or RGB565 (bytes = 2).
struct Axis
{
    // Destination pixel i samples at start + i * step in 16.16 fixed point: the upper bits are the
    // source index, the low 16 the fraction towards the next one. 64 bits keep long sides from
    // overflowing.
    uint64_t start, step;
};

// Samples at the middle of each destination pixel's span. From 5 to 2 the step is 2.5 and the
// start 1.25, so the positions 1.25 and 3.75 pick columns 1 and 3.
Axis NearestAxis(int s, int d)
{
    const uint64_t step = (uint64_t(s) << 16) / uint64_t(d);
    return {step >> 1, step};
}

Axis BilinearAxis(int s, int d)
{
    // Enlarging, or keeping the size, spans the distance between the first and last pixel centres:
    // 2 to 4 gives a step of 65536 / 3 = 21845. Equal sizes above one give a step of exactly 1.0.
    // A destination of one pixel would divide by zero, hence the 1.
    if (d >= s)
        return {0, (uint64_t(s - 1) << 16) / uint64_t(d > 1 ? d - 1 : 1)};
    const uint64_t step = (uint64_t(s) << 16) / uint64_t(d);
    // Shrinking centres the sample on its span, less half a pixel because source values sit at
    // pixel centres: 4 to 2 gives a step of 2.0 and a start of 0.5, between pixels 0 and 1. Here s
    // > d, so the step is at least 65536 and the unsigned subtraction cannot wrap.
    return {step / 2 - 32768, step};
}

// Takes one field out of a packed pixel; 0xF800 with shift 11 and 5 bits gives 31. bits has to be
// below 32 for the shift to be defined.
uint32_t Channel(uint32_t pixel, int shift, int bits)
{
    return (pixel >> shift) & ((1u << bits) - 1u);
}

// Computes the scaled image straight from the fixed-point rules and returns it as tightly packed
// rows, the layout Pixels gives for the real result, so the two vectors compare directly.
std::vector<uint8_t> Expected(const ImageReference& src, int dw, int dh, bool bilinear)
{
    const int bytes = GetImageBytesPerPixel(src.GetFormat());
    const Axis ax = bilinear ? BilinearAxis(src.GetWidth(), dw) : NearestAxis(src.GetWidth(), dw);
    const Axis ay = bilinear ? BilinearAxis(src.GetHeight(), dh) : NearestAxis(src.GetHeight(), dh);
    // Assembles a pixel as a little-endian integer, which puts byte k at shift 8 * k and makes an
    // RGB565 pixel one 16-bit value.
    auto read = [&](int c, int r)
    {
        const uint8_t* p = src.GetRowPtr(r) + c * bytes;
        uint32_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v |= uint32_t(p[k]) << (8 * k);
        return v;
    };
    std::vector<uint8_t> out;
    for (int r = 0; r < dh; ++r)
    {
        const uint64_t y = ay.start + uint64_t(r) * ay.step;
        const int row = int(y >> 16);
        // On the last row the lower neighbour is the row itself, so the interpolation stays inside
        // the image; c1 does the same for columns.
        const int next = row + 1 < src.GetHeight() ? row + 1 : row;
        for (int i = 0; i < dw; ++i)
        {
            const uint64_t x = ax.start + uint64_t(i) * ax.step;
            const int c = int(x >> 16);
            const int c1 = c + 1 < src.GetWidth() ? c + 1 : c;
            uint32_t v = 0;
            if (!bilinear)
            {
                v = read(c, row);
            }
            else
            {
                // Each entry is the shift and the width of a channel: red, green, blue.
                const int shifts565[3][2] = {{11, 5}, {5, 6}, {0, 5}};
                const int channels = bytes == 2 ? 3 : bytes;
                // The fraction is cut to k bits, 5 for RGB565 and 8 for byte channels. A fraction
                // of 21845 becomes 21845 >> 8 = 85 of 256. The largest fraction is n - 1, so the
                // neighbour does not reach full weight.
                const int k = bytes == 2 ? 5 : 8;
                const uint32_t n = 1u << k;
                const uint32_t fx = uint32_t(x >> (16 - k)) & (n - 1);
                const uint32_t fy = uint32_t(y & 65535) >> (16 - k);
                for (int ch = 0; ch < channels; ++ch)
                {
                    const int shift = bytes == 2 ? shifts565[ch][0] : 8 * ch;
                    const int bits = bytes == 2 ? shifts565[ch][1] : 8;
                    // Blends along each row first and then between the rows, dropping the
                    // remainder each time. The order matters to the last bit: halves of 0, 1 over
                    // 1, 2 give 0 and 1, then 0, although the four values average exactly 1.
                    const uint32_t top =
                        (Channel(read(c, row), shift, bits) * (n - fx) + Channel(read(c1, row), shift, bits) * fx) >> k;
                    const uint32_t bottom =
                        (Channel(read(c, next), shift, bits) * (n - fx) + Channel(read(c1, next), shift, bits) * fx) >>
                        k;
                    v |= ((top * (n - fy) + bottom * fy) >> k) << shift;
                }
            }
            // Writes the low byte first, the reverse of read.
            for (int b = 0; b < bytes; ++b)
                out.push_back(uint8_t(v >> (8 * b)));
        }
    }
    return out;
}

// Copies row by row, leaving out any padding at the row ends, whose contents are not part of the
// comparison.
std::vector<uint8_t> Pixels(const ImageReference& image)
{
    std::vector<uint8_t> out;
    const int bytes = GetImageBytesPerPixel(image.GetFormat());
    for (int r = 0; r < image.GetHeight(); ++r)
        out.insert(out.end(), image.GetRowPtr(r), image.GetRowPtr(r) + image.GetWidth() * bytes);
    return out;
}

TEST(ImageScale, SameFormatScalingSamplesWhereTheFixedPointStepsLand)
{
    // The sizes mix directions: 5x3 to 2x7 shrinks across and enlarges down, so each axis must
    // choose its rule on its own. A source side of 1 gives a bilinear step of 0 when enlarged, and
    // 1x1 is the smallest destination.
    const struct
    {
        int sw, sh, dw, dh;
    } sizes[] = {{5, 3, 2, 7}, {7, 7, 3, 3}, {4, 4, 2, 2}, {2, 1, 4, 1}, {3, 3, 1, 1}, {1, 5, 3, 2}};
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB565})
        for (const auto& s : sizes)
            for (bool bilinear : {false, true})
            {
                SCOPED_TRACE(testing::Message() << format << " " << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh
                                                << (bilinear ? " bilinear" : " nearest"));
                Image source(s.sw, s.sh, format), destination(s.dw, s.dh, format);
                FillDistinct(source);
                destination.BlitImage(source,
                                      bilinear ? ImageReference::kBlitModeBilinear : ImageReference::kBlitModeNearest);
                EXPECT_EQ(Expected(source, s.dw, s.dh, bilinear), Pixels(destination));
            }
}

TEST(ImageScale, WideRowsOfFourByteFormatsFollowTheSameRules)
{
    // Rows long enough for the four-pixels-at-a-time path: whole and fractional steps, shrinking
    // and enlarging, halving in both directions (alone and with a remainder), with a remainder
    // and the clamped last column taken one pixel at a time.
    const struct
    {
        int sw, sh, dw, dh;
    } sizes[] = {{64, 4, 32, 2}, {66, 5, 33, 3}, {37, 5, 16, 3}, {40, 3, 13, 2}, {17, 2, 45, 3}, {9, 2, 31, 2},
                 {96, 3, 32, 1}, {8, 8, 7, 7},   {5, 1, 8, 1},   {70, 6, 35, 3}, {9, 2, 17, 2}};
    // The source is a buffer of its exact size, without an image's padding: under the address
    // sanitizer a read past the last pixel of the last row is caught.
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGRA32})
        for (const auto& s : sizes)
        {
            SCOPED_TRACE(testing::Message() << format << " " << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh);
            // The row stride passed below is exactly sw * 4, so the last pixel ends where the
            // buffer ends. The vector owns the memory that source refers to and has to outlive it.
            std::vector<uint8_t> pixels(size_t(s.sw) * size_t(s.sh) * 4);
            ImageReference source(s.sw, s.sh, s.sw * 4, format, pixels.data());
            Image destination(s.dw, s.dh, format);
            // Writes through the reference into the vector, so the fill must come before the blit.
            FillDistinct(source);
            destination.BlitImage(source, ImageReference::kBlitModeBilinear);
            EXPECT_EQ(Expected(source, s.dw, s.dh, true), Pixels(destination));
        }
}

TEST(ImageScale, HandWorkedRows)
{
    Image row(4, 1, kTexFormatAlpha8);
    const uint8_t values[4] = {10, 20, 30, 41};
    std::memcpy(row.GetImageData(), values, 4);
    Image two(2, 1, kTexFormatAlpha8);
    // Step 2.0 from start 1.0 picks columns 1 and 3.
    two.BlitImage(row, ImageReference::kBlitModeNearest);
    EXPECT_EQ(20, two.GetImageData()[0]);
    EXPECT_EQ(41, two.GetImageData()[1]);
    // The positions are 0.5 and 2.5, so each result is the mean of a pair: (10 + 20) / 2 = 15 for
    // the first.
    two.BlitImage(row, ImageReference::kBlitModeBilinear);
    EXPECT_EQ(15, two.GetImageData()[0]);
    EXPECT_EQ(35, two.GetImageData()[1]); // (30 + 41) / 2 truncated

    Image pair(2, 1, kTexFormatAlpha8);
    pair.GetImageData()[0] = 0;
    pair.GetImageData()[1] = 255;
    Image four(4, 1, kTexFormatAlpha8);
    four.BlitImage(pair, ImageReference::kBlitModeNearest);
    // Step 0.5 from start 0.25 gives 0.25, 0.75, 1.25 and 1.75, so each source pixel is taken
    // twice.
    EXPECT_EQ(0, std::memcmp("\0\0\xFF\xFF", four.GetImageData(), 4));
    four.BlitImage(pair, ImageReference::kBlitModeBilinear);
    // Fractions 0, 85, 170 and 255 of the way: the last pixel is not quite the last source pixel.
    const uint8_t ramp[4] = {0, 84, 169, 254};
    // With 8-bit fractions the values are 255 * 85 >> 8 = 84, 255 * 170 >> 8 = 169 and 255 * 255
    // >> 8 = 254.
    EXPECT_EQ(0, std::memcmp(ramp, four.GetImageData(), 4));

    Image column(1, 3, kTexFormatAlpha8), one(1, 1, kTexFormatAlpha8);
    const uint8_t rows[3] = {1, 99, 200};
    std::memcpy(column.GetImageData(), rows, 3);
    // Three rows to one: the step is 3.0 and the start 1.5 - 0.5 = 1.0, so rows 0 and 2 have no
    // influence.
    one.BlitImage(column, ImageReference::kBlitModeBilinear);
    EXPECT_EQ(99, one.GetImageData()[0]); // row 1 exactly, fraction 0
}

TEST(ImageScale, HalvingAveragesPairsInEveryFormatGroup)
{
    // Channels as (shift, bits) of the pixel read as a little-endian integer.
    const struct
    {
        TextureFormat format;
        // An entry of zero bits marks an unused slot, for formats with fewer than four channels.
        int channels[4][2];
    } formats[] = {
        {kTexFormatARGB32, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},
        {kTexFormatBGRA32, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},
        {kTexFormatRGB24, {{0, 8}, {8, 8}, {16, 8}, {0, 0}}},
        {kTexFormatAlpha8, {{0, 8}, {0, 0}, {0, 0}, {0, 0}}},
        {kTexFormatRGB565, {{11, 5}, {5, 6}, {0, 5}, {0, 0}}},
        {kTexFormatARGB4444, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}},
        {kTexFormatRGBA4444, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}},
    };
    for (const auto& f : formats)
    {
        SCOPED_TRACE(f.format);
        // Halving both sides puts every sample at fraction 0.5 on both axes, so each result pixel
        // blends one 2 x 2 block.
        Image source(4, 2, f.format), half(2, 1, f.format);
        FillDistinct(source);
        half.BlitImage(source, ImageReference::kBlitModeBilinear);
        const int bytes = GetImageBytesPerPixel(f.format);
        auto read = [bytes](const uint8_t* p)
        {
            uint32_t v = 0;
            for (int k = 0; k < bytes; ++k)
                v |= uint32_t(p[k]) << (8 * k);
            return v;
        };
        for (int x = 0; x < 2; ++x)
            for (const auto& ch : f.channels)
            {
                if (ch[1] == 0)
                    continue;
                auto at = [&](int c, int r) { return Channel(read(source.GetRowPtr(r) + c * bytes), ch[0], ch[1]); };
                // At fraction one half both weights are n / 2, so the blend reduces to (a + b) >>
                // 1 whatever the precision of the fraction. One formula thus serves every format
                // here. Rows are still truncated before they are combined.
                const uint32_t top = (at(2 * x, 0) + at(2 * x + 1, 0)) >> 1;
                const uint32_t bottom = (at(2 * x, 1) + at(2 * x + 1, 1)) >> 1;
                EXPECT_EQ((top + bottom) >> 1, Channel(read(half.GetImageData() + x * bytes), ch[0], ch[1]))
                    << x << " channel at " << ch[0];
            }
    }
}

TEST(ImageScale, TheWorkingFormatConvertsOnlyWhereTheRulesSay)
{
    // Bilinear RGB565 to BGR888 scales in BGR888 after converting the source rows.
    Image rgb565(5, 4, kTexFormatRGB565), bgr(3, 7, kTexFormatBGR24);
    FillDistinct(rgb565);
    bgr.BlitImage(rgb565, ImageReference::kBlitModeBilinear);
    Image converted(5, 4, kTexFormatBGR24), reference(3, 7, kTexFormatBGR24);
    // Spells the same work out as two blits, a conversion at the source size and then a scale
    // within BGR888. Equality shows that the single blit takes this order, where interpolation
    // sees the expanded channels.
    converted.BlitImage(rgb565);
    reference.BlitImage(converted, ImageReference::kBlitModeBilinear);
    EXPECT_TRUE(bgr == reference);

    // Nearest 64-wide ARGB4444 to 16-wide RGB888 scales in ARGB4444, then converts the rows.
    Image argb(64, 3, kTexFormatARGB4444), rgb(16, 5, kTexFormatRGB24);
    FillDistinct(argb);
    rgb.BlitImage(argb, ImageReference::kBlitModeNearest);
    Image scaled(16, 5, kTexFormatARGB4444), expected(16, 5, kTexFormatRGB24);
    // Here the reference goes the other way round, scaling first, so that only the 16 x 5 result
    // is converted.
    scaled.BlitImage(argb, ImageReference::kBlitModeNearest);
    expected.BlitImage(scaled);
    EXPECT_TRUE(rgb == expected);

    // Enlarging keeps the first source row and column exactly, also across formats.
    Image up(9, 9, kTexFormatARGB32);
    up.BlitImage(rgb565, ImageReference::kBlitModeBilinear);
    Image firstRow(5, 4, kTexFormatARGB32);
    firstRow.BlitImage(rgb565);
    // Four bytes are one ARGB32 pixel. Enlarging starts at position 0 on both axes, so the first
    // pixel has no share of its neighbours and equals the plain conversion.
    EXPECT_EQ(0, std::memcmp(up.GetImageData(), firstRow.GetImageData(), 4));
}

// For a side of 32768 pixels or more the 16.16 positions overflowed 32 bits and the scaler read
// outside the source row.
TEST(ImageScale, RowsOfFortyThousandPixelsScaleWithinTheRow)
{
    const int width = 40000;
    Image row(width, 1, kTexFormatRGBA32);
    for (int c = 0; c < width; ++c)
    {
        uint8_t* p = row.GetImageData() + c * 4;
        // Each pixel carries its own column number in its first three bytes, so a result tells
        // which column was sampled.
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
        p[3] = 255;
    }
    Image three(3, 1, kTexFormatRGBA32);
    three.BlitImage(row, ImageReference::kBlitModeNearest);
    // The step is 873813333 and the start 436906666. The third position, 2184533332, is already
    // above 2^31 and would be negative in a signed 32-bit integer; shifted down it is column
    // 33333.
    const int columns[3] = {6666, 19999, 33333}; // (start + i step) >> 16 with step 40000 * 65536 / 3
    for (int i = 0; i < 3; ++i)
    {
        const uint8_t* p = three.GetImageData() + i * 4;
        EXPECT_EQ(columns[i], p[0] | p[1] << 8 | p[2] << 16) << i;
    }
    three.BlitImage(row, ImageReference::kBlitModeBilinear);
    for (int i = 0; i < 3; ++i)
    {
        const uint8_t* p = three.GetImageData() + i * 4;
        // Bilinear positions lie half a pixel lower, at about 6666.17, 19999.5 and 33332.83. Both
        // neighbours share the same second byte in each case (26, 78 and 130), so blending leaves
        // it unchanged. The first byte differs between neighbours and is not compared.
        EXPECT_EQ(columns[i] >> 8, p[1]) << i; // between two neighbours of that column
        EXPECT_EQ(255, p[3]);
    }
    // The same lengths turned on their side, so the row positions go through the same large
    // values. One byte per pixel holds only the upper part of the row number, hence the comparison
    // with columns[i] >> 8.
    Image tall(1, width, kTexFormatAlpha8), few(1, 3, kTexFormatAlpha8);
    for (int r = 0; r < width; ++r)
        tall.GetRowPtr(r)[0] = uint8_t(r >> 8);
    few.BlitImage(tall, ImageReference::kBlitModeNearest);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(columns[i] >> 8, few.GetRowPtr(i)[0]) << i;
}
} // namespace
