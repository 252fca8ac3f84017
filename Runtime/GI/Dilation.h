#pragma once
// Post-processing of the albedo and emission images rendered for a GI system: each chart's colour
// spreads into the empty texels (alpha 0) next to it, never across into another chart, and the image
// is box-filtered down to the size the kit takes. Pure functions on caller-owned memory; any thread.
#include "Runtime/Core/Math/Color.h"

class ChartMask;
class ImageReference;

// out receives the image (ARGB32-sized texels read as RGBA) dilated dilateCount times, then halved
// downsampleCount times (integer halving of each side). A mask of another size than the image is
// not used. False, out untouched, when the image is no 4-byte image whose rows fit its pitch, a
// side is above kMaxPostprocessSide, the scratch memory cannot be had or the image is smaller than
// 2 × 2 while dilation is asked for.
constexpr int kMaxPostprocessSide = 8192;
bool DilateAndDownsample(const ImageReference& image, int downsampleCount, int dilateCount, ColorRGBA32* out,
                         const ChartMask* mask);
// With postprocess, DilateAndDownsample; otherwise the image's width × height texels, row by row,
// into out. The same for the albedo and the emission image.
bool PostprocessAlbedo(const ImageReference& image, ColorRGBA32* out, int downsampleCount, int dilateCount,
                       bool postprocess, const ChartMask* mask);
bool PostprocessEmissive(const ImageReference& image, ColorRGBA32* out, int downsampleCount, int dilateCount,
                         bool postprocess, const ChartMask* mask);
// One pass from *src into *dst, then the pointers are swapped. The image is at least 2 × 2.
void Dilate(ColorRGBA32** src, ColorRGBA32** dst, int width, int height, int pitch, const ChartMask* mask);
// The alpha-weighted mean colour and the mean alpha of the covered texels at the offsets from
// centre (of the centre's chart when chartId is given); out is left alone when none is covered.
void Extrapolate(const ColorRGBA32* centre, ColorRGBA32* out, const int* offsets, int count);
void Extrapolate(const ColorRGBA32* centre, ColorRGBA32* out, const int* offsets, int count, const int32_t* chartId);
// In place: output texel (x, y), at y × (pitch / 2) + x, is the truncated mean of its 2 × 2 block.
void Downsample(ColorRGBA32* data, int width, int height, int pitch);
// In place: the colour of every covered texel becomes trunc(pow(c / 255, 1 / boost) × 255); alpha
// and empty texels stay. A boost that is not above 0 (or NaN) changes nothing.
void BoostAlbedo(ColorRGBA32* data, int width, int height, int pitch, float boost);
