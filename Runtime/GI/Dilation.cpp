/*
 * Takes a rendered image whose alpha marks the covered texels, grows the covered areas outwards
 * and shrinks the result. DilateAndDownsample copies the image into one of two scratch buffers,
 * lets Dilate alternate between them, then lets Downsample work in place and copies the result
 * out. Dilation has to come first, because the box filter would otherwise mix the zero colour of
 * empty texels into chart edges. Without postprocess the rows are simply copied.
 */
#include "Runtime/GI/Dilation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/Textures/Image.h"

namespace
{
// Scratch images under this many bytes stay on the stack.
constexpr size_t kStackScratchBytes = 2000;

// The chart test is chosen at compile time, so the unmasked form never touches chartId and may be
// given null. Colours are weighted by alpha. Two opaque neighbours with red 255 and 0 sum to red 1
// and alpha 2, giving red 127 (127.5 truncated) and alpha 255.
template<bool kMasked>
void ExtrapolateWith(const ColorRGBA32* centre, ColorRGBA32* out, const int* offsets, int count, const int32_t* chartId)
{
    float sumR = 0.0F, sumG = 0.0F, sumB = 0.0F, sumA = 0.0F;
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        // chartId points at the centre's own id, so the colour offsets also reach the neighbours'
        // ids. This needs the id array to have the same pitch as the image.
        if constexpr (kMasked)
            if (chartId[offsets[i]] != *chartId)
                continue;
        const ColorRGBA32& q = centre[offsets[i]];
        const float a = float(q.a) / 255.0F;
        if (q.a != 0)
        {
            sumR += float(q.r) / 255.0F * a;
            sumG += float(q.g) / 255.0F * a;
            sumB += float(q.b) / 255.0F * a;
            ++n;
        }
        sumA += a;
    }
    // Also prevents a division by zero, as sumA is 0 exactly when no covered texel was found.
    if (n == 0)
        return;
    const float inverse = 1.0F / sumA;
    out->r = uint8_t(sumR * inverse * 255.0F);
    out->g = uint8_t(sumG * inverse * 255.0F);
    out->b = uint8_t(sumB * inverse * 255.0F);
    // The mean runs over the covered texels only, so empty neighbours do not lower the alpha.
    out->a = uint8_t(1.0F / float(n) * sumA * 255.0F);
}

// A 4-byte image whose rows fit its pitch and whose scratch size fits the bound.
bool IsPostprocessable(const ImageReference& image)
{
    // The limit on each side keeps row sizes and texel indices within int: 8192 × 8192 is
    // 67108864.
    const int w = image.GetWidth(), h = image.GetHeight();
    return image.GetImageData() != nullptr && w > 0 && h > 0 && w <= kMaxPostprocessSide && h <= kMaxPostprocessSide &&
           GetImageBytesPerPixel(image.GetFormat()) == 4 && image.GetRowBytes() >= w * 4;
}

bool CopyOrPostprocess(const ImageReference& image, ColorRGBA32* out, int downsampleCount, int dilateCount,
                       bool postprocess, const ChartMask* mask)
{
    if (postprocess)
        return DilateAndDownsample(image, downsampleCount, dilateCount, out, mask);
    if (out == nullptr || !IsPostprocessable(image))
        return false;
    // Source rows may be padded beyond width × 4 bytes, while out is packed, so each row is copied
    // on its own.
    for (int y = 0; y < image.GetHeight(); ++y)
        std::memcpy(out + size_t(y) * size_t(image.GetWidth()), image.GetRowPtr(y), size_t(image.GetWidth()) * 4);
    return true;
}

inline void DilateTexel(const ColorRGBA32* src, ColorRGBA32* dst, int index, const int* offsets, int count,
                        const int32_t* ids)
{
    // Covered texels are copied unchanged; only empty ones are filled. An empty texel without
    // covered neighbours is not written at all, so dst must already hold alpha 0 there.
    if (src[index].a != 0)
        dst[index] = src[index];
    else if (ids != nullptr)
        ExtrapolateWith<true>(src + index, dst + index, offsets, count, ids + index);
    else
        ExtrapolateWith<false>(src + index, dst + index, offsets, count, nullptr);
}
} // namespace

void Extrapolate(const ColorRGBA32* centre, ColorRGBA32* out, const int* offsets, int count)
{
    ExtrapolateWith<false>(centre, out, offsets, count, nullptr);
}

void Extrapolate(const ColorRGBA32* centre, ColorRGBA32* out, const int* offsets, int count, const int32_t* chartId)
{
    ExtrapolateWith<true>(centre, out, offsets, count, chartId);
}

void Dilate(ColorRGBA32** srcPointer, ColorRGBA32** dstPointer, int w, int h, int p, const ChartMask* mask)
{
    const ColorRGBA32* src = *srcPointer;
    ColorRGBA32* dst = *dstPointer;
    const int32_t* ids = mask != nullptr ? mask->GetChartIds() : nullptr;
    // Offsets are built from the pitch, so one table serves every interior texel. The centre's own
    // 0 is harmless, as only empty texels are extrapolated.
    const int interior[] = {-p - 1, -p, -p + 1, -1, 0, 1, p - 1, p, p + 1};
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x)
            DilateTexel(src, dst, y * p + x, interior, 9, ids);
    // Corners and edges get shorter tables that leave out neighbours beyond the image. The corner
    // tables still reach one texel inwards both ways, hence the minimum of 2 × 2.
    const int topLeft[] = {0, 1, p, p + 1};
    const int topRight[] = {-1, 0, p - 1, p};
    const int bottomLeft[] = {-p, -p + 1, 0, 1};
    const int bottomRight[] = {-p - 1, -p, -1, 0};
    DilateTexel(src, dst, 0, topLeft, 4, ids);
    DilateTexel(src, dst, w - 1, topRight, 4, ids);
    DilateTexel(src, dst, (h - 1) * p, bottomLeft, 4, ids);
    DilateTexel(src, dst, (h - 1) * p + w - 1, bottomRight, 4, ids);
    const int top[] = {-1, 0, 1, p - 1, p, p + 1};
    const int bottom[] = {-p - 1, -p, -p + 1, -1, 0, 1};
    for (int x = 1; x <= w - 2; ++x)
        DilateTexel(src, dst, x, top, 6, ids);
    for (int x = 1; x <= w - 2; ++x)
        DilateTexel(src, dst, (h - 1) * p + x, bottom, 6, ids);
    const int left[] = {-p, -p + 1, 0, 1, p, p + 1};
    const int right[] = {-p - 1, -p, -1, 0, p - 1, p};
    for (int y = 1; y <= h - 2; ++y)
        DilateTexel(src, dst, y * p, left, 6, ids);
    for (int y = 1; y <= h - 2; ++y)
        DilateTexel(src, dst, y * p + w - 1, right, 6, ids);
    // The newest image is now behind *srcPointer, so a caller can repeat the pass with the same
    // two pointers.
    std::swap(*srcPointer, *dstPointer);
}

void Downsample(ColorRGBA32* data, int w, int h, int p)
{
    // In-place work is possible because each output index lies at or before the block it is made
    // from, and later blocks lie further on.
    const int half = p / 2;
    // The bounds round up for odd sizes: a width of 5 gives x 0 to 2, and the last block reads
    // texel 5, one past the row. The buffer therefore needs room beyond the image.
    for (int y = 0; y <= (h - 1) / 2; ++y)
        for (int x = 0; x <= (w - 1) / 2; ++x)
        {
            const ColorRGBA32& s00 = data[2 * y * p + 2 * x];
            const ColorRGBA32& s10 = data[2 * y * p + 2 * x + 1];
            const ColorRGBA32& s01 = data[(2 * y + 1) * p + 2 * x];
            const ColorRGBA32& s11 = data[(2 * y + 1) * p + 2 * x + 1];
            // The sum is made in int, so four bytes cannot overflow. Values 255, 255, 255 and 0
            // give 765 >> 2 = 191.
            const auto mean = [](int a, int b, int c, int d) { return uint8_t((a + b + c + d) >> 2); };
            data[y * half + x] = ColorRGBA32(mean(s00.r, s10.r, s01.r, s11.r), mean(s00.g, s10.g, s01.g, s11.g),
                                             mean(s00.b, s10.b, s01.b, s11.b), mean(s00.a, s10.a, s01.a, s11.a));
        }
}

bool DilateAndDownsample(const ImageReference& image, int downsampleCount, int dilateCount, ColorRGBA32* out,
                         const ChartMask* mask)
{
    int w = image.GetWidth(), h = image.GetHeight();
    if (out == nullptr || !IsPostprocessable(image) || (dilateCount > 0 && (w < 2 || h < 2)))
        return false;
    // The image and the row and texel past it that a downsample of an odd size reads, no more: a
    // scratch of four times the image would cost fresh pages of memory on every call.
    const size_t texels = size_t(w) * size_t(h) + size_t(w) + 2;
    // Each half holds 500 texels of 4 bytes. A 20 × 20 image needs 400 + 20 + 2 = 422 texels (1688
    // bytes) and stays here; 22 × 22 needs 508 (2032 bytes) and goes to the heap.
    alignas(16) ColorRGBA32 stack[2][kStackScratchBytes / sizeof(ColorRGBA32)];
    dynamic_array<ColorRGBA32> heap(kMemTempAlloc);
    ColorRGBA32* a = stack[0];
    ColorRGBA32* b = stack[1];
    if (texels * sizeof(ColorRGBA32) >= kStackScratchBytes)
    {
        // One allocation holds both images, the second starting at texels, so a single failure
        // check covers both.
        if (!heap.resize_uninitialized(texels * 2, kExactResize))
            return false;
        a = heap.data();
        b = heap.data() + texels;
    }
    // The zero fill gives the spare texels a defined value and makes every texel that Dilate
    // leaves unwritten count as empty.
    std::fill_n(a, texels, ColorRGBA32());
    std::fill_n(b, texels, ColorRGBA32());
    // Row padding is dropped here, so from now on the pitch equals the width.
    for (int y = 0; y < h; ++y)
        std::memcpy(a + size_t(y) * size_t(w), image.GetRowPtr(y), size_t(w) * 4);
    // A mask of the data folder's that covers fewer texels than the image cannot be trusted to
    // index by them: dilate without it.
    if (mask != nullptr && (mask->GetChartIds() == nullptr || mask->GetWidth() != w || mask->GetHeight() != h))
        mask = nullptr;
    // Each pass spreads colour by one texel, so dilateCount is the reach in texels. After each
    // pass a points at the newest image.
    for (int i = 0; i < dilateCount; ++i)
        Dilate(&a, &b, w, h, w, mask);
    int pitch = w;
    for (int i = 0; i < downsampleCount; ++i)
    {
        Downsample(a, w, h, pitch);
        w /= 2;
        h /= 2;
        // Pitch and width start equal and are halved alike (5 becomes 2 for both), so the result
        // is packed and one memcpy can take it.
        pitch /= 2;
    }
    std::memcpy(out, a, size_t(w) * size_t(h) * 4);
    return true;
}

bool PostprocessAlbedo(const ImageReference& image, ColorRGBA32* out, int downsampleCount, int dilateCount,
                       bool postprocess, const ChartMask* mask)
{
    return CopyOrPostprocess(image, out, downsampleCount, dilateCount, postprocess, mask);
}

bool PostprocessEmissive(const ImageReference& image, ColorRGBA32* out, int downsampleCount, int dilateCount,
                         bool postprocess, const ChartMask* mask)
{
    return CopyOrPostprocess(image, out, downsampleCount, dilateCount, postprocess, mask);
}

void BoostAlbedo(ColorRGBA32* data, int w, int h, int p, float boost)
{
    // Written as a negated comparison so that NaN is caught as well.
    if (data == nullptr || !(boost > 0.0F))
        return;
    const float exponent = 1.0F / boost;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            ColorRGBA32& t = data[size_t(y) * size_t(p) + size_t(x)];
            if (t.a == 0)
                continue;
            // With a boost of 2 the exponent is 0.5: 64 becomes 127 (127.75 truncated), while 0
            // and 255 stay as they are.
            const auto boosted = [exponent](uint8_t c)
            { return uint8_t(std::pow(float(c) / 255.0F, exponent) * 255.0F); };
            t.r = boosted(t.r);
            t.g = boosted(t.g);
            t.b = boosted(t.b);
        }
}
