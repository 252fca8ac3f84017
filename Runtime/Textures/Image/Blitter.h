#pragma once
// The image library: copies, converts, scales, clears and flips pixels between image references of
// uncompressed formats. Every pixel operation runs one row at a time through a row routine picked
// from a table by format; a pair of integer formats without a routine of its own converts through
// ARGB8888. Blits touching a half or float format go to the float blitters. All state is per call
// (the intensity weights are built once, under a one-time guard), so blits on different images may
// run on any threads at once.
#include <cstdint>

#include "Runtime/Textures/Image.h"

class half;

namespace prcore
{
// One row of work: the single argument of every row routine.
struct InnerInfo
{
    uint8_t* dest = nullptr;
    const uint8_t* src = nullptr;
    const uint8_t* src2 = nullptr; // the source row below src (bilinear)
    uint64_t count = 0;            // destination pixels
    // 16.16 source column of the first pixel and the step. 64-bit, so that rows of 32768 pixels
    // and more do not wrap.
    uint64_t xstart = 0;
    uint64_t xstep = 0;
    // Row fraction: 0..65535 for the integer routines; a float in [0, 1) for the float ones.
    uint32_t yfrac = 0;
    // Index of the last source column: the bilinear neighbour column is held to it.
    uint64_t lastColumn = 0;
};

using InnerFunc = void (*)(const InnerInfo*);

// A conversion plan: one direct routine, or two through an ARGB8888 scratch row.
struct BlitterRemapAny
{
    BlitterRemapAny() = default;
    ~BlitterRemapAny();
    BlitterRemapAny(BlitterRemapAny&& other) noexcept;
    BlitterRemapAny& operator=(BlitterRemapAny&& other) noexcept;
    BlitterRemapAny(const BlitterRemapAny&) = delete;
    BlitterRemapAny& operator=(const BlitterRemapAny&) = delete;

    // Whether every stage the plan needs has a routine.
    bool IsComplete() const { return first != nullptr && (!twoStage || second != nullptr); }
    // Converts count pixels from src to dest, growing the scratch row as needed.
    void Run(uint8_t* dest, const uint8_t* src, uint64_t count);
    void FreeScratch();

    bool twoStage = false;
    InnerFunc first = nullptr;
    InnerFunc second = nullptr;
    uint8_t* scratch = nullptr;
    uint32_t scratchCapacity = 0;
    int scratchPixelBytes = 0;
};

void BlitImage(const ImageReference& src, ImageReference& dst, ImageReference::BlitMode mode);
void BlitImage(const ImageReference& src, ImageReference& dst, int x, int y);
void ClearImage(ImageReference& image, const ColorRGBA32& color, ImageReference::ClearMode mode);
void FlipImageY(ImageReference& image);

// Slot of an integer blit format (1..12), or -1.
int GetIntegerBlitFormatSlot(TextureFormat format);
// Mode 0: the remap routine of the pair; modes 1 and 2: the nearest routine by the source's pixel
// size and the bilinear routine by its slot. Null when there is none.
InnerFunc GetIntegerBlitter(TextureFormat src, TextureFormat dst, ImageReference::BlitMode mode);
InnerFunc GetIntegerStretchBlitter(TextureFormat src, ImageReference::BlitMode mode);
BlitterRemapAny CreateRemapAnyBlitter(TextureFormat src, TextureFormat dst);
TextureFormat DefaultIntegerBlitFormat(ImageReference::BlitMode mode);
// Runs a plan over min(widths) x min(heights) pixels, row by row.
void BlitCopyWithBlitter(ImageReference& dst, const ImageReference& src, BlitterRemapAny& plan);

// The intensity weights: entry i holds i * (0.299, 0.587, 0.114) truncated, then 0.
const uint8_t* GetIntensityWeights();

// The scaled blit of two integer images (nearest or bilinear, different sizes).
void BlitImageScaleInteger(const ImageReference& src, ImageReference& dst, ImageReference::BlitMode mode);

// Float and half blits (either side half or float).
void BlitImageFloat(const ImageReference& src, ImageReference& dst, ImageReference::BlitMode mode);
void BlitIntegerToFloat(const ImageReference& src, ImageReference& dst);
void BlitFloatToInteger(const ImageReference& src, ImageReference& dst);
void BlitBilinearFloat(const ImageReference& src, ImageReference& dst);
void ClearImageFloat(ImageReference& image, const ColorRGBA32& color, ImageReference::ClearMode mode);
// Store 1.0, the value of a channel a conversion's source lacks.
void GetValue1p0(float& value);
void GetValue1p0(half& value);

// 16.16 fixed-point steps along one axis, shared by the integer and the float scalers.
struct ScaleSteps
{
    uint64_t start;
    uint64_t step;
};
ScaleSteps GetNearestSteps(int sourceSize, int destinationSize);
ScaleSteps GetBilinearSteps(int sourceSize, int destinationSize);
} // namespace prcore
