#pragma once
// GUIText (persistent class 132): the legacy screen-space text element that every camera's GUI
// layer draws over the scene and hit-tests. Its transform places it in viewport units, optionally
// snapped to whole pixels with a pixel offset. Each draw fetches the laid-out mesh from the text
// mesh cache and draws it with the element's material, pass after pass; it keeps no mesh of its
// own. Main thread only.
#include <cstdint>
#include <utility>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Lighting/GUIElement.h"
#include "Runtime/Objects/PPtr.h"

class Material;

namespace TextRendering
{
class Font;
}

namespace TextRenderingPrivate
{
class TextMeshGenerator;

class GUIText : public GUIElement
{
    TAVLO_DECLARE_OBJECT(GUIText, GUIElement)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    GUIText(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode) {}
    ~GUIText() override { ThreadedCleanup(); }

    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // m_Font when it can be had, else the built-in "Arial.ttf".
    TextRendering::Font* GetFont() const;
    // The font and material to draw with, either null when none can be had.
    std::pair<TextRendering::Font*, Material*> GetFontAndMaterial() const;
    Material* GetMaterial() const { return GetFontAndMaterial().second; }
    void SetMaterial(Material* material);
    void SetFont(PPtr<TextRendering::Font> font) { m_Font = font; }

    // Read and written directly by the scripts; the next draw uses them.
    core::string m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0F;
    float m_TabSize = 4.0F;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset = Vector2f(0.0F, 0.0F);
    int m_FontSize = 0;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    PPtr<TextRendering::Font> m_Font;
    PPtr<Material> m_Material;

protected:
    void ThreadedCleanup() {}

private:
    TextMeshGenerator* RequestLayout(TextRendering::Font& font) const;
    // The x and y view scales of drawing without pixel correction (y negative).
    Vector2f ViewportScale(const TextRendering::Font& font) const;
};
} // namespace TextRenderingPrivate
