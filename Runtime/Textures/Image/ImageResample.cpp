// Filtered resampling of the resample blit mode: the B = C = 1/3 cubic when shrinking, the cubic
// B-spline when enlarging, chosen per direction; clamped edges; alpha declared premultiplied.
// The image-resize library's filter table has no non-negative form of that cubic, which HDR images
// need when they shrink (a negative lobe would turn bright edges into negative light), so those go
// through the separable resampler below, which keeps the library's support, clamping and weight
// normalisation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Textures/Image.h"

// The resize header expands these macros inside its implementation, so they must be defined before
// it is included. The context argument is evaluated and dropped; the comma keeps each macro a
// single expression.
#define STBIR_MALLOC(size, context) ((void)(context), StbAlloc(size))
#define STBIR_FREE(pointer, context) ((void)(context), StbFree(pointer))
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION

namespace
{
void* StbAlloc(size_t size)
{
    return malloc_internal(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

// Must name the same label that StbAlloc allocates under, kMemTempAlloc; change the two together.
void StbFree(void* pointer)
{
    if (pointer != nullptr)
        free_alloc_internal(pointer, kMemTempAlloc);
}
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace
{
// How the pixels of a format look to both resamplers. The alpha field is the index of the alpha
// channel in memory order, so it is 0 for ARGB and 3 for RGBA.
struct ResampleLayout
{
    stbir_datatype type;
    int channels;
    int alpha; // STBIR_ALPHA_CHANNEL_NONE without one
};

// Returns false for a format that cannot be resampled and leaves layout unset, so the result must
// be tested before layout is read.
bool GetResampleLayout(TextureFormat format, ResampleLayout& layout)
{
    switch (format)
    {
    // The single channel is declared as alpha, which keeps it out of the sRGB conversion.
    case kTexFormatAlpha8:
        layout = {STBIR_TYPE_UINT8, 1, 0};
        return true;
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        layout = {STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE};
        return true;
    case kTexFormatRGBA32:
    case kTexFormatBGRA32:
        layout = {STBIR_TYPE_UINT8, 4, 3};
        return true;
    case kTexFormatARGB32:
        layout = {STBIR_TYPE_UINT8, 4, 0};
        return true;
    case kTexFormatRGBFloat:
        layout = {STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE};
        return true;
    case kTexFormatARGBFloat:
        layout = {STBIR_TYPE_FLOAT, 4, 0};
        return true;
    case kTexFormatRGBAFloat:
        layout = {STBIR_TYPE_FLOAT, 4, 3};
        return true;
    default:
        return false;
    }
}

// Falls from 8/9 at 0 through 1/18 at 1, where both pieces meet, then dips below zero to about
// -0.036 near 1.43 and returns to 0 at 2.
float MitchellKernel(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (21.0f * x * x * x - 36.0f * x * x + 16.0f) / 18.0f;
    if (x < 2.0f)
        return (-7.0f * x * x * x + 36.0f * x * x - 60.0f * x + 32.0f) / 18.0f;
    return 0.0f;
}

// Lifts the cubic by 2/27, more than its deepest dip, so no weight is negative. The lift adds 4 *
// 2/27 = 8/27 to the unit area over [-2, 2], and the factor 27/35 brings it back to 1.
float NonNegativeMitchellKernel(float x)
{
    // The cut must come before the lift: the kernel is still 2/35 just inside 2, and without the
    // test that weight would go to every sample further out.
    if (std::fabs(x) >= 2.0f)
        return 0.0f;
    return (MitchellKernel(x) + 2.0f / 27.0f) * (27.0f / 35.0f);
}

float BSplineKernel(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (3.0f * x * x * x - 6.0f * x * x + 4.0f) / 6.0f;
    if (x < 2.0f)
    {
        const float t = 2.0f - x;
        return t * t * t / 6.0f;
    }
    return 0.0f;
}

// Negative input takes the linear branch, so pow never sees a negative base; values above 1 follow
// the curve without being clamped.
float SrgbToLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float c)
{
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The contributions of source samples to each destination sample along one axis, normalised.
struct Contributions
{
    // May be negative, and first + count may pass the end of the source: readers clamp each index.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // count[i] weights per destination sample, packed
    std::vector<size_t> offsets;
};

// Pixel j has its centre at j + 0.5. Shrinking 4 to 2 gives scale 0.5 and radius 4; sample 0 is
// centred at 1.0 and takes j from -3 to 5, nine weights. An equal size counts as enlarging and
// weighs neighbours 1/6, 2/3, 1/6, so it smooths instead of copying.
Contributions MakeContributions(int sourceSize, int destinationSize)
{
    Contributions result;
    const bool shrinking = destinationSize < sourceSize;
    const float scale = float(destinationSize) / float(sourceSize);
    // Shrinking widens the kernel to cover every source sample under the destination sample.
    const float radius = shrinking ? 2.0f / scale : 2.0f;
    const float kernelScale = shrinking ? scale : 1.0f;
    for (int i = 0; i < destinationSize; ++i)
    {
        const float center = (float(i) + 0.5f) / scale;
        const int lo = int(std::floor(center - radius));
        const int hi = int(std::ceil(center + radius));
        result.first.push_back(lo);
        result.offsets.push_back(result.weights.size());
        float total = 0.0f;
        int n = 0;
        for (int j = lo; j <= hi; ++j)
        {
            const float x = (float(j) + 0.5f - center) * kernelScale;
            const float w = shrinking ? NonNegativeMitchellKernel(x) : BSplineKernel(x);
            result.weights.push_back(w);
            total += w;
            ++n;
        }
        // Makes the weights of a sample sum to 1, so a flat area keeps its value wherever the
        // centre falls between source pixels. Weights outside the source are included, since
        // clamping sends them to the edge pixels.
        if (total != 0.0f)
            for (int k = 0; k < n; ++k)
                result.weights[result.offsets.back() + size_t(k)] /= total;
        result.count.push_back(n);
    }
    return result;
}

// Separable float resampling with clamped edges, horizontal pass first.
void ResampleFloatSeparable(const ImageReference& source, ImageReference& destination, const ResampleLayout& layout,
                            bool srgb)
{
    const int channels = layout.channels;
    const int sw = source.GetWidth(), sh = source.GetHeight();
    const int dw = destination.GetWidth(), dh = destination.GetHeight();
    const Contributions horizontal = MakeContributions(sw, dw);
    const Contributions vertical = MakeContributions(sh, dh);
    // Holds every source row at destination width, because the vertical pass may need any of them.
    // The factors are widened first so the product is not formed in int.
    std::vector<float> rows(size_t(sh) * size_t(dw) * size_t(channels));
    std::vector<float> line(size_t(sw) * size_t(channels));
    for (int y = 0; y < sh; ++y)
    {
        const float* in = reinterpret_cast<const float*>(source.GetRowPtr(y));
        for (int k = 0; k < sw * channels; ++k)
        {
            const bool colour = k % channels != layout.alpha;
            // Filtering has to average linear light, so colour is decoded here and encoded again
            // only after both passes. Alpha is already linear.
            line[size_t(k)] = srgb && colour ? SrgbToLinear(in[k]) : in[k];
        }
        float* out = &rows[size_t(y) * size_t(dw) * size_t(channels)];
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < channels; ++c)
            {
                float sum = 0.0f;
                for (int k = 0; k < horizontal.count[size_t(x)]; ++k)
                {
                    // Weights beyond the row fall on its edge pixel: for 4 to 2, sample 0 reads
                    // pixel 0 for j = -3 to 0 and pixel 3 for j = 3 to 5.
                    const int j = std::clamp(horizontal.first[size_t(x)] + k, 0, sw - 1);
                    sum += horizontal.weights[horizontal.offsets[size_t(x)] + size_t(k)] *
                           line[size_t(j) * size_t(channels) + size_t(c)];
                }
                out[x * channels + c] = sum;
            }
    }
    for (int y = 0; y < dh; ++y)
    {
        float* out = reinterpret_cast<float*>(destination.GetRowPtr(y));
        for (int k = 0; k < dw * channels; ++k)
        {
            float sum = 0.0f;
            for (int n = 0; n < vertical.count[size_t(y)]; ++n)
            {
                const int j = std::clamp(vertical.first[size_t(y)] + n, 0, sh - 1);
                sum += vertical.weights[vertical.offsets[size_t(y)] + size_t(n)] *
                       rows[size_t(j) * size_t(dw) * size_t(channels) + size_t(k)];
            }
            const bool colour = k % channels != layout.alpha;
            out[k] = srgb && colour ? LinearToSrgb(sum) : sum;
        }
    }
}
} // namespace

// Resamples source into destination, whose size sets the scale. Null data, an unsupported format
// or two different formats return early with the destination untouched and nothing reported.
void BlitScaleStbImageImpl(const ImageReference& source, ImageReference& destination, ImageReference::ColorSpace space)
{
    ResampleLayout layout;
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr ||
        !GetResampleLayout(source.GetFormat(), layout) || source.GetFormat() != destination.GetFormat())
        return;
    const bool shrinkX = destination.GetWidth() < source.GetWidth();
    const bool shrinkY = destination.GetHeight() < source.GetHeight();
    // Any space other than linear is handled as sRGB.
    const bool srgb = space != ImageReference::kImageColorSpaceLinear;
    // Shrinking along one axis is enough to send both through the separable path;
    // MakeContributions still picks the kernel for each axis. HDR images that only grow go to the
    // library, as the B-spline has no negative part.
    if (IsHDRFormat(source.GetFormat()) && (shrinkX || shrinkY))
    {
        ResampleFloatSeparable(source, destination, layout, srgb);
        return;
    }
    stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                 destination.GetImageData(), destination.GetWidth(), destination.GetHeight(), destination.GetRowBytes(),
                 layout.type, layout.channels, layout.alpha, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                 STBIR_EDGE_CLAMP, shrinkX ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE,
                 shrinkY ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE,
                 srgb ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr);
}
