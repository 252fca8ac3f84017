#pragma once
// A particle colour setting: a colour, a gradient over the normalised time, or a random blend of two
// colours or two gradients. Colours are held as bytes and stored as four floats.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"

enum MinMaxGradientState : int16_t
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGRandomBetweenTwoColors = 2,
    kMMGRandomBetweenTwoGradients = 3,
    kMMGRandomColor = 4
};

// The path a colour module takes for a whole update: the prepared max gradient, the prepared pair
// blended by the particle's factor, or the general evaluation.
enum MinMaxGradientEvalMode
{
    kGEMGradient = 0,
    kGEMGradientMinMax = 1,
    kGEMSlow = 2
};

// The two gradients prepared once per update (the min one only between two gradients).
struct OptimizedMinMaxGradient
{
    OptimizedGradient max;
    OptimizedGradient min;
};

struct MinMaxGradient
{
    static const char* GetTypeString() { return "MinMaxGradient"; }

    // The colour at normalised time t with the random factor r in [0, 1]; a state outside the
    // table picks a random colour of the max gradient.
    ColorRGBA32 Evaluate(float t, float r) const;
    void InitializeOptimized(OptimizedMinMaxGradient& out) const;
    MinMaxGradientEvalMode GetEvalMode() const
    {
        if (minMaxState == kMMGGradient)
            return kGEMGradient;
        return minMaxState == kMMGRandomBetweenTwoGradients ? kGEMGradientMinMax : kGEMSlow;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        // Version 1 stores the colours as packed bytes.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        {
            transfer.Transfer(minColor, "minColor");
            transfer.Transfer(maxColor, "maxColor");
        }
        else
        {
            ColorRGBAf low = ToFloat(minColor), high = ToFloat(maxColor);
            transfer.Transfer(low, "minColor");
            transfer.Transfer(high, "maxColor");
            if (transfer.IsReading())
            {
                minColor = ToBytes(low);
                maxColor = ToBytes(high);
            }
        }
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }

    static ColorRGBAf ToFloat(const ColorRGBA32& c)
    {
        return ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, c.a / 255.0F);
    }
    static ColorRGBA32 ToBytes(const ColorRGBAf& c)
    {
        auto byte = [](float v)
        {
            // NaN reads as 0.
            const float clamped = v >= 0.0F ? std::min(v, 1.0F) : 0.0F;
            return uint8_t(std::floor(clamped * 255.0F + 0.5F));
        };
        return ColorRGBA32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    }

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor{255, 255, 255, 255};
    ColorRGBA32 maxColor{255, 255, 255, 255};
    int16_t minMaxState = kMMGColor;
};

inline ColorRGBA32 Evaluate(const MinMaxGradient& gradient, float t, float r)
{
    return gradient.Evaluate(t, r);
}
