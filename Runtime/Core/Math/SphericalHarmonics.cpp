/*
 * Sums lights and weighted probes into coefficient arrays and converts between the nine- and
 * four-coefficient forms. The arrays have no initialiser and the adding methods read what is
 * there, so a fresh probe needs SetZero, Expand or Shrink before anything is added to it. Expand
 * and Shrink also translate between the two coefficient orders.
 */
#include "Runtime/Core/Math/SphericalHarmonics.h"

void SphericalHarmonicsL2::SetZero()
{
    for (float& c : sh)
        c = 0.0F;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL1& l1, float weight)
{
    SphericalHarmonicsL2 expanded;
    expanded.Expand(l1);
    // Expand leaves coefficients 4 to 8 at zero, so adding the first four of each channel is
    // enough.
    for (int ch = 0; ch < kColorChannels; ++ch)
        for (int k = 0; k < 4; ++k)
            GetPtr(ch)[k] += expanded.GetPtr(ch)[k] * weight;
}

// Ambient light is the same from every direction, so it touches the constant term alone.
void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    sh[0 * kCoeffCount] += color.r;
    sh[1 * kCoeffCount] += color.g;
    sh[2 * kCoeffCount] += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector4f& direction, const Vector4f& color)
{
    const float x = direction.x, y = direction.y, z = direction.z;
    // Basis polynomial x normalisation x the band factor of the clamped-cosine convolution.
    float b[kCoeffCount];
    b[0] = 0.282094806F * 0.282094777F;
    b[1] = y * 0.488602519F * 0.325734973F;
    b[2] = z * 0.488602519F * 0.325734973F;
    b[3] = x * 0.488602519F * 0.325734973F;
    b[4] = x * y * 1.09254849F * 0.273137093F;
    b[5] = y * z * 1.09254849F * 0.273137093F;
    b[6] = (z * z - 0.333333343F) * 0.946174681F * 0.0788478926F;
    b[7] = x * z * 1.09254849F * 0.273137093F;
    b[8] = (x * x - y * y) * 0.546274245F * 0.136568546F;
    // A white light along +z adds about 0.235, 0.471 and 0.147 to coefficients 0, 2 and 6.
    // Evaluated at z = 1, where 3z^2 - 1 is 2, they give 0.235 + 0.471 + 0.294 = 1, the light's
    // own colour.
    const float c[kColorChannels] = {color.x * 2.95679307F, color.y * 2.95679307F, color.z * 2.95679307F};
    for (int ch = 0; ch < kColorChannels; ++ch)
        for (int k = 0; k < kCoeffCount; ++k)
            GetPtr(ch)[k] += c[ch] * b[k];
}

// Overwrites all nine coefficients. A channel of {1, 2, 3, 4} becomes {1, 6, 8, 4, 0, 0, 0, 0, 0}:
// the linear terms move from x, y, z order to y, z, x and double.
void SphericalHarmonicsL2::Expand(const SphericalHarmonicsL1& l1)
{
    for (int ch = 0; ch < kColorChannels; ++ch)
    {
        const float* src = l1.sh + ch * SphericalHarmonicsL1::kCoeffCount;
        float* dst = GetPtr(ch);
        dst[0] = src[0];
        dst[1] = 2.0F * src[2];
        dst[2] = 2.0F * src[3];
        dst[3] = 2.0F * src[1];
        for (int k = 4; k < kCoeffCount; ++k)
            dst[k] = 0.0F;
    }
}

void SphericalHarmonicsL1::SetZero()
{
    for (float& c : sh)
        c = 0.0F;
}

void SphericalHarmonicsL1::AddWeighted(const SphericalHarmonicsL1& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

// Drops coefficients 4 to 8. It does not invert Expand: {1, 2, 3, 4} expanded and shrunk again
// comes back as {1, 4, 6, 8}.
void SphericalHarmonicsL1::Shrink(const SphericalHarmonicsL2& l2)
{
    for (int ch = 0; ch < kColorChannels; ++ch)
    {
        const float* src = l2.GetPtr(ch);
        float* dst = sh + ch * kCoeffCount;
        dst[0] = src[0];
        dst[1] = src[3];
        dst[2] = src[1];
        dst[3] = src[2];
    }
}
