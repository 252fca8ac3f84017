// Integer image scaling, nearest and bilinear, in 16.16 fixed point. Positions are 64-bit: a side
// of 32768 pixels or more would overflow 32-bit products and wrap outside the source row; below
// that the results are those of 32-bit arithmetic.
#include <algorithm>
#include <cstring>

#include "Runtime/Textures/Image/Blitter.h"

namespace prcore
{
namespace
{
template<int N>
void InnerStretch(const InnerInfo* info)
{
    // A local copy: the byte writes below could alias the job, and would force it to be re-read.
    const InnerInfo job = *info;
    uint8_t* dest = job.dest;
    uint64_t x = job.xstart;
    for (uint64_t i = 0, count = job.count; i < count; ++i, x += job.xstep, dest += N)
        std::memcpy(dest, job.src + (x >> 16) * N, N);
}

// Bilinear weighting of one channel with K fraction bits.
template<int K>
inline uint32_t Lerp2D(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx, uint32_t fy)
{
    constexpr uint32_t n = 1u << K;
    const uint32_t top = (a * (n - fx) + b * fx) >> K;
    const uint32_t bottom = (c * (n - fx) + d * fx) >> K;
    return (top * (n - fy) + bottom * fy) >> K;
}

// Formats whose channels are whole bytes (I8 and A8, the 24- and the 32-bit formats): every byte
// is weighted alike, so channel order does not matter.
template<int N>
void InnerStretchBytesBilinear(const InnerInfo* info)
{
    // A local copy: the byte writes below could alias the job, and would force it to be re-read.
    const InnerInfo job = *info;
    uint8_t* dest = job.dest;
    const uint32_t fy = job.yfrac >> 8;
    uint64_t x = job.xstart;
    for (uint64_t i = 0, count = job.count; i < count; ++i, x += job.xstep, dest += N)
    {
        const uint64_t c = x >> 16;
        const uint64_t c1 = std::min(c + 1, job.lastColumn);
        const uint32_t fx = uint32_t(x >> 8) & 255;
        const uint8_t* s0 = job.src + c * N;
        const uint8_t* s1 = job.src + c1 * N;
        const uint8_t* t0 = job.src2 + c * N;
        const uint8_t* t1 = job.src2 + c1 * N;
        for (int k = 0; k < N; ++k)
            dest[k] = uint8_t(Lerp2D<8>(s0[k], s1[k], t0[k], t1[k], fx, fy));
    }
}

// 16-bit pixels: RGB565 (5 fraction bits for all three channels) and the 4444 formats (4 bits).
template<int K, int Shift0, int Bits0, int Shift1, int Bits1, int Shift2, int Bits2, int Shift3, int Bits3>
void InnerStretch16Bilinear(const InnerInfo* info)
{
    // A local copy: the byte writes below could alias the job, and would force it to be re-read.
    const InnerInfo job = *info;
    uint8_t* dest = job.dest;
    const uint32_t fy = job.yfrac >> (16 - K);
    uint64_t x = job.xstart;
    auto read = [](const uint8_t* p, uint64_t column)
    { return uint32_t(p[column * 2]) | (uint32_t(p[column * 2 + 1]) << 8); };
    auto channel = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx, uint32_t fy, int shift,
                      int bits) -> uint32_t
    {
        if (bits == 0)
            return 0;
        const uint32_t mask = (1u << bits) - 1u;
        return Lerp2D<K>((a >> shift) & mask, (b >> shift) & mask, (c >> shift) & mask, (d >> shift) & mask, fx, fy)
               << shift;
    };
    for (uint64_t i = 0, count = job.count; i < count; ++i, x += job.xstep, dest += 2)
    {
        const uint64_t c = x >> 16;
        const uint64_t c1 = std::min(c + 1, job.lastColumn);
        const uint32_t fx = uint32_t(x >> (16 - K)) & ((1u << K) - 1u);
        const uint32_t a = read(job.src, c), b = read(job.src, c1);
        const uint32_t cc = read(job.src2, c), d = read(job.src2, c1);
        const uint32_t out = channel(a, b, cc, d, fx, fy, Shift0, Bits0) | channel(a, b, cc, d, fx, fy, Shift1, Bits1) |
                             channel(a, b, cc, d, fx, fy, Shift2, Bits2) | channel(a, b, cc, d, fx, fy, Shift3, Bits3);
        dest[0] = uint8_t(out);
        dest[1] = uint8_t(out >> 8);
    }
}

constexpr InnerFunc gIntegerPointFilterTable[4] = {&InnerStretch<1>, &InnerStretch<2>, &InnerStretch<3>,
                                                   &InnerStretch<4>};

const InnerFunc inner_stretch_i8_bilinear = &InnerStretchBytesBilinear<1>;
const InnerFunc inner_stretch_rgb565_bilinear = &InnerStretch16Bilinear<5, 11, 5, 5, 6, 0, 5, 0, 0>;
const InnerFunc inner_stretch_rgb888_bilinear = &InnerStretchBytesBilinear<3>;
const InnerFunc inner_stretch_argb4444_bilinear = &InnerStretch16Bilinear<4, 0, 4, 4, 4, 8, 4, 12, 4>;
const InnerFunc inner_stretch_argb8888_bilinear = &InnerStretchBytesBilinear<4>;

const InnerFunc gIntegerBilitearFilterTable[13] = {
    nullptr,                         // none
    inner_stretch_i8_bilinear,       // I8
    inner_stretch_i8_bilinear,       // A8
    inner_stretch_rgb565_bilinear,   // RGB565
    inner_stretch_rgb888_bilinear,   // RGB888
    nullptr,                         // reserved
    inner_stretch_argb4444_bilinear, // ARGB4444
    inner_stretch_argb8888_bilinear, // ARGB8888
    inner_stretch_rgb888_bilinear,   // BGR888
    inner_stretch_argb8888_bilinear, // ABGR8888
    inner_stretch_argb4444_bilinear, // RGBA4444
    inner_stretch_argb8888_bilinear, // BGRA8888
    inner_stretch_argb8888_bilinear, // RGBA8888
};

const TextureFormat kBilinearFormats[] = {kTexFormatARGB32,   kTexFormatABGR8888, kTexFormatBGRA32, kTexFormatRGBA32,
                                          kTexFormatRGB24,    kTexFormatBGR24,    kTexFormatRGB565, kTexFormatARGB4444,
                                          kTexFormatRGBA4444, kTexFormatAlpha8,   kTexFormatI8};

int BytesPerPixel(TextureFormat format)
{
    return GetImageBytesPerPixel(format);
}

TextureFormat ChooseWorkingFormat(TextureFormat src, TextureFormat dst, int srcWidth, int dstWidth,
                                  ImageReference::BlitMode mode)
{
    if (src == dst)
        return src;
    if (mode == ImageReference::kBlitModeNearest)
        return srcWidth > dstWidth ? src : dst;
    for (TextureFormat f : kBilinearFormats)
        if (f == src || f == dst)
            return f;
    return kTexFormatNone;
}
} // namespace

InnerFunc GetIntegerStretchBlitter(TextureFormat src, ImageReference::BlitMode mode)
{
    if (mode == ImageReference::kBlitModeNearest)
    {
        const int bytes = BytesPerPixel(src);
        return bytes >= 1 && bytes <= 4 ? gIntegerPointFilterTable[bytes - 1] : nullptr;
    }
    if (mode == ImageReference::kBlitModeBilinear)
    {
        const int slot = GetIntegerBlitFormatSlot(src);
        return slot >= 0 ? gIntegerBilitearFilterTable[slot] : nullptr;
    }
    return nullptr;
}

TextureFormat DefaultIntegerBlitFormat(ImageReference::BlitMode)
{
    return kTexFormatARGB32;
}

ScaleSteps GetNearestSteps(int sourceSize, int destinationSize)
{
    const uint64_t step = (uint64_t(sourceSize) << 16) / uint64_t(std::max(destinationSize, 1));
    return {step >> 1, step};
}

ScaleSteps GetBilinearSteps(int sourceSize, int destinationSize)
{
    if (destinationSize >= sourceSize)
    {
        const uint64_t step =
            (uint64_t(std::max(sourceSize - 1, 0)) << 16) / uint64_t(std::max(destinationSize - 1, 1));
        return {0, step};
    }
    const uint64_t step = (uint64_t(sourceSize) << 16) / uint64_t(destinationSize);
    // Shrinking steps are at least one pixel, so the start never falls below 0.
    return {step / 2 - 32768, step};
}

void BlitImageScaleInteger(const ImageReference& src, ImageReference& dst, ImageReference::BlitMode mode)
{
    TextureFormat working = ChooseWorkingFormat(src.GetFormat(), dst.GetFormat(), src.GetWidth(), dst.GetWidth(), mode);
    InnerFunc routine = GetIntegerBlitter(working, working, mode);
    if (routine == nullptr)
    {
        working = DefaultIntegerBlitFormat(mode);
        routine =
            mode == ImageReference::kBlitModeNearest ? gIntegerPointFilterTable[3] : inner_stretch_argb8888_bilinear;
    }
    const bool hasSourcePlan = working != src.GetFormat();
    const bool hasDestinationPlan = working != dst.GetFormat();
    BlitterRemapAny sourcePlan;
    BlitterRemapAny destinationPlan;
    if (hasSourcePlan)
        sourcePlan = CreateRemapAnyBlitter(src.GetFormat(), working);
    if (hasDestinationPlan)
        destinationPlan = CreateRemapAnyBlitter(working, dst.GetFormat());
    // A side whose format has no conversion routine (the unnamed 2-byte format) cannot be
    // scaled: leave the destination as it was.
    if ((hasSourcePlan && !sourcePlan.IsComplete()) || (hasDestinationPlan && !destinationPlan.IsComplete()))
        return;

    const bool bilinear = mode == ImageReference::kBlitModeBilinear;
    const ScaleSteps xs =
        bilinear ? GetBilinearSteps(src.GetWidth(), dst.GetWidth()) : GetNearestSteps(src.GetWidth(), dst.GetWidth());
    const ScaleSteps ys = bilinear ? GetBilinearSteps(src.GetHeight(), dst.GetHeight())
                                   : GetNearestSteps(src.GetHeight(), dst.GetHeight());

    const size_t workingBytes = size_t(BytesPerPixel(working));
    const size_t conversionWidth =
        size_t(std::max(hasSourcePlan ? src.GetWidth() : 0, hasDestinationPlan ? dst.GetWidth() : 0));
    const size_t rowLength = (conversionWidth + 1) * workingBytes;
    const size_t buffers = (hasSourcePlan ? (bilinear ? 2 : 1) : 0) + (hasDestinationPlan ? 1 : 0);
    uint8_t* rows = buffers != 0 ? new uint8_t[buffers * rowLength] : nullptr;
    uint8_t* bufferA = nullptr;
    uint8_t* bufferB = nullptr;
    uint8_t* destinationRow = nullptr;
    {
        uint8_t* next = rows;
        if (hasSourcePlan)
        {
            bufferA = next;
            next += rowLength;
            if (bilinear)
            {
                bufferB = next;
                next += rowLength;
            }
        }
        if (hasDestinationPlan)
            destinationRow = next;
    }
    int64_t indexA = -1;
    int64_t indexB = -1;

    InnerInfo info;
    info.count = uint64_t(dst.GetWidth());
    info.xstart = xs.start;
    info.xstep = xs.step;
    info.lastColumn = uint64_t(src.GetWidth() - 1);
    const int64_t sourceHeight = src.GetHeight();
    uint64_t y = ys.start;
    for (int r = 0; r < dst.GetHeight(); ++r, y += ys.step)
    {
        const int64_t row = int64_t(y >> 16);
        const int64_t next = row + 1 < sourceHeight ? row + 1 : row;
        if (!hasSourcePlan)
        {
            info.src = src.GetRowPtr(int(row));
            info.src2 = src.GetRowPtr(int(next));
        }
        else
        {
            if (row != indexA)
            {
                if (row == indexB)
                {
                    std::swap(bufferA, bufferB);
                    std::swap(indexA, indexB);
                }
                else
                {
                    sourcePlan.Run(bufferA, src.GetRowPtr(int(row)), uint64_t(src.GetWidth()));
                    indexA = row;
                }
            }
            if (bilinear && next != indexB)
            {
                sourcePlan.Run(bufferB, src.GetRowPtr(int(next)), uint64_t(src.GetWidth()));
                indexB = next;
            }
            info.src = bufferA;
            info.src2 = bilinear ? bufferB : bufferA;
        }
        info.dest = hasDestinationPlan ? destinationRow : dst.GetRowPtr(r);
        info.yfrac = uint32_t(y & 65535);
        routine(&info);
        if (hasDestinationPlan)
            destinationPlan.Run(dst.GetRowPtr(r), destinationRow, uint64_t(dst.GetWidth()));
    }
    delete[] rows;
}
} // namespace prcore
