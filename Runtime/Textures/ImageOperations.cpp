/*
 * Reads, samples, writes and converts texture pixels held in ordinary memory. ReadPixelImpl and
 * WritePixel know how each format lays out one pixel; the pixel, bilinear and block functions add
 * coordinates and bounds on top of them, and read block-compressed data through a small decoded
 * scratch image. Functions that take a bare data pointer with a width expect rows without padding,
 * while those given an ImageReference or a pitch follow its row length. The later functions change
 * whole images in place: 32-bit formats as words through channel masks, and images of four floats,
 * alpha first, mostly in row slices spread over jobs.
 */
#include "Runtime/Textures/ImageOperations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Image/TextureFormatInfo.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
const char* const kUnreadableMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
    "RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char* const kUnwritableMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
// Also the length of the slice array in RunImageJobs, so SplitImageIntoSlices must not make more
// slices than this.
constexpr int kMaxImageJobs = 64;

// Copied with memcpy because a pixel address need not be aligned. The value is in the machine's
// byte order, as are the packed 16-bit formats built on it.
uint16_t Read16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Write16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// The index counts channels, not bytes.
float ReadFloat(const uint8_t* p, int index)
{
    float v;
    std::memcpy(&v, p + 4 * index, 4);
    return v;
}

void WriteFloat(uint8_t* p, int index, float v)
{
    std::memcpy(p + 4 * index, &v, 4);
}

float ReadHalf(const uint8_t* p, int index)
{
    return HalfToFloat(Read16(p + 2 * index));
}

void WriteHalf(uint8_t* p, int index, float v)
{
    Write16(p + 2 * index, FloatToHalfConverter::Convert(v));
}

// The negated test sends NaN to 0 together with negative values, which a plain c < 0 would let
// through. Values above 1 give 255, and the half added rounds to the nearest step: 0.5 becomes
// 128.
uint8_t FloatToByte(float c)
{
    if (!(c >= 0.0f))
        return 0;
    return uint8_t(std::min(c, 1.0f) * 255.0f + 0.5f);
}

// As FloatToByte, for channels of fewer bits; scale is the largest code, so 0.5 with a scale of 31
// gives 16.
unsigned Quantize(float c, float scale)
{
    if (!(c >= 0.0f))
        return 0;
    return unsigned(std::min(c, 1.0f) * scale + 0.5f);
}

// Each format listed here needs its case in the float ReadPixelImpl, since the byte version hands
// these formats over to it.
bool IsFloatOrHalfReadable(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatARGBFloat:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGBFloat:
        return true;
    default:
        return false;
    }
}

// Formats with one byte per channel. The list must match the cases of ReadBytes, which leaves the
// colour as it was for anything else.
bool IsByteReadable(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatBGR24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32:
        return true;
    default:
        return false;
    }
}

// What GetImagePixel can read without decoding blocks. The block functions have narrower lists of
// their own.
bool IsReadable(TextureFormat format)
{
    return IsByteReadable(format) || IsFloatOrHalfReadable(format) || format == kTexFormatARGB4444 ||
           format == kTexFormatRGBA4444 || format == kTexFormatRGB565;
}

// The compressed formats whose blocks the engine decodes itself.
bool IsDecodable(TextureFormat format)
{
    // The range test takes in every enumerator from DXT1 to DXT5, so a value put between them
    // would count as decodable too.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || format == kTexFormatBC4 ||
           format == kTexFormatBC5 || format == kTexFormatBC6H || format == kTexFormatBC7;
}

// Channels a format lacks come out as 255, so Alpha8 reads as white with its own alpha. Callers
// check IsByteReadable first.
void ReadBytes(const uint8_t* p, TextureFormat format, ColorRGBA32& c)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        c = ColorRGBA32(255, 255, 255, p[0]);
        break;
    case kTexFormatRGB24:
        c = ColorRGBA32(p[0], p[1], p[2], 255);
        break;
    case kTexFormatBGR24:
        c = ColorRGBA32(p[2], p[1], p[0], 255);
        break;
    case kTexFormatRGBA32:
        c = ColorRGBA32(p[0], p[1], p[2], p[3]);
        break;
    case kTexFormatARGB32:
        c = ColorRGBA32(p[1], p[2], p[3], p[0]);
        break;
    case kTexFormatBGRA32:
        c = ColorRGBA32(p[2], p[1], p[0], p[3]);
        break;
    default:
        break;
    }
}

// Brings a coordinate into 0 to size - 1. With a size of 4, repeat turns -1 into 3 and 5 into 1;
// every other wrap mode clamps, giving 0 and 3. A size of 0 or less gives 0.
int WrapCoordinate(int v, int size, TextureWrapMode wrap)
{
    if (v >= 0 && v < size)
        return v;
    if (wrap != kTexWrapRepeat)
        return size < 1 || v < 0 ? 0 : std::min(v, size - 1);
    if (size <= 0)
        return 0;
    // The remainder raised into range: no sum that could overflow for a coordinate far outside.
    const int wrapped = v % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

// A scratch image of the decoded 4 x 4 blocks under a rectangle of a decodable compressed image:
// RGBA32 pixels, or RGBAFloat ones for BC6H.
class DecodedBlocks
{
public:
    // Grows the rectangle outwards to whole blocks. For x = 5 and a width of 6, x0 is 4 and
    // m_Width 8, so columns 4 to 11 are decoded to serve 5 to 10, and m_OffsetX is 1. The
    // rectangle must be inside the image.
    DecodedBlocks(const uint8_t* data, int width, TextureFormat format, int x, int y, int blockWidth, int blockHeight)
        : m_Float(format == kTexFormatBC6H)
    {
        const TextureFormat decoded = m_Float ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        const int x0 = x & ~3, y0 = y & ~3;
        m_Width = (blockWidth + x - x0 + 3) & ~3;
        const int rows = (blockHeight + y - y0 + 3) & ~3;
        m_OffsetX = x - x0;
        m_OffsetY = y - y0;
        m_PixelBytes = m_Float ? 16 : 4;
        m_Pixels =
            static_cast<uint8_t*>(TAVLO_MALLOC(kMemTempAlloc, size_t(CalculateImageSize(m_Width, rows, decoded))));
        // Decodes one row of blocks at a time, because the blocks of the next row lie a full image
        // width further on in the source, not right behind these.
        for (int band = 0; band < rows; band += 4)
        {
            // The first size is that of all block rows above, the second that of the blocks to the
            // left. In a DXT1 image 16 wide, the block at (4, 4) starts at 32 + 8 = byte 40. An
            // image narrower than 4 still stores a full block per row, hence the max.
            const uint8_t* source =
                data + CalculateImageSize(std::max(4, width), y0 + band, format) + CalculateImageSize(x0, 4, format);
            DecompressNativeTextureFormat(
                format, decoded, m_Width, 4, reinterpret_cast<const uint32_t*>(source), m_Width, 4,
                reinterpret_cast<uint32_t*>(m_Pixels + size_t(band) * m_Width * m_PixelBytes));
        }
    }
    ~DecodedBlocks() { TAVLO_FREE(kMemTempAlloc, m_Pixels); }
    // The object owns m_Pixels, and a copy would free it a second time.
    DecodedBlocks(const DecodedBlocks&) = delete;
    DecodedBlocks& operator=(const DecodedBlocks&) = delete;

    // Pixel (i, j) of the rectangle.
    void Read(int i, int j, ColorRGBAf& color) const
    {
        const uint8_t* p = Address(i, j);
        if (m_Float)
            ReadPixelImpl(p, kTexFormatRGBAFloat, color);
        else
            color = ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
    }
    // BC6H values are clamped to 0 to 1 on the way to bytes, so brighter ones all read as 255; the
    // float version keeps them.
    void Read(int i, int j, ColorRGBA32& color) const
    {
        const uint8_t* p = Address(i, j);
        if (m_Float)
            ReadPixelImpl(p, kTexFormatRGBAFloat, color);
        else
            color = ColorRGBA32(p[0], p[1], p[2], p[3]);
    }

private:
    // Adds the rectangle's offset inside its first block. There is no bounds check: i and j must
    // lie within the rectangle given to the constructor.
    const uint8_t* Address(int i, int j) const
    {
        return m_Pixels + (size_t(m_OffsetY + j) * m_Width + m_OffsetX + i) * m_PixelBytes;
    }

    uint8_t* m_Pixels = nullptr;
    bool m_Float = false;
    int m_PixelBytes = 4;
    // Row length of the scratch in pixels, rounded up to whole blocks, so it can be larger than
    // the rectangle's width.
    int m_Width = 0;
    int m_OffsetX = 0;
    int m_OffsetY = 0;
};

ColorRGBAf ToFloat(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// Has no general body, so a pixel type other than the two below does not build.
template<typename T>
T White();
template<>
ColorRGBA32 White<ColorRGBA32>()
{
    return ColorRGBA32(255, 255, 255, 255);
}
template<>
ColorRGBAf White<ColorRGBAf>()
{
    return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

// Narrower than IsReadable: RFloat or ARGB4444, for instance, can be read pixel by pixel but not
// as a block. Compressed formats are handled before this test.
bool IsBlockReadable(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
        return true;
    default:
        return false;
    }
}

// Not the same list as for reading: BGRA32 can be read as a block but not written, and RFloat the
// other way round.
bool IsBlockWritable(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
        return true;
    default:
        return false;
    }
}

// 32-bit formats whose channels the pixel-word functions find through the layout descriptor.
bool Is32BitFormat(TextureFormat format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatBGRA32;
}

// Steps four floats per pixel without looking at the image's format, so the caller must pass an
// image of 16-byte pixels. Rows are found through GetRowPtr, so padding between them does no harm.
template<typename PixelFunc>
void ForEachFloatPixel(ImageReference& image, int rowBegin, int rowEnd, PixelFunc func)
{
    for (int row = rowBegin; row < rowEnd; ++row)
    {
        float* p = reinterpret_cast<float*>(image.GetRowPtr(row));
        for (int x = 0; x < image.GetWidth(); ++x, p += 4)
            func(p);
    }
}

// The user pointer is the array of slices, and the index picks the one this job owns; slices share
// no rows, so the jobs need no lock. Channel 0 is alpha and keeps its value.
void GammaToLinearJob(void* user, unsigned index)
{
    ImageSliceJobData& slice = static_cast<ImageSliceJobData*>(user)[index];
    ForEachFloatPixel(*slice.image, slice.rowBegin, slice.rowEnd,
                      [](float* p)
                      {
                          for (int c = 1; c < 4; ++c)
                              p[c] = GammaToLinearSpace(p[c]);
                      });
}

void LinearToGammaJob(void* user, unsigned index)
{
    ImageSliceJobData& slice = static_cast<ImageSliceJobData*>(user)[index];
    ForEachFloatPixel(*slice.image, slice.rowBegin, slice.rowEnd,
                      [](float* p)
                      {
                          for (int c = 1; c < 4; ++c)
                              p[c] = LinearToGammaSpace(p[c]);
                      });
}

// Packs bright colours into a shared multiplier m, stored in channel 0, and colours divided by the
// range m stands for. The maths is done on linear values. A largest channel of 2 gives 69.9,
// rounded up to 70, so m is 70 / 255 and range about 2.007; that channel is then stored as about
// 0.997, turned back to gamma.
void ConvertToRGBMJob(void* user, unsigned index)
{
    ImageSliceJobData& slice = static_cast<ImageSliceJobData*>(user)[index];
    ForEachFloatPixel(*slice.image, slice.rowBegin, slice.rowEnd,
                      [](float* p)
                      {
                          const float r = GammaToLinearSpace(p[1]), g = GammaToLinearSpace(p[2]),
                                      b = GammaToLinearSpace(p[3]);
                          // The lower bound keeps range above 0 for the divisions below: a black
                          // pixel gets m = 7 / 255.
                          const float largest = std::max(std::max(std::max(r, g), b), 0.010022826f);
                          // Rounded up to a whole 1/255 step, so m survives storage in a byte and
                          // range does not fall below the largest channel; rounding down would
                          // clip that channel.
                          const float m = std::ceil(std::pow(largest, 0.45454544f) * 0.2f * 255.0f) / 255.0f;
                          const float range = std::pow(5.0f * m, 2.2f);
                          p[0] = m;
                          p[1] = LinearToGammaSpace(std::clamp(r / range, 0.0f, 1.0f));
                          p[2] = LinearToGammaSpace(std::clamp(g / range, 0.0f, 1.0f));
                          p[3] = LinearToGammaSpace(std::clamp(b / range, 0.0f, 1.0f));
                          // Linear values above 5^2.2, about 34.5, push m past 1. It is limited
                          // only here, after range was made from the full m, so the ratios between
                          // the colours hold and just the brightness is capped.
                          for (int c = 0; c < 4; ++c)
                              p[c] = std::min(p[c], 1.0f);
                      });
}

void RunImageJobs(ImageReference& image, JobForEachFunc job)
{
    ImageSliceJobData slices[kMaxImageJobs];
    const int count = SplitImageIntoSlices(image, slices);
    if (count == 0)
        return;
    JobFence fence;
    ScheduleJobForEachInternal(fence, job, slices, count);
    // The wait is required: the jobs work on the slices array, which lives on this stack frame.
    CompleteFenceInternal(fence);
}
} // namespace

// Reads one pixel as bytes. With a format it cannot read it reports an error and leaves color as
// it was, so callers that need a result must set one beforehand.
void ReadPixelImpl(const uint8_t* p, TextureFormat format, ColorRGBA32& color)
{
    if (IsByteReadable(format))
        ReadBytes(p, format, color);
    else if (format == kTexFormatARGB4444 || format == kTexFormatRGBA4444 || format == kTexFormatRGB565)
    {
        const unsigned w = Read16(p);
        // Multiplying by 17 repeats the four bits in both halves of the byte, so 8 becomes 136 and
        // 15 becomes 255.
        if (format == kTexFormatARGB4444)
            color = ColorRGBA32(((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17, (w >> 12) * 17);
        else if (format == kTexFormatRGBA4444)
            color = ColorRGBA32((w >> 12) * 17, ((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17);
        else
        {
            // The top bits are repeated at the low end to reach the full range: a red of 31 gives
            // 248 | 7 = 255, and a green of 32 gives 128 | 2 = 130.
            const unsigned r = w >> 11, g = (w >> 5) & 63, b = w & 31;
            color = ColorRGBA32((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255);
        }
    }
    else if (IsFloatOrHalfReadable(format))
    {
        // Half and float formats go through the float version, and the result is clamped to 0 to 1
        // and rounded.
        ColorRGBAf f;
        ReadPixelImpl(p, format, f);
        auto toByte = [](float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
        color = ColorRGBA32(toByte(f.r), toByte(f.g), toByte(f.b), toByte(f.a));
    }
    else
        ErrorString(kUnreadableMessage);
}

// Reads one pixel as floats. Half and float values are passed on without clamping, packed codes
// are divided by their largest code, and byte formats go through ReadBytes. Channels a format
// lacks read as 1. An unreadable format leaves color unchanged after the error.
void ReadPixelImpl(const uint8_t* p, TextureFormat format, ColorRGBAf& color)
{
    switch (format)
    {
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444:
    {
        const unsigned w = Read16(p);
        const float k = 1.0f / 15.0f;
        if (format == kTexFormatARGB4444)
            color = ColorRGBAf(((w >> 8) & 15) * k, ((w >> 4) & 15) * k, (w & 15) * k, (w >> 12) * k);
        else
            color = ColorRGBAf((w >> 12) * k, ((w >> 8) & 15) * k, ((w >> 4) & 15) * k, (w & 15) * k);
        return;
    }
    case kTexFormatRGB565:
    {
        const unsigned w = Read16(p);
        color =
            ColorRGBAf((w >> 11) * (1.0f / 31.0f), ((w >> 5) & 63) * (1.0f / 63.0f), (w & 31) * (1.0f / 31.0f), 1.0f);
        return;
    }
    case kTexFormatARGBFloat:
        // Alpha is stored first in this format, so float 0 moves to the end.
        color = ColorRGBAf(ReadFloat(p, 1), ReadFloat(p, 2), ReadFloat(p, 3), ReadFloat(p, 0));
        return;
    case kTexFormatRHalf:
        color = ColorRGBAf(ReadHalf(p, 0), 1.0f, 1.0f, 1.0f);
        return;
    case kTexFormatRGHalf:
        color = ColorRGBAf(ReadHalf(p, 0), ReadHalf(p, 1), 1.0f, 1.0f);
        return;
    case kTexFormatRGBAHalf:
        color = ColorRGBAf(ReadHalf(p, 0), ReadHalf(p, 1), ReadHalf(p, 2), ReadHalf(p, 3));
        return;
    case kTexFormatRFloat:
        color = ColorRGBAf(ReadFloat(p, 0), 1.0f, 1.0f, 1.0f);
        return;
    case kTexFormatRGFloat:
        color = ColorRGBAf(ReadFloat(p, 0), ReadFloat(p, 1), 1.0f, 1.0f);
        return;
    case kTexFormatRGBFloat:
        color = ColorRGBAf(ReadFloat(p, 0), ReadFloat(p, 1), ReadFloat(p, 2), 1.0f);
        return;
    case kTexFormatRGBAFloat:
        color = ColorRGBAf(ReadFloat(p, 0), ReadFloat(p, 1), ReadFloat(p, 2), ReadFloat(p, 3));
        return;
    default:
        break;
    }
    if (IsByteReadable(format))
    {
        ColorRGBA32 c;
        ReadBytes(p, format, c);
        color = ToFloat(c);
    }
    else
        ErrorString(kUnreadableMessage);
}

// Writes one pixel from bytes. Byte formats just reorder the channels, and half and float formats
// get the value divided by 255. An unsupported format reports an error and writes nothing.
void WritePixel(uint8_t* p, const ColorRGBA32& c, TextureFormat format)
{
    const float k = 0.003921569f;
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = c.a;
        return;
    case kTexFormatRGB24:
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
        return;
    case kTexFormatBGR24:
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
        return;
    case kTexFormatRGBA32:
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        return;
    case kTexFormatARGB32:
        p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
        return;
    case kTexFormatBGRA32:
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
        return;
    case kTexFormatABGR8888:
        p[0] = c.a, p[1] = c.b, p[2] = c.g, p[3] = c.r;
        return;
    case kTexFormatARGB4444:
        // Keeps the top four bits of each channel without rounding: 200 is stored as 12, which
        // reads back as 204.
        Write16(p, uint16_t((c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4));
        return;
    case kTexFormatRGBA4444:
        Write16(p, uint16_t((c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | c.a >> 4));
        return;
    case kTexFormatRGB565:
        Write16(p, uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3));
        return;
    default:
        break;
    }
    // Only formats that returned in neither the byte nor the packed cases get here. The channels
    // are taken in the order r, g, b, a, so a format with count of them drops the rest.
    const float channels[4] = {c.r * k, c.g * k, c.b * k, c.a * k};
    int count = 0;
    bool half = false;
    switch (format)
    {
    case kTexFormatRHalf:
        count = 1, half = true;
        break;
    case kTexFormatRGHalf:
        count = 2, half = true;
        break;
    case kTexFormatRGBAHalf:
        count = 4, half = true;
        break;
    case kTexFormatRFloat:
        count = 1;
        break;
    case kTexFormatRGFloat:
        count = 2;
        break;
    case kTexFormatRGBFloat:
        count = 3;
        break;
    case kTexFormatRGBAFloat:
        count = 4;
        break;
    default:
        ErrorString(kUnwritableMessage);
        return;
    }
    for (int i = 0; i < count; ++i)
        half ? WriteHalf(p, i, channels[i]) : WriteFloat(p, i, channels[i]);
}

// Writes one pixel from floats. Byte and packed formats clamp to 0 to 1 and round, while the float
// formats store the value as it is, so brightness above 1 and negative values are kept.
void WritePixel(uint8_t* p, const ColorRGBAf& c, TextureFormat format)
{
    const float channels[4] = {c.r, c.g, c.b, c.a};
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    case kTexFormatABGR8888:
        // Rounds to bytes here and leaves the channel order to the other overload.
        WritePixel(p, ColorRGBA32(FloatToByte(c.r), FloatToByte(c.g), FloatToByte(c.b), FloatToByte(c.a)), format);
        return;
    case kTexFormatARGB4444:
        // Quantised straight from the floats, because the byte overload would cut off low bits:
        // 0.12 gives code 2 here, but by way of byte 31 it would give 1.
        Write16(
            p, uint16_t(Quantize(c.a, 15) << 12 | Quantize(c.r, 15) << 8 | Quantize(c.g, 15) << 4 | Quantize(c.b, 15)));
        return;
    case kTexFormatRGBA4444:
        Write16(
            p, uint16_t(Quantize(c.r, 15) << 12 | Quantize(c.g, 15) << 8 | Quantize(c.b, 15) << 4 | Quantize(c.a, 15)));
        return;
    case kTexFormatRGB565:
        Write16(p, uint16_t(Quantize(c.r, 31) << 11 | Quantize(c.g, 63) << 5 | Quantize(c.b, 31)));
        return;
    case kTexFormatARGBFloat:
        WriteFloat(p, 0, c.a), WriteFloat(p, 1, c.r), WriteFloat(p, 2, c.g), WriteFloat(p, 3, c.b);
        return;
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    {
        const int count = format == kTexFormatRHalf ? 1 : format == kTexFormatRGHalf ? 2 : 4;
        for (int i = 0; i < count; ++i)
            WriteHalf(p, i, channels[i]);
        return;
    }
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBFloat:
    case kTexFormatRGBAFloat:
    {
        const int count = format == kTexFormatRFloat     ? 1
                          : format == kTexFormatRGFloat  ? 2
                          : format == kTexFormatRGBFloat ? 3
                                                         : 4;
        for (int i = 0; i < count; ++i)
            WriteFloat(p, i, channels[i]);
        return;
    }
    default:
        ErrorString(kUnwritableMessage);
    }
}

// Reads one pixel at any coordinate, as those outside are wrapped or clamped first. For a
// compressed format each call decodes a whole 4 x 4 block to get one pixel, so reading an area is
// cheaper through GetImagePixelBlock.
template<typename T>
T GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, TextureWrapMode wrap, int x, int y)
{
    x = WrapCoordinate(x, width, wrap);
    y = WrapCoordinate(y, height, wrap);
    if (IsDecodable(format))
    {
        T color;
        DecodedBlocks(data, width, format, x, y, 1, 1).Read(0, 0, color);
        return color;
    }
    // An unreadable format, compressed or not, gives white after the message.
    T color = White<T>();
    if (IsCompressedTextureFormat(format) || !IsReadable(format))
    {
        ErrorString(kUnreadableMessage);
        return color;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    // The product is formed in ptrdiff_t, since the byte offset in a large float image can pass
    // the range of int.
    ReadPixelImpl(data + (ptrdiff_t(y) * width + x) * bytes, format, color);
    return color;
}
// The template's body is in this source file, so other sources can link only to the two types
// instantiated here.
template ColorRGBA32 GetImagePixel<ColorRGBA32>(const uint8_t*, int, int, TextureFormat, TextureWrapMode, int, int);
template ColorRGBAf GetImagePixel<ColorRGBAf>(const uint8_t*, int, int, TextureFormat, TextureWrapMode, int, int);

// Writes one pixel, with outside coordinates wrapped or clamped and not refused. Uses the image's
// own row length, unlike GetImagePixel, which derives it from the width.
void SetImagePixel(ImageReference& image, int x, int y, TextureWrapMode wrap, const ColorRGBAf& color)
{
    x = WrapCoordinate(x, image.GetWidth(), wrap);
    y = WrapCoordinate(y, image.GetHeight(), wrap);
    const int bytes = GetBytesFromTextureFormat(image.GetFormat());
    WritePixel(image.GetImageData() + ptrdiff_t(y) * image.GetRowBytes() + ptrdiff_t(x) * bytes, color,
               image.GetFormat());
}

// Blends the four texels around (u x width, v x height), with no half-texel shift: at a width of
// 4, u = 0.375 gives fx = 1.5, an even mix of texels 1 and 2. Coordinates outside 0 to 1 follow
// the wrap mode.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, TextureWrapMode wrap,
                                 float u, float v)
{
    // Far outside (or not a number): held within 2^24 texels, so that the corners are whole numbers
    // and the weights stay between 0 and 1.
    const auto inRange = [](float f) { return f == f ? std::clamp(f, -16777216.0f, 16777216.0f) : 0.0f; };
    const float fx = inRange(width * u), fy = inRange(height * v);
    // A cast to int cuts towards 0, so negative values are first lowered by just under 1 to get
    // the texel on their left: -0.25 becomes -1, and the weight tx is then 0.75.
    const int ix = fx < 0.0f ? int(fx - 0.99999994f) : int(fx);
    const int iy = fy < 0.0f ? int(fy - 0.99999994f) : int(fy);
    ColorRGBAf p[4]; // (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1)
    // With all four corners inside, one block read decodes the data they share once. At the edges
    // the corners have to wrap one by one, so the loop below takes over.
    if (IsDecodable(format) && ix >= 0 && iy >= 0 && ix + 1 < width && iy + 1 < height)
        GetImagePixelBlock(data, width, height, format, ix, iy, 2, 2, p);
    else if (IsDecodable(format) || (!IsCompressedTextureFormat(format) && IsReadable(format)))
    {
        // Bit 0 of i steps in x and bit 1 in y, which is the order the block read gives as well.
        for (int i = 0; i < 4; ++i)
            p[i] = GetImagePixel<ColorRGBAf>(data, width, height, format, wrap, ix + (i & 1), iy + (i >> 1));
    }
    else
    {
        // Unreadable formats, compressed or not, sample as white.
        ErrorString(kUnreadableMessage);
        return White<ColorRGBAf>();
    }
    const float tx = fx - ix, ty = fy - iy;
    // Blends along x in the upper and lower pair, then between the pairs by ty. Taking a member
    // pointer lets one formula serve all four channels.
    auto mix = [&](float ColorRGBAf::*c)
    { return (p[3].*c * tx + p[2].*c * (1 - tx)) * ty + (p[1].*c * tx + p[0].*c * (1 - tx)) * (1 - ty); };
    return ColorRGBAf(mix(&ColorRGBAf::r), mix(&ColorRGBAf::g), mix(&ColorRGBAf::b), mix(&ColorRGBAf::a));
}

// Copies a rectangle into out, row after row starting at y, without gaps; out must hold blockWidth
// x blockHeight colours. Unlike GetImagePixel it does not wrap: a rectangle that reaches outside
// is refused. When it returns false, out has not been touched.
template<typename T>
bool GetImagePixelBlock(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, T* out)
{
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Sums in 64 bits, so that a huge block size cannot wrap past the test.
    std::string message;
    // The tests do not exclude each other; when several fail, the last message replaces the
    // earlier ones and is the one reported.
    if (x < 0)
        message = Format("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        message = Format("Texture rectangle is out of bounds (%d < 0)", y);
    if (int64_t(x) + blockWidth > width)
        message = Format("Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (int64_t(y) + blockHeight > height)
        message = Format("Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    if (!message.empty())
    {
        ErrorString(message.c_str());
        return false;
    }
    // Must come before the IsBlockReadable test, which lists uncompressed formats only. One
    // scratch image serves the whole rectangle, so each block is decoded once.
    if (IsDecodable(format))
    {
        const DecodedBlocks blocks(data, width, format, x, y, blockWidth, blockHeight);
        for (int j = 0; j < blockHeight; ++j)
            for (int i = 0; i < blockWidth; ++i)
                blocks.Read(i, j, out[size_t(j) * blockWidth + i]);
        return true;
    }
    if (!IsBlockReadable(format))
    {
        ErrorString(kUnreadableMessage);
        return false;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    for (int j = 0; j < blockHeight; ++j)
    {
        const uint8_t* row = data + (ptrdiff_t(y + j) * width + x) * bytes;
        for (int i = 0; i < blockWidth; ++i)
            ReadPixelImpl(row + ptrdiff_t(i) * bytes, format, out[size_t(j) * blockWidth + i]);
    }
    return true;
}
template bool GetImagePixelBlock<ColorRGBA32>(const uint8_t*, int, int, TextureFormat, int, int, int, int,
                                              ColorRGBA32*);
template bool GetImagePixelBlock<ColorRGBAf>(const uint8_t*, int, int, TextureFormat, int, int, int, int, ColorRGBAf*);

// Writes a rectangle of colours, given row after row, into uncompressed pixels. All checks come
// before the first write, so a call that returns false has changed nothing.
bool SetImagePixelBlock(uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, int arraySize, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnwritableMessage);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // The array may be longer than needed; the extra colours are ignored. The product is 64-bit
    // because 65536 x 65536 would wrap to 0 in 32 bits and pass.
    if (int64_t(arraySize) < int64_t(blockWidth) * blockHeight)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsBlockWritable(format))
    {
        ErrorString(kUnwritableMessage);
        return false;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    for (int j = 0; j < blockHeight; ++j)
    {
        uint8_t* row = data + (ptrdiff_t(y + j) * width + x) * bytes;
        for (int i = 0; i < blockWidth; ++i)
            WritePixel(row + ptrdiff_t(i) * bytes, colors[size_t(j) * blockWidth + i], format);
    }
    return true;
}

// Converts a run of count pixels by treating both sides as images one row high and blitting one to
// the other. A count above INT_MAX, or a side that is no valid image, leaves dst unchanged without
// a message.
void ConvertPixels(const uint8_t* src, TextureFormat srcFormat, uint8_t* dst, TextureFormat dstFormat, size_t count)
{
    if (srcFormat == dstFormat)
    {
        // Equal formats need a plain copy, and none when both pointers are the same. The two runs
        // must not partly overlap, as memcpy does not allow it.
        if (src != dst)
            std::memcpy(dst, src, count * size_t(GetImageBytesPerPixel(srcFormat)));
        return;
    }
    if (count > size_t(INT_MAX))
        return;
    const int n = int(count);
    // The cast is there because ImageReference takes a writable pointer; from serves only as the
    // source of the blit.
    const ImageReference from(n, 1, GetImageRowBytes(n, srcFormat), srcFormat, const_cast<uint8_t*>(src));
    ImageReference to(n, 1, GetImageRowBytes(n, dstFormat), dstFormat, dst);
    if (from.IsValidImage() && to.IsValidImage())
        to.BlitImage(from, ImageReference::kBlitModeCopy);
}

// Multiplies the colours by alpha in place, alpha itself staying as it is. The division rounds
// down: 200 at alpha 128 gives 25600 / 255 = 100. At alpha 255 colours do not change, at 0 they
// become 0. Running it twice darkens the pixels twice.
void Premultiply(uint8_t* data, TextureFormat format, size_t count)
{
    if (format == kTexFormatARGB32)
    {
        for (size_t i = 0; i < count; ++i, data += 4)
            for (int c = 1; c < 4; ++c)
                data[c] = uint8_t(data[c] * data[0] / 255);
    }
    else if (format == kTexFormatRGBA32)
    {
        for (size_t i = 0; i < count; ++i, data += 4)
            for (int c = 0; c < 3; ++c)
                data[c] = uint8_t(data[c] * data[3] / 255);
    }
    else
        ErrorString("Unsupported");
}

// Handles the image as a single run of pixels, row padding included, which relies on the row
// length being a multiple of 4 bytes. A negative row length counts as 0, so nothing is done.
void Premultiply(ImageReference& image)
{
    const size_t bytes = size_t(image.GetHeight()) * size_t(std::max(image.GetRowBytes(), 0));
    if (image.GetFormat() != kTexFormatARGB32 && image.GetFormat() != kTexFormatRGBA32)
        ErrorString("Unsupported");
    else if (bytes >= 4 && image.GetImageData() != nullptr)
        Premultiply(image.GetImageData(), image.GetFormat(), bytes / 4);
}

namespace
{
// Passes each pixel to func as one 32-bit word together with the format's channel layout, and
// stores the word it returns. The pitch is in bytes and may exceed 4 x width; padding is not
// touched. Formats other than the three 32-bit ones are left unchanged without a message.
template<typename WordFunc>
void ForEachPixelWord(int width, int height, uint8_t* data, int pitch, TextureFormat format, WordFunc func)
{
    if (!Is32BitFormat(format))
        return;
    const TextureFormatInfo& info = GetTextureFormatInfo(format);
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = data + ptrdiff_t(y) * pitch;
        for (int x = 0; x < width; ++x)
        {
            uint32_t p;
            std::memcpy(&p, row + 4 * x, 4);
            p = func(p, info);
            std::memcpy(row + 4 * x, &p, 4);
        }
    }
}
} // namespace

// Multiplies the colours by the multiplier held in alpha, then sets alpha to full. As 510 is 2 x
// 255, the range counts in halves: a value of 10 means up to 5 times. With that value and alpha
// 128, m is 1280, so a colour of 50 becomes 125, while 200 would give 501 and is held at 255.
void DecodeRGBM(int width, int height, uint8_t* data, int pitch, TextureFormat format, RGBMRanges range)
{
    ForEachPixelWord(width, height, data, pitch, format,
                     [range](uint32_t p, const TextureFormatInfo& info)
                     {
                         const uint32_t m = uint32_t(range) * ((p & info.alpha.mask) >> info.alpha.shift);
                         uint32_t out = info.alpha.mask;
                         for (const TextureFormatChannel* c : {&info.red, &info.green, &info.blue})
                             out |= std::min<uint32_t>(((p & c->mask) >> c->shift) * m / 510, 255) << c->shift;
                         return out;
                     });
}

void SetAlphaChannel(int width, int height, uint8_t* data, int pitch, TextureFormat format, uint8_t alpha)
{
    // The shifted alpha is masked as well, so it cannot spill into the colour bits, which are
    // carried over as they are.
    ForEachPixelWord(width, height, data, pitch, format,
                     [alpha](uint32_t p, const TextureFormatInfo& info)
                     { return ((uint32_t(alpha) << info.alpha.shift) & info.alpha.mask) | (p & ~info.alpha.mask); });
}

// Copies red into alpha; red itself, green and blue keep their values.
void SetAlphaToRedChannel(int width, int height, uint8_t* data, int pitch, TextureFormat format)
{
    ForEachPixelWord(width, height, data, pitch, format,
                     [](uint32_t p, const TextureFormatInfo& info) {
                         return (p & ~info.alpha.mask) | (((p & info.red.mask) >> info.red.shift) << info.alpha.shift);
                     });
}

// Cuts the rows into up to 64 slices that follow each other without gap or overlap, and returns
// their number. The first slice takes the remainder: 130 rows give 64 slices, the first of 4 rows
// and the others of 2. The slices array needs room for that many, and each slice points at image,
// which must outlive the jobs.
int SplitImageIntoSlices(ImageReference& image, ImageSliceJobData* slices)
{
    const int height = image.GetHeight();
    if (height <= 0)
        return 0;
    const int count = std::min(height, kMaxImageJobs);
    const int rows = height / count;
    int begin = 0;
    for (int i = 0; i < count; ++i)
    {
        const int end = begin + rows + (i == 0 ? height % count : 0);
        slices[i] = ImageSliceJobData{&image, begin, end};
        begin = end;
    }
    return count;
}

// Converts the three colour channels in place and returns when all slices are done. The image must
// hold four floats per pixel with alpha first, which is not checked; the same goes for the next
// two functions.
void SRGB_GammaToLinear(ImageReference& image)
{
    RunImageJobs(image, GammaToLinearJob);
}

void SRGB_LinearToGamma(ImageReference& image)
{
    RunImageJobs(image, LinearToGammaJob);
}

void ConvertImageToRGBM(ImageReference& image)
{
    RunImageJobs(image, ConvertToRGBMJob);
}

// Halves the colours so that values up to 2 fit into 0 to 1: 1.5 is stored as 0.75, and 3 is cut
// to 1. The first channel is cleared, so any alpha is lost. Runs on the calling thread, without
// jobs.
void ConvertImageToDoubleLDR(ImageReference& image)
{
    ForEachFloatPixel(image, 0, image.GetHeight(),
                      [](float* p)
                      {
                          p[0] = 0.0f;
                          for (int c = 1; c < 4; ++c)
                              p[c] = std::min(p[c] * 0.5f, 1.0f);
                      });
}

// The values undo the encodings above. The linear factor 2 reverses the halving of
// ConvertImageToDoubleLDR, and 4.5947938 is 2^2.2, its sRGB counterpart. For RGBM, 34.493244 is
// 5^2.2, so the first two numbers restate the encoder's range, as (5m)^2.2 equals 34.493244 x
// m^2.2.
TextureDecodeValues GetTextureDecodeValues(TextureUsageMode usage, TextureColorSpace space)
{
    const bool srgb = space == kTexColorSpaceSRGB;
    switch (usage)
    {
    case kTexUsageLightmapDoubleLDR:
    case kTexUsageDoubleLDR:
        return {srgb ? 4.5947938f : 2.0f, 1.0f, 0.0f, 0.0f};
    case kTexUsageLightmapRGBM:
    case kTexUsageRGBMEncoded:
        return srgb ? TextureDecodeValues{34.493244f, 2.2f, 0.0f, 1.0f} : TextureDecodeValues{5.0f, 1.0f, 0.0f, 1.0f};
    case kTexUsageNormalmapPlain:
        return {2.0f, 1.0f, -1.0f, 0.0f};
    default:
        return {1.0f, 1.0f, 0.0f, 0.0f};
    }
}

// As GetTextureDecodeValues, with an intensity worked into the first value. Normal maps and usages
// not listed ignore the intensity.
TextureDecodeValues GetTextureDecodeValuesWithIntensity(TextureUsageMode usage, TextureColorSpace space,
                                                        ColorSpace activeColorSpace, float intensity)
{
    const bool srgb = space == kTexColorSpaceSRGB;
    // Follows the active colour space, whereas srgb follows the texture's; the two can differ, so
    // the cases below must not mix them up.
    const float i = activeColorSpace == kLinearColorSpace ? GammaToLinearSpace(intensity) : intensity;
    switch (usage)
    {
    case kTexUsageNone:
        return {i, 1.0f, 0.0f, 0.0f};
    case kTexUsageLightmapDoubleLDR:
    case kTexUsageDoubleLDR:
    {
        // Doubled before the conversion, and converted according to the texture's space, not the
        // active one; this is why it starts from intensity and not from i.
        const float x = 2.0f * intensity;
        return {srgb ? GammaToLinearSpace(x) : x, 1.0f, 0.0f, 0.0f};
    }
    case kTexUsageLightmapRGBM:
    case kTexUsageRGBMEncoded:
        // An sRGB texture takes the converted intensity whatever the active colour space is;
        // otherwise i decides, so an intensity of 1 gives a factor of 5 in gamma space.
        return srgb ? TextureDecodeValues{GammaToLinearSpace(intensity) * 34.493244f, 2.2f, 0.0f, 1.0f}
                    : TextureDecodeValues{i * 5.0f, 1.0f, 0.0f, 1.0f};
    case kTexUsageNormalmapPlain:
        return {2.0f, 1.0f, -1.0f, 0.0f};
    default:
        return {1.0f, 1.0f, 0.0f, 0.0f};
    }
}
