#pragma once
// RGBM: high-range colours in 8-bit texels, a shared multiplier in alpha.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"

// The numeric value of a range is the multiplier itself.
enum RGBMRanges
{
    kRGBMRange5 = 5,
    kRGBMRange8 = 8
};

ColorRGBA32 EncodeRGBM(const ColorRGBAf& c, RGBMRanges range);
ColorRGBAf DecodeRGBM(const ColorRGBA32& c, RGBMRanges range);
// The channel (pixel & mask) >> shift decoded as min(255, channel * m / 510), returned in its place
// (other bits zero) so that callers OR the channels together.
uint32_t DecodeRGBMChannel(uint32_t pixel, uint32_t m, uint32_t mask, uint32_t shift);
