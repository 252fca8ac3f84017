#pragma once
// The cache of laid-out text meshes that text meshes, GUI text and the immediate-mode GUI draw
// frame after frame: Get returns the entry of one text with one font and one set of layout
// settings, laying the text out only when no entry matches. Entries not asked for during the last
// five rendered frames go at GarbageCollect; Flush drops all of them when fonts change. An entry
// also answers where a character's cursor lies and which character lies under a point.
// Main thread only; the cache is not locked.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

class Mesh;
class MeshVertexFormat;
class DefaultMeshVertexFormat;

namespace TextRendering
{
class Font;

// What consumers read of an entry.
struct TextMeshGenerator
{
    Mesh* mesh = nullptr; // owned, hidden; made by the first generation
    int font = 0;         // instance identifier of the font
    Rectf bounds;         // the layout's bounds, y-down
    int anchor = 0;       // 0-8: upper left ... lower right
    bool pixelCorrect = false;
};
} // namespace TextRendering

namespace TextRenderingPrivate
{
class FontImpl;

// UTF-8 text as UTF-16, up to its first zero byte (bytes that are not UTF-8 end it there too).
std::u16string TextToUTF16(const char* text, size_t bytes);

class TextMeshGenerator : public TextRendering::TextMeshGenerator
{
public:
    // The entry for the request (it belongs to the cache until the next GarbageCollect or Flush);
    // null when there is no font and no built-in "Arial.ttf". An anchor of 9 matches any anchor
    // and alignment; alignment 3 takes the anchor's column.
    static TextMeshGenerator* Get(const std::u16string& text, FontImpl* font, int anchor, int alignment,
                                  float wrapWidth, float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
                                  ColorRGBA32 color, float pixelsPerPoint, int fontSize, int fontStyle);
    // Destroys the entries last asked for more than five rendered frames ago.
    static void GarbageCollect();
    // Destroys every entry.
    static void Flush();
    static size_t GetCacheSize();
    // The built-in "Arial.ttf" that requests, text meshes and GUI texts without a font use: fetched
    // from the built-in resources once and kept while it lives; null when there is none.
    static TextRendering::Font* GetDefaultFont();
    // The format of text meshes: position, colour, first texture coordinate.
    static MeshVertexFormat* GetVertexFormat();
    static const DefaultMeshVertexFormat& GetDefaultVertexFormat();

    // Where the layout's origin goes so that the text sits in the rectangle by the anchor.
    Vector2f GetTextOffset(const Rectf& rect) const;
    // Where the layout's origin goes so that the anchor point of the text sits at (0, 0): the text
    // offset of (0, 0, -w, 2h) for bounds w wide and h high (y down).
    Vector2f GetAnchorOffset() const;
    // What undoes the alignment's shift of the lines: w/2 for centred and w for right-aligned text
    // (the half width rounded first when pixel correct).
    float GetAlignmentShift() const;
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;
    int GetLastUsedFrame() const { return m_LastUsed; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }

    ~TextMeshGenerator();
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

private:
    TextMeshGenerator() = default;
    void Generate(FontImpl& font);
    static void Unindex(const TextMeshGenerator& entry);
    FontImpl* ResolveFont() const;

    int m_Alignment = 0;
    float m_WrapWidth = 0.0F;
    float m_LineSpacing = 1.0F;
    float m_TabSize = 4.0F;
    bool m_RichText = false;
    int m_FontSize = 0;
    float m_PixelsPerPoint = 1.0F;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color;
    std::u16string m_Text;
    std::vector<Vector2f> m_CursorPositions;
    int m_LastUsed = 0;
    int m_MeshID = 0;    // destroyed only while still alive
    uint64_t m_Hash = 0; // of the keys other than anchor and alignment
};
} // namespace TextRenderingPrivate
