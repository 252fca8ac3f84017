#pragma once
// GUITexture (persistent class 131): the legacy GUI element that draws one texture, tinted by a
// colour, optionally with fixed-size borders, over a rectangle made from its transform (viewport
// units) and a pixel inset. Main thread only.
//
// It draws through the shared material of "Hidden/Internal-GUITexture" with a property sheet of
// its own holding "_MainTex", built at load, on texture and colour changes and again when the
// texture's size or the master texture limit changes; always as the 16-vertex nine-slice grid.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Lighting/GUIElement.h"
#include "Runtime/Objects/PPtr.h"

class ShaderPropertySheet;
class Texture;

class GUITexture : public GUIElement
{
    TAVLO_DECLARE_OBJECT(GUITexture, GUIElement)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    GUITexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUITexture() override { ThreadedCleanup(); }

    // Borders 0, colour (0.5, 0.5, 0.5, 0.5), pixel inset (0, 0, 0, 0); the texture stays.
    void Reset() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Draws into the camera rectangle's pixels (its own position does not enter) with the device's
    // matrices kept.
    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    // Draws the grid over rect in the current matrices with every pass of the internal shader.
    void DrawGUITexture(const Rectf& rect, ShaderPassContext& context);
    // The draw box: the transform's world position (x, y) less and plus half its lossy scale, times
    // the camera rectangle's size, moved by the inset's position and grown by its size. The
    // rectangle's own position and the transform's z do not enter.
    Rectf GetScreenRect(const Rectf& cameraRect) override;
    Rectf CalculateDrawBox(const Rectf& cameraRect) { return GetScreenRect(cameraRect); }

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }

    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The sheet the element draws with; null before a texture resolved.
    const ShaderPropertySheet* GetSheet() const { return m_Sheet; }

protected:
    void ThreadedCleanup();

private:
    void BuildSheet();
    void ReleaseSheet();

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color = ColorRGBAf(0.5F, 0.5F, 0.5F, 0.5F);
    Rectf m_PixelInset = Rectf(0, 0, 0, 0);
    ShaderPropertySheet* m_Sheet = nullptr;
    int m_CachedTextureWidth = 0;
    int m_CachedTextureHeight = 0;
    int m_CachedMasterTextureLimit = 0;
};
