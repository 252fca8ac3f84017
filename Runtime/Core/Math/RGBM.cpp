/*
 * Packs a float colour into 8-bit channels with a shared multiplier and unpacks it, either to
 * floats or one packed integer channel at a time.
 */
#include "Runtime/Core/Math/RGBM.h"

#include <algorithm>
#include <cmath>

namespace
{
uint8_t ToByte(float v)
{
    return uint8_t(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F);
}
} // namespace

ColorRGBA32 EncodeRGBM(const ColorRGBAf& c, RGBMRanges range)
{
    const float s = 1.0F / float(range);
    const float r = c.r * s, g = c.g * s, b = c.b * s;
    // The floor keeps the multiplier from reaching zero, so black still decodes.
    const float m = std::max(r, std::max(g, std::max(b, 0.02F)));
    // Rounding the multiplier up to a whole byte step keeps r / mm at or below 1: m = 0.5 becomes
    // 128 / 255, not 127 / 255.
    const float mm = std::ceil(m * 255.0F) / 255.0F;
    return ColorRGBA32(ToByte(r / mm), ToByte(g / mm), ToByte(b / mm), ToByte(mm));
}

ColorRGBAf DecodeRGBM(const ColorRGBA32& c, RGBMRanges range)
{
    // 65025 is 255 * 255, which removes the byte scale of channel and multiplier together.
    const float k = float(uint32_t(range) * c.a) / 65025.0F;
    return ColorRGBAf(c.r * k, c.g * k, c.b * k, 1.0F);
}

uint32_t DecodeRGBMChannel(uint32_t pixel, uint32_t m, uint32_t mask, uint32_t shift)
{
    const uint32_t c = (pixel & mask) >> shift;
    const uint32_t v = std::min<uint32_t>(255, (c * m) / 510);
    return v << shift;
}
