#include "Runtime/Particles/MinMaxGradient.h"

namespace
{
ColorRGBA32 Lerp(const ColorRGBA32& a, const ColorRGBA32& b, float r)
{
    ColorRGBA32 out;
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(std::lround(float(a[i]) + (float(b[i]) - float(a[i])) * r));
    return out;
}
} // namespace

ColorRGBA32 MinMaxGradient::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    case kMMGGradient:
        return maxGradient.Evaluate(t);
    case kMMGRandomBetweenTwoColors:
        return Lerp(minColor, maxColor, r);
    case kMMGRandomBetweenTwoGradients:
        return Lerp(minGradient.Evaluate(t), maxGradient.Evaluate(t), r);
    default:
        return maxColor;
    }
}
