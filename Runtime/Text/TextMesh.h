#pragma once
// TextMesh (persistent class 102): shows a string as geometry in the scene. It asks the text mesh
// cache for the laid-out mesh, copies it into a mesh of its own scaled to world units, flipped to
// y-up and moved by the anchor, and hands that mesh to the game object's MeshRenderer, whose first
// material defaults to the font's. A setter that changes a value rebuilds the mesh at once; nothing
// is rebuilt per frame. Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;

namespace TextRendering
{
class Font;
}

namespace TextRenderingPrivate
{
class TextMesh : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(TextMesh, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TextMesh(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~TextMesh() override { ThreadedCleanup(); }

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // m_Font when it can be had, else the built-in "Arial.ttf" (null without built-in resources).
    TextRendering::Font* GetFont() const;
    Mesh* GetMesh();
    void ApplyToMesh();
    void SetupMeshRenderer();

    const core::string& GetText() const { return m_Text; }
    void SetText(const core::string& text);
    PPtr<TextRendering::Font> GetFontReference() const { return m_Font; }
    void SetFont(PPtr<TextRendering::Font> font);
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size);
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style);
    int16_t GetAlignment() const { return m_Alignment; }
    void SetAlignment(int16_t alignment);
    int16_t GetAnchor() const { return m_Anchor; }
    void SetAnchor(int16_t anchor);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetOffsetZ(float offset);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float size);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size);
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);

    // How many times the mesh was rebuilt, for the tests.
    int GetRebuildCount() const { return m_RebuildCount; }

protected:
    void ThreadedCleanup() {}

private:
    Mesh* CreateMeshIfNeeded();

    core::string m_Text;
    PPtr<TextRendering::Font> m_Font;
    float m_OffsetZ = 0.0F;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0F;
    float m_LineSpacing = 1.0F;
    float m_TabSize = 4.0F;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_RichText = true;
    Mesh* m_Mesh = nullptr;
    int m_MeshID = 0; // destroyed only while still alive
    int m_RebuildCount = 0;
};

} // namespace TextRenderingPrivate
