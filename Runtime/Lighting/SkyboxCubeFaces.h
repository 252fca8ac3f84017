#pragma once
// Draws a skybox material into a small temporary render texture once per cube face, as a probe
// centred on the origin sees it, and hands each face's read-back texels to a processor. Shared by
// the ambient probe baker and the GI environment. Main thread; it issues device commands, reads back
// synchronously and leaves the device's state, target and back-face mode as it found them.
#include <functional>

class ImageReference;
class Material;
struct Vector3f;

// image: the face's texels, four floats (ARGBFloat) when the device renders half floats, else four
// bytes (ARGB32), alpha first; face 0..5 is +X, -X, +Y, -Y, +Z, -Z; uAxis and vAxis span the face
// from -1 to 1 and normal looks at it. gammaEncoded: the texels are sRGB.
using SkyboxFaceProcessor = std::function<void(const ImageReference& image, int face, const Vector3f& uAxis,
                                               const Vector3f& vAxis, const Vector3f& normal, bool gammaEncoded)>;

// size × size faces, each cleared to transparent black before the sky is drawn. The sun built-ins
// point towards the render settings' sun with a black colour. False, with no face processed, for a
// null material or a size below 1, without a device, when a frame the call began finds the device in
// no valid state, or when no temporary texture can be had; true when all six faces were processed.
bool RenderSkyboxCubeFaces(Material* skybox, int size, const SkyboxFaceProcessor& processor);
