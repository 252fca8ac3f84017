#include "Runtime/Lighting/GUITexture.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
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

// The sheet belongs to the internal GUI texture shader, which the player does not have yet.
void GUITexture::BuildSheet()
{
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const Transform* transform = GetGameObject().QueryComponent<Transform>();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const float hx = 0.5F * scale.x, hy = 0.5F * scale.y;
    const float minX = (p.x - hx) * cameraRect.width + m_PixelInset.x;
    const float minY = (p.y - hy) * cameraRect.height + m_PixelInset.y;
    const float maxX = (p.x + hx) * cameraRect.width + m_PixelInset.x + m_PixelInset.width;
    const float maxY = (p.y + hy) * cameraRect.height + m_PixelInset.y + m_PixelInset.height;
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

void GUITexture::RenderGUIElement(const Rectf&, ShaderPassContext&)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    const int limit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    if (texture->GetDataWidth() != m_CachedTextureWidth || texture->GetDataHeight() != m_CachedTextureHeight ||
        limit != m_CachedMasterTextureLimit)
    {
        m_CachedTextureWidth = texture->GetDataWidth();
        m_CachedTextureHeight = texture->GetDataHeight();
        m_CachedMasterTextureLimit = limit;
        BuildSheet();
    }
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
