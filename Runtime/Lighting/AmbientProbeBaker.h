#pragma once
// Bakes the ambient probe of a skybox material: draws the sky into a 64 x 64 temporary render
// texture once per cube face, reads each face back and projects its texels onto the nine SH basis
// functions per channel, each texel weighted by the solid angle it covers and each face by a sixth
// of the sphere. Main thread; it issues device commands and reads back synchronously, and leaves
// the device's state, target and back-face mode as it found them.
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"

class ImageReference;
class Material;

namespace AmbientProbeBaker
{
// result is zeroed first. False (and a black probe) for a null material, a device that cannot draw
// or no temporary texture; true when all six faces were drawn and projected.
bool BakeAmbientProbe(Material* skybox, SphericalHarmonicsL2& result);
int GetBakeCount();
} // namespace AmbientProbeBaker

// Adds one cube face held in an image (four floats or four bytes per texel, alpha first) to the
// result: a face seen along normal with its texels spread over uAxis and vAxis from -1 to 1. Other
// formats add nothing. decode: the texels are sRGB.
class CalculateAmbientFaceProcessor
{
public:
    explicit CalculateAmbientFaceProcessor(SphericalHarmonicsL2& result) : m_Result(result) {}
    void operator()(const ImageReference& image, int face, const Vector3f& uAxis, const Vector3f& vAxis,
                    const Vector3f& normal, bool decode) const;

private:
    SphericalHarmonicsL2& m_Result;
};
