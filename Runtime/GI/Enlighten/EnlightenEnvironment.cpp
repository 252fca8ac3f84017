/*
 * Turns the render settings' ambient light into cube-face pixels and into hashes that tell a
 * caller when such pixels are out of date. The environment hash and GenerateEnvironmentData choose
 * between skybox, gradient and flat colour by the same tests, so both take the same branch for the
 * same settings. Skybox and gradient faces pass through the face processor, which writes linear
 * floats into the caller's buffer, while a flat colour is written directly. A setting that starts
 * to affect the pixels must also enter the hash, or its changes go unnoticed.
 */
#include "Runtime/GI/Enlighten/EnlightenEnvironment.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/Enlighten/MaterialHashes.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SkyboxCubeFaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// The last value mixed into the environment hash.
const int32_t kEnvironmentHashVersion = 201512230;

// Alpha is not sRGB encoded, so it passes through unchanged.
ColorRGBAf Linear(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

void AppendColor(Hash128& hash, const ColorRGBAf& c)
{
    const float values[4] = {c.r, c.g, c.b, c.a};
    hash.Append(values, sizeof(values));
}

// Rounds to the nearest byte, so 0.5 becomes 128. Channels above 1 end at 255, which limits how
// bright a gradient colour can be.
ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    auto channel = [](float v) { return uint8_t(int(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F)); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}
} // namespace

Material* GetEnvironmentSkybox()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr || settings->GetAmbientMode() != RenderSettings::kAmbientModeSkybox)
        return nullptr;
    return settings->GetSkyboxMaterial();
}

Hash128 ComputeSkyboxHash(const Material* material)
{
    // A light shines along its local +z, so its local -z points back towards the sun. This start
    // value is the same axis unrotated, and it stays when there is no sun or the sun has no
    // transform.
    Vector3f toSun(0.0F, 0.0F, -1.0F);
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (const Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
        if (const Transform* transform = sun->GetGameObject().QueryComponentTransform())
            toSun = transform->TransformDirection(Vector3f(0.0F, 0.0F, -1.0F));
    Hash128 hash = gi::ComputeAllPropsHash(material);
    // The direction is rounded to thousandths, so most tiny wobbles of the sun's rotation leave
    // the hash alone.
    hash.Append(QuantisedVectorHash(toSun));
    return hash;
}

// Without render settings the result is the zero hash. The colours enter in linear form, as they
// reach the buffer.
Hash128 ComputeEnvironmentLightingHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return Hash128();
    Hash128 hash;
    const int mode = settings->GetAmbientMode();
    if (Material* skybox = GetEnvironmentSkybox())
    {
        hash = ComputeSkyboxHash(skybox);
        hash.AppendValue(settings->GetAmbientIntensity());
    }
    else if (mode == RenderSettings::kAmbientModeTrilight)
    {
        AppendColor(hash, Linear(settings->GetAmbientSkyColor()));
        AppendColor(hash, Linear(settings->GetAmbientEquatorColor()));
        AppendColor(hash, Linear(settings->GetAmbientGroundColor()));
    }
    else
    {
        const ColorRGBAf& sky = settings->GetAmbientSkyColor();
        // Only the three colour channels are tested, so two black skies that differ in alpha hash
        // alike.
        if (sky.r != 0.0F || sky.g != 0.0F || sky.b != 0.0F)
            AppendColor(hash, Linear(sky));
    }
    // The mode follows in every branch, so the same sky colour under two modes gives two hashes.
    hash.AppendValue(float(mode));
    hash.AppendValue(kEnvironmentHashVersion);
    return hash;
}

Hash128 ComputeSkyboxProbeHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    Material* skybox = settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
    if (skybox == nullptr)
        return Hash128();
    // The resolution is hashed by itself first and then appended as a whole hash. Appending the
    // number directly would give different values.
    Hash128 resolution;
    resolution.AppendValue(int32_t(settings->GetDefaultReflectionResolution()));
    Hash128 hash = ComputeSkyboxHash(skybox);
    hash.Append(resolution);
    return hash;
}

Hash128 ComputeAmbientProbeHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    Hash128 hash = ComputeSkyboxHash(settings != nullptr ? settings->GetSkyboxMaterial() : nullptr);
    hash.AppendValue(settings != nullptr ? settings->GetAmbientIntensity() : 0.0F);
    return hash;
}

// Leaves the buffer untouched when the format, the pixels, the output pointer or the face index
// does not fit. The buffer must hold six faces as wide as this image.
void CalculateEnlightenEnvironmentFaceProcessor::operator()(const ImageReference& image, int face, const Vector3f&,
                                                            const Vector3f&, const Vector3f&, bool gammaEncoded) const
{
    const TextureFormat format = image.GetFormat();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || image.GetImageData() == nullptr ||
        m_Out == nullptr || face < 0 || face > 5)
        return;
    const int r = image.GetWidth();
    // Rows beyond the width are ignored, so that a tall image cannot run into the next face. A
    // shorter image leaves the rest of its face unwritten.
    const int rows = std::min(r, image.GetHeight());
    // Faces follow one another, four floats a texel: with width 16, face 2 starts at float 2 × 16
    // × 16 × 4 = 2048.
    float* destination = m_Out + size_t(face) * size_t(r) * size_t(r) * 4;
    const float k = m_Intensity;
    // Both ways apply the intensity to the gamma value and end in linear space. Linear texels are
    // therefore encoded first, scaled, and decoded again.
    const auto convert = [&](float channel)
    { return gammaEncoded ? GammaToLinearSpace(channel * k) : GammaToLinearSpace(LinearToGammaSpace(channel) * k); };
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* row = image.GetRowPtr(y);
        float* out = destination + size_t(y) * size_t(r) * 4;
        for (int x = 0; x < r; ++x)
        {
            float rgb[3];
            // Alpha comes first in both formats, so the colour starts 4 bytes into a 16-byte float
            // texel, or 1 byte into a 4-byte one.
            if (format == kTexFormatARGBFloat)
                std::memcpy(rgb, row + size_t(x) * 16 + 4, sizeof(rgb));
            else
                for (int c = 0; c < 3; ++c)
                    rgb[c] = float(row[size_t(x) * 4 + 1 + size_t(c)]) / 255.0F;
            for (int c = 0; c < 3; ++c)
                out[size_t(x) * 4 + size_t(c)] = convert(rgb[c]);
            out[size_t(x) * 4 + 3] = 1.0F;
        }
    }
}

bool GenerateEnvironmentData(int resolution, float* out)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (out == nullptr || resolution <= 0 || settings == nullptr)
        return false;
    if (Material* skybox = GetEnvironmentSkybox())
    {
        const CalculateEnlightenEnvironmentFaceProcessor processor{out, settings->GetAmbientIntensity()};
        return RenderSkyboxCubeFaces(skybox, resolution, processor);
    }
    if (settings->GetAmbientMode() == RenderSettings::kAmbientModeTrilight)
    {
        // Each face an 8-bit gamma image cleared to its colour, as a drawn face would be read back.
        const CalculateEnlightenEnvironmentFaceProcessor processor{out, 1.0F};
        Image face(resolution, resolution, kTexFormatARGB32);
        if (face.GetImageData() == nullptr)
            return false;
        const Vector3f none(0.0F, 0.0F, 0.0F);
        for (int f = 0; f < 6; ++f)
        {
            // Face 2 looks up and takes the sky colour, face 3 looks down and takes the ground
            // colour, and the four sides take the equator colour.
            face.ClearImage(ToBytes(f == 2   ? settings->GetAmbientSkyColor()
                                    : f == 3 ? settings->GetAmbientGroundColor()
                                             : settings->GetAmbientEquatorColor()));
            processor(face, f, none, none, none, true);
        }
        return true;
    }
    // This path has no 8-bit step and no intensity. Alpha is the sky colour's own here, whereas
    // the face processor stores 1.
    const ColorRGBAf flat = Linear(settings->GetAmbientSkyColor());
    const float texel[4] = {flat.r, flat.g, flat.b, flat.a};
    const size_t texels = size_t(resolution) * size_t(resolution) * 6;
    for (size_t t = 0; t < texels; ++t)
        std::copy(texel, texel + 4, out + t * 4);
    return true;
}
