#pragma once
// Renders a GI system's albedo and emission images: every renderer of the system is drawn with its
// materials' meta pass, every terrain with its splat base material tiled to the chunk (m_ChunkST,
// put back to the whole base map after the draw), into an off-screen texture covering the unit
// square of the system's lightmap UVs (the object's scale-offset in the built-in
// "tavlo_DynamicLightmapST"), read back, turned into RGBA byte order, then dilated inside its
// charts and halved. A meta pass writes albedo or emission
// in r, g, b and a non-zero alpha wherever it draws. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"

class ChartMask;
class Image;
class Material;
class MeshRenderer;

struct AlbedoRendererObject
{
    int32_t m_InstanceID = 0;
    Vector4f m_LightmapST = Vector4f(1, 1, 0, 0);
    Vector4f m_ChunkST = Vector4f(1, 1, 0, 0);
};

// What the meta pass is asked to produce (bits).
enum GIRenderType
{
    kGIRenderAlbedo = 1,
    kGIRenderRealtimeEmission = 2,
    kGIRenderBakedEmission = 4,
    kGIRenderAlternativeVertexPlacement = 8
};

enum eRenderTextureType
{
    kRenderTextureAlbedo = 0,
    kRenderTextureEmission = 1
};

namespace Lumivex
{
class Pass;
}
// The last pass of the material's active sub-shader whose light mode is "META"; null (-1) without one.
Lumivex::Pass* GetMetaShaderPass(Material* material, int* index = nullptr);
int GetMetaShaderPassIndex(Material* material);

// out receives width × height halved downsampleCount times (postprocess), or the rendered size.
// False, with "Error: Global Illumination requires a graphics device to render albedo." for the
// albedo without a real device, when no render texture can be had or the read-back fails.
bool RenderAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* out,
                  int downsampleCount, int dilateCount, int renderType, bool postprocess, const ChartMask* mask);
bool RenderEmissive(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* out,
                    int downsampleCount, int dilateCount, int renderType, bool postprocess, const ChartMask* mask);
// The GPU part: out becomes the width × height RGBA image drawn.
bool RenderObjects(eRenderTextureType type, int width, int height, const dynamic_array<AlbedoRendererObject>& objects,
                   int renderType, Image& out);
// ARGB byte order to RGBA, in place (pitch = width).
void Swizzle(ColorRGBA32* data, int width, int height);
