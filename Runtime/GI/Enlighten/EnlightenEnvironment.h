#pragma once
// The scene's ambient environment as the GI kit takes it: six small cube faces of linear RGBA
// floats (+X, -X, +Y, -Y, +Z, -Z, rows inside a face) and the hash that says when it changed. Main
// thread.
#include "Runtime/Core/Hashing/Hash128.h"

class ImageReference;
class Material;
struct Vector3f;

// The render settings' skybox material when ambient mode is skybox and it resolves; otherwise null.
Material* GetEnvironmentSkybox();
// The material's properties with the direction towards the sun (down -z without one); a null
// material hashes the direction alone.
Hash128 ComputeSkyboxHash(const Material* material);
// Changes with the ambient mode and what that mode uses: the skybox, its sun and the ambient
// intensity, the three colours, or the sky colour (skybox mode without a usable skybox too; a black
// sky adds nothing). Never zero: the mode and a version always enter.
Hash128 ComputeEnvironmentLightingHash();
// The render settings' skybox (whatever the ambient mode) with the default reflection resolution;
// zero without a skybox.
Hash128 ComputeSkyboxProbeHash();
// The render settings' skybox (or none) with the ambient intensity.
Hash128 ComputeAmbientProbeHash();
// Fills 6 × resolution² RGBA texels: from the skybox drawn face by face (skybox mode with a
// skybox), from the three ambient colours (gradient mode) or the flat sky colour (other modes, and
// skybox mode without one). False without an output, a resolution or render settings, or when the
// skybox cannot be drawn (no valid device, no temporary texture); the output is then partly written.
bool GenerateEnvironmentData(int resolution, float* out);

// Converts one face image (ARGB32 or ARGBFloat, alpha first; other formats are left out) into its
// face of the environment buffer, whose faces are as wide as the image; alpha is stored as 1.
// gammaEncoded: the texels are sRGB and the intensity scales them as they are; otherwise the
// intensity acts in gamma space.
struct CalculateEnlightenEnvironmentFaceProcessor
{
    float* m_Out = nullptr;
    float m_Intensity = 1.0F;

    void operator()(const ImageReference& image, int face, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                    bool gammaEncoded) const;
};
