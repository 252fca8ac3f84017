#pragma once
// Per-format pixel access on raw image memory (single pixels, blocks, bilinear samples, with the
// repeat and clamp rules), whole-image conversions (premultiplying, alpha, RGBM, sRGB) and the
// shader constants that decode a texture's stored values. Callers (the texture classes) check that
// the data exists first. Reentrant: any thread; the sRGB and RGBM image conversions run as jobs and
// need the job system.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TextureUsageMode.h"

class ImageReference;

// 0 repeats; every other value clamps.
enum TextureWrapMode : int
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

enum RGBMRanges : int
{
    kRGBMRange8 = 8,
};

// One band of rows of an image job: rows rowBegin to rowEnd - 1.
struct ImageSliceJobData
{
    ImageReference* image;
    int32_t rowBegin;
    int32_t rowEnd;
};

// Reads one pixel; an unreadable format logs and leaves color as it was.
void ReadPixelImpl(const uint8_t* pixel, TextureFormat format, ColorRGBA32& color);
void ReadPixelImpl(const uint8_t* pixel, TextureFormat format, ColorRGBAf& color);
template<typename T>
T ReadPixel(const uint8_t* pixel, TextureFormat format)
{
    T color;
    ReadPixelImpl(pixel, format, color);
    return color;
}

// Stores one pixel; an unwritable format logs and writes nothing.
void WritePixel(uint8_t* pixel, const ColorRGBA32& color, TextureFormat format);
void WritePixel(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format);

// The pixel at (x, y) after the wrap rule; the decodable compressed formats are decoded. Formats
// that cannot be read log and give white.
template<typename T>
T GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, TextureWrapMode wrap, int x, int y);
void SetImagePixel(ImageReference& image, int x, int y, TextureWrapMode wrap, const ColorRGBAf& color);
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, TextureWrapMode wrap,
                                 float u, float v);

template<typename T>
bool GetImagePixelBlock(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, T* out);
bool SetImagePixelBlock(uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, int arraySize, const ColorRGBAf* colors);

// Converts count pixels; nothing when a format cannot be blitted.
void ConvertPixels(const uint8_t* src, TextureFormat srcFormat, uint8_t* dst, TextureFormat dstFormat, size_t count);
void Premultiply(ImageReference& image);
void Premultiply(uint8_t* data, TextureFormat format, size_t count);
// 32-bit formats (RGBA32, ARGB32, BGRA32) only; rows pitch bytes apart.
void DecodeRGBM(int width, int height, uint8_t* data, int pitch, TextureFormat format, RGBMRanges range);
void SetAlphaChannel(int width, int height, uint8_t* data, int pitch, TextureFormat format, uint8_t alpha);
void SetAlphaToRedChannel(int width, int height, uint8_t* data, int pitch, TextureFormat format);

// Float images of four floats a, r, g, b per pixel. The first three run as jobs over at most 64
// bands of rows and return when all are done.
void SRGB_GammaToLinear(ImageReference& image);
void SRGB_LinearToGamma(ImageReference& image);
void ConvertImageToRGBM(ImageReference& image);
void ConvertImageToDoubleLDR(ImageReference& image);
// The bands of an image of that height: min(height, 64), the first taking the remainder.
int SplitImageIntoSlices(ImageReference& image, ImageSliceJobData* slices);

struct TextureDecodeValues
{
    float x, y, z, w;
};
TextureDecodeValues GetTextureDecodeValues(TextureUsageMode usage, TextureColorSpace space);
TextureDecodeValues GetTextureDecodeValuesWithIntensity(TextureUsageMode usage, TextureColorSpace space,
                                                        ColorSpace activeColorSpace, float intensity);
