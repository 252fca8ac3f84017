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
    // What turns a projection onto the basis functions into coefficients, per coefficient.
    static constexpr float kNormalizationConstants[kCoeffCount] = {0.28209478F,  -0.32573497F, 0.32573497F,
                                                                   -0.32573497F, 0.27313709F,  -0.27313709F,
                                                                   0.078847893F, -0.27313709F, 0.13656855F};

    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Two-character indices, a blank before single digits.
        static const char* const kNames[kFloatCount] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < kFloatCount; ++i)
            transfer.Transfer(sh[i], kNames[i]);
    }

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
