#pragma once
// The native object behind a script's TextGenerator: one population lays a UTF-8 text out in a
// font with the script's settings, places it in a rectangle by its extents, anchor and pivot, flips
// it to y-up and keeps the vertices (four per character and one end quad), the characters' cursor
// positions and the lines for the script to read. With best fit the size is searched between the
// minimum and maximum, the largest whole pixel size at which the text fits. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/UI/UIVertex.h"

namespace TextRenderingPrivate
{
class FontImpl;

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
struct UILineInfo
{
    int startCharIdx;
    int height;
    float topY;
};

struct TextPopulation
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    float scaleFactor = 1.0F;
    float lineSpacing = 1.0F;
    int fontStyle = 0;
    int verticalOverflow = 0;   // 0 truncate, 1 overflow
    int horizontalOverflow = 0; // 0 wrap, 1 overflow
    bool updateBounds = false;
    int anchor = 0;
    Vector2f extents;
    Vector2f pivot;
    bool generateOutOfBounds = false;
    bool richText = false;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 0;
    int resizeTextMaxSize = 0;
    bool alignByGeometry = false;
};

class ScriptingTextGenerator
{
public:
    // Populates from text (UTF-8, up to its first zero byte) in font; a null font sets error bit 4
    // and leaves the results as they were, invalid.
    void GetStringRenderInfo(const std::string& text, FontImpl* font, const TextPopulation& settings,
                             uint32_t* error);
    // The placement of bounds R inside extents E for the anchor and pivot, rounded when asked.
    static Vector2f GetTextOffset(const Vector2f& extents, const Rectf& bounds, int anchor, const Vector2f& pivot,
                                  bool round);
    // Room for n characters and the end quad (4 n + 4 vertices): vertices added are default vertices
    // (white, normal (0, 0, -1), tangent (1, 0, 0, -1)), those kept keep their contents.
    void InitVerts(size_t n);
    void InitCharAndLineInfo(size_t lineCount, size_t characterCount);

    bool IsValid() const { return m_Valid; }
    int GetVertexCount() const { return m_Valid ? m_VertexCount : 0; }
    int GetCharacterCount() const { return m_Valid ? int(m_Characters.size()) : 0; }
    int GetLineCount() const { return m_Valid ? int(m_Lines.size()) : 0; }
    const std::vector<UI::UIVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<UICharInfo>& GetCharacters() const { return m_Characters; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    Vector2f GetExtents() const { return m_Extents; }
    int GetFontSizeUsedForBestFit() const { return m_FontSizeUsedForBestFit; }
    // The sizes each population laid the text out at, in order (best fit tries several).
    const std::vector<int>& GetGeneratedSizes() const { return m_GeneratedSizes; }

private:
    std::vector<UI::UIVertex> m_Vertices;
    std::vector<UICharInfo> m_Characters;
    std::vector<UILineInfo> m_Lines;
    bool m_Valid = false;
    Vector2f m_Extents;
    int m_VertexCount = 0;
    int m_FontSizeUsedForBestFit = 0;
    std::vector<int> m_GeneratedSizes;
};
} // namespace TextRenderingPrivate
