#include "Runtime/Lighting/LightAttenuation.h"

#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
const float kFadeStart = 0.64f;

// The built-in attenuation texture samples this curve; textures sit below lighting, so lighting
// hands it over when the program starts.
struct InstallAttenuationCurve
{
    InstallAttenuationCurve() { builtintex::SetLightAttenuationFunction(&LightAttenuateNormalized); }
} s_InstallAttenuationCurve;
} // namespace

float LightAttenuateNormalized(float t)
{
    if (t > 1.0f)
        return 0.0f;
    float attenuation = 1.0f / (1.0f + 25.0f * t);
    if (t >= kFadeStart)
        attenuation *= 1.0f - (t - kFadeStart) / 0.36f;
    return attenuation;
}
