#include "Runtime/Text/ScriptingTextGenerator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/UI/UIGeometry.h"

namespace TextRenderingPrivate
{
namespace
{
constexpr float kUnbounded = 3.4028235e38F;
// The layout takes at most 16382 characters and reports a longer text as cut off: room for one more
// lets it see and report that, and a script's text of any length holds no more memory than this.
constexpr size_t kMostCharactersRoom = 16383;

// The alignment of an anchor's column: centre for 1, 4, 7, right for 2, 5, 8, else left.
int AlignmentOfAnchor(int anchor)
{
    switch (anchor)
    {
    case 1:
    case 4:
    case 7: return 1;
    case 2:
    case 5:
    case 8: return 2;
    default: return 0;
    }
}

// floor(size x scale) in pixels, at most 500; a size that is not a number is 0.
int PixelSize(float size)
{
    const float s = std::floor(size);
    return std::isnan(s) ? 0 : int(std::clamp(s, -1.0e6F, float(FontImpl::kMaxFontSize)));
}
} // namespace

Vector2f ScriptingTextGenerator::GetTextOffset(const Vector2f& e, const Rectf& r, int anchor, const Vector2f& pivot,
                                               bool round)
{
    float x = 0.0F, y = 0.0F;
    switch (anchor)
    {
    case 1:
    case 4:
    case 7: x = e.x / 2.0F; break;
    case 2:
    case 5:
    case 8: x = e.x; break;
    default: break;
    }
    x -= pivot.x * e.x;
    switch (anchor)
    {
    case 0:
    case 1:
    case 2: y = -r.y; break;
    case 3:
    case 4:
    case 5: y = (e.y - r.height) / 2.0F - r.y; break;
    case 6:
    case 7:
    case 8: y = e.y - (r.y + r.height); break;
    default: break;
    }
    y -= (1.0F - pivot.y) * e.y;
    if (round)
    {
        x = std::floor(x + 0.5F);
        y = std::floor(y + 0.5F);
    }
    return Vector2f(x, y);
}

void ScriptingTextGenerator::InitVerts(size_t n)
{
    m_Vertices.resize(4 * n + 4, UI::DefaultUIVertex());
}

void ScriptingTextGenerator::InitCharAndLineInfo(size_t lineCount, size_t characterCount)
{
    m_Lines.resize(lineCount);
    m_Characters.resize(characterCount);
}

void ScriptingTextGenerator::GetStringRenderInfo(const std::string& text, FontImpl* font,
                                                 const TextPopulation& settings, uint32_t* error)
{
    if (error != nullptr)
        *error = 0;
    m_Valid = false;
    if (font == nullptr)
    {
        if (error != nullptr)
            *error = 4;
        return;
    }
    const Vector2f generation(settings.extents.x * settings.scaleFactor + 0.0001F,
                              settings.extents.y * settings.scaleFactor + 0.0001F);
    int fontSize = settings.fontSize;
    if (fontSize == 0 && font->IsDynamic())
        fontSize = int(font->m_FontSize);
    const bool bestFit = settings.resizeTextForBestFit &&
                         !(settings.horizontalOverflow == 1 && settings.verticalOverflow == 1);
    const int size = PixelSize(float(fontSize) * settings.scaleFactor);
    int low = PixelSize(float(settings.resizeTextMinSize) * settings.scaleFactor);
    int high = PixelSize(float(std::max(settings.resizeTextMinSize, settings.resizeTextMaxSize)) * settings.scaleFactor);
    const int start = bestFit ? (size < low ? low : std::min(size, high)) : size;

    // The text up to its first zero byte, as UTF-16; bytes that are not UTF-8 end it there too.
    const size_t bytes = std::min(text.size(), text.find('\0'));
    const std::u16string text16 = TextToUTF16(text.data(), bytes);

    TextGeneratorSettings layout;
    layout.color = settings.color;
    layout.fontSize = start;
    layout.sizeTagScale = settings.scaleFactor;
    layout.extents = Vector2f(settings.horizontalOverflow == 1 ? kUnbounded : generation.x,
                              settings.verticalOverflow == 1 ? kUnbounded : generation.y);
    layout.richText = settings.richText;
    layout.fontStyle = settings.fontStyle;
    layout.lineSpacing = settings.lineSpacing;
    layout.alignment = AlignmentOfAnchor(settings.anchor);
    layout.tabSize = 4;
    layout.pixelCorrect = true;
    layout.pixelsPerPoint = 1.0F;
    layout.generateOutOfBounds = settings.generateOutOfBounds;
    layout.alignByGeometry = settings.alignByGeometry;
    m_GeneratedSizes.clear();
    // A binary search over whole pixel sizes: the largest at which the text fits, down to the
    // minimum. At size 0 (the font's own) every layout is the same, so one stands for them all.
    std::unique_ptr<NativeTextGenerator> kept;
    // The tries lay one text out in one font: a pair's kerning at a size is looked up once.
    KerningMemo kerning;
    int current = start;
    bool fits = false;
    for (;;)
    {
        if (kept == nullptr || start != 0)
        {
            // Room for every character and the end of the text before each try; the array keeps its
            // memory, so only vertices beyond the last population's count are made.
            InitVerts(std::min(bytes, kMostCharactersRoom));
            layout.sizeScale = start != 0 ? float(current) / float(start) : 1.0F;
            kept = std::make_unique<NativeTextGenerator>(text16, *font, layout, m_Vertices);
            kept->ShareKerning(kerning);
            kept->Setup();
            fits = kept->ProcessString(error);
            m_GeneratedSizes.push_back(start != 0 ? current : 0);
        }
        if (!bestFit || low >= high)
            break;
        if (fits)
            low = current;
        else
            high = current - 1;
        current = (low + high + 1) / 2;
    }
    m_FontSizeUsedForBestFit = current;
    NativeTextGenerator& generator = *kept;

    const Rectf bounds = generator.GetBounds();
    m_Extents = Vector2f(settings.horizontalOverflow == 1 && settings.updateBounds ? bounds.width : generation.x,
                         settings.verticalOverflow == 1 && settings.updateBounds ? bounds.height : generation.y);
    const Vector2f offset = GetTextOffset(m_Extents, bounds, settings.anchor, settings.pivot, true);
    m_VertexCount = generator.GetVertexCount();
    for (int i = 0; i < m_VertexCount; ++i)
    {
        Vector3f& p = m_Vertices[size_t(i)].position;
        p.x += offset.x;
        p.y = -(p.y + offset.y);
    }
    const std::vector<Vector2f>& cursors = generator.GetCursorPositions();
    const std::vector<float>& advances = generator.GetAdvances();
    const std::vector<TextLineInfo>& lines = generator.GetLines();
    InitCharAndLineInfo(lines.size(), cursors.size());
    for (size_t i = 0; i < cursors.size(); ++i)
        m_Characters[i] = UICharInfo{Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y)),
                                     i < advances.size() ? advances[i] : 0.0F};
    for (size_t i = 0; i < lines.size(); ++i)
        m_Lines[i] = UILineInfo{lines[i].startCharIdx, lines[i].height, -(lines[i].topY + offset.y)};
    m_Vertices.resize(size_t(m_VertexCount));
    m_Valid = true;
}
} // namespace TextRenderingPrivate
