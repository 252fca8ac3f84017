/*
 * Draws a GI texture with an object's lightmap UV wireframe on top, either in the screen's corner
 * or inside a given rectangle, and outlines world-space bounds with lines. Each drawing takes the
 * same path: an Apply function fetches its debug material, sets the properties and applies pass 0,
 * and the channels it returns go to the draw call, with null meaning that nothing is drawn. The
 * texture functions change the device's viewport and matrices under a SavedDeviceView. The
 * wireframe is drawn while the viewport and projection of the texture quad are still set, so both
 * share one frame.
 */
#include "Runtime/GI/OverlayDrawing.h"

#include <algorithm>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Textures/Texture.h"

// The header declares these three extern, which gives the const definitions external linkage. This
// one colours the bounds outline as well as the UV wireframes; the two box colours below are for
// the frame around the overlay texture.
const ColorRGBAf kUVColor(125.0F / 255.0F, 176.0F / 255.0F, 250.0F / 255.0F, 95.0F / 255.0F);
const ColorRGBAf kBoxColor(1.0F, 1.0F, 1.0F, 1.0F);
const ColorRGBAf kPixelPerfectBoxColor(242.0F / 255.0F, 184.0F / 255.0F, 68.0F / 255.0F, 1.0F);

namespace
{
constexpr int kBuiltinLightmapSTSlot = 61;
constexpr int kBuiltinDynamicLightmapSTSlot = 62;
constexpr int kDebugMaterialHideFlags = 61;

// A debug material made once from its built-in shader and kept for the process. It is held by id:
// the player's object clean-up may take it down, after which the next use makes it again; while
// the shader is missing nothing is kept and every use asks again.
Material* CachedDebugMaterial(int& id, const char* shaderName)
{
    // The id is looked up again on every use, so a destroyed material turns up as null and not as
    // a dangling pointer.
    if (Material* material = id != 0 ? dynamic_pptr_cast<Material>(Object::IDToPointer(id)) : nullptr)
        return material;
    // Forgotten before the shader lookup, so that the early return below leaves no stale id
    // behind.
    id = 0;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kDebugMaterialHideFlags, false);
    id = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Null stands for a missing material as well as for a pass that gave no channels, so callers need
// a single test before drawing. Properties have to be set before this call, as it is what puts the
// material's state on the device.
const ChannelAssigns* ApplyPassZero(Material* material)
{
    return material != nullptr ? material->SetPassSlow(0, GetDefaultPassContext()) : nullptr;
}

// The corners serve as both position and texture coordinate, so the quad covers the unit square
// and the projection decides which part of the texture is seen and which way up. The pass that
// gave the channels must still be the applied one.
void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels)
{
    device.ImmediateBegin(kPrimitiveQuads, channels);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0F);
        device.ImmediateVertex(corner[0], corner[1], 0.0F);
    }
    device.ImmediateEnd();
}

// The device's viewport and matrices, given back when the scope ends.
class SavedDeviceView
{
public:
    // The members are copies, so later Set calls do not alter what was saved. It has to be a named
    // local: an unnamed temporary would give the state back at the end of its own statement.
    explicit SavedDeviceView(GfxDevice& device)
        : m_Device(device), m_Viewport(device.GetViewport()), m_View(device.GetViewMatrix()),
          m_World(device.GetWorldMatrix()), m_Projection(device.GetProjectionMatrix())
    {
    }
    ~SavedDeviceView()
    {
        m_Device.SetViewport(m_Viewport);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    // A copy would restore the same state a second time, at the end of its own scope.
    SavedDeviceView(const SavedDeviceView&) = delete;
    SavedDeviceView& operator=(const SavedDeviceView&) = delete;

private:
    GfxDevice& m_Device;
    RectInt m_Viewport;
    Matrix4x4f m_View, m_World, m_Projection;
};

// Resets view and world to identity along with the projection, so vertices given afterwards are in
// the projection's own units. The camera's matrices are lost unless the caller holds a
// SavedDeviceView.
void SetOrthographic(GfxDevice& device, float left, float right, float bottom, float top)
{
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, top, -1.0F, 1.0F);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
}

void DrawObjectWireframe(int lightmapType, Object* object)
{
    if (object == nullptr)
        return;
    if (MeshRenderer* renderer = dynamic_pptr_cast<MeshRenderer>(object))
        DoRenderMeshRendererUVOverlay(lightmapType, renderer);
    else if (Terrain* terrain = dynamic_pptr_cast<Terrain>(object))
        DoRenderTerrainUVOverlay(lightmapType, terrain);
}
} // namespace

namespace
{
int s_TextureUVMaterial = 0;
int s_ColorMaterial = 0;
int s_VertexColorsMaterial = 0;
int s_UvsAsPositionsMaterial = 0;
} // namespace

// The four getters differ only in shader name and id slot. The material is shared, so properties
// set by one caller stay on it until the next one sets them.
Material* GetTextureUVMaterial()
{
    return CachedDebugMaterial(s_TextureUVMaterial, "Hidden/GIDebug/TextureUV");
}

Material* GetColorMaterial()
{
    return CachedDebugMaterial(s_ColorMaterial, "Unlit/Color");
}

Material* GetVertexColorsMaterial()
{
    return CachedDebugMaterial(s_VertexColorsMaterial, "Hidden/GIDebug/VertexColors");
}

Material* GetUvsAsPositionsMaterial()
{
    return CachedDebugMaterial(s_UvsAsPositionsMaterial, "Hidden/GIDebug/UV1sAsPositions");
}

void ReleaseDebugMaterials()
{
    // Each slot is zeroed even when its material is already gone. A newly added debug material
    // needs its id in this list, or it is not released here.
    for (int* id : {&s_TextureUVMaterial, &s_ColorMaterial, &s_VertexColorsMaterial, &s_UvsAsPositionsMaterial})
    {
        if (Object* material = *id != 0 ? Object::IDToPointer(*id) : nullptr)
            DestroySingleObject(material);
        *id = 0;
    }
}

bool IsBakedUV(GITextureType type)
{
    return type == 5 || type == 6;
}

// Gives 0 or 1 and never kOverlayLightmapNone, so a caller that goes through here always asks for
// a wireframe.
int GetLightmapTypeFromGIType(GITextureType type)
{
    return IsBakedUV(type) ? 0 : 1;
}

OverlaySize CalculateOverlaySize(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale)
{
    OverlaySize size;
    // Written as a negated comparison so that a NaN scale also ends up here. The texture's size is
    // passed on unchecked; DoRenderUVOverlay rejects one that is zero or negative.
    if (!(scale > 0.0F))
    {
        size.width = textureWidth;
        size.height = textureHeight;
        size.pixelPerfect = true;
        return size;
    }
    // Gives 0 by 0, and keeps a zero out of the aspect division below.
    if (textureWidth <= 0 || textureHeight <= 0)
        return size;
    // The height is limited first and the width derived from it, so the aspect holds whichever
    // side is the tighter. A 512x256 texture on a 1920x1080 screen at scale 0.5 has a fit of 955
    // by 535 and an aspect of 0.5; the height is min(477, 535) = 477 and the width 477 / 0.5 =
    // 954. A screen below 10 pixels gives a negative fit, which the clamps turn into 0.
    const int fitWidth = int((float(screenWidth) - 10.0F + 0.5F) * scale);
    const int fitHeight = int((float(screenHeight) - 10.0F + 0.5F) * scale);
    const float aspect = float(textureHeight) / float(textureWidth);
    size.height = std::max(0, std::min(int(float(fitWidth) * aspect), fitHeight));
    size.width = std::max(0, int(float(size.height) / aspect));
    return size;
}

// Both slots get the same value, so the transform holds whichever UV set _StaticUV1 selects.
// SavedDeviceView does not cover these parameters, which is why both UV shaders set them anew
// before their pass.
void SetStaticAndDynamicLightmapScaleAndOffset(const Vector4f& scaleOffset)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    builtins.SetVectorParam(kBuiltinLightmapSTSlot, scaleOffset);
    builtins.SetVectorParam(kBuiltinDynamicLightmapSTSlot, scaleOffset);
}

const ChannelAssigns* ApplyTextureUVShader(Texture* texture, GITextureType type, const Vector4f& scaleOffset)
{
    Material* material = GetTextureUVMaterial();
    if (material == nullptr)
        return nullptr;
    material->SetTexture(Lumivex::FastPropertyName("_MainTex"), texture);
    material->SetFloat(Lumivex::FastPropertyName("_StaticUV1"), IsBakedUV(type) ? 1.0F : 0.0F);
    // Type 2 takes 97, types 3 and 5 take 5, and the rest, type 6 among them, take -1.
    const float decode = type == 2 ? 97.0F : (type == 3 || type == 5 ? 5.0F : -1.0F);
    material->SetColor(Lumivex::FastPropertyName("_Decode_HDR"), ColorRGBAf(decode, 1.0F, 0.0F, 0.0F));
    // Asked for only in gamma colour space and only for types 2 and 3; type 5 shares its decode
    // value with type 3 but is not converted.
    const bool toLinear = (type == 2 || type == 3) && GetActiveColorSpace() == kGammaColorSpace;
    material->SetFloat(Lumivex::FastPropertyName("_ConvertToLinearSpace"), toLinear ? 1.0F : 0.0F);
    SetStaticAndDynamicLightmapScaleAndOffset(scaleOffset);
    return ApplyPassZero(material);
}

const ChannelAssigns* ApplyColoredShader(const ColorRGBAf& color)
{
    Material* material = GetColorMaterial();
    if (material == nullptr)
        return nullptr;
    material->SetColor(Lumivex::FastPropertyName("_Color"), color);
    return ApplyPassZero(material);
}

const ChannelAssigns* ApplyVertexColorsShader()
{
    return ApplyPassZero(GetVertexColorsMaterial());
}

const ChannelAssigns* ApplyUVsAsPositionsShader(const ColorRGBAf& color, const Vector4f& scaleOffset, int lightmapType)
{
    // Tested before the material is fetched, so asking for no wireframe does not create one.
    if (lightmapType == kOverlayLightmapNone)
        return nullptr;
    Material* material = GetUvsAsPositionsMaterial();
    if (material == nullptr)
        return nullptr;
    material->SetColor(Lumivex::FastPropertyName("_Color"), color);
    material->SetFloat(Lumivex::FastPropertyName("_StaticUV1"), lightmapType == 0 ? 1.0F : 0.0F);
    SetStaticAndDynamicLightmapScaleAndOffset(scaleOffset);
    return ApplyPassZero(material);
}

void RenderBoundingBox(GfxDevice& device, const AABB& bounds)
{
    // The growth keeps the outline slightly off the surfaces of what it encloses: a half size of
    // 10 becomes 10.1.
    const Vector3f grown = bounds.m_Extent + bounds.m_Extent * 0.01F;
    const Vector3f lo = bounds.m_Center - grown;
    const Vector3f hi = bounds.m_Center + grown;
    // Pairs of x and z in order around the box, so that neighbours in the array share an edge.
    const float corners[4][2] = {{lo.x, lo.z}, {hi.x, lo.z}, {hi.x, hi.z}, {lo.x, hi.z}};
    for (const float y : {lo.y, hi.y})
    {
        device.ImmediateBegin(kPrimitiveLines, nullptr);
        // Four edges of two vertices each; the modulo joins corner 3 back to corner 0.
        for (int i = 0; i < 4; ++i)
        {
            const auto& from = corners[i];
            const auto& to = corners[(i + 1) % 4];
            device.ImmediateVertex(from[0], y, from[1]);
            device.ImmediateVertex(to[0], y, to[1]);
        }
        device.ImmediateEnd();
    }
    for (const auto& corner : corners)
    {
        device.ImmediateBegin(kPrimitiveLines, nullptr);
        device.ImmediateVertex(corner[0], lo.y, corner[1]);
        device.ImmediateVertex(corner[0], hi.y, corner[1]);
        device.ImmediateEnd();
    }
}

// The bounds are already in world space, so the world matrix has to be identity while view and
// projection stay the camera's. The world matrix is put back even when the colour shader is
// missing.
void DoRenderBoundingBox(const AABB& bounds)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (ApplyColoredShader(kUVColor) != nullptr)
        RenderBoundingBox(device, bounds);
    device.SetWorldMatrix(world);
}

void DoRenderMeshRendererUVOverlay(int lightmapType, MeshRenderer* renderer, bool)
{
    Mesh* mesh = renderer != nullptr ? renderer->GetCachedMesh() : nullptr;
    if (mesh == nullptr)
        return;
    // The identity transform stays in use for a real-time renderer without a record in the scene
    // mapping and for a static one that is part of a static batch.
    Vector4f scaleOffset(1, 1, 0, 0);
    if (lightmapType == 1)
    {
        const LightmapSettings* settings = GetLightmapSettingsPtr();
        const EnlightenSceneMapping* mapping = settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
        const EnlightenRendererInformation* info =
            mapping != nullptr ? mapping->GetRendererInformation(renderer->GetInstanceID()) : nullptr;
        if (info != nullptr)
            scaleOffset = mapping->GetDynamicLightmapSTInSystem(renderer, *info);
    }
    else if (lightmapType == 0 && renderer->GetStaticBatchInfo().subMeshCount == 0)
        scaleOffset = renderer->GetLightmapST(kStaticLightmap);
    const ChannelAssigns* channels = ApplyUVsAsPositionsShader(kUVColor, scaleOffset, lightmapType);
    if (channels == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Switched on only after the last early return, so no path out of this function leaves the
    // device in wireframe mode.
    device.SetWireframe(true);
    // Goes by material slots: a renderer without materials draws nothing, and two slots with the
    // same subset draw it twice.
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
        DrawUtil::DrawMeshRaw(*channels, *mesh, renderer->GetSubsetIndex(i));
    device.SetWireframe(false);
}

void DoRenderTerrainUVOverlay(int lightmapType, Terrain* terrain)
{
    ITerrainManager* terrains = GetITerrainManager();
    Mesh* mesh = terrain != nullptr && terrains != nullptr ? terrains->GetEnlightenProxyMesh(terrain) : nullptr;
    if (mesh == nullptr || lightmapType == kOverlayLightmapNone)
        return;
    // This value stands for the static type, and for the real-time type when the terrain has no
    // record in the scene mapping; otherwise the record's own transform replaces it.
    Vector4f scaleOffset = terrain->GetLightmapSTConsideringDynamicUVRect(LightmapType(lightmapType));
    if (lightmapType == 1)
    {
        const LightmapSettings* settings = GetLightmapSettingsPtr();
        const EnlightenRendererInformation* info =
            settings != nullptr ? settings->GetEnlightenSceneMapping().GetRendererInformation(terrain->GetInstanceID())
                                : nullptr;
        if (info != nullptr)
            scaleOffset = info->dynamicLightmapSTInSystem;
    }
    const ChannelAssigns* channels = ApplyUVsAsPositionsShader(kUVColor, scaleOffset, lightmapType);
    if (channels == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(true);
    DrawUtil::DrawMeshRaw(*channels, *mesh, 0);
    device.SetWireframe(false);
}

// The frame is a filled quad two pixels larger than the texture, which is then drawn over its
// middle and leaves a border one pixel wide. Without the colour shader the texture is left out
// too.
void DoRenderUVOverlay(Texture2D* texture, int lightmapType, Object* object, GITextureType type, float scale)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const SavedDeviceView saved(device);
    const ScreenManager* screen = GetScreenManagerPtr();
    const OverlaySize size = CalculateOverlaySize(texture->GetDataWidth(), texture->GetDataHeight(),
                                                  screen != nullptr ? screen->GetWidth() : 0,
                                                  screen != nullptr ? screen->GetHeight() : 0, scale);
    if (size.width <= 0 || size.height <= 0)
        return;
    const ColorRGBAf& frame = size.pixelPerfect ? kPixelPerfectBoxColor : kBoxColor;
    // Bottom is 1 and top is 0, so y runs downwards and texture row 0 lies at the upper edge.
    SetOrthographic(device, 0.0F, 1.0F, 1.0F, 0.0F);
    bool drawn = false;
    if (const ChannelAssigns* channels = ApplyColoredShader(frame))
    {
        device.SetViewport(RectInt(4, 4, size.width + 2, size.height + 2));
        DrawUnitQuad(device, channels);
        if (const ChannelAssigns* textured = ApplyTextureUVShader(texture, type, Vector4f(1, 1, 0, 0)))
        {
            device.SetViewport(RectInt(5, 5, size.width, size.height));
            DrawUnitQuad(device, textured);
            drawn = true;
        }
    }
    // The wireframe depends on the viewport last set for the texture; had that step been skipped,
    // the frame's viewport would still be in place. At the texture's own size no wireframe is
    // drawn.
    if (drawn && scale > 0.0F)
        DrawObjectWireframe(lightmapType, object);
}

void DrawTextureWithUVOverlay(Texture2D* texture, const GameObject* object, const Rectf& clip, const Rectf& draw,
                              GITextureType type, bool)
{
    // Negated comparisons also refuse NaN, and the divisions by width and height below need both
    // to be above 0.
    if (texture == nullptr || !(draw.width > 0.0F) || !(draw.height > 0.0F))
        return;
    const float x0 = std::max(draw.x, clip.x);
    const float y0 = std::max(draw.y, clip.y);
    const float width = std::max(0.0F, std::min(draw.x + draw.width, clip.x + clip.width) - x0);
    const float height = std::max(0.0F, std::min(draw.y + draw.height, clip.y + clip.height) - y0);
    if (width < 1.0F || height < 1.0F)
        return;
    GfxDevice& device = GetGfxDevice();
    const SavedDeviceView saved(device);
    device.SetViewport(RectfToRectInt(Rectf(x0, y0, width, height)));
    // Narrows the projection to the visible part so that clipping cuts the texture and does not
    // squeeze it. With draw at x 0, width 200, and clip at x 50, width 100, x0 is 50 and the
    // visible width 100, giving left 50 / 200 = 0.25 and right 1 - 50 / 200 = 0.75.
    SetOrthographic(device, (x0 - draw.x) / draw.width, 1.0F - (draw.x + draw.width - (x0 + width)) / draw.width,
                    1.0F - (draw.y + draw.height - (y0 + height)) / draw.height, (y0 - draw.y) / draw.height);
    const ChannelAssigns* channels = ApplyTextureUVShader(texture, type, Vector4f(1, 1, 0, 0));
    if (channels == nullptr)
        return;
    DrawUnitQuad(device, channels);
    if (object == nullptr)
        return;
    const int lightmapType = GetLightmapTypeFromGIType(type);
    // Both lookups run, so an object with a mesh renderer and a terrain gets both wireframes.
    if (MeshRenderer* renderer = object->QueryComponent<MeshRenderer>())
        DoRenderMeshRendererUVOverlay(lightmapType, renderer);
    if (Terrain* terrain = object->QueryComponent<Terrain>())
        DoRenderTerrainUVOverlay(lightmapType, terrain);
}
