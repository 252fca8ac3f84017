// Float and half blits: conversions among the eight float and half formats, to and from the
// integer formats (always through ARGB8888), bilinear scaling and clears.
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Textures/Image/Blitter.h"
#include "Runtime/Textures/Image/Half.h"
#include "Runtime/Textures/Image/TextureFormatInfo.h"

namespace prcore
{
// The overload is chosen by the type of the argument, so code written for either element type gets
// its 1.0 through the same call.
void GetValue1p0(float& value)
{
    value = 1.0f;
}

void GetValue1p0(half& value)
{
    // In a half, 1.0 is a zero sign, a biased exponent of 15 and a zero mantissa: 15 << 10 is
    // 0x3C00. Setting the bits needs no conversion.
    value.setBits(0x3C00);
}

namespace
{
// Component positions of each float slot (-1 for a channel the format lacks).
struct FloatLayout
{
    bool isHalf;
    // Components per pixel, counted without padding; PixelBytes derives the pixel stride from it.
    int components;
    // Positions count components, not bytes: red at 1 in ARGBFloat starts at byte 4.
    int r, g, b, a;
};

constexpr int kFloatSlotCount = 8;
// The row index is the slot GetFloatSlot returns and the template argument of the row routines. A
// row moved here without its case in GetFloatSlot would make the routines read pixels in the wrong
// layout.
constexpr FloatLayout kFloatLayouts[kFloatSlotCount] = {
    {false, 1, 0, -1, -1, -1}, // RFloat
    {false, 2, 0, 1, -1, -1},  // RGFloat
    {false, 3, 0, 1, 2, -1},   // RGBFloat
    {false, 4, 0, 1, 2, 3},    // RGBAFloat
    {false, 4, 1, 2, 3, 0},    // ARGBFloat
    {true, 1, 0, -1, -1, -1},  // RHalf
    {true, 2, 0, 1, -1, -1},   // RGHalf
    {true, 4, 0, 1, 2, 3},     // RGBAHalf
};

// Callers that may hold another format must test for -1 before they index a table with the result.
int GetFloatSlot(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatRFloat:
        return 0;
    case kTexFormatRGFloat:
        return 1;
    case kTexFormatRGBFloat:
        return 2;
    case kTexFormatRGBAFloat:
        return 3;
    case kTexFormatARGBFloat:
        return 4;
    case kTexFormatRHalf:
        return 5;
    case kTexFormatRGHalf:
        return 6;
    case kTexFormatRGBAHalf:
        return 7;
    default:
        return -1;
    }
}

bool IsFloatOrHalf(TextureFormat format)
{
    return GetFloatSlot(format) >= 0;
}

// Reads one component as a float. The bytes are copied with memcpy, so the pixel needs no
// alignment. For a half, its 16 bits are the index into a table of ready float values, which
// replaces any exponent arithmetic.
template<bool IsHalf>
inline float Load(const uint8_t* pixel, int component)
{
    if constexpr (IsHalf)
    {
        uint16_t h;
        std::memcpy(&h, pixel + component * 2, 2);
        float f;
        std::memcpy(&f, &half::_toFloat[h], 4);
        return f;
    }
    else
    {
        float f;
        std::memcpy(&f, pixel + component * 4, 4);
        return f;
    }
}

// Half destinations take the rounding conversion.
template<bool IsHalf>
inline void Store(uint8_t* pixel, int component, float value)
{
    if constexpr (IsHalf)
    {
        const uint16_t h = half::FromFloat(value);
        std::memcpy(pixel + component * 2, &h, 2);
    }
    else
    {
        std::memcpy(pixel + component * 4, &value, 4);
    }
}

// The stride of the row loops: RGBFloat gives 3 * 4 = 12 bytes, RGBAHalf 4 * 2 = 8.
constexpr int PixelBytes(const FloatLayout& layout)
{
    return layout.components * (layout.isHalf ? 2 : 4);
}

float ByteToFloatFactor()
{
    // The float nearest 1/255: 255 gives exactly 1.
    const uint32_t bits = 0x3B808081u;
    float k;
    std::memcpy(&k, &bits, 4);
    return k;
}

// The source row must already be ARGB8888; BlitIntegerToFloat puts a first stage in front for
// other formats. Channels the destination lacks are dropped.
template<int Dst>
void RemapGenericIntegerToFloat(const InnerInfo* info)
{
    // A local copy: the byte writes below could alias the job, and would force it to be re-read.
    const InnerInfo job = *info;
    constexpr FloatLayout d = kFloatLayouts[Dst];
    const float k = ByteToFloatFactor();
    const uint8_t* src = job.src;
    uint8_t* dest = job.dest;
    for (uint64_t i = 0, count = job.count; i < count; ++i, src += 4, dest += PixelBytes(d))
    {
        // ARGB8888: A, R, G, B in memory.
        if constexpr (d.r >= 0)
            Store<d.isHalf>(dest, d.r, float(src[1]) * k);
        // The test is made at compile time, so a position of -1 never reaches Store, where it
        // would address memory before the pixel.
        if constexpr (d.g >= 0)
            Store<d.isHalf>(dest, d.g, float(src[2]) * k);
        if constexpr (d.b >= 0)
            Store<d.isHalf>(dest, d.b, float(src[3]) * k);
        if constexpr (d.a >= 0)
            Store<d.isHalf>(dest, d.a, float(src[0]) * k);
    }
}

inline uint8_t ToByte(float c)
{
    // The negated comparison is deliberate in effect: NaN fails every ordered comparison, so it
    // lands here. With c < 0.0f it would pass on to the clamp below, which would turn it into 1
    // and thus 255.
    if (!(c >= 0.0f)) // negative or NaN
        return 0;
    // The clamp comes before the cast, because converting a float outside the int range is
    // undefined. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 2.0 is held to 1
    // and gives 255.
    return uint8_t(int((c < 1.0f ? c : 1.0f) * 255.0f + 0.5f));
}

template<int Src>
void RemapGenericFloatToInteger(const InnerInfo* info)
{
    // A local copy: the byte writes below could alias the job, and would force it to be re-read.
    const InnerInfo job = *info;
    constexpr FloatLayout s = kFloatLayouts[Src];
    const uint8_t* src = job.src;
    uint8_t* dest = job.dest;
    for (uint64_t i = 0, count = job.count; i < count; ++i, src += PixelBytes(s), dest += 4)
    {
        // A channel the source lacks is written as 255, colour included: an RFloat pixel of 0
        // becomes A 255, R 0, G 255, B 255.
        dest[0] = s.a >= 0 ? ToByte(Load<s.isHalf>(src, s.a)) : 255;
        dest[1] = s.r >= 0 ? ToByte(Load<s.isHalf>(src, s.r)) : 255;
        dest[2] = s.g >= 0 ? ToByte(Load<s.isHalf>(src, s.g)) : 255;
        dest[3] = s.b >= 0 ? ToByte(Load<s.isHalf>(src, s.b)) : 255;
    }
}

// Moves one channel between two component positions, either of which may be -1. The destination is
// tested first, so a channel missing on both sides writes nothing.
template<bool SrcHalf, bool DstHalf>
inline void MoveComponent(const uint8_t* src, int from, uint8_t* dest, int to)
{
    if (to < 0)
        return;
    if (from < 0)
    {
        // A channel the source lacks becomes 1.
        if constexpr (DstHalf)
        {
            const uint16_t one = 0x3C00;
            std::memcpy(dest + to * 2, &one, 2);
        }
        else
        {
            const float one = 1.0f;
            std::memcpy(dest + to * 4, &one, 4);
        }
        return;
    }
    // Half to half copies the two bytes, so the bit pattern arrives unchanged and no rounding
    // takes place. The other pairs pass through a float.
    if constexpr (SrcHalf && DstHalf)
        std::memcpy(dest + to * 2, src + from * 2, 2);
    else
        Store<DstHalf>(dest, to, Load<SrcHalf>(src, from));
}

template<int Src, int Dst>
void RemapGenericFloat(const InnerInfo* info)
{
    // A local copy: the byte writes below could alias the job, and would force it to be re-read.
    const InnerInfo job = *info;
    constexpr FloatLayout s = kFloatLayouts[Src];
    constexpr FloatLayout d = kFloatLayouts[Dst];
    const uint8_t* src = job.src;
    uint8_t* dest = job.dest;
    // Decided at compile time. It holds for RFloat to RHalf, RGFloat to RGHalf and RGBAFloat to
    // RGBAHalf; ARGBFloat to RGBAHalf has as many components but fails on their order.
    if constexpr (!s.isHalf && d.isHalf && s.components == d.components && s.r == d.r && s.g == d.g && s.b == d.b &&
                  s.a == d.a)
    {
        // Floats to halves in the same order: one run of count * components values.
        if (reinterpret_cast<uintptr_t>(src) % alignof(float) == 0 &&
            reinterpret_cast<uintptr_t>(dest) % alignof(uint16_t) == 0)
        {
            // The pointers are used as typed arrays here, hence the alignment test. A misaligned
            // row falls through to the loop below, which works by memcpy. Ten RGBA pixels make one
            // run of 40 values.
            half::FromFloats(reinterpret_cast<const float*>(src), reinterpret_cast<uint16_t*>(dest),
                             size_t(job.count) * size_t(s.components));
            return;
        }
    }
    for (uint64_t i = 0, count = job.count; i < count; ++i, src += PixelBytes(s), dest += PixelBytes(d))
    {
        // The rows must not overlap: converting ARGBFloat to RGBAFloat in place would store red in
        // component 0 and destroy the alpha, which is read last.
        MoveComponent<s.isHalf, d.isHalf>(src, s.r, dest, d.r);
        MoveComponent<s.isHalf, d.isHalf>(src, s.g, dest, d.g);
        MoveComponent<s.isHalf, d.isHalf>(src, s.b, dest, d.b);
        MoveComponent<s.isHalf, d.isHalf>(src, s.a, dest, d.a);
    }
}

// Source and destination share one layout, so components are blended by index and their meaning as
// channels does not matter.
template<int Slot>
void StretchGenericFloatBilinear(const InnerInfo* info)
{
    // A local copy: the byte writes below could alias the job, and would force it to be re-read.
    const InnerInfo job = *info;
    constexpr FloatLayout l = kFloatLayouts[Slot];
    constexpr int bytes = PixelBytes(l);
    float fy;
    // The field holds the bit pattern of a float, stored by BlitBilinearFloat. Converting the
    // integer's value instead of copying its bits would give a huge number.
    std::memcpy(&fy, &job.yfrac, 4);
    uint8_t* dest = job.dest;
    uint64_t x = job.xstart;
    for (uint64_t i = 0, count = job.count; i < count; ++i, x += job.xstep, dest += bytes)
    {
        // The upper bits of x are the column and the low 16 its fraction: 0x18000 gives column 1
        // and fx 0.5. The column is used as it comes, so start and step must keep it within the
        // source row.
        const uint64_t c = x >> 16;
        // In the last column the neighbour is the column itself, so nothing past the row's pixels
        // is read.
        const uint64_t c1 = c + 1 < job.lastColumn ? c + 1 : job.lastColumn;
        // A 16-bit integer fits a float exactly and the factor is a power of two, so fx is exact
        // and stays below 1.
        const float fx = float(uint32_t(x & 65535)) * (1.0f / 65536.0f);
        const uint8_t* s0 = job.src + c * bytes;
        const uint8_t* s1 = job.src + c1 * bytes;
        const uint8_t* t0 = job.src2 + c * bytes;
        const uint8_t* t1 = job.src2 + c1 * bytes;
        for (int k = 0; k < l.components; ++k)
        {
            // Blends along x in the row below, then in the row above, then between the two by fy.
            // With fx 0.25, a lower pair 8, 8 gives 8 and an upper pair 0, 4 gives 1; fy 0.5 then
            // yields 4.5.
            const float bottom = (1.0f - fx) * Load<l.isHalf>(t0, k) + fx * Load<l.isHalf>(t1, k);
            const float top = (1.0f - fx) * Load<l.isHalf>(s0, k) + fx * Load<l.isHalf>(s1, k);
            const float result = bottom * fy + top * (1.0f - fy);
            if constexpr (l.isHalf)
            {
                // The core converter truncates, unlike half's rounding.
                const uint16_t h = FloatToHalfConverter::Convert(result);
                std::memcpy(dest + k * 2, &h, 2);
            }
            else
            {
                std::memcpy(dest + k * 4, &result, 4);
            }
        }
    }
}

// One table per kind of routine. The parameter pack expands in order, so entry i is the routine of
// slot i only if the slots are listed as 0, 1, 2 and so on.
template<int... Slots>
struct FloatTables
{
    InnerFunc toFloat[kFloatSlotCount] = {&RemapGenericIntegerToFloat<Slots>...};
    InnerFunc toInteger[kFloatSlotCount] = {&RemapGenericFloatToInteger<Slots>...};
    InnerFunc bilinear[kFloatSlotCount] = {&StretchGenericFloatBilinear<Slots>...};
};

const FloatTables<0, 1, 2, 3, 4, 5, 6, 7> gFloatTables;
const InnerFunc* const gIntegerToFloatRemapBlitTable = gFloatTables.toFloat;
const InnerFunc* const gFloatToIntegerRemapBlitTable = gFloatTables.toInteger;
const InnerFunc* const gStretchBilinearFloatBlitTable = gFloatTables.bilinear;

// Fills the destinations of one source slot. A format paired with itself stays null: BlitImage
// copies such rows directly, and BlitCopyWithBlitter writes nothing for a plan without a first
// routine.
template<int Src, int... Dst>
constexpr void FillFloatRow(InnerFunc (&row)[kFloatSlotCount])
{
    ((row[Dst] = Src == Dst ? nullptr : &RemapGenericFloat<Src, Dst>), ...);
}

struct FloatToFloatTable
{
    InnerFunc entries[kFloatSlotCount][kFloatSlotCount] = {};
    template<int... Src>
    void Fill()
    {
        (FillFloatRow<Src, 0, 1, 2, 3, 4, 5, 6, 7>(entries[Src]), ...);
    }
    FloatToFloatTable() { Fill<0, 1, 2, 3, 4, 5, 6, 7>(); }
};

// The table is built on the first call, under the guard the language gives local statics, and only
// read afterwards, so concurrent blits can share it.
const FloatToFloatTable& FloatToFloat()
{
    static const FloatToFloatTable s_Table;
    return s_Table;
}

// A size difference counts only in the two scaling modes. In copy mode a 64x64 source and a 32x32
// destination are not scaled: their common 32x32 pixels are converted.
bool IsScaling(const ImageReference& src, const ImageReference& dst, ImageReference::BlitMode mode)
{
    return (mode == ImageReference::kBlitModeNearest || mode == ImageReference::kBlitModeBilinear) &&
           (src.GetWidth() != dst.GetWidth() || src.GetHeight() != dst.GetHeight());
}
} // namespace

void BlitIntegerToFloat(const ImageReference& src, ImageReference& dst)
{
    const int slot = GetFloatSlot(dst.GetFormat());
    if (slot < 0)
        return;
    BlitterRemapAny plan;
    if (src.GetFormat() == kTexFormatARGB32)
    {
        plan.first = gIntegerToFloatRemapBlitTable[slot];
    }
    else
    {
        // No routine from a format without a slot: the plan is incomplete and nothing is written.
        plan.twoStage = true;
        // The copy mode selects the table of format conversions; another mode would return a
        // stretch routine.
        plan.first = GetIntegerBlitter(src.GetFormat(), kTexFormatARGB32, ImageReference::kBlitModeCopy);
        plan.second = gIntegerToFloatRemapBlitTable[slot];
        // The scratch row is ARGB8888, hence 4 bytes: an RGB565 pixel goes from 2 bytes to 4 and
        // then, for RGBAHalf, to 8.
        plan.scratchPixelBytes = 4;
    }
    BlitCopyWithBlitter(dst, src, plan);
}

void BlitFloatToInteger(const ImageReference& src, ImageReference& dst)
{
    const int slot = GetFloatSlot(src.GetFormat());
    if (slot < 0)
        return;
    BlitterRemapAny plan;
    if (dst.GetFormat() == kTexFormatARGB32)
    {
        plan.first = gFloatToIntegerRemapBlitTable[slot];
    }
    else
    {
        plan.twoStage = true;
        plan.first = gFloatToIntegerRemapBlitTable[slot];
        // Null if the destination has no integer slot; the plan is then incomplete and the
        // destination keeps its pixels.
        plan.second = GetIntegerBlitter(kTexFormatARGB32, dst.GetFormat(), ImageReference::kBlitModeCopy);
        plan.scratchPixelBytes = 4;
    }
    BlitCopyWithBlitter(dst, src, plan);
}

void BlitBilinearFloat(const ImageReference& src, ImageReference& dst)
{
    // Each routine knows a single layout for both sides, so a caller with two formats must convert
    // before or after, as BlitImageFloat does.
    if (src.GetFormat() != dst.GetFormat())
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    const int slot = GetFloatSlot(src.GetFormat());
    if (slot < 0 || src.GetImageData() == nullptr || dst.GetImageData() == nullptr)
        return;
    const ScaleSteps xs = GetBilinearSteps(src.GetWidth(), dst.GetWidth());
    const ScaleSteps ys = GetBilinearSteps(src.GetHeight(), dst.GetHeight());
    InnerInfo info;
    info.count = uint64_t(dst.GetWidth());
    info.xstart = xs.start;
    info.xstep = xs.step;
    info.lastColumn = uint64_t(src.GetWidth() - 1);
    const InnerFunc routine = gStretchBilinearFloatBlitTable[slot];
    const int64_t lastRow = src.GetHeight() - 1;
    uint64_t y = ys.start;
    for (int r = 0; r < dst.GetHeight(); ++r, y += ys.step)
    {
        const int64_t row = int64_t(y >> 16);
        // The last row is its own lower neighbour: with 4 rows, row 3 is blended with row 3.
        const int64_t next = row + 1 <= lastRow ? row + 1 : row;
        info.src = src.GetRowPtr(int(row));
        info.src2 = src.GetRowPtr(int(next));
        const float fraction = float(uint32_t(y & 65535)) * (1.0f / 65536.0f);
        // The integer field carries the float's bits, which the routine copies back out.
        std::memcpy(&info.yfrac, &fraction, 4);
        info.dest = dst.GetRowPtr(r);
        routine(&info);
    }
}

void BlitImageFloat(const ImageReference& src, ImageReference& dst, ImageReference::BlitMode mode)
{
    const bool srcFloat = IsFloatOrHalf(src.GetFormat());
    const bool dstFloat = IsFloatOrHalf(dst.GetFormat());
    const bool scaling = IsScaling(src, dst, mode);
    // An integer side without a conversion routine (the unnamed 2-byte format) has no path: leave
    // the destination as it was rather than scale an unconverted temporary into it.
    if ((!srcFloat && GetIntegerBlitFormatSlot(src.GetFormat()) < 0) ||
        (!dstFloat && GetIntegerBlitFormatSlot(dst.GetFormat()) < 0))
        return;
    if (srcFloat && dstFloat)
    {
        if (scaling)
        {
            // Nearest and bilinear both come here, as the float tables hold only bilinear
            // routines.
            BlitBilinearFloat(src, dst);
            return;
        }
        BlitterRemapAny plan;
        // Both slots are known to be valid, since srcFloat and dstFloat were tested above.
        plan.first = FloatToFloat().entries[GetFloatSlot(src.GetFormat())][GetFloatSlot(dst.GetFormat())];
        BlitCopyWithBlitter(dst, src, plan);
        return;
    }
    if (srcFloat)
    {
        if (!scaling)
        {
            BlitFloatToInteger(src, dst);
            return;
        }
        // Scaling comes first, in the source's format, so the blend works on unclamped values and
        // the reduction to bytes happens once, at the end.
        Image scaled(dst.GetWidth(), dst.GetHeight(), src.GetFormat());
        if (scaled.IsEmpty())
            return;
        BlitBilinearFloat(src, scaled);
        BlitFloatToInteger(scaled, dst);
        return;
    }
    if (!scaling)
    {
        BlitIntegerToFloat(src, dst);
        return;
    }
    // Conversion comes first here, because the scaler needs equal formats. For 64x64 RGBA32 to
    // 128x128 RGBAHalf the temporary is 64x64 RGBAHalf.
    Image converted(src.GetWidth(), src.GetHeight(), dst.GetFormat());
    if (converted.IsEmpty())
        return;
    BlitIntegerToFloat(src, converted);
    BlitBilinearFloat(converted, dst);
}

void ClearImageFloat(ImageReference& image, const ColorRGBA32& color, ImageReference::ClearMode mode)
{
    const int slot = GetFloatSlot(image.GetFormat());
    if (slot < 0 || image.GetImageData() == nullptr)
        return;
    const FloatLayout& l = kFloatLayouts[slot];
    const bool writeColor = mode == ImageReference::kClearModeAll || mode == ImageReference::kClearModeColor;
    const bool writeAlpha = mode == ImageReference::kClearModeAll || mode == ImageReference::kClearModeAlpha;
    // A channel is -1 if the mode excludes it or the format lacks it. Clearing only alpha on
    // RGBFloat therefore leaves four times -1 and changes nothing.
    const int components[4] = {writeColor ? l.r : -1, writeColor ? l.g : -1, writeColor ? l.b : -1,
                               writeAlpha ? l.a : -1};
    const float values[4] = {float(color.r) / 255.0f, float(color.g) / 255.0f, float(color.b) / 255.0f,
                             float(color.a) / 255.0f};
    const int bytes = PixelBytes(l);
    for (int row = 0; row < image.GetHeight(); ++row)
    {
        // The pointer is fetched anew for each row, so the bytes of the pitch past the pixels are
        // skipped and keep their content.
        uint8_t* pixel = image.GetRowPtr(row);
        for (int x = 0; x < image.GetWidth(); ++x, pixel += bytes)
            for (int c = 0; c < 4; ++c)
            {
                // Skipped channels keep their old value, which lets colour and alpha be cleared
                // separately.
                if (components[c] < 0)
                    continue;
                if (l.isHalf)
                    Store<true>(pixel, components[c], values[c]);
                else
                    Store<false>(pixel, components[c], values[c]);
            }
    }
}
} // namespace prcore
