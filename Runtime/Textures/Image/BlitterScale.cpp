// Integer image scaling, nearest and bilinear, in 16.16 fixed point. Positions are 64-bit: a side
// of 32768 pixels or more would overflow 32-bit products and wrap outside the source row; below
// that the results are those of 32-bit arithmetic.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Halving with both fractions at one half, the step of every mip level: each weighting is then
// (a * 128 + b * 128) >> 8 = (a + b) >> 1, which bytes give directly as their rounded-up average
// less the bit the rounding added. The same bits as the weighted form, sixteen channels at once.
inline __m128i HalfSumBytes(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Returns the number of pixels done, as StretchBilinear4Vector does.
uint64_t HalveBilinear4(const InnerInfo& job)
{
    const uint64_t lastColumn = job.lastColumn;
    const uint64_t count = job.count;
    uint8_t* dest = job.dest;
    // Output i reads columns first + 2i and first + 2i + 1.
    const uint64_t first = job.xstart >> 16;
    uint64_t done = 0;
    for (; done + 4 <= count && first + 2 * done + 7 <= lastColumn; done += 4, dest += 16)
    {
        const uint8_t* top = job.src + (first + 2 * done) * 4;
        const uint8_t* bottom = job.src2 + (first + 2 * done) * 4;
        // Eight source pixels of each row: the left pixels of the four outputs, then the right ones.
        auto split = [](const uint8_t* row, __m128i& left, __m128i& right)
        {
            const __m128i p0 =
                _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), _MM_SHUFFLE(3, 1, 2, 0));
            const __m128i p1 =
                _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)), _MM_SHUFFLE(3, 1, 2, 0));
            left = _mm_unpacklo_epi64(p0, p1);
            right = _mm_unpackhi_epi64(p0, p1);
        };
        __m128i a, b, c, d;
        split(top, a, b);
        split(bottom, c, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), HalfSumBytes(HalfSumBytes(a, b), HalfSumBytes(c, d)));
    }
    return done;
}

// Four-byte pixels, four at a time (returning how many were done), with the arithmetic of InnerStretchBytesBilinear<4>
// in 16-bit lanes: a * (256 - f) + b * f is at most 255 * 256, so no lane overflows and the shifts truncate as the
// scalar code does. A group runs here while the right neighbour of each of its pixels lies inside the row (it is then
// the next column, unclamped); the rest of the row runs in the scalar code. The fraction of a step of whole pixels is
// the same at every column, and its weights are made once.
template<bool WholeStep>
uint64_t StretchBilinear4Vector(const InnerInfo& job)
{
    const uint64_t step = job.xstep;
    const uint64_t lastColumn = job.lastColumn;
    const uint8_t* top = job.src;
    const uint8_t* bottom = job.src2;
    uint8_t* dest = job.dest;
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i fy = _mm_set1_epi16(int16_t(job.yfrac >> 8));
    const __m128i fyInverse = _mm_sub_epi16(full, fy);
    const __m128i fixedFx = _mm_set1_epi16(int16_t((job.xstart >> 8) & 255));
    const __m128i fixedFxInverse = _mm_sub_epi16(full, fixedFx);
    const __m128i fractionMask = _mm_set1_epi64x(255);

    // Two neighbours of one row for two output pixels: A holds both left pixels, B both right
    // ones, one channel per 16-bit lane.
    auto pair = [&](const uint8_t* row, uint64_t c0, uint64_t c1, __m128i& a, __m128i& b)
    {
        const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c0 * 4));
        const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + c1 * 4));
        const __m128i both = _mm_unpacklo_epi32(p0, p1);
        a = _mm_unpacklo_epi8(both, zero);
        b = _mm_unpackhi_epi8(both, zero);
    };
    auto lerp = [](__m128i a, __m128i b, __m128i wa, __m128i wb)
    { return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), 8); };
    // Two output pixels from columns x0 and x1 = x0 + step.
    auto two = [&](uint64_t x0, __m128i xs) -> __m128i
    {
        const uint64_t x1 = x0 + step;
        __m128i fx = fixedFx;
        __m128i fxInverse = fixedFxInverse;
        if constexpr (!WholeStep)
        {
            // The fraction of each 64-bit position, spread over its four channel lanes.
            const __m128i f = _mm_and_si128(_mm_srli_epi64(xs, 8), fractionMask);
            fx = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0), 0);
            fxInverse = _mm_sub_epi16(full, fx);
        }
        __m128i a, b, c, d;
        pair(top, x0 >> 16, x1 >> 16, a, b);
        pair(bottom, x0 >> 16, x1 >> 16, c, d);
        return lerp(lerp(a, b, fxInverse, fx), lerp(c, d, fxInverse, fx), fyInverse, fy);
    };

    uint64_t x = job.xstart;
    if constexpr (WholeStep)
    {
        if (step == 2 * 65536 && ((x >> 8) & 255) == 128 && (job.yfrac >> 8) == 128)
            return HalveBilinear4(job);
    }
    __m128i xs = _mm_set_epi64x(int64_t(x + step), int64_t(x));
    const __m128i xsAdvance = _mm_set1_epi64x(int64_t(2 * step));
    uint64_t done = 0;
    for (const uint64_t count = job.count; done + 4 <= count; done += 4, dest += 16)
    {
        // The last of the four, whose right neighbour is the furthest.
        if (((x + 3 * step) >> 16) + 1 > lastColumn)
            break;
        const __m128i first = two(x, xs);
        xs = _mm_add_epi64(xs, xsAdvance);
        const __m128i second = two(x + 2 * step, xs);
        xs = _mm_add_epi64(xs, xsAdvance);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_packus_epi16(first, second));
        x += 4 * step;
    }
    return done;
}

void InnerStretchBilinear4(const InnerInfo* info)
{
    InnerInfo job = *info;
    const uint64_t done =
        (job.xstep & 65535) == 0 ? StretchBilinear4Vector<true>(job) : StretchBilinear4Vector<false>(job);
    if (done == job.count)
        return;
    job.dest += done * 4;
    job.xstart += done * job.xstep;
    job.count -= done;
    InnerStretchBytesBilinear<4>(&job);
}
#else
void InnerStretchBilinear4(const InnerInfo* info)
{
    InnerStretchBytesBilinear<4>(info);
}
#endif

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
const InnerFunc inner_stretch_argb8888_bilinear = &InnerStretchBilinear4;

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
