// Integer pixel blits: the remap routines between the eleven integer layouts, the conversion
// plans, clears, flips and the entry point of every blit.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Image/Blitter.h"
#include "Runtime/Textures/Image/TextureFormatInfo.h"

namespace prcore
{
namespace
{
enum Slot
{
    kSlotNone = 0,
    kSlotI8 = 1,
    kSlotA8 = 2,
    kSlotRGB565 = 3,
    kSlotRGB888 = 4,
    kSlotReserved = 5,
    kSlotARGB4444 = 6,
    kSlotARGB8888 = 7,
    kSlotBGR888 = 8,
    kSlotABGR8888 = 9,
    kSlotRGBA4444 = 10,
    kSlotBGRA8888 = 11,
    kSlotRGBA8888 = 12,
    kSlotCount = 13,
};

struct Channel
{
    int bits;
    int shift;
};

// The layout of each slot (alpha, red, green, blue), matching the descriptor records; I8 holds
// its intensity where red would be.
struct SlotLayout
{
    int bytes;
    bool intensity;
    Channel a, r, g, b;
};

constexpr Channel kNo = {0, 0};
constexpr SlotLayout kLayouts[kSlotCount] = {
    {0, false, kNo, kNo, kNo, kNo},               // none
    {1, true, kNo, {8, 0}, kNo, kNo},             // I8
    {1, false, {8, 0}, kNo, kNo, kNo},            // A8
    {2, false, kNo, {5, 11}, {6, 5}, {5, 0}},     // RGB565
    {3, false, kNo, {8, 0}, {8, 8}, {8, 16}},     // RGB888
    {0, false, kNo, kNo, kNo, kNo},               // reserved
    {2, false, {4, 12}, {4, 8}, {4, 4}, {4, 0}},  // ARGB4444
    {4, false, {8, 0}, {8, 8}, {8, 16}, {8, 24}}, // ARGB8888
    {3, false, kNo, {8, 16}, {8, 8}, {8, 0}},     // BGR888
    {4, false, {8, 0}, {8, 24}, {8, 16}, {8, 8}}, // ABGR8888
    {2, false, {4, 0}, {4, 12}, {4, 8}, {4, 4}},  // RGBA4444
    {4, false, {8, 24}, {8, 16}, {8, 8}, {8, 0}}, // BGRA8888
    {4, false, {8, 24}, {8, 0}, {8, 8}, {8, 16}}, // RGBA8888
};

struct IntensityWeights
{
    uint8_t entries[256][4];
    IntensityWeights()
    {
        for (int i = 0; i < 256; ++i)
        {
            // Single precision, truncated: white weighs 76 + 149 + 29 = 254.
            entries[i][0] = uint8_t(float(i) * 0.299f);
            entries[i][1] = uint8_t(float(i) * 0.587f);
            entries[i][2] = uint8_t(float(i) * 0.114f);
            entries[i][3] = 0;
        }
    }
};

const IntensityWeights& Weights()
{
    // Built once under the language's one-time guard, read-only afterwards.
    static const IntensityWeights s_Weights;
    return s_Weights;
}

template<int N>
inline uint32_t ReadPixel(const uint8_t* p)
{
    uint32_t v = 0;
    for (int i = 0; i < N; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

template<int N>
inline void WritePixel(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < N; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Widens an n-bit channel to 8 bits by replicating its top bits into the new low bits.
constexpr uint32_t Widen(uint32_t v, int bits)
{
    return bits == 8 ? v : (v << (8 - bits)) | (v >> (2 * bits - 8));
}

constexpr uint32_t Extract(uint32_t pixel, Channel c)
{
    return Widen((pixel >> c.shift) & ((1u << c.bits) - 1u), c.bits);
}

// Narrowing keeps the top bits.
constexpr uint32_t Place(uint32_t v8, Channel c)
{
    return (v8 >> (8 - c.bits)) << c.shift;
}

// A layout of four 8-bit channels in four bytes, whose conversions only move bytes.
constexpr bool IsBytePermutation(SlotLayout layout)
{
    return layout.bytes == 4 && !layout.intensity && layout.a.bits == 8 && layout.r.bits == 8 && layout.g.bits == 8 &&
           layout.b.bits == 8;
}

#if defined(__SSE2__)
// The byte at bit From of each 32-bit lane, moved to bit To, the other bytes cleared.
template<int From, int To>
inline __m128i MoveByteLanes(__m128i pixels)
{
    const __m128i mask = _mm_set1_epi32(int(0xFFu << To));
    if constexpr (To >= From)
        return _mm_and_si128(_mm_slli_epi32(pixels, To - From), mask);
    else
        return _mm_and_si128(_mm_srli_epi32(pixels, From - To), mask);
}
#endif

// One row from the source layout to the destination layout. Channels meet by meaning through
// 8 bits, which gives the same bits as converting between the narrow widths directly.
template<int Src, int Dst>
void RemapGeneric(const InnerInfo* info)
{
    // A local copy: the byte writes below could alias the job, and would force it to be re-read.
    const InnerInfo job = *info;
    constexpr SlotLayout s = kLayouts[Src];
    constexpr SlotLayout d = kLayouts[Dst];
    const uint8_t* src = job.src;
    uint8_t* dest = job.dest;
    if constexpr (IsBytePermutation(s) && IsBytePermutation(d))
    {
        // Four 8-bit channels on both sides: each byte moves to its new place, a loop the compiler
        // turns into vector shuffles. The same bits as the general path below.
        // Rows of two images never overlap; saying so lets the loop be vectorised without checks.
        const uint8_t* __restrict from = src;
        uint8_t* __restrict to = dest;
        uint64_t i = 0;
        const uint64_t count = job.count;
#if defined(__SSE2__)
        // Four pixels at a time: the same shifts and masks on each 32-bit lane.
        for (; i + 4 <= count; i += 4, from += 16, to += 16)
        {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i out = _mm_or_si128(
                _mm_or_si128(MoveByteLanes<s.a.shift, d.a.shift>(pixels), MoveByteLanes<s.r.shift, d.r.shift>(pixels)),
                _mm_or_si128(MoveByteLanes<s.g.shift, d.g.shift>(pixels), MoveByteLanes<s.b.shift, d.b.shift>(pixels)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), out);
        }
#endif
        for (; i < count; ++i, from += 4, to += 4)
        {
            uint32_t pixel;
            memcpy(&pixel, from, 4);
            const uint32_t out =
                (((pixel >> s.a.shift) & 0xFFu) << d.a.shift) | (((pixel >> s.r.shift) & 0xFFu) << d.r.shift) |
                (((pixel >> s.g.shift) & 0xFFu) << d.g.shift) | (((pixel >> s.b.shift) & 0xFFu) << d.b.shift);
            memcpy(to, &out, 4);
        }
        return;
    }
    const uint8_t(*weights)[4] = d.intensity ? Weights().entries : nullptr;
    for (uint64_t i = 0, count = job.count; i < count; ++i, src += s.bytes, dest += d.bytes)
    {
        const uint32_t pixel = ReadPixel<s.bytes>(src);
        uint32_t a = 255, r = 0, g = 0, b = 0;
        if constexpr (s.intensity)
        {
            r = g = b = pixel & 0xFF;
        }
        else
        {
            if constexpr (s.a.bits != 0)
                a = Extract(pixel, s.a);
            if constexpr (s.r.bits != 0)
                r = Extract(pixel, s.r);
            if constexpr (s.g.bits != 0)
                g = Extract(pixel, s.g);
            if constexpr (s.b.bits != 0)
                b = Extract(pixel, s.b);
        }
        uint32_t out = 0;
        if constexpr (d.intensity)
        {
            out = uint32_t(weights[r][0]) + weights[g][1] + weights[b][2];
        }
        else
        {
            if constexpr (d.a.bits != 0)
                out |= Place(a, d.a);
            if constexpr (d.r.bits != 0)
                out |= Place(r, d.r);
            if constexpr (d.g.bits != 0)
                out |= Place(g, d.g);
            if constexpr (d.b.bits != 0)
                out |= Place(b, d.b);
        }
        WritePixel<d.bytes>(dest, out);
    }
}

struct RemapTable
{
    InnerFunc entries[kSlotCount][kSlotCount] = {};

    template<int Src, int Dst>
    constexpr void Add()
    {
        entries[Src][Dst] = &RemapGeneric<Src, Dst>;
    }

    constexpr RemapTable()
    {
        Add<kSlotI8, kSlotRGB565>();
        Add<kSlotI8, kSlotRGB888>();
        Add<kSlotI8, kSlotARGB4444>();
        Add<kSlotI8, kSlotARGB8888>();
        Add<kSlotA8, kSlotARGB8888>();
        Add<kSlotRGB565, kSlotI8>();
        Add<kSlotRGB565, kSlotRGB888>();
        Add<kSlotRGB565, kSlotARGB4444>();
        Add<kSlotRGB565, kSlotARGB8888>();
        Add<kSlotRGB565, kSlotBGR888>();
        Add<kSlotRGB888, kSlotI8>();
        Add<kSlotRGB888, kSlotRGB565>();
        Add<kSlotRGB888, kSlotARGB4444>();
        Add<kSlotRGB888, kSlotARGB8888>();
        Add<kSlotARGB4444, kSlotI8>();
        Add<kSlotARGB4444, kSlotRGB565>();
        Add<kSlotARGB4444, kSlotRGB888>();
        Add<kSlotARGB4444, kSlotARGB8888>();
        Add<kSlotARGB4444, kSlotABGR8888>();
        Add<kSlotARGB8888, kSlotI8>();
        Add<kSlotARGB8888, kSlotA8>();
        Add<kSlotARGB8888, kSlotRGB565>();
        Add<kSlotARGB8888, kSlotRGB888>();
        Add<kSlotARGB8888, kSlotARGB4444>();
        Add<kSlotARGB8888, kSlotBGR888>();
        Add<kSlotARGB8888, kSlotABGR8888>();
        Add<kSlotARGB8888, kSlotRGBA4444>();
        Add<kSlotARGB8888, kSlotBGRA8888>();
        Add<kSlotARGB8888, kSlotRGBA8888>();
        Add<kSlotBGR888, kSlotARGB8888>();
        Add<kSlotABGR8888, kSlotARGB8888>();
        Add<kSlotRGBA4444, kSlotARGB8888>();
        Add<kSlotRGBA4444, kSlotABGR8888>();
        Add<kSlotBGRA8888, kSlotARGB8888>();
        Add<kSlotBGRA8888, kSlotABGR8888>();
        Add<kSlotRGBA8888, kSlotARGB8888>();
        Add<kSlotRGBA8888, kSlotABGR8888>();
    }
};

constexpr RemapTable gIntegerRemapBlitTable;

template<int N>
void InnerClear(uint8_t* row, uint64_t count, uint32_t value, uint32_t keep)
{
    for (uint64_t i = 0; i < count; ++i, row += N)
        WritePixel<N>(row, value | (ReadPixel<N>(row) & keep));
}

using ClearFunc = void (*)(uint8_t*, uint64_t, uint32_t, uint32_t);
constexpr ClearFunc kClearTable[4] = {&InnerClear<1>, &InnerClear<2>, &InnerClear<3>, &InnerClear<4>};

bool IsHalfOrFloat(TextureFormat format)
{
    return IsHalfTextureFormat(format) || IsFloatTextureFormat(format);
}

bool HasPixels(const ImageReference& image)
{
    return image.GetWidth() > 0 && image.GetHeight() > 0 && image.GetImageData() != nullptr;
}
} // namespace

int GetIntegerBlitFormatSlot(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatNone:
        return kSlotNone;
    case kTexFormatI8:
        return kSlotI8;
    case kTexFormatAlpha8:
        return kSlotA8;
    case kTexFormatRGB565:
        return kSlotRGB565;
    case kTexFormatRGB24:
        return kSlotRGB888;
    case kTexFormatARGB4444:
        return kSlotARGB4444;
    case kTexFormatARGB32:
        return kSlotARGB8888;
    case kTexFormatBGR24:
        return kSlotBGR888;
    case kTexFormatABGR8888:
        return kSlotABGR8888;
    case kTexFormatRGBA4444:
        return kSlotRGBA4444;
    case kTexFormatBGRA32:
        return kSlotBGRA8888;
    case kTexFormatRGBA32:
        return kSlotRGBA8888;
    default:
        return -1;
    }
}

const uint8_t* GetIntensityWeights()
{
    return &Weights().entries[0][0];
}

BlitterRemapAny::~BlitterRemapAny()
{
    FreeScratch();
}

BlitterRemapAny::BlitterRemapAny(BlitterRemapAny&& other) noexcept
{
    *this = std::move(other);
}

BlitterRemapAny& BlitterRemapAny::operator=(BlitterRemapAny&& other) noexcept
{
    if (this != &other)
    {
        FreeScratch();
        twoStage = other.twoStage;
        first = other.first;
        second = other.second;
        scratch = std::exchange(other.scratch, nullptr);
        scratchCapacity = std::exchange(other.scratchCapacity, 0u);
        scratchPixelBytes = other.scratchPixelBytes;
    }
    return *this;
}

void BlitterRemapAny::FreeScratch()
{
    delete[] scratch;
    scratch = nullptr;
    scratchCapacity = 0;
}

void BlitterRemapAny::Run(uint8_t* dest, const uint8_t* src, uint64_t count)
{
    if (!IsComplete())
        return;
    InnerInfo info;
    info.count = count;
    if (!twoStage)
    {
        info.dest = dest;
        info.src = src;
        first(&info);
        return;
    }
    if (scratchCapacity < count)
    {
        FreeScratch();
        const size_t pixelBytes = size_t(scratchPixelBytes);
        scratch = new uint8_t[(size_t(count) + 1) * pixelBytes];
        // The pixel past the row is read by routines that take two pixels a step.
        std::memset(scratch + size_t(count) * pixelBytes, 0, pixelBytes);
        scratchCapacity = uint32_t(count);
    }
    info.dest = scratch;
    info.src = src;
    first(&info);
    info.dest = dest;
    info.src = scratch;
    second(&info);
}

BlitterRemapAny CreateRemapAnyBlitter(TextureFormat src, TextureFormat dst)
{
    BlitterRemapAny plan;
    const int s = GetIntegerBlitFormatSlot(src);
    const int d = GetIntegerBlitFormatSlot(dst);
    if (s >= 0 && d >= 0 && gIntegerRemapBlitTable.entries[s][d] != nullptr)
    {
        plan.first = gIntegerRemapBlitTable.entries[s][d];
        return plan;
    }
    plan.twoStage = true;
    plan.first = s >= 0 ? gIntegerRemapBlitTable.entries[s][kSlotARGB8888] : nullptr;
    plan.second = d >= 0 ? gIntegerRemapBlitTable.entries[kSlotARGB8888][d] : nullptr;
    plan.scratchPixelBytes = 4;
    return plan;
}

void BlitCopyWithBlitter(ImageReference& dst, const ImageReference& src, BlitterRemapAny& plan)
{
    if (!plan.IsComplete())
        return;
    const int rows = std::min(src.GetHeight(), dst.GetHeight());
    const uint64_t count = uint64_t(std::min(src.GetWidth(), dst.GetWidth()));
    for (int row = 0; row < rows; ++row)
        plan.Run(dst.GetRowPtr(row), src.GetRowPtr(row), count);
    plan.FreeScratch();
}

void BlitImage(const ImageReference& src, ImageReference& dst, ImageReference::BlitMode mode)
{
    Weights();
    if (!HasPixels(src) || !HasPixels(dst))
        return;
    const bool sameSize = src.GetWidth() == dst.GetWidth() && src.GetHeight() == dst.GetHeight();
    const bool scaling =
        (mode == ImageReference::kBlitModeNearest || mode == ImageReference::kBlitModeBilinear) && !sameSize;
    if (!scaling && src.GetFormat() == dst.GetFormat())
    {
        const int rows = std::min(src.GetHeight(), dst.GetHeight());
        const size_t bytes =
            size_t(std::min(src.GetWidth(), dst.GetWidth())) * size_t(GetImageBytesPerPixel(src.GetFormat()));
        // Row by row even where the rows follow each other without gaps: one copy of the whole
        // image measured slower here, the library streaming a copy that large past the caches.
        for (int row = 0; row < rows; ++row)
            std::memcpy(dst.GetRowPtr(row), src.GetRowPtr(row), bytes);
        return;
    }
    if (IsHalfOrFloat(src.GetFormat()) || IsHalfOrFloat(dst.GetFormat()))
    {
        BlitImageFloat(src, dst, mode);
        return;
    }
    if (scaling)
    {
        BlitImageScaleInteger(src, dst, mode);
        return;
    }
    // A format without a slot (the unnamed 2-byte one) has no routine either way: the
    // destination stays as it was.
    BlitterRemapAny plan = CreateRemapAnyBlitter(src.GetFormat(), dst.GetFormat());
    BlitCopyWithBlitter(dst, src, plan);
}

void BlitImage(const ImageReference& src, ImageReference& dst, int x, int y)
{
    if (!HasPixels(src) || !HasPixels(dst))
        return;
    // 64 bits: the positions are the caller's and may sit near the int range.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t bottom = std::max<int64_t>(y, 0);
    const int64_t w = std::min<int64_t>(int64_t(x) + src.GetWidth(), dst.GetWidth()) - left;
    const int64_t h = std::min<int64_t>(int64_t(y) + src.GetHeight(), dst.GetHeight()) - bottom;
    if (w <= 0 || h <= 0)
        return;
    const int dstBytes = GetImageBytesPerPixel(dst.GetFormat());
    const int srcBytes = GetImageBytesPerPixel(src.GetFormat());
    ImageReference dstPart(int(w), int(h), dst.GetRowBytes(), dst.GetFormat(),
                           dst.GetRowPtr(int(bottom)) + ptrdiff_t(left) * dstBytes);
    ImageReference srcPart(int(w), int(h), src.GetRowBytes(), src.GetFormat(),
                           src.GetRowPtr(int(bottom - y)) + ptrdiff_t(left - x) * srcBytes);
    BlitImage(srcPart, dstPart, ImageReference::kBlitModeCopy);
}

void ClearImage(ImageReference& image, const ColorRGBA32& color, ImageReference::ClearMode mode)
{
    const TextureFormat format = image.GetFormat();
    if (IsHalfOrFloat(format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    // The unnamed 2-byte format describes no channels to pack the colour into.
    if (format == kTexFormatUnnamed21 || !HasPixels(image))
        return;
    const TextureFormatInfo& info = GetTextureFormatInfo(format);
    const int bytes = GetImageBytesPerPixel(format);
    if (bytes < 1 || bytes > 4 || info.bytesPerPixel != bytes)
        return;
    auto pack = [](uint8_t c, const TextureFormatChannel& channel) -> uint32_t
    { return channel.bits == 0 ? 0u : (uint32_t(c) >> (8 - channel.bits)) << channel.shift; };
    const uint32_t packed =
        pack(color.r, info.red) | pack(color.g, info.green) | pack(color.b, info.blue) | pack(color.a, info.alpha);
    uint32_t writeMask = 0;
    if (mode & ImageReference::kClearModeColor)
        writeMask |= info.red.mask | info.green.mask | info.blue.mask;
    if (mode & ImageReference::kClearModeAlpha)
        writeMask |= info.alpha.mask;
    const ClearFunc clear = kClearTable[bytes - 1];
    for (int row = 0; row < image.GetHeight(); ++row)
        clear(image.GetRowPtr(row), uint64_t(image.GetWidth()), packed & writeMask, ~writeMask);
}

void FlipImageY(ImageReference& image)
{
    if (!HasPixels(image))
        return;
    // Swapping whole rows of pixel bytes moves the same bytes as swapping units of the pixel's
    // size; bytes of the pitch past the pixels stay.
    const size_t bytes = size_t(image.GetWidth()) * size_t(GetImageBytesPerPixel(image.GetFormat()));
    int top = 0;
    int bottom = image.GetHeight() - 1;
    for (; top < bottom; ++top, --bottom)
        std::swap_ranges(image.GetRowPtr(top), image.GetRowPtr(top) + bytes, image.GetRowPtr(bottom));
}

InnerFunc GetIntegerBlitter(TextureFormat src, TextureFormat dst, ImageReference::BlitMode mode)
{
    if (mode != ImageReference::kBlitModeCopy)
        return GetIntegerStretchBlitter(src, mode);
    const int s = GetIntegerBlitFormatSlot(src);
    const int d = GetIntegerBlitFormatSlot(dst);
    if (s < 0 || d < 0)
        return nullptr;
    return gIntegerRemapBlitTable.entries[s][d];
}
} // namespace prcore
