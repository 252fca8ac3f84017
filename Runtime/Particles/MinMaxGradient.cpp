#include "Runtime/Particles/MinMaxGradient.h"

namespace
{
// a toward b by r in 8-bit steps: the factor is r x 255 truncated, so r = 1 can end one below b.
ColorRGBA32 Blend(const ColorRGBA32& a, const ColorRGBA32& b, float r)
{
    const int f = int(r * 255.0F);
    ColorRGBA32 out;
    for (int i = 0; i < 4; ++i)
    {
        const int d = int(b[i]) - int(a[i]);
        out[i] = uint8_t((int(a[i]) + ((d * f + 128) >> 8)) & 0xFF);
    }
    return out;
}
} // namespace

ColorRGBA32 MinMaxGradient::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    case kMMGColor:
        return maxColor;
    case kMMGGradient:
        return maxGradient.Evaluate(t);
    case kMMGRandomBetweenTwoColors:
        return Blend(minColor, maxColor, r);
    case kMMGRandomBetweenTwoGradients:
        return Blend(minGradient.Evaluate(t), maxGradient.Evaluate(t), r);
    default:
        // A random colour of the gradient, the same for the particle's whole life.
        return maxGradient.Evaluate(r);
    }
}

void MinMaxGradient::InitializeOptimized(OptimizedMinMaxGradient& out) const
{
    maxGradient.InitializeOptimized(out.max);
    if (minMaxState == kMMGRandomBetweenTwoGradients)
        minGradient.InitializeOptimized(out.min);
}
