// The projection of sky faces onto the ambient probe: a uniform sky gives its colour in the
// constant term alone, one lit face the signs of its direction, sRGB texels decoded; and a bake
// without a material gives a black probe and false.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/ShadowMapMatrices.h"
#include "Runtime/Lighting/AmbientProbeBaker.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// A 64 x 64 face of float texels (alpha, red, green, blue), every texel the same colour.
struct UniformFloatFace
{
    std::vector<float> texels;
    ImageReference image;
    UniformFloatFace(float red, float green, float blue) : texels(64 * 64 * 4)
    {
        for (size_t i = 0; i < texels.size(); i += 4)
        {
            texels[i] = 1.0f;
            texels[i + 1] = red;
            texels[i + 2] = green;
            texels[i + 3] = blue;
        }
        image = ImageReference(64, 64, 64 * 16, kTexFormatARGBFloat, texels.data());
    }
};

void ProjectFace(SphericalHarmonicsL2& result, const ImageReference& image, int face, bool decode)
{
    const CalculateAmbientFaceProcessor project(result);
    project(image, face, kCubemapOrthoBases[face][0], kCubemapOrthoBases[face][1], -kCubemapOrthoBases[face][2],
            decode);
}

TEST(AmbientProbeProjection, AUniformSkyGivesItsColourInTheConstantTermAlone)
{
    struct Case
    {
        float value;
        bool decode;
        float expected;
    };
    for (const Case& c : {Case{1.0f, false, 1.0f}, Case{0.5f, false, 0.5f}, Case{1.0f, true, 1.0f},
                          Case{2.0f, true, std::pow(2.0f, 2.2f)}, Case{0.5f, true, 0.21404114f}})
    {
        const UniformFloatFace white(c.value, c.value, c.value);
        SphericalHarmonicsL2 probe;
        probe.SetZero();
        for (int face = 0; face < 6; ++face)
            ProjectFace(probe, white.image, face, c.decode);
        for (int channel = 0; channel < 3; ++channel)
        {
            // The constant basis function times its normalisation over the whole sphere.
            EXPECT_NEAR(c.expected, probe.GetPtr(channel)[0] / (0.28209481f * 0.28209478f * 12.566371f), 1e-3f)
                << c.value << " decode " << c.decode;
            for (int k = 1; k < 9; ++k)
                EXPECT_NEAR(0.0f, probe.GetPtr(channel)[k], 1e-4f) << c.value << " coefficient " << k;
        }
    }
}

// Only the +x face red, as bytes: red's constant term and its x term (coefficient 3, whose basis
// and normalisation are both negative) are positive, its y and z terms vanish; green and blue
// stay black. Formats other than the two the bake reads add nothing.
TEST(AmbientProbeProjection, OneRedFaceGivesTheSignsOfItsDirection)
{
    std::vector<uint8_t> bytes(64 * 64 * 4, 0);
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        bytes[i] = 255;
        bytes[i + 1] = 255;
    }
    const ImageReference red(64, 64, 64 * 4, kTexFormatARGB32, bytes.data());
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    ProjectFace(probe, red, 0, false);
    const float* r = probe.GetPtr(0);
    EXPECT_GT(r[0], 0.1f);
    EXPECT_GT(r[3], 0.1f);
    EXPECT_NEAR(0.0f, r[1], 1e-4f);
    EXPECT_NEAR(0.0f, r[2], 1e-4f);
    EXPECT_GT(r[8], 0.0f) << "x^2 - y^2 is largest along x";
    for (int channel = 1; channel < 3; ++channel)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(0.0f, probe.GetPtr(channel)[k]);

    const ImageReference other(64, 64, 64 * 4, kTexFormatRGBA32, bytes.data());
    SphericalHarmonicsL2 untouched;
    untouched.SetZero();
    ProjectFace(untouched, other, 0, false);
    for (float value : untouched.sh)
        EXPECT_EQ(0.0f, value);
}

TEST(AmbientProbeBake, ANullMaterialGivesFalseAndABlackProbe)
{
    SphericalHarmonicsL2 probe;
    for (float& value : probe.sh)
        value = 3.0f;
    EXPECT_FALSE(AmbientProbeBaker::BakeAmbientProbe(nullptr, probe));
    for (float value : probe.sh)
        EXPECT_EQ(0.0f, value);
}
} // namespace
