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

struct MinMaxGradient
{
    static const char* GetTypeString() { return "MinMaxGradient"; }

    ColorRGBA32 Evaluate(float t, float r) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        ColorRGBAf low = ToFloat(minColor), high = ToFloat(maxColor);
        transfer.Transfer(low, "minColor");
        transfer.Transfer(high, "maxColor");
        if (transfer.IsReading())
        {
            minColor = ToBytes(low);
            maxColor = ToBytes(high);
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
