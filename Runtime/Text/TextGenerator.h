#pragma once
// Lays out one UTF-16 text in one dynamic font: a quad of four vertices per character (six indices
// for visible glyphs), a cursor position and an advance per character, a record per line, and the
// bounds. y grows downwards from the top of the first line; each line starts at, is centred on or
// ends at x = 0 according to the alignment. Construct, Setup, ProcessString, read the outputs.
// With rich text, markup tags (see RichTextMarkup.h) change the style, colour, size and material
// of what follows them and place inline images; their own characters become invisible quads.
// Main thread only (it requests glyphs into the font's atlas).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/UI/UIVertex.h"

namespace TextRenderingPrivate
{
class FontImpl;

struct TextLineInfo
{
    int startCharIdx;
    int height;
    float topY;
};

struct TextGeneratorSettings
{
    ColorRGBA32 color;
    int fontSize = 0; // 0: the font's own size
    Vector2f extents; // x: wrap width (wraps when above 0), y: vertical limit
    int fontStyle = 0;
    float lineSpacing = 1.0F;
    int alignment = 0; // 0 left, 1 centre, 2 right
    int tabSize = 4;
    bool pixelCorrect = false;
    float pixelsPerPoint = 1.0F;
    float sizeScale = 1.0F;
    bool generateOutOfBounds = false;
    bool richText = false;
    float sizeTagScale = 1.0F; // factor on sizes given in markup
    bool alignByGeometry = false;
};

// Kerning pairs by size, remembered across layouts in one font: the tries of a best-fit search lay
// one text out again and again. It holds values only, no glyph records (which a later Setup may
// move). Main thread, as the layouts.
class KerningMemo
{
public:
    KerningMemo();
    ~KerningMemo();
    struct Slots;
    std::unique_ptr<Slots> m_Slots;
};

class NativeTextGenerator
{
public:
    // vertices must hold at least 4 x (text length + 1) entries; it bounds the characters laid out.
    NativeTextGenerator(const std::u16string& text, FontImpl& font, const TextGeneratorSettings& settings,
                        std::vector<UI::UIVertex>& vertices);
    ~NativeTextGenerator();
    bool Setup();
    // flags collects what the font could not give: bit 0 a size, bit 1 a style (never cleared).
    bool ProcessString(uint32_t* flags = nullptr);
    Rectf GetBounds() const;
    // Looks kerning up in memo (kept by the caller, for layouts in this generator's font only)
    // instead of a table of this generator's own.
    void ShareKerning(KerningMemo& memo) { m_SharedKerning = &memo; }

    const std::vector<uint16_t>& GetIndices(int material = 0) const { return m_Indices[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    const std::vector<TextFormatChange>& GetFormatChanges() const { return m_Changes; }
    const std::vector<float>& GetCharacterSizes() const { return m_CharSizes; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const std::vector<float>& GetAdvances() const { return m_Advances; }
    const std::vector<TextLineInfo>& GetLines() const { return m_Lines; }
    int GetVertexCount() const { return m_VertexPos; }
    int GetCharacterCount() const { return m_CharacterCount; }
    float GetMaxLineWidth() const { return m_MaxLineWidth; }
    bool Fits() const { return m_Fits; }

private:
    float Snap(float v) const;
    float ScaledMetric(float metric, int size) const;
    void WriteQuadAtPen(int i);
    void MoveChars(int from, int to, float dx, float dy);
    void AlignLine(int start, int last, int lastMoved);
    bool RegisterLine(int start, int end, int i, float& offset);
    bool WordWrap(int i);
    bool Glyph(int i, uint16_t c);
    void Space(int i);
    bool Tab(int i);
    bool LineBreak(int i);
    bool ApplyFormatChanges(int& i);
    bool Image(int i, const TextFormatChange& change);
    void AddQuadIndices(int i);
    // The font's glyph record and kerning for a character at the current size and style,
    // remembered for the rest of the layout (the atlas changes only in Setup); the glyph's
    // lookup flags join the caller's when asked.
    const CharacterInfo* LookUpGlyph(uint16_t c, bool collectFlags);
    float LookUpKerning(uint16_t left, uint16_t right);
    int CurrentSize() const { return m_Format.Current().size; }
    unsigned CurrentStyle() const { return unsigned(m_Format.Current().style); }

    std::u16string m_Text;
    FontImpl& m_Font;
    TextGeneratorSettings m_Settings;
    std::vector<UI::UIVertex>& m_Vertices;
    int m_Size = 0; // effective size
    std::vector<TextFormatChange> m_Changes;
    size_t m_NextChange = 0;
    FormatStack m_Format;
    int m_MaterialCount = 1;
    uint32_t* m_Flags = nullptr;

    std::vector<uint16_t> m_Indices[8];
    std::vector<Vector2f> m_CursorPositions;
    std::vector<float> m_Advances;
    std::vector<float> m_CharSizes;
    std::vector<TextLineInfo> m_Lines;
    float m_MinY = 3.4028235e38F, m_MaxY = 0.0F, m_MaxLineWidth = 0.0F;
    bool m_Fits = true;

    float m_PenX = 0.0F, m_PenY = 0.0F;
    int m_PrevChar = -1;
    int m_LineStart = 0, m_WordStart = 0, m_LastWordEnd = -1;
    float m_LineWidth = 0.0F, m_WordWidth = 0.0F, m_WordStartX = 0.0F;
    int m_SpaceRun = 0;
    int m_CharacterCount = 0;
    int m_TabWidth = 0;
    float m_PrevDescent = 0.0F;
    int m_VertexPos = 0;
    int m_TextureWidth = 0, m_TextureHeight = 0;

    struct LookUps;
    std::unique_ptr<LookUps> m_LookUps;
    KerningMemo m_OwnKerning;
    KerningMemo* m_SharedKerning = nullptr;
};
} // namespace TextRenderingPrivate
