#pragma once
// The drawing of the GI debug overlay: a system texture in the screen's corner with its frame, the
// shown object's lightmap UV layout as a wireframe over it, and the object's bounds outlined. Each
// debug material is made on first use from its built-in shader; a missing shader makes the quad or
// wireframe that needs it quietly left out. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GI/EnlightenHelpers.h"

class AABB;
class GameObject;
class GfxDevice;
class Material;
class MeshRenderer;
class Object;
class Terrain;
class Texture;
class Texture2D;
struct ChannelAssigns;

// Lightmap UVs a wireframe follows: 0 static (baked), 1 real-time, -1 none.
const int kOverlayLightmapNone = -1;

extern const ColorRGBAf kUVColor;
extern const ColorRGBAf kBoxColor;
extern const ColorRGBAf kPixelPerfectBoxColor;

Material* GetTextureUVMaterial();
Material* GetColorMaterial();
Material* GetVertexColorsMaterial();
Material* GetUvsAsPositionsMaterial();
// Destroys the debug materials made so far; the next use makes them again from their shaders.
void ReleaseDebugMaterials();

bool IsBakedUV(GITextureType type);
int GetLightmapTypeFromGIType(GITextureType type);

// The overlay's size on screen: scale <= 0 is the texture's own size; else the texture's aspect
// fitted into the screen less 10 pixels, scaled.
struct OverlaySize
{
    int width = 0;
    int height = 0;
    bool pixelPerfect = false;
};
OverlaySize CalculateOverlaySize(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale);

void SetStaticAndDynamicLightmapScaleAndOffset(const Vector4f& scaleOffset);
// Each applies pass 0 of its material and returns the pass's channels; null when there is none.
const ChannelAssigns* ApplyTextureUVShader(Texture* texture, GITextureType type, const Vector4f& scaleOffset);
const ChannelAssigns* ApplyColoredShader(const ColorRGBAf& color);
const ChannelAssigns* ApplyVertexColorsShader();
const ChannelAssigns* ApplyUVsAsPositionsShader(const ColorRGBAf& color, const Vector4f& scaleOffset, int lightmapType);

// The box grown by 1 % of its half size on each side, as lines: the four edges at the lowest y, the
// four at the highest, then the four vertical ones.
void RenderBoundingBox(GfxDevice& device, const AABB& bounds);
void DoRenderBoundingBox(const AABB& bounds);
void DoRenderMeshRendererUVOverlay(int lightmapType, MeshRenderer* renderer, bool unused = false);
void DoRenderTerrainUVOverlay(int lightmapType, Terrain* terrain);
// The texture in the lower-left corner at (5, 5); with a scale above 0 the object's UV wireframe
// over it. The device's viewport and matrices are given back.
void DoRenderUVOverlay(Texture2D* texture, int lightmapType, Object* object, GITextureType type, float scale);
// The same drawing into the visible part (clip ∩ draw) of an arbitrary rectangle.
void DrawTextureWithUVOverlay(Texture2D* texture, const GameObject* object, const Rectf& clip, const Rectf& draw,
                              GITextureType type, bool unused = false);
