#include "Runtime/GI/Enlighten/EnlightenEnvironment.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorSpace.h"

namespace
{
// The last value mixed into the environment hash.
const int32_t kEnvironmentHashVersion = 201512230;

ColorRGBAf Linear(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

void AppendColor(Hash128& hash, const ColorRGBAf& c)
{
    const float values[4] = {c.r, c.g, c.b, c.a};
    hash.Append(values, sizeof(values));
}

// A face cleared to a colour as 8-bit gamma texels, taken back to linear floats.
void FillGammaFace(float* face, int resolution, const ColorRGBAf& color)
{
    auto channel = [](float c)
    { return GammaToLinearSpace(float(int(std::clamp(c, 0.0F, 1.0F) * 255.0F + 0.5F)) / 255.0F); };
    const float texel[4] = {channel(color.r), channel(color.g), channel(color.b), 1.0F};
    for (int t = 0; t < resolution * resolution; ++t)
        std::copy(texel, texel + 4, face + size_t(t) * 4);
}
} // namespace

Hash128 ComputeEnvironmentLightingHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return Hash128();
    // The skybox is not rendered into the environment: skybox mode is taken as one without a usable
    // skybox, lit by its sky colour.
    Hash128 hash;
    const int mode = settings->GetAmbientMode();
    if (mode == RenderSettings::kAmbientModeTrilight)
    {
        AppendColor(hash, Linear(settings->GetAmbientSkyColor()));
        AppendColor(hash, Linear(settings->GetAmbientEquatorColor()));
        AppendColor(hash, Linear(settings->GetAmbientGroundColor()));
    }
    else
    {
        const ColorRGBAf& sky = settings->GetAmbientSkyColor();
        if (sky.r != 0.0F || sky.g != 0.0F || sky.b != 0.0F)
            AppendColor(hash, Linear(sky));
    }
    hash.AppendValue(float(mode));
    hash.AppendValue(kEnvironmentHashVersion);
    return hash;
}

bool GenerateEnvironmentData(int resolution, float* out)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (out == nullptr || resolution <= 0 || settings == nullptr)
        return false;
    const size_t faceFloats = size_t(resolution) * size_t(resolution) * 4;
    if (settings->GetAmbientMode() == RenderSettings::kAmbientModeTrilight)
    {
        for (int face = 0; face < 6; ++face)
        {
            const ColorRGBAf& color = face == 2   ? settings->GetAmbientSkyColor()
                                      : face == 3 ? settings->GetAmbientGroundColor()
                                                  : settings->GetAmbientEquatorColor();
            FillGammaFace(out + size_t(face) * faceFloats, resolution, color);
        }
        return true;
    }
    const ColorRGBAf flat = Linear(settings->GetAmbientSkyColor());
    const float texel[4] = {flat.r, flat.g, flat.b, flat.a};
    for (size_t t = 0; t < faceFloats / 4 * 6; ++t)
        std::copy(texel, texel + 4, out + t * 4);
    return true;
}
