#pragma once
// Spherical-harmonics lighting probes: three colour channels of nine (L2) or four (L1)
// coefficients, stored channel-major (red, green, blue).
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"

struct SphericalHarmonicsL1;

// Within a channel, for a direction (x, y, z): 0 constant, 1 y, 2 z, 3 x, 4 xy, 5 yz, 6 3z^2 - 1,
// 7 xz, 8 x^2 - y^2.
struct SphericalHarmonicsL2
{
    enum
    {
        kCoeffCount = 9,
        kColorChannels = 3,
        kFloatCount = kCoeffCount * kColorChannels
    };
    float sh[kFloatCount];

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds Expand(l1) * weight to coefficients 0-3 of each channel.
    void AddWeighted(const SphericalHarmonicsL1& l1, float weight);
    float* GetPtr(int channel) { return sh + channel * kCoeffCount; }
    const float* GetPtr(int channel) const { return sh + channel * kCoeffCount; }
    void AddAmbientLight(const ColorRGBAf& color);
    // direction is a unit vector; the fourth lanes of direction and colour are ignored.
    void AddDirectionalLight(const Vector4f& direction, const Vector4f& color);
    void Expand(const SphericalHarmonicsL1& l1);
};

// Within a channel: constant, x, y, z (the L2 coefficients 0, 3, 1, 2).
struct SphericalHarmonicsL1
{
    enum
    {
        kCoeffCount = 4,
        kColorChannels = 3,
        kFloatCount = kCoeffCount * kColorChannels
    };
    float sh[kFloatCount];

    void SetZero();
    void AddWeighted(const SphericalHarmonicsL1& other, float weight);
    // Copies without scaling (Expand doubles the linear terms).
    void Shrink(const SphericalHarmonicsL2& l2);
};
