/*
 * Lays a text element out through the text mesh cache, draws it into a camera's rectangle and
 * works out the screen rectangle it covers. RenderGUIElement and GetScreenRect both choose a font,
 * fetch the layout through RequestLayout and place it by the transform's position. Both split on
 * m_PixelCorrect: one path works in whole pixels, the other in viewport units scaled by
 * ViewportScale. A change to placement in one method therefore needs its counterpart in the other.
 */
#include "Runtime/Text/GUIText.h"

#include <cmath>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

TAVLO_IMPLEMENT_CLASS(TextRenderingPrivate::GUIText, "GUIText", "TextRenderingPrivate", 132, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TextRenderingPrivate::GUIText)

namespace TextRenderingPrivate
{
namespace
{
// The built-in "Arial.ttf" of GUI text. Only the first look checks it (first set then): it logs
// which of the font and its material is missing.
TextRendering::Font* DefaultGUIFont(bool* first = nullptr)
{
    // One flag for the whole process: whichever element first falls back to the default font,
    // through GetFont or GetFontAndMaterial, uses up the first look.
    static bool fetched = false;
    TextRendering::Font* font = TextMeshGenerator::GetDefaultFont();
    if (first != nullptr)
        *first = !fetched;
    if (!fetched)
    {
        fetched = true;
        if (font == nullptr)
            LogString("Couldn't load default font!");
        else if (font->GetMaterial() == nullptr)
            LogString("Couldn't load default font material!");
    }
    return font;
}

Vector3f PositionOf(const GUIText& text)
{
    const Transform* transform = text.GetGameObject().QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F);
}
} // namespace

// Text, rich text, colour, font, material, font size and style are not touched here.
void GUIText::Reset()
{
    Super::Reset();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0F;
    m_TabSize = 4.0F;
    m_PixelOffset = Vector2f(0.0F, 0.0F);
}

TextRendering::Font* GUIText::GetFont() const
{
    if (TextRendering::Font* font = m_Font)
        return font;
    return DefaultGUIFont();
}

// Tries the element's own pair, then its font with that font's material, and only then the default
// font. Each half is filled in separately at the end, so an element's font without a material
// borrows the default font's.
std::pair<TextRendering::Font*, Material*> GUIText::GetFontAndMaterial() const
{
    TextRendering::Font* font = m_Font;
    Material* material = m_Material;
    if (font != nullptr && material != nullptr)
        return {font, material};
    if (font != nullptr)
        if (Material* fontMaterial = font->GetMaterial())
            return {font, fontMaterial};
    bool first = false;
    TextRendering::Font* fallback = DefaultGUIFont(&first);
    Material* fallbackMaterial = fallback != nullptr ? fallback->GetMaterial() : nullptr;
    // The first look gives nothing when the default font or its material is missing; later ones
    // take what there is (a material of the element's own draws with the default font).
    if (first && fallbackMaterial == nullptr)
        return {nullptr, nullptr};
    return {font != nullptr ? font : fallback, material != nullptr ? material : fallbackMaterial};
}

void GUIText::SetMaterial(Material* material)
{
    // Id 0 clears the reference, after which GetFontAndMaterial falls back to the font's material.
    m_Material = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
}

TextMeshGenerator* GUIText::RequestLayout(TextRendering::Font& font) const
{
    // The 0 is the wrap width and the 1 the pixels per point. Every layout field is passed on each
    // call, so a field changed by a script counts from the next request.
    return TextMeshGenerator::Get(TextToUTF16(m_Text.c_str(), m_Text.size()), &font.GetImpl(), m_Anchor, m_Alignment,
                                  0.0F, m_TabSize, m_LineSpacing, m_RichText, m_PixelCorrect, m_Color, 1.0F, m_FontSize,
                                  m_FontStyle);
}

// Mesh units to viewport units. With a pixel scale of 0.1 and a transform scale of 1, x is 0.05 *
// 0.1 = 0.005, so a text 40 units wide covers 0.2 of the viewport.
Vector2f GUIText::ViewportScale(const TextRendering::Font& font) const
{
    const Transform* transform = GetGameObject().QueryComponent<Transform>();
    const Vector3f k = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0F, 1.0F, 1.0F);
    const float u = font.GetImpl().m_PixelScale;
    return Vector2f(0.05F * u * k.x, -0.05F * u * k.y);
}

void GUIText::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    if (m_Text.empty() || !IsGfxDevice())
        return;
    const auto [font, material] = GetFontAndMaterial();
    if (font == nullptr || material == nullptr)
        return;
    TextMeshGenerator* entry = RequestLayout(*font);
    // All early returns come before the device's matrices are touched.
    if (entry == nullptr || entry->mesh == nullptr || entry->mesh->GetVertexCount() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);
    Vector2f o = entry->GetAnchorOffset();
    o.x += entry->GetAlignmentShift();
    const Vector3f p = PositionOf(*this);
    Matrix4x4f view, scale, shift;
    if (m_PixelCorrect)
    {
        // Only the rectangle's size is used: positions count from the camera's own corner.
        LoadPixelMatrix(Rectf(0.0F, 0.0F, cameraRect.width, cameraRect.height), device, true);
        // Adding a half before floor rounds to the nearest pixel: 0.5 * 800 + 10.2 gives 410.2,
        // then 410.7, then 410. GetScreenRect must round the same way.
        const float px = std::floor(p.x * cameraRect.width + m_PixelOffset.x + 0.5F);
        const float py = std::floor(p.y * cameraRect.height + m_PixelOffset.y + 0.5F);
        view.SetTranslate(Vector3f(px, py, 0.0F));
        scale.SetScale(Vector3f(1.0F, -1.0F, 1.0F));
        shift.SetTranslate(Vector3f(o.x, -o.y, 0.0F));
        // Applied right to left: offset, flip, then move. The mesh's y runs downwards and the
        // view's upwards, so with py 300 and o.y 20 a vertex at y 12 becomes -8, then 8, and lands
        // at 308.
        view = view * scale * shift;
    }
    else
    {
        Matrix4x4f projection;
        // The unit square as projection makes p a viewport position, whatever the camera's size in
        // pixels.
        projection.SetOrtho(0.0F, 1.0F, 0.0F, 1.0F, -1.0F, 100.0F);
        device.SetProjectionMatrix(projection);
        const Vector2f s = ViewportScale(*font);
        // The offset is in mesh units, so it is scaled before it joins the position. s.y is
        // negative, hence the minus: with s.y -0.005 an o.y of 20 raises the text by 0.1.
        view.SetTranslate(Vector3f(p.x + s.x * o.x, p.y - s.y * o.y, 0.0F));
        scale.SetScale(Vector3f(s.x, s.y, 1.0F));
        view = view * scale;
    }
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // The cache's mesh has no renderer to upload it.
    if (entry->mesh->NeedsUpload())
        entry->mesh->CreateMesh();
    // A pass that yields no channels is skipped; the remaining ones still draw.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPassSlow(pass, context))
            DrawUtil::DrawTextMeshRaw(*channels, *entry->mesh, TextMeshGenerator::GetDefaultVertexFormat());
}

// The result is in pixels of the whole screen, with y upwards, and the camera rectangle is not
// consulted. No material is needed, so a text that cannot be drawn may still have a rectangle.
Rectf GUIText::GetScreenRect(const Rectf&)
{
    TextRendering::Font* font = m_Text.empty() ? nullptr : GetFont();
    if (font == nullptr)
        return Rectf(0.0F, 0.0F, 0.0F, 0.0F);
    const TextMeshGenerator* entry = RequestLayout(*font);
    if (entry == nullptr)
        return Rectf(0.0F, 0.0F, 0.0F, 0.0F);
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager both sizes are 0: a pixel-correct rectangle then rests on the pixel
    // offset alone, and the other kind shrinks to nothing.
    const float W = screen != nullptr ? float(screen->GetWidth()) : 0.0F;
    const float H = screen != nullptr ? float(screen->GetHeight()) : 0.0F;
    const float w = entry->bounds.width, h = entry->bounds.height;
    const Vector2f o = entry->GetAnchorOffset();
    const Vector3f p = PositionOf(*this);
    if (m_PixelCorrect)
    {
        const float px = std::floor(W * p.x + m_PixelOffset.x + 0.5F);
        const float py = std::floor(H * p.y + m_PixelOffset.y + 0.5F);
        // The text hangs down from its top edge, while a rectangle starts at its bottom: with py
        // 300, o.y 0 and h 20 it spans 280 to 300.
        return Rectf(px + o.x, py + o.y - h, w, h);
    }
    const Vector2f s = ViewportScale(*font);
    Rectf r((p.x + s.x * o.x) * W, (p.y - s.y * o.y) * H, w * s.x * W, h * s.y * H);
    // A negative s.y measures the height downwards from the top. At H 600, p.y 0.5, o.y 0, s.y
    // -0.005 and h 20, y is 300 and the height -60, which becomes y 240 and height 60.
    if (r.height < 0.0F)
    {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap pass deals with object references alone, so any new PPtr field must be added here as
    // well as below.
    if constexpr (PPtrDetail::IsRemapTransfer<TransferFunction>)
    {
        transfer.Transfer(m_Font, "m_Font");
        transfer.Transfer(m_Material, "m_Material");
        return;
    }
    transfer.Transfer(m_Text, "m_Text");
    // The text's length varies; aligning after it puts the next field on a fixed boundary. The two
    // 16-bit fields that follow fill four bytes together.
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}
} // namespace TextRenderingPrivate
