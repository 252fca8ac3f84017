/*
 * Turns a text into positioned quads by walking it once with a pen. Setup reads the markup, has
 * the font cache the glyphs and sizes the per-character arrays; ProcessString then hands each
 * character to the handler for its kind, and a last, added line feed closes the final line.
 * Characters are first placed relative to the previous baseline; when a line ends, AlignLine
 * shifts it sideways and RegisterLine moves it down, once its largest size is known. Character i
 * owns vertices 4i to 4i + 3, visible or not, and the index lists and MoveChars depend on that. A
 * handler that returns false ends the layout.
 */
#include "Runtime/Text/TextGenerator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Textures/Texture.h"

namespace TextRenderingPrivate
{
namespace
{
// 16382 quads plus the end-of-text quad is the most a 16-bit index can reach.
constexpr int kMaxCharacters = 16382;
// Must match the length of the m_Indices array. Setup brings material numbers into this range, so
// AddQuadIndices can index the array unchecked.
constexpr int kMaxMaterials = 8;
} // namespace

// The text and the settings are copied, but the font and the vertices are held by reference and
// must outlive the generator. The effective size is rounded to the nearest integer: 13 at a scale
// of 1.5 is 19.5 and becomes 20.
NativeTextGenerator::NativeTextGenerator(const std::u16string& text, FontImpl& font,
                                         const TextGeneratorSettings& settings, std::vector<UI::UIVertex>& vertices)
    : m_Text(text), m_Font(font), m_Settings(settings), m_Vertices(vertices), m_Format(TextFormat())
{
    const float base = settings.fontSize != 0 ? float(settings.fontSize) : font.m_FontSize;
    // A script's sizes are held inside 32 bits before they become the integer size.
    const float size = std::floor(base * settings.sizeScale + 0.5F);
    // NaN needs its own test: clamp would hand it back, and converting it to int is undefined.
    m_Size = std::isnan(size) ? 0 : int(std::clamp(size, -1.0e6F, 1.0e6F));
    TextFormat format;
    format.style = settings.fontStyle;
    format.color = settings.color;
    format.size = m_Size;
    m_Format = FormatStack(format);
}

// Both tables are direct mapped: a slot holds the last key that landed on it.
struct NativeTextGenerator::LookUps
{
    // The whole key is stored because different keys can share a slot. A null info is remembered
    // like a record, so a missing glyph is not requested again while it keeps its slot.
    struct GlyphSlot
    {
        bool used = false;
        uint16_t code = 0;
        int size = 0;
        unsigned style = 0;
        const CharacterInfo* info = nullptr;
        uint32_t flags = 0;
    };
    GlyphSlot glyphs[512];
};

struct KerningMemo::Slots
{
    struct KerningSlot
    {
        // Needed beside the key, since a fresh slot's key of 0 would otherwise match the pair 0, 0
        // at size 0.
        bool used = false;
        uint64_t key = 0;
        float kerning = 0.0F;
    };
    KerningSlot kerning[2048];
};

// Defined here, where Slots is complete, because unique_ptr needs the full type to delete it. The
// generator's destructor stands here for the same reason.
KerningMemo::KerningMemo() = default;
KerningMemo::~KerningMemo() = default;

NativeTextGenerator::~NativeTextGenerator() = default;

// The key leaves out pixelsPerPoint, which is fixed for the whole layout. The records point into
// the font's data, so nothing may be cached in the font between the first lookup and the last.
const CharacterInfo* NativeTextGenerator::LookUpGlyph(uint16_t c, bool collectFlags)
{
    if (!m_LookUps)
        m_LookUps = std::make_unique<LookUps>();
    const int size = CurrentSize();
    const unsigned style = CurrentStyle();
    // The mask is the table length minus one, so the length must stay a power of two. 'A' (65) at
    // size 20, style 0: 65 ^ 620 = 557, and 557 & 511 gives slot 45.
    LookUps::GlyphSlot& slot = m_LookUps->glyphs[(c ^ (unsigned(size) * 31U) ^ (style * 131U)) & 511U];
    if (!slot.used || slot.code != c || slot.size != size || slot.style != style)
    {
        // Cleared so that bits from the slot's previous key do not carry over.
        slot.flags = 0;
        slot.info = m_Font.GetCharacterInfo(c, size, style, m_Settings.pixelsPerPoint, &slot.flags);
        slot.used = true;
        slot.code = c;
        slot.size = size;
        slot.style = style;
    }
    // Done on a hit as well as on a miss, so a remembered glyph still reports what the font could
    // not give.
    if (collectFlags && m_Flags != nullptr)
        *m_Flags |= slot.flags;
    return slot.info;
}

float NativeTextGenerator::LookUpKerning(uint16_t left, uint16_t right)
{
    // The key holds no font, which is why a shared memo may serve one font only.
    KerningMemo& memo = m_SharedKerning != nullptr ? *m_SharedKerning : m_OwnKerning;
    if (!memo.m_Slots)
        memo.m_Slots = std::make_unique<KerningMemo::Slots>();
    const int size = CurrentSize();
    // Left takes bits 0 to 15, right bits 16 to 31 and the size the upper half, so two different
    // pairs or sizes never share a key, though they may share a slot.
    const uint64_t key = uint64_t(left) | uint64_t(right) << 16 | uint64_t(uint32_t(size)) << 32;
    KerningMemo::Slots::KerningSlot& slot = memo.m_Slots->kerning[(left * 64U + right + unsigned(size) * 7U) & 2047U];
    if (!slot.used || slot.key != key)
    {
        slot.kerning = m_Font.GetKerning(left, right, size);
        slot.used = true;
        slot.key = key;
    }
    return slot.kerning;
}

// Rounds to the nearest whole pixel, halves upwards: 10.3 at 2 pixels per point is 20.6, becomes
// 21 and returns as 10.5. Without pixelCorrect, or when pixelsPerPoint is zero, negative or NaN,
// the value passes unchanged, which also avoids a division by zero.
float NativeTextGenerator::Snap(float v) const
{
    if (!m_Settings.pixelCorrect || !(m_Settings.pixelsPerPoint > 0.0F))
        return v;
    const float p = m_Settings.pixelsPerPoint;
    return std::floor(v * p + 0.5F) / p;
}

// Scales a metric from the font's own size to another: 18 at font size 20 becomes 27 at size 30.
// The target is capped at kMaxFontSize, and a size of 0 on either side leaves the metric as it is.
float NativeTextGenerator::ScaledMetric(float metric, int size) const
{
    const float fontSize = m_Font.m_FontSize;
    if (size == 0 || fontSize == 0.0F)
        return metric;
    return metric * float(std::min(size, FontImpl::kMaxFontSize)) / fontSize;
}

// Call once, before ProcessString. The markup is read first because the caching below needs the
// sizes and styles it asks for.
bool NativeTextGenerator::Setup()
{
    if (m_Settings.richText)
        GetFormatString(m_Text, m_Changes);
    m_MaterialCount = 1;
    for (TextFormatChange& change : m_Changes)
    {
        if ((change.flags & kFormatSize) != 0)
        {
            // Markup sizes come from the text: held inside 32 bits before they become integers.
            const float scaled = change.size != 0 ? float(change.size) * m_Settings.sizeTagScale * m_Settings.sizeScale
                                                  : float(m_Size) * m_Settings.sizeTagScale;
            // Truncated, where the constructor rounds: a tag size of 15 scaled by 1.5 gives 22,
            // not 23. A tag without a size starts from m_Size, which already contains sizeScale.
            change.size = std::isnan(scaled) ? 0 : int(std::clamp(std::trunc(scaled), -1.0e9F, 1.0e9F));
        }
        if ((change.flags & (kFormatMaterial | kFormatImage)) != 0)
        {
            if (change.material < 0 || change.material >= kMaxMaterials)
            {
                WarningString(FormatString("Only %d materials are allowed per TextMesh.", kMaxMaterials).c_str());
                change.material = 0;
            }
            // The highest number used plus one, so lists below it may be empty: a text that uses
            // only materials 0 and 3 reports 4.
            m_MaterialCount = std::max(m_MaterialCount, change.material + 1);
        }
    }
    const uint16_t space = 32;
    const float ppp = m_Settings.pixelsPerPoint;
    // The space is cached on its own because its advance sets the tab width even when the text
    // contains no space.
    m_Font.CacheFontForText(&space, 1, m_Size, unsigned(m_Settings.fontStyle), ppp);
    m_Font.CacheFontForText(reinterpret_cast<const uint16_t*>(m_Text.data()), int(m_Text.size()), m_Size,
                            unsigned(m_Settings.fontStyle), &m_Changes, ppp);
    const CharacterInfo* spaceInfo = m_Font.GetCharacterInfo(32, m_Size, unsigned(m_Settings.fontStyle), ppp);
    const float spaceAdvance = spaceInfo != nullptr && spaceInfo->advance != 0.0F ? spaceInfo->advance : 4.0F;
    // A script's tab size is held where the stops below stay inside 32 bits.
    m_TabWidth = int(std::clamp(float(m_Settings.tabSize) * spaceAdvance, -1.0e6F, 1.0e6F));

    // Starts at the largest float so that the first line's top always replaces it.
    m_MinY = 3.4028235e38F;
    m_MaxY = 0.0F;
    m_PrevDescent = 0.0F;
    m_PenX = m_PenY = 0.0F;
    // Four vertices are kept back for the end-of-text quad: 44 vertices leave room for (44 - 4) /
    // 4 = 10 characters. The cap keeps the conversion to int in range.
    const int room = (int(std::min<size_t>(m_Vertices.size(), size_t(1) << 30)) - 4) / 4;
    m_CharacterCount = std::max(0, std::min(int(m_Text.size()), room));
    // 16383 characters would need 65536 vertices, one more than this limit; 16382 need 65532.
    if (4 * int64_t(m_CharacterCount) + 4 > 65535)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharacterCount = kMaxCharacters;
    }
    m_Indices[0].reserve(6 * size_t(m_CharacterCount));
    // The extra entry belongs to the end of the text, where a cursor can stand after the last
    // character.
    m_CursorPositions.assign(size_t(m_CharacterCount) + 1, Vector2f());
    m_Advances.assign(size_t(m_CharacterCount) + 1, 0.0F);
    m_CharSizes.assign(size_t(m_CharacterCount) + 1, 0.0F);
    m_VertexPos = 0;
    m_Fits = true;
    return true;
}

// Gives a character without a shape its four vertices, all at one point, and no indices. Skipping
// them would shift the vertices of the characters that follow.
void NativeTextGenerator::WriteQuadAtPen(int)
{
    for (int k = 0; k < 4; ++k)
        m_Vertices[size_t(m_VertexPos + k)].position = Vector3f(m_PenX, m_PenY, 0.0F);
    m_VertexPos += 4;
}

// Moves the characters from and to, both included, with their vertices and cursors: 2 to 4 covers
// vertices 8 to 19. The end is cut to what exists, both for cursors and for vertices written so
// far.
void NativeTextGenerator::MoveChars(int from, int to, float dx, float dy)
{
    const int last = std::min(to, int(m_CursorPositions.size()) - 1);
    // Nothing moves (the positions are never negative zeros, which adding 0 would turn).
    if (from > last || (dx == 0.0F && dy == 0.0F))
        return;
    const size_t vertexEnd = std::min(size_t(4) * size_t(last + 1), size_t(std::max(m_VertexPos, 0)));
    for (size_t index = size_t(4) * size_t(std::max(from, 0)); index < vertexEnd; ++index)
    {
        m_Vertices[index].position.x += dx;
        m_Vertices[index].position.y += dy;
    }
    for (int k = std::max(from, 0); k <= last; ++k)
    {
        m_CursorPositions[size_t(k)].x += dx;
        m_CursorPositions[size_t(k)].y += dy;
    }
}

// Measures from start to last but moves everything up to lastMoved, so trailing spaces travel with
// the line without affecting its alignment. A line measuring 0 to 100 moves by -50 when centred
// and by -100 when right-aligned.
void NativeTextGenerator::AlignLine(int start, int last, int lastMoved)
{
    if (last < start)
        return;
    float left = m_CursorPositions[size_t(start)].x;
    float right = m_CursorPositions[size_t(last)].x + m_Advances[size_t(last)];
    // Uses the left edge of the first quad and the right edge of the last instead of pen
    // positions, provided the last quad has been written.
    if (m_Settings.alignByGeometry && 4 * last + 1 < m_VertexPos)
    {
        left = m_Vertices[size_t(4 * start)].position.x;
        right = m_Vertices[size_t(4 * last + 1)].position.x;
    }
    float offset;
    switch (m_Settings.alignment)
    {
    case 0:
        offset = left;
        break;
    case 1:
        offset = (left + right) / 2.0F;
        break;
    case 2:
        offset = right;
        break;
    default:
        return;
    }
    // The shift is snapped as one value, so glyphs already on whole pixels stay on them and keep
    // their spacing.
    MoveChars(start, lastMoved, -Snap(offset), 0.0F);
}

// Places characters start to end - 1 at their final height and moves the pen to that baseline.
// offset returns the distance moved, which WordWrap needs for the word it carries over. Returns
// false only when the line passes the vertical limit and must be dropped.
bool NativeTextGenerator::RegisterLine(int start, int end, int i, float& offset)
{
    float largest = 0.0F;
    for (int k = start; k < end && k < int(m_CharSizes.size()); ++k)
        largest = std::max(largest, m_CharSizes[size_t(k)]);
    const int M = int(largest);
    const float ascent = Snap(ScaledMetric(m_Font.m_Ascent, M));
    const float descent = Snap(ScaledMetric(m_Font.m_Descent, M));
    const float spacing = Snap(ScaledMetric(m_Font.m_LineSpacing, M));
    // The first baseline lies one ascent down, which puts the line's top at 0; lineSpacing does
    // not affect it. With ascent 18, descent -5 and spacing 25, a second line of the same size
    // lies (18 + 5) + (25 - 23) = 25 lower.
    if (m_Lines.empty())
        offset = ascent;
    else
        offset = Snap(((ascent - m_PrevDescent) + (spacing - (ascent - descent))) * m_Settings.lineSpacing);
    MoveChars(start, end - 1, 0.0F, offset);
    m_PenY += offset;
    // The descent is subtracted because y grows downwards and a negative descent reaches below the
    // baseline.
    if (m_PenY - descent > m_Settings.extents.y)
    {
        m_Fits = false;
        if (!m_Settings.generateOutOfBounds)
        {
            // The dropped characters leave the index lists too: no triangle may point at them.
            m_VertexPos = std::max(0, m_VertexPos - 4 * (i - start));
            // With start 10 and i 14 the vertex count has fallen from 60 to 44, and indices from
            // 40 upwards are removed.
            const uint16_t firstDropped = uint16_t(std::min(4 * start, 65535));
            for (std::vector<uint16_t>& list : m_Indices)
                list.erase(std::remove_if(list.begin(), list.end(), [&](uint16_t v) { return v >= firstDropped; }),
                           list.end());
            m_CursorPositions.resize(size_t(start));
            m_Advances.resize(size_t(start));
            m_CharSizes.resize(size_t(start));
            return false;
        }
    }
    if (!m_Settings.alignByGeometry)
    {
        m_MinY = std::min(m_MinY, m_PenY - ascent);
        m_MaxY = std::max(m_MaxY, m_PenY - descent);
    }
    else
        for (int k = 4 * start; k < 4 * end && k < m_VertexPos; ++k)
        {
            m_MinY = std::min(m_MinY, m_Vertices[size_t(k)].position.y);
            m_MaxY = std::max(m_MaxY, m_Vertices[size_t(k)].position.y);
        }
    m_PrevDescent = descent;
    // Reads m_LineStart, so callers must move it on only after this call.
    m_Lines.push_back(TextLineInfo{m_LineStart, int(ScaledMetric(m_Font.m_LineSpacing, M)), m_PenY - ascent});
    return true;
}

// Closes the line before the current word and carries that word, up to and including character i,
// to the start of the next. Character i's quad must already be written, but its advance not yet
// added to the pen.
bool NativeTextGenerator::WordWrap(int i)
{
    // If i is itself the line's first character, the line closed here is empty. Its largest size
    // is then 0, and it takes the font's unscaled metrics.
    if (m_WordStart == m_LineStart)
    {
        // One word wider than the line: break it before this character.
        m_WordStart = i;
        m_WordWidth = 0.0F;
        m_WordStartX = m_PenX;
        m_LastWordEnd = i - 1;
        m_Fits = false;
    }
    AlignLine(m_LineStart, m_LastWordEnd, m_WordStart - 1);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_WordStartX);
    float offset = 0.0F;
    if (!RegisterLine(m_LineStart, m_WordStart, i, offset))
        return false;
    // The word was laid out on the old line: if it began at 80 with the pen now at 95, it moves to
    // 0 and the pen to 15.
    MoveChars(m_WordStart, i, -m_WordStartX, offset);
    m_PenX -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_LastWordEnd = m_WordStart;
    m_WordStartX = 0.0F;
    return true;
}

// Writes one visible character. The order matters: kerning moves the pen before the corners are
// taken, the word start is noted before the wrap test, and the advance is added after it, since
// WordWrap may have moved the pen.
bool NativeTextGenerator::Glyph(int i, uint16_t c)
{
    const float ppp = m_Settings.pixelsPerPoint;
    const CharacterInfo* info = LookUpGlyph(c, true);
    Rectf vert, uv;
    bool flipped = false;
    float advance = 0.0F;
    // A glyph the font lacks keeps an advance of 0 and still receives its quad.
    if (info != nullptr)
    {
        vert = info->vert;
        uv = info->uv;
        flipped = info->flipped;
        advance = info->advance * m_Font.m_Tracking;
    }
    advance = Snap(advance);
    m_Advances[size_t(i)] = advance;
    // A glyph without width becomes a flat quad as wide as its advance, so alignment by geometry
    // still sees the room it takes.
    if (vert.width == 0.0F)
    {
        vert.width = advance;
        vert.height = 0.0F;
    }
    // The font's y grows upwards and the layout's downwards, hence the signs: y 15 with height -18
    // gives top -15 and bottom 3.
    float left = Snap(vert.x), right = Snap(vert.x + vert.width);
    float top = Snap(-vert.y), bottom = Snap(-(vert.y + vert.height));
    // After an inline image (previous character 0) there is no pair to kern.
    if (m_PrevChar > 0)
    {
        const float k = Snap(LookUpKerning(uint16_t(m_PrevChar), c));
        m_PenX += k;
        m_LineWidth += k;
        m_WordWidth += k;
    }
    if (m_Font.m_CharacterPadding == 0 && m_TextureWidth > 0 && m_TextureHeight > 0)
    {
        // Half a texel of border keeps bilinear sampling from cutting the glyph's edge.
        const float half = 0.5F / ppp;
        left -= half;
        top -= half;
        right += half;
        bottom += half;
        // One texel in texture coordinates, signed like the rectangle so that a mirrored one also
        // grows outwards. Moving the origin by half and widening by a whole adds half a texel on
        // both sides.
        const float sx = (uv.width >= 0.0F ? 1.0F : -1.0F) / float(m_TextureWidth);
        const float sy = (uv.height >= 0.0F ? 1.0F : -1.0F) / float(m_TextureHeight);
        uv.x -= 0.5F * sx;
        uv.width += sx;
        uv.y -= 0.5F * sy;
        uv.height += sy;
    }
    const ColorRGBA32 color = m_Format.Current().color;
    const Vector2f corners[4] = {Vector2f(m_PenX + left, m_PenY + top), Vector2f(m_PenX + right, m_PenY + top),
                                 Vector2f(m_PenX + right, m_PenY + bottom), Vector2f(m_PenX + left, m_PenY + bottom)};
    Vector2f uv0[4];
    if (!flipped)
    {
        uv0[0] = Vector2f(uv.x, uv.y + uv.height);
        uv0[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
        uv0[2] = Vector2f(uv.x + uv.width, uv.y);
        uv0[3] = Vector2f(uv.x, uv.y);
    }
    else
    {
        // A flipped glyph lies turned in the atlas: going along the quad's top edge changes v
        // instead of u.
        uv0[0] = Vector2f(uv.x + uv.width, uv.y);
        uv0[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
        uv0[2] = Vector2f(uv.x, uv.y + uv.height);
        uv0[3] = Vector2f(uv.x, uv.y);
    }
    for (int k = 0; k < 4; ++k)
    {
        UI::UIVertex& v = m_Vertices[size_t(m_VertexPos + k)];
        v.position = Vector3f(corners[k].x, corners[k].y, 0.0F);
        v.color = color;
        v.uv0 = uv0[k];
    }
    m_VertexPos += 4;
    AddQuadIndices(i);
    if (m_SpaceRun > 0)
    {
        m_SpaceRun = 0;
        m_WordStart = i;
        m_WordStartX = m_PenX;
    }
    // With a limit of 100, a pen at 95 and an advance of 10 reach 105 and wrap.
    if (m_Settings.extents.x > 0.0F && m_PenX + advance > m_Settings.extents.x && !WordWrap(i))
        return false;
    m_WordWidth += advance;
    m_PenX += advance;
    m_LineWidth += advance;
    m_PrevChar = c;
    return true;
}

// Never wraps: spaces may run past the limit, and the next glyph decides. The quad spans the
// advance but gets no indices.
void NativeTextGenerator::Space(int i)
{
    const CharacterInfo* info = LookUpGlyph(32, false);
    const float advance = Snap(info != nullptr ? info->advance * m_Font.m_Tracking : 0.0F);
    for (int k = 0; k < 4; ++k)
        m_Vertices[size_t(m_VertexPos + k)].position =
            Vector3f(k == 1 || k == 2 ? m_PenX + advance : m_PenX, m_PenY, 0.0F);
    m_VertexPos += 4;
    m_Advances[size_t(i)] = advance;
    // Only the first space of a run marks the end of the word before it.
    if (m_SpaceRun == 0)
        m_LastWordEnd = i - 1;
    ++m_SpaceRun;
    m_LineWidth += advance;
    m_WordWidth = 0.0F;
    m_PenX += advance;
}

// Moves the pen to the next multiple of the tab width, always past the current one: with width 40,
// a pen at 50 goes to 80 and a pen at 80 to 120.
bool NativeTextGenerator::Tab(int i)
{
    if (m_SpaceRun == 0)
        m_LastWordEnd = i;
    ++m_SpaceRun;
    // A tab width of 0 has its next stop at 0.
    float steps = m_TabWidth == 0 ? -1.0F : std::floor(m_PenX / float(m_TabWidth));
    if (std::isnan(steps))
        steps = -1.0F;
    const int64_t n = int64_t(std::clamp(steps, -1.0e6F, 1.0e6F)) + 1;
    const float stop = Snap(float(int64_t(m_TabWidth) * n));
    // Must be taken before the pen moves, as it is the distance still to go.
    m_Advances[size_t(i)] = stop - m_PenX;
    m_LineWidth = stop;
    m_PenX = stop;
    WriteQuadAtPen(i);
    m_WordWidth = 0.0F;
    if (m_Settings.extents.x > 0.0F && float(int64_t(m_TabWidth) * n) > m_Settings.extents.x)
        return WordWrap(i);
    return true;
}

// Ends the line at character i, which counts as part of it, so an empty line still gets a height
// from the line feed's size. RegisterLine has already moved the pen down; only x returns to 0
// here.
bool NativeTextGenerator::LineBreak(int i)
{
    WriteQuadAtPen(i);
    m_Advances[size_t(i)] = 0.0F;
    AlignLine(m_LineStart, i - 1, i);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_LineWidth);
    float offset = 0.0F;
    if (!RegisterLine(m_LineStart, i + 1, i, offset))
        return false;
    m_PenX = 0.0F;
    m_LineWidth = 0.0F;
    m_SpaceRun = 0;
    m_LastWordEnd = m_WordStart = m_LineStart = i + 1;
    return true;
}

// Two triangles that share the corner b: character 3 gives 13, 14, 12 and 14, 15, 12. The list is
// chosen by the material in force.
void NativeTextGenerator::AddQuadIndices(int i)
{
    const uint16_t b = uint16_t(4 * i);
    std::vector<uint16_t>& list = m_Indices[size_t(m_Format.Current().material)];
    list.push_back(uint16_t(b + 1));
    list.push_back(uint16_t(b + 2));
    list.push_back(b);
    list.push_back(uint16_t(b + 2));
    list.push_back(uint16_t(b + 3));
    list.push_back(b);
}

// Stands the image on the baseline, as tall as the current text size, and treats it like a letter
// for word wrapping. It fills the per-character arrays itself, because ProcessString never reaches
// the character that carries it.
bool NativeTextGenerator::Image(int i, const TextFormatChange& change)
{
    float h = Snap(float(CurrentSize()));
    if (h == 0.0F)
        h = Snap(m_Font.m_FontSize != 0.0F ? m_Font.m_FontSize : m_Font.m_Ascent);
    // An image of height 0 has no shape to keep: it is 0 wide.
    const float w = change.imageHeight != 0.0F ? Snap(change.imageWidth / change.imageHeight * h) : 0.0F;
    const Vector2f corners[4] = {Vector2f(m_PenX, m_PenY - h), Vector2f(m_PenX + w, m_PenY - h),
                                 Vector2f(m_PenX + w, m_PenY), Vector2f(m_PenX, m_PenY)};
    const float x = change.imageX, y = change.imageY, width = change.imageWidth, height = change.imageHeight;
    const Vector2f uv0[4] = {Vector2f(x, y + height), Vector2f(x + width, y + height), Vector2f(x + width, y),
                             Vector2f(x, y)};
    for (int k = 0; k < 4; ++k)
    {
        UI::UIVertex& v = m_Vertices[size_t(m_VertexPos + k)];
        v.position = Vector3f(corners[k].x, corners[k].y, 0.0F);
        v.color = m_Format.Current().color;
        v.uv0 = uv0[k];
    }
    m_VertexPos += 4;
    AddQuadIndices(i);
    m_CursorPositions[size_t(i)] = Vector2f(m_PenX, m_PenY);
    m_Advances[size_t(i)] = w;
    m_CharSizes[size_t(i)] = h;
    if (m_SpaceRun > 0)
    {
        m_SpaceRun = 0;
        m_WordStart = i;
        m_WordStartX = m_PenX;
    }
    if (m_Settings.extents.x > 0.0F && m_PenX + w > m_Settings.extents.x && !WordWrap(i))
        return false;
    m_WordWidth += w;
    m_PenX += w;
    m_LineWidth += w;
    m_PrevChar = 0;
    return true;
}

// Applies the changes that start at or before i and moves i past their tags, so adjacent tags are
// used up in one call. i never passes m_CharacterCount.
bool NativeTextGenerator::ApplyFormatChanges(int& i)
{
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].startPosition <= i)
    {
        const TextFormatChange& change = m_Changes[m_NextChange++];
        // Pushed before the image is written, which takes its material, colour and size from the
        // current format.
        m_Format.PushFormat(change);
        const int p = i;
        // Only characters laid out can carry an image: a cut-off text ends before its tag.
        if ((change.flags & (kFormatImage | kFormatClosing)) == kFormatImage && i < m_CharacterCount)
        {
            if (!Image(i, change))
                return false;
            // The image uses the quad of the tag's first character: a tag of length 10 at 4 puts
            // it at 4 and fills 5 to 13 below.
            ++i;
        }
        // The rest of the tag's characters: invisible quads at the pen.
        for (; i < int64_t(p) + change.length && i < m_CharacterCount; ++i)
        {
            WriteQuadAtPen(i);
            m_CursorPositions[size_t(i)] = Vector2f(m_PenX, m_PenY);
            m_Advances[size_t(i)] = 0.0F;
            m_CharSizes[size_t(i)] = 0.0F;
        }
    }
    return true;
}

// Runs once per generator, since the position in the format changes is never reset. The result is
// also false when the layout finished but a word had to be broken or a line passed the vertical
// limit.
bool NativeTextGenerator::ProcessString(uint32_t* flags)
{
    m_Flags = flags;
    // The atlas keeps its size while the text is laid out.
    const Texture2D* texture = m_Font.GetTexture();
    m_TextureWidth = texture != nullptr ? texture->GetDataWidth() : 0;
    m_TextureHeight = texture != nullptr ? texture->GetDataHeight() : 0;
    // A cursor stands the current size's ascent above the pen: worked out again when the size changes.
    int ascentSize = 0;
    float ascent = Snap(ScaledMetric(m_Font.m_Ascent, ascentSize));
    for (int i = 0; i <= m_CharacterCount; ++i)
    {
        if (!ApplyFormatChanges(i))
            return false;
        const int size = CurrentSize();
        // Read after the format changes, which may have altered both the size and i.
        m_CharSizes[size_t(i)] = float(size);
        // The step past the last character acts as a line feed, so the final line is aligned and
        // registered like the others.
        const uint16_t c = i == m_CharacterCount ? uint16_t(10) : uint16_t(m_Text[size_t(i)]);
        if (size != ascentSize)
        {
            ascentSize = size;
            ascent = Snap(ScaledMetric(m_Font.m_Ascent, size));
        }
        // Set before the handler runs, because wrapping and line ends move the cursors along with
        // the vertices.
        m_CursorPositions[size_t(i)] = Vector2f(m_PenX, m_PenY - ascent);
        bool ok = true;
        if (c == 9)
            ok = Tab(i);
        else if (c == 32)
            Space(i);
        else if (c == 10)
            ok = LineBreak(i);
        else
            ok = Glyph(i, c);
        if (!ok)
            return false;
    }
    return m_Fits;
}

// Valid after ProcessString. The left edge follows the alignment and rounds as AlignLine does: a
// centred width of 101 on whole pixels starts at -51. An unknown alignment gives a width of 0.
Rectf NativeTextGenerator::GetBounds() const
{
    const float y = Snap(m_MinY);
    const float height = Snap(m_MaxY) - y;
    const float w = Snap(m_MaxLineWidth);
    switch (m_Settings.alignment)
    {
    case 0:
        return Rectf(0.0F, y, w, height);
    case 1:
        return Rectf(-Snap(m_MaxLineWidth / 2.0F), y, w, height);
    case 2:
        return Rectf(-w, y, w, height);
    default:
        return Rectf(0.0F, y, 0.0F, height);
    }
}
} // namespace TextRenderingPrivate
