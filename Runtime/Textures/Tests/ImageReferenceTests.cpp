// Image references and images: which references carry data, clipping, comparison, buffer reuse,
// border padding and the resample blit's choices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/Image.h"

namespace
{
// Pixel (c, r) of a 4-byte image is (c, r, c ^ r, 100 + c).
void FillRGBA(ImageReference& image)
{
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c)
        {
            // Going through GetRowPtr respects the pitch of the image, so padding between rows is
            // left alone; the test with the 20-byte pitch relies on this.
            uint8_t* p = image.GetRowPtr(r) + c * 4;
            p[0] = uint8_t(c);
            p[1] = uint8_t(r);
            p[2] = uint8_t(c ^ r);
            p[3] = uint8_t(100 + c);
        }
}

TEST(ImageReference, OnlyValidSizesAndBlitterFormatsKeepTheirData)
{
    uint8_t memory[64] = {};
    const struct
    {
        int width, height;
        TextureFormat format;
        bool keeps;
    } cases[] = {
        {4, 4, kTexFormatRGBA32, true},    {4, 4, kTexFormatDXT1, false},    {0, 4, kTexFormatRGBA32, false},
        {4, -1, kTexFormatRGBA32, false},  {4, 4, kTexFormatAlpha16, false}, {4, 4, kTexFormatUnnamed22, false},
        {4, 4, kTexFormatUnnamed21, true}, {4, 4, kTexFormatRGBFloat, true}, {4, 4, kTexFormatABGR8888, true},
        {4, 4, kTexFormatI8, false},       {4, 4, TextureFormat(-1), false}, {4, 4, TextureFormat(62), false},
    };
    for (const auto& c : cases)
    {
        // Only the pointer is compared and no pixel is read, so the pitch of 16 and the 64 bytes
        // need not fit every format; an RGBFloat row of four would take 48 bytes.
        const ImageReference ref(c.width, c.height, 16, c.format, memory);
        // A reference that fails the check drops the pointer it was given, so a null data pointer
        // is how callers recognise it. Format numbers outside the known range are refused in the
        // same way.
        EXPECT_EQ(c.keeps ? memory : nullptr, ref.GetImageData()) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(c.keeps, ref.IsValidImage());
        EXPECT_EQ(c.keeps, CheckImageFormatValid(c.width, c.height, c.format));
    }
    // Without a pitch the rows are packed, 5 * 3 = 15 bytes, and the reference only describes an
    // image.
    const ImageReference description(5, 2, kTexFormatRGB24);
    EXPECT_EQ(15, description.GetRowBytes());
    EXPECT_EQ(nullptr, description.GetImageData());
}

TEST(ImageReference, ClipImageKeepsTheRectangleInsideAndMovesNegativeOriginsToZero)
{
    Image image(8, 4, kTexFormatRGBA32);
    ASSERT_FALSE(image.IsEmpty());
    const struct
    {
        int x, y, width, height;
        // The expected origin is given apart from the size because an empty clip still reports a
        // height: x = 9 is limited to 8, which leaves a width of 0 and a height of 2.
        int column, row, clippedWidth, clippedHeight;
    } cases[] = {
        {-2, 1, 3, 10, 0, 1, 3, 3}, // the origin moves to 0, the width stays 3
        {9, 0, 2, 2, 8, 0, 0, 2},   // outside: no data
        {2, 1, 4, 2, 2, 1, 4, 2},
        {6, 3, 100, 100, 6, 3, 2, 1},
        {1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 1, 1, 7, 3}, // x + width would wrap in 32 bits
    };
    for (const auto& c : cases)
    {
        const ImageReference clip = image.ClipImage(c.x, c.y, c.width, c.height);
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.clippedWidth, clip.GetWidth());
        EXPECT_EQ(c.clippedHeight, clip.GetHeight());
        // A clip is a view into the same memory, so it has to keep the pitch of the parent, 32
        // bytes, however narrow it is.
        EXPECT_EQ(image.GetRowBytes(), clip.GetRowBytes());
        EXPECT_EQ(kTexFormatRGBA32, clip.GetFormat());
        // For (2, 1) the pointer moves 2 * 4 + 1 * 32 = 40 bytes into the parent.
        uint8_t* const expected =
            c.clippedWidth > 0 && c.clippedHeight > 0 ? image.GetImageData() + c.column * 4 + c.row * 32 : nullptr;
        EXPECT_EQ(expected, clip.GetImageData());
    }
    // Clipping a reference without data gives size 0 even though the rectangle lies inside its
    // description; only the format is carried over.
    const ImageReference none = ImageReference(8, 4, kTexFormatRGBA32).ClipImage(0, 0, 2, 2);
    EXPECT_EQ(0, none.GetWidth());
    EXPECT_EQ(0, none.GetRowBytes());
    EXPECT_EQ(kTexFormatRGBA32, none.GetFormat());
}

TEST(ImageReference, ComparisonLooksAtTheDescriptionThenTheBytes)
{
    Image a(3, 2, kTexFormatRGBA32), b(3, 2, kTexFormatRGBA32);
    FillRGBA(a);
    FillRGBA(b);
    EXPECT_TRUE(a == b);
    // Byte 11 is the last one of the last row, so the comparison must run to the very end of the
    // pixels.
    b.GetRowPtr(1)[11] ^= 1;
    EXPECT_FALSE(a == b);
    // Two references without data are equal when their descriptions match, but one without data
    // never equals one with data, as the next check shows.
    EXPECT_TRUE(ImageReference(3, 2, kTexFormatRGBA32) == ImageReference(3, 2, kTexFormatRGBA32));
    EXPECT_FALSE(ImageReference(3, 2, kTexFormatRGBA32) == a);
    EXPECT_FALSE(ImageReference(3, 2, kTexFormatARGB32) == ImageReference(3, 2, kTexFormatRGBA32));
    // The memory is the same, yet a different pitch is enough to make the references unequal.
    EXPECT_FALSE(ImageReference(3, 2, 12, kTexFormatRGBA32, a.GetImageData()) ==
                 ImageReference(3, 2, 16, kTexFormatRGBA32, a.GetImageData()));
}

TEST(Image, BuffersEndInSixteenZeroBytesAndRowsArePacked)
{
    for (TextureFormat format : {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatRGBAFloat, kTexFormatRHalf})
    {
        Image image(5, 3, format);
        ASSERT_FALSE(image.IsEmpty());
        const int bytes = GetBytesFromTextureFormat(format);
        EXPECT_EQ(5 * bytes, image.GetRowBytes());
        // 5 * 3 = 15 pixels, so this points at the first byte after the last row. The 16 bytes
        // from here on belong to the allocation and can be read.
        const uint8_t* end = image.GetImageData() + 15 * bytes;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(0, end[i]) << format;
    }
    for (TextureFormat format : {kTexFormatDXT5, kTexFormatAlpha16})
        EXPECT_TRUE(Image(4, 4, format).IsEmpty());
    EXPECT_TRUE(Image(0x7FFFFFFF, 2, kTexFormatRGBA32).IsEmpty()); // row bytes beyond 32 bits
}

TEST(Image, SetImageKeepsALargeEnoughBufferUnlessTheSizeMustBeExact)
{
    Image image(4, 4, kTexFormatRGBA32);
    uint8_t* const before = image.GetImageData();
    image.SetImage(2, 2, kTexFormatRGBA32, false);
    // 2 x 2 needs 16 bytes and the buffer holds 64, so the pointer stays while the pitch shrinks
    // to 8. Rows are packed again for the new width, so old pixels do not keep their places.
    EXPECT_EQ(before, image.GetImageData());
    EXPECT_EQ(8, image.GetRowBytes());
    image.SetImage(4, 4, kTexFormatRGBA32, false);
    image.SetImage(2, 2, kTexFormatRGBA32, true);
    // An exact size may replace the buffer, after which the pointer in before may dangle. The test
    // therefore asks only for a non-null pointer.
    EXPECT_NE(nullptr, image.GetImageData());
    EXPECT_EQ(2, image.GetWidth());

    Image source(3, 2, kTexFormatRGBA32);
    FillRGBA(source);
    image.SetImage(source, false);
    EXPECT_TRUE(image == source);
    // Replacing the buffer first would destroy the pixels about to be copied, so passing the image
    // itself must change nothing, even with the exact flag.
    image.SetImage(image, true); // itself: nothing
    EXPECT_TRUE(image == source);

    image.SetImage(0, 2, kTexFormatRGBA32, true);
    EXPECT_EQ(nullptr, image.GetImageData());
}

TEST(Image, ReformatConvertsFromAnyReferenceAndTheCopyingConstructorTakesItsOwnPitch)
{
    // The pitch of 20 leaves 8 bytes of 0xEE after each 12-byte row, so code that assumes packed
    // rows would pick them up.
    std::vector<uint8_t> memory(2 * 20, 0xEE);
    ImageReference padded(3, 2, 20, kTexFormatRGBA32, memory.data());
    FillRGBA(padded);
    Image copy(3, 2, 20, kTexFormatRGBA32, memory.data());
    EXPECT_EQ(12, copy.GetRowBytes());
    // Row 1 starts at byte 20 in the source but at byte 12 in the copy, so the rows have to be
    // copied one at a time.
    EXPECT_EQ(0, std::memcmp(copy.GetRowPtr(1), memory.data() + 20, 12));

    ASSERT_TRUE(copy.ReformatImage(3, 2, kTexFormatARGB32));
    const uint8_t* p = copy.GetRowPtr(1) + 2 * 4; // (2, 1) = (2, 1, 3, 102) as A, R, G, B
    EXPECT_EQ(102, p[0]);
    EXPECT_EQ(2, p[1]);
    EXPECT_EQ(1, p[2]);
    EXPECT_EQ(3, p[3]);
    Image wide;
    ASSERT_TRUE(wide.ReformatImage(padded, 6, 4, kTexFormatRGBA32, ImageReference::kBlitModeNearest));
    // Doubling with nearest sampling turns each source pixel into a 2 x 2 group, so (4, 3) comes
    // from (2, 1).
    EXPECT_EQ(0, std::memcmp(wide.GetRowPtr(3) + 4 * 4, memory.data() + 20 + 2 * 4, 4));
}

TEST(ImageReference, PadImageBorderRepeatsTheEdgesOfTheUsedPart)
{
    Image image(8, 8, kTexFormatRGBA32);
    FillRGBA(image);
    PadImageBorder(image, 5, 3);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
        {
            // Outside the used 5 x 3 part, coordinates stop at row 2 and column 4. The corner (7,
            // 7) thus repeats pixel (4, 2), which is 4, 2, 6, 104.
            const int fromRow = r < 3 ? r : 2;
            const int fromColumn = c < 5 ? c : 4;
            const uint8_t* p = image.GetRowPtr(r) + c * 4;
            const uint8_t expected[4] = {uint8_t(fromColumn), uint8_t(fromRow), uint8_t(fromColumn ^ fromRow),
                                         uint8_t(100 + fromColumn)};
            ASSERT_EQ(0, std::memcmp(expected, p, 4)) << c << "," << r;
        }
    Image untouched(4, 4, kTexFormatRGBA32);
    FillRGBA(untouched);
    Image before(4, 4, kTexFormatRGBA32);
    // A blit between equal sizes and formats is a plain copy and serves as the snapshot compared
    // at the end.
    before.BlitImage(untouched);
    PadImageBorder(untouched, 0, 2); // outside the caller's contract: nothing is written
    // Five used rows do not fit an image of four.
    PadImageBorder(untouched, 2, 5);
    EXPECT_TRUE(before == untouched);
}

TEST(ImageReference, ResampleCopiesEqualSizesAndDoesNothingWithoutAWorkingFormat)
{
    Image source(4, 4, kTexFormatRGBA32);
    FillRGBA(source);
    Image same(4, 4, kTexFormatRGBA32);
    same.BlitImage(source, ImageReference::kBlitModeResample);
    // Running the cubic at equal size would alter the pixels, so exact equality shows that the
    // resample was replaced by a copy.
    EXPECT_TRUE(same == source);

    Image halfSource(4, 4, kTexFormatRHalf), halfDestination(2, 2, kTexFormatRHalf);
    // Source and destination get different fill bytes, so a single written byte would show.
    std::memset(halfSource.GetImageData(), 0x3C, halfSource.GetSize());
    std::memset(halfDestination.GetImageData(), 0x11, halfDestination.GetSize());
    halfDestination.BlitImage(halfSource, ImageReference::kBlitModeResample);
    for (size_t i = 0; i < halfDestination.GetSize(); ++i)
        EXPECT_EQ(0x11, halfDestination.GetImageData()[i]);
}

TEST(ImageReference, ResampleShrinksWithTheSharpCubicAndEnlargesWithTheSmoothOne)
{
    // Eight columns of 100, then eight of 200: a box filter gives 100 and 200 on either side; the
    // sharpening cubic's negative lobe dips below 100 next to the edge and above 200 beyond it, the
    // B-spline stays between.
    Image source(16, 4, kTexFormatAlpha8);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 16; ++c)
            source.GetRowPtr(r)[c] = c < 8 ? 100 : 200;
    Image small(8, 2, kTexFormatAlpha8);
    small.BlitImage(source, ImageReference::kBlitModeResample);
    for (int r = 0; r < 2; ++r)
    {
        EXPECT_EQ(100, small.GetRowPtr(r)[0]);
        // Each small column covers two source columns, which puts the edge between columns 3 and
        // 4. The dip is looked for at 2 and the overshoot at 5, while 0 and 7 are far enough away
        // to stay flat.
        EXPECT_LT(small.GetRowPtr(r)[2], 100);
        EXPECT_GT(small.GetRowPtr(r)[5], 200);
        EXPECT_EQ(200, small.GetRowPtr(r)[7]);
    }
    Image smaller(2, 2, kTexFormatAlpha8);
    // The clip covers columns 6 to 9, two of 100 and two of 200, with the 16-byte pitch of the
    // parent, so the resample has to step by pitch and not by width.
    smaller.BlitImage(source.ClipImage(6, 0, 4, 4), ImageReference::kBlitModeResample);
    EXPECT_LT(smaller.GetRowPtr(0)[0], smaller.GetRowPtr(0)[1]);
    Image large(32, 8, kTexFormatAlpha8);
    large.BlitImage(source, ImageReference::kBlitModeResample);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 32; ++c)
        {
            EXPECT_GE(large.GetRowPtr(r)[c], 100);
            EXPECT_LE(large.GetRowPtr(r)[c], 200);
            const int previous = c > 0 ? large.GetRowPtr(r)[c - 1] : 0;
            // The smooth filter must not ring, so values may only rise from left to right.
            EXPECT_GE(large.GetRowPtr(r)[c], previous);
        }
}

TEST(ImageReference, ResamplingAnHDRStepEdgeDownGivesNoNegativeLight)
{
    Image source(8, 8, kTexFormatRGBAFloat);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
        {
            float* p = reinterpret_cast<float*>(source.GetRowPtr(r)) + c * 4;
            const float v = c < 4 ? 0.0f : 8.0f;
            p[0] = p[1] = p[2] = v;
            p[3] = 1.0f;
        }
    // 8 to 3 is not a whole ratio, so the filter weights differ between output columns.
    Image small(3, 3, kTexFormatRGBAFloat);
    small.BlitImage(source, ImageReference::kBlitModeResample);
    for (int r = 0; r < 3; ++r)
    {
        const float* p = reinterpret_cast<const float*>(small.GetRowPtr(r));
        for (int k = 0; k < 12; ++k)
        {
            EXPECT_GE(p[k], 0.0f) << r << "," << k;
            EXPECT_LE(p[k], 8.0f) << r << "," << k;
        }
        // Floats 0, 4 and 8 are the red of the three pixels in the row, which must still rise
        // across the edge.
        EXPECT_LT(p[0], p[4]);
        EXPECT_LT(p[4], p[8]);
        EXPECT_FLOAT_EQ(1.0f, p[3]); // a constant channel stays constant: the weights sum to 1
    }
    // The same edge in 8 bits through the library's cubic does overshoot (clamped to 0).
    Image bytes(8, 8, kTexFormatRGBA32), smallBytes(3, 3, kTexFormatRGBA32);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            std::memset(bytes.GetRowPtr(r) + c * 4, c < 4 ? 10 : 200, 4);
    smallBytes.BlitImage(bytes, ImageReference::kBlitModeResample);
    // The dark side is 10 and not 0 so that an undershoot stays visible after clamping. The result
    // below 10 shows that the 8-bit path uses a filter with negative lobes, unlike the float path
    // above.
    EXPECT_LT(smallBytes.GetRowPtr(1)[0], 10);
}
} // namespace
