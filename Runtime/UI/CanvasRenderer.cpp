#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

TAVLO_IMPLEMENT_CLASS(UI::CanvasRenderer, "CanvasRenderer", "UI", 222, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasRenderer)

namespace UI
{
CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Color(1.0F, 1.0F, 1.0F, 1.0F), m_TexelSize(0.0F, 0.0F, 0.0F, 0.0F),
      m_ClipRect(0.0F, 0.0F, 0.0F, 0.0F)
{
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_DirtyFlags |= kSyncColor | kBatchDirty;
}

void CanvasRenderer::SetMaterialCount(int count)
{
    if (count < 0)
        count = 0;
    if (size_t(count) == m_Materials.size())
        return;
    if (!m_Materials.resize_initialized(size_t(count), PPtr<Material>()))
    {
        ErrorString("Failed setting the material count: no memory for the slots.");
        return;
    }
    m_DirtyFlags |= kSyncMaterial | kBatchDirty;
}

void CanvasRenderer::SetMaterial(Material* material, int index)
{
    if (index < 0 || size_t(index) >= m_Materials.size())
    {
        ErrorString("Failed setting material. Index is out of bounds.");
        return;
    }
    PPtr<Material>& slot = m_Materials[size_t(index)];
    const Material* before = slot;
    slot = material;
    if (before != material)
        m_DirtyFlags |= kSyncMaterial | kBatchDirty;
}

Material* CanvasRenderer::GetMaterial(int index) const
{
    if (index < 0 || size_t(index) >= m_Materials.size())
        return nullptr;
    return m_Materials[size_t(index)];
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID();
    const Texture2D* flat = texture != nullptr && texture->GetType() == TypeOf<Texture2D>()
                                ? static_cast<const Texture2D*>(texture)
                                : nullptr;
    const bool alphaOnly = flat != nullptr && flat->GetTextureFormat() == kTexFormatAlpha8;
    if (texture != nullptr)
        m_TexelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetDataWidth()),
                               float(texture->GetDataHeight()));
    else
        m_TexelSize = Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
    const bool changed = id != m_Texture || alphaOnly != m_AlphaOnlyTexture;
    m_Texture = id;
    m_AlphaOnlyTexture = alphaOnly;
    if (changed)
        m_DirtyFlags |= kSyncMaterial | kBatchDirty;
}

void CanvasRenderer::SetShouldCull(bool cull)
{
    if (cull == m_ShouldCull)
        return;
    m_ShouldCull = cull;
    m_DirtyFlags |= kSyncCulling | kBatchDirty;
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    if (m_EnableClipping && rect == m_ClipRect)
        return;
    m_EnableClipping = true;
    m_ClipRect = rect;
    m_DirtyFlags |= kSyncClipRect | kBatchDirty;
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_EnableClipping)
        return;
    m_EnableClipping = false;
    m_DirtyFlags |= kSyncClipRect | kBatchDirty;
}
} // namespace UI
