/*
 * Places one texture on the screen and draws it as a bordered grid, with the tint carried in the
 * vertices. Loading and changes of texture or colour rebuild the property sheet. RenderGUIElement
 * compares the texture's size and mip limit with the cached ones, rebuilds on a difference, then
 * sets a pixel matrix and hands the box from GetScreenRect to DrawGUITexture. The sheet is owned
 * by the element and can be made only with both a texture and the shared material's shader.
 */
#include "Runtime/Lighting/GUITexture.h"

#include <algorithm>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/GUITexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS(GUITexture, "GUITexture", "", 131, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode)
{
    m_CachedMasterTextureLimit = Texture::GetMasterTextureLimit();
}

void GUITexture::Reset()
{
    GUIElement::Reset();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_Color = ColorRGBAf(0.5F, 0.5F, 0.5F, 0.5F);
    m_PixelInset = Rectf(0, 0, 0, 0);
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    if (texture != nullptr)
    {
        m_CachedTextureWidth = texture->GetDataWidth();
        m_CachedTextureHeight = texture->GetDataHeight();
        // A texture without mip maps caches 0, as RenderGUIElement also computes for it, so a
        // change of the global limit does not cause a rebuild.
        m_CachedMasterTextureLimit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    }
    else
    {
        m_CachedMasterTextureLimit = Texture::GetMasterTextureLimit();
    }
    BuildSheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    BuildSheet();
}

void GUITexture::ReleaseSheet()
{
    if (m_Sheet != nullptr)
        TAVLO_DELETE(m_Sheet, kMemShader);
    // Cleared so that a later rebuild or the destructor does not delete the sheet twice.
    m_Sheet = nullptr;
}

void GUITexture::ThreadedCleanup()
{
    ReleaseSheet();
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GUIElement::AwakeFromLoad(mode);
    // The cached size is not stored, so a newly loaded element still has 0 by 0 here; its first
    // render sees the real size differ and builds the sheet again.
    BuildSheet();
}

void GUITexture::BuildSheet()
{
    Material* material = GetGUI2DMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Texture* texture = m_Texture;
    // The previous sheet is kept in this case, but DrawGUITexture returns before using it, since
    // it needs the texture and the shader as well.
    if (texture == nullptr || shader == nullptr)
        return;
    ReleaseSheet();
    m_Sheet = shader->CreatePropertySheet(GetMemoryLabel());
    if (m_Sheet == nullptr)
        return;
    // The placement scales by the texture's current data size; whether it is a power of two is
    // asked of the cached one.
    HandleGUITextureProps(*m_Sheet, texture, m_CachedTextureWidth, m_CachedTextureHeight);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const Transform* transform = GetGameObject().QueryComponent<Transform>();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    // Example: position (0.5, 0.5), scale 0, inset (-64, -32, 128, 64) and a camera of 800 by 600
    // give x from 336 to 464 and y from 268 to 332. With zero scale the inset alone sets the size,
    // and the position only anchors it.
    const float hx = 0.5F * scale.x, hy = 0.5F * scale.y;
    const float minX = (p.x - hx) * cameraRect.width + m_PixelInset.x;
    const float minY = (p.y - hy) * cameraRect.height + m_PixelInset.y;
    const float maxX = (p.x + hx) * cameraRect.width + m_PixelInset.x + m_PixelInset.width;
    const float maxY = (p.y + hy) * cameraRect.height + m_PixelInset.y + m_PixelInset.height;
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    Texture* texture = m_Texture;
    if (texture == nullptr || !IsGfxDevice())
        return;
    const int limit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // The texture can change size without passing through SetTexture, so the check is made at each
    // render; the cache must be updated before BuildSheet, which reads it.
    if (texture->GetDataWidth() != m_CachedTextureWidth || texture->GetDataHeight() != m_CachedTextureHeight ||
        limit != m_CachedMasterTextureLimit)
    {
        m_CachedTextureWidth = texture->GetDataWidth();
        m_CachedTextureHeight = texture->GetDataHeight();
        m_CachedMasterTextureLimit = limit;
        BuildSheet();
    }
    GfxDevice& device = GetGfxDevice();
    // Must come before LoadPixelMatrix, as it holds the matrices to be restored when the function
    // ends.
    DeviceMVPMatricesState saved(device);
    LoadPixelMatrix(Rectf(0.0F, 0.0F, cameraRect.width, cameraRect.height), device, true);
    DrawGUITexture(CalculateDrawBox(cameraRect), context);
}

void GUITexture::DrawGUITexture(const Rectf& rect, ShaderPassContext& context)
{
    Material* material = GetGUI2DMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Lumivex::IntShader* lumivex = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    Texture* texture = m_Texture;
    if (lumivex == nullptr || texture == nullptr || !IsGfxDevice())
        return;
    // Clamps to 0 to 1, then rounds to the nearest byte: 0.5 becomes 128 and 2.0 becomes 255.
    const auto pack = [](float c) { return uint8_t(std::min(1.0F, std::max(0.0F, c)) * 255.0F + 0.5F); };
    const ColorRGBA32 color(pack(m_Color.r), pack(m_Color.g), pack(m_Color.b), pack(m_Color.a));
    const float w = float(texture->GetDataWidth()), h = float(texture->GetDataHeight());
    const float l = float(m_LeftBorder), r = float(m_RightBorder), t = float(m_TopBorder), b = float(m_BottomBorder);
    const float left = RoundToGUIPixel(rect.x), right = RoundToGUIPixel(rect.x + rect.width);
    const float bottom = RoundToGUIPixel(rect.y), top = RoundToGUIPixel(rect.y + rect.height);
    // Borders keep their size in pixels while the middle stretches. With edges at 100 and 300,
    // both side borders 16 and a texture 64 wide, xs is 100, 116, 284, 300 and us is 0, 0.25,
    // 0.75, 1. A zero border collapses its column to no width.
    const float xs[4] = {left, left + l, right - r, right};
    const float us[4] = {0.0F, l / w, 1.0F - r / w, 1.0F};
    // Runs from bottom to top, so v 0 belongs to the bottom edge and the bottom border comes
    // first; ys and vs must keep the same order.
    const float ys[4] = {bottom, bottom + b, top - t, top};
    const float vs[4] = {0.0F, b / h, 1.0F - t / h, 1.0F};
    DynamicVBOChunkHandle chunk;
    if (!WriteGUITextureGrid(chunk, xs, us, ys, vs, color))
        return;
    const int subShaderIndex = shader->GetActiveSubShaderIndex();
    // The active index can be out of range, in which case nothing is drawn.
    if (subShaderIndex < 0 || subShaderIndex >= lumivex->GetSubShaderCount())
        return;
    const Lumivex::SubShader& subShader = lumivex->GetSubShader(subShaderIndex);
    // The grid is written once and drawn again for each pass; a pass that returns no channels is
    // skipped.
    for (int i = 0; i < subShader.GetValidPassCount(); ++i)
        if (const ChannelAssigns* channels =
                subShader.GetPass(i)->ApplyPass(0, m_Sheet, context, shader, i, nullptr, nullptr))
            DrawGUITextureChunk(chunk, *channels);
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    // The sheet and the cached size and limit are left out, being derived from the texture at run
    // time.
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
