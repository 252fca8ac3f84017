/*
 * Keeps the clip state for GUI drawing: a rectangle, the matrix that maps it onto a small alpha
 * texture, the texture itself, and with them the GUI materials and the built-in skin. Setting a
 * rectangle turns it into the matrix and hands that to the device, while the texture is published
 * as a global shader property when it is first made. The material getters share one helper that
 * creates the clip texture before the material. Cached objects are held through a PPtr or an
 * instance identifier, and the functions that create them test these first, so an object that no
 * longer resolves is made or looked up again.
 */
#include "Runtime/IMGUI/GUIClipTexture.h"

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr int kClipTextureSize = 16;
constexpr int kHiddenUnsaved = 61;

Rectf s_GUIClipRect(0.0F, 0.0F, 1.0F, 1.0F);
PPtr<Texture2D> s_ClipTexture;
PPtr<Material> s_BlitMaterial;
PPtr<Material> s_BlendMaterial;
PPtr<Material> s_TextMaterial;
// Instance identifiers, 0 meaning none; only slot 0 is ever filled.
int s_SkinObject[4] = {};

// One axis of the clip matrix: (scale, translation). An empty or non-finite extent lands every
// point on texture coordinate 0, the transparent border texel (an infinite scale would give
// infinity times 0 = NaN at coordinate 0, which samples however the device likes).
void ClipAxis(float origin, float extent, float& scale, float& translation)
{
    if (!(extent > 0.0F) || !std::isfinite(extent) || !std::isfinite(origin))
    {
        scale = 0.0F;
        translation = 0.0F;
        return;
    }
    // The 16 texels leave 14 opaque ones, which start at 1/16 = 0.0625 and span 14/16 = 0.875.
    // With origin 100 and extent 200 the scale is 0.004375 and the translation -0.375, so 100
    // lands on 0.0625 and 300 on 0.9375.
    scale = 0.875F / extent;
    translation = 0.0625F - scale * origin;
}

Material* GUIMaterial(PPtr<Material>& cache, const char* shaderName)
{
    if (Material* made = cache)
        return made;
    InitializeGUIClipTexture();
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    // A failed lookup leaves the cache empty, so the next call tries again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kHiddenUnsaved);
    cache = material;
    return material;
}
} // namespace

Matrix4x4f CalculateGUIClipMatrix(const Rectf& rect)
{
    Matrix4x4f m;
    m.SetIdentity();
    ClipAxis(rect.x, rect.width, m.Get(0, 0), m.Get(0, 3));
    ClipAxis(rect.y, rect.height, m.Get(1, 1), m.Get(1, 3));
    m.Get(2, 2) = 0.0F;
    m.Get(2, 3) = 1.0F;
    return m;
}

void SetGUIClipRect(const Rectf& rect)
{
    // Stored before the device check, so GetGUIClipRect also answers without a device.
    s_GUIClipRect = rect;
    if (!IsGfxDevice())
        return;
    // The parameter index is kept across calls; while it is negative, each call asks for it again.
    static int s_MatrixParam = -1;
    if (s_MatrixParam < 0 && !IsMatrixBuiltinParam("tavlo_GUIClipTextureMatrix", &s_MatrixParam))
        return;
    GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(s_MatrixParam, CalculateGUIClipMatrix(rect));
}

const Rectf& GetGUIClipRect()
{
    return s_GUIClipRect;
}

Texture2D* InitializeGUIClipTexture()
{
    if (Texture2D* existing = s_ClipTexture)
        return existing;
    Texture2D* texture = TAVLO_NEW(Texture2D, kMemTexture)(kMemTexture, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(texture);
    texture->SetHideFlags(kHiddenUnsaved);
    texture->SetName("TavloGUIClip");
    // On failure the half-made texture is destroyed and the cache stays unset, so a later call
    // starts over.
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 0, 1, 1))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    uint8_t* texels = texture->GetRawImageData();
    for (int y = 0; y < kClipTextureSize; ++y)
        for (int x = 0; x < kClipTextureSize; ++x)
        {
            const bool edge = x == 0 || y == 0 || x == kClipTextureSize - 1 || y == kClipTextureSize - 1;
            texels[y * kClipTextureSize + x] = edge ? 0 : 255;
        }
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    if (IsGfxDevice())
        texture->UpdateImageDataDontTouchMipmap();
    s_ClipTexture = texture;
    GetDefaultPassContext().properties.SetTexture(Lumivex::FastPropertyName("_GUIClipTexture"), texture);
    return texture;
}

Texture2D* GetGUIClipTexture()
{
    return s_ClipTexture;
}

Material* GetGUIBlitMaterial()
{
    return GUIMaterial(s_BlitMaterial, "Hidden/Internal-GUITextureBlit");
}

Material* GetGUIBlendMaterial()
{
    return GUIMaterial(s_BlendMaterial, "Hidden/Internal-GUITextureClip");
}

Material* GetGUITextMaterial()
{
    return GUIMaterial(s_TextMaterial, "Hidden/Internal-GUITextureClipText");
}

Object* GetBuiltinSkin(int index)
{
    // The slot is refreshed before the index is checked, so even a request for another index can
    // load the skin. An identifier whose object is gone counts as empty.
    if (s_SkinObject[0] == 0 || static_cast<Object*>(PPtr<Object>(s_SkinObject[0])) == nullptr)
    {
        // Asked only when the data registers one, so a game without a skin logs nothing each frame.
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        const char* const name = "GameSkin/GameSkin.guiskin";
        Object* skin = resources != nullptr && resources->GetResourceInstanceID(TypeOf<MonoBehaviour>(), name) != 0
                           ? resources->GetResource(TypeOf<MonoBehaviour>(), name)
                           : nullptr;
        s_SkinObject[0] = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    if (index < 0 || index >= 4 || s_SkinObject[index] == 0)
        return nullptr;
    return PPtr<Object>(s_SkinObject[index]);
}

Object* GetDefaultSkin(int)
{
    return GetBuiltinSkin(0);
}
