/*
 * Rasterises glyphs with FreeType, packs them into one Alpha8 atlas texture and answers layout's
 * questions about them. CacheFontForText drives the dynamic path: it reduces a text to distinct
 * glyph keys in key order, places those the atlas lacks through AddCharacterToTexture, and grows
 * and rebuilds a full atlas from stored glyph images. Lookups go through GetCharacterInfo, which
 * sees only cached glyphs, so a text must be cached before it is laid out. A rebuild voids earlier
 * placements, so the text meshes are applied again. Bitmap fonts are looked up the same way, over
 * records CacheRects copies from the stored glyphs.
 */
#include "Runtime/Text/FontImpl.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/PlatformFonts.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace TextRenderingPrivate
{
int (*FontImpl::s_FrameCount)() = nullptr;
// Counts the rebuilds, over all fonts, that are applying text to the meshes right now. A rebuild
// started from within that work finds the depth above 0 and leaves out its rebuilt callback.
int FontImpl::s_RecursionDepth = 0;

namespace
{
// The smallest power of two not below v (0 for 0), on 32 bits.
uint32_t NextPow2(uint32_t v)
{
    if (v == 0)
        return 0;
    // The decrement keeps exact powers: 64 becomes 63, fills to 63 and returns 64. For 100, 99
    // fills to 127 and returns 128. Above 2 to the 31st the final sum wraps to 0.
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// The size that goes into a glyph key: 0 stands for the font's own size, and larger sizes are
// capped. Requests and lookups both use it; if they differed, a glyph just cached would not be
// found.
int KeySize(int size, float fontSize)
{
    const int s = size == 0 ? int(fontSize) : size;
    return std::min(s, FontImpl::kMaxFontSize);
}

// The built-in dynamic font "Arial.ttf", the last place a character is looked for; null when the
// built-in resources have none (looked up without loading first, so nothing is logged).
FontImpl* BuiltinFont()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (resources == nullptr || resources->GetResourceInstanceID(TypeOf<TextRendering::Font>(), "Arial.ttf") == 0)
        return nullptr;
    TextRendering::Font* font = resources->GetResource<TextRendering::Font>("Arial.ttf");
    return font != nullptr ? &font->GetImpl() : nullptr;
}

uint32_t MaxTextureSide()
{
    // A device limit of 16384 gives 4096, and a reported 0 gives 1, so sides and divisions by them
    // stay above 0.
    return uint32_t(std::min(std::max(GetGraphicsCaps().maxTextureSize, 1), 4096));
}
} // namespace

size_t CharacterKeyHash::operator()(const CharacterInfo& key) const
{
    // Hashes the scale by its bits. Equal floats above 0 have equal bits, so equal keys hash
    // alike; 0 and -0 would not, but CacheFontForText turns away scales that are not above 0.
    uint32_t scaleBits;
    std::memcpy(&scaleBits, &key.scale, sizeof scaleBits);
    const uint64_t h = (uint64_t(key.index) * 0x9E3779B97F4A7C15ULL) ^ (uint64_t(uint32_t(key.size)) << 20) ^
                       (uint64_t(key.style) << 52) ^ (uint64_t(scaleBits) * 0xC2B2AE3D27D4EB4FULL);
    return size_t(h ^ (h >> 29));
}

FontImpl::FontImpl()
{
    ResetPackingData();
}

FontImpl::~FontImpl() = default;

// Gives the names as std::string, the form the face lookups take. The returned reference holds
// until a later call finds that the names have changed and refills the list.
const std::vector<std::string>& FontImpl::NameList() const
{
    // The names are a public field: compared each time, copied only when they differ.
    bool same = m_NameListCache.size() == m_FontNames.size();
    for (size_t i = 0; same && i < m_FontNames.size(); ++i)
        same = m_NameListCache[i].size() == m_FontNames[i].size() &&
               std::memcmp(m_NameListCache[i].data(), m_FontNames[i].c_str(), m_FontNames[i].size()) == 0;
    if (!same)
    {
        m_NameListCache.clear();
        for (const core::string& name : m_FontNames)
            m_NameListCache.emplace_back(name.c_str(), name.size());
    }
    return m_NameListCache;
}

// Collected anew on each call, so changes to the reference list and references that no longer
// resolve are noticed. It goes one level deep: the fallbacks of a fallback are not followed, and
// the font itself is skipped.
std::vector<DynamicFontData*> FontImpl::FallbackData() const
{
    std::vector<DynamicFontData*> fallbacks;
    if (m_Font == nullptr)
        return fallbacks;
    for (const PPtr<TextRendering::Font>& reference : m_Font->m_FallbackFonts)
    {
        TextRendering::Font* fallback = reference;
        if (fallback != nullptr && &fallback->GetImpl() != this)
            fallbacks.push_back(&fallback->GetImpl().m_DynamicData);
    }
    return fallbacks;
}

// Opens the embedded file once, while no face is held, and measures the font if it has no ascent
// yet. The result tells only whether this call opened the file: a font that finds its faces by
// name gets false and still works.
bool FontImpl::SetupDynamicFont(const std::vector<uint8_t>& fontData)
{
    FT_Library library = GetFreeTypeLibrary();
    bool opened = false;
    if (!fontData.empty() && m_DynamicData.Empty() && library != nullptr)
    {
        // FreeType reads a memory face from the caller's bytes for as long as the face is open, so
        // the bytes are copied into a member first.
        m_FontData = fontData;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, m_FontData.data(), FT_Long(m_FontData.size()), 0, &face) != 0)
            ErrorString("Failed to load font from memory");
        else
        {
            const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            // Faces are searched in name order, so the file's own family goes to the front: names
            // of Arial with a file of family Foo become Foo, Arial.
            if (m_FontNames.empty() || std::string(m_FontNames[0].c_str(), m_FontNames[0].size()) != family)
                m_FontNames.insert(m_FontNames.begin(), core::string(family.c_str(), family.size()));
            const unsigned style = ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1U : 0U) |
                                   ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 2U : 0U);
            // The face now belongs to m_DynamicData, which closes it.
            m_DynamicData.AddFace(FontRef{family, style}, face);
            opened = true;
            // A styled file also stands for its family's plain face.
            FT_Face plain = nullptr;
            if (style != 0 &&
                FT_New_Memory_Face(library, m_FontData.data(), FT_Long(m_FontData.size()), 0, &plain) == 0)
                m_DynamicData.AddFace(FontRef{family, 0}, plain);
        }
    }
    // An ascent of 0 means not measured; metrics that came with the stored font are kept. The
    // font's own names are tried first, then the platform's fallback families, then the built-in
    // font.
    if (m_Ascent == 0.0F)
    {
        // Metrics at m_FontSize (users scale them to the size they lay out at).
        const std::vector<DynamicFontData*> fallbacks = FallbackData();
        float ascent = 0.0F, spacing = 0.0F, descent = 0.0F;
        if (m_DynamicData.GetFontMetricsForFace(NameList(), ClampedFontSize(), fallbacks, ascent, spacing, descent) ||
            m_DynamicData.GetFontMetricsForFace(GetFallbacks(), ClampedFontSize(), fallbacks, ascent, spacing, descent))
        {
            m_Ascent = ascent;
            m_LineSpacing = spacing;
            m_Descent = descent;
        }
        else if (const FontImpl* builtin = BuiltinFont(); builtin != nullptr && builtin != this)
        {
            m_Ascent = builtin->m_Ascent;
            m_LineSpacing = builtin->m_LineSpacing;
        }
    }
    return opened;
}

void FontImpl::SetFontNames(const std::vector<core::string>& names)
{
    if (!IsDynamic())
    {
        ErrorString("Font.names can only be set for dynamic fonts.");
        return;
    }
    bool same = names.size() == m_FontNames.size();
    for (size_t i = 0; same && i < names.size(); ++i)
        same = names[i].size() == m_FontNames[i].size() &&
               std::memcmp(names[i].c_str(), m_FontNames[i].c_str(), names[i].size()) == 0;
    if (same)
        return;
    // Other names can lead to other faces, so both the placed glyphs and the stored images are
    // dropped. An unchanged list returned above and keeps the atlas.
    m_FontNames = names;
    ResetCachedTexture();
}

// Gives a whole size from 0 to kMaxFontSize. The test is written negated so that NaN, which fails
// every comparison, ends at 0 too.
int FontImpl::ClampedFontSize() const
{
    // The stored size is outside input: hold it where a page size can be computed without overflow.
    if (!(m_FontSize > 0.0F))
        return 0;
    return int(std::min(m_FontSize, float(kMaxFontSize)));
}

// Searches this font with its fallbacks, then the built-in font with its own. The glyph index is
// valid only in the returned face, so the two must be used together. Null when neither has the
// character.
FT_Face FontImpl::FaceForCharacter(unsigned style, unsigned code, unsigned* glyph)
{
    if (FT_Face face = m_DynamicData.GetFaceForCharacter(NameList(), FallbackData(), style, code, glyph))
        return face;
    FontImpl* builtin = BuiltinFont();
    if (builtin == nullptr || builtin == this)
        return nullptr;
    return builtin->m_DynamicData.GetFaceForCharacter(builtin->NameList(), builtin->FallbackData(), style, code, glyph);
}

// Draws one glyph and fills in its size, placement and advance. The returned bitmap belongs to the
// face or is the shared scratch bitmap, so it must be copied before another glyph is loaded. A
// null result may still carry metrics: a space has an advance but no pixels.
const FT_Bitmap* FontImpl::RenderCharacter(unsigned code, int size, float scale, unsigned style, GlyphBitmap& out)
{
    // Emptied, keeping the pixels' room.
    out.pixels.clear();
    out.width = out.height = out.pitch = 0;
    out.vert = Rectf();
    out.advance = 0.0F;
    if (!(scale > 0.0F) || std::isinf(scale))
        return nullptr;
    const int s = KeySize(size, m_FontSize);
    // In FreeType's 26.6 units, 64 to a pixel: size 16 at scale 2 gives 2048.
    const float charSize = float(s) * scale * 64.0F;
    // Past this no glyph fits a texture; below 1/64 pixel FreeType has nothing to draw.
    if (!(charSize >= 1.0F) || charSize > 8192.0F * 64.0F)
        return nullptr;
    unsigned glyph = 0;
    FT_Face face = FaceForCharacter(style, code, &glyph);
    if (face == nullptr)
        return nullptr;
    // A style the face lacks is made up: bold stretched by 1.25, italic sheared by 0.25.
    FT_Matrix synthesis;
    // Matrix entries are 16.16 fixed point, where 0x10000 is 1. A style the face already has is
    // not synthesised, since that would apply it twice.
    synthesis.xx = (style & kStyleBold) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 0x14000 : 0x10000;
    synthesis.xy = (style & kStyleItalic) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0x4000 : 0;
    synthesis.yx = 0;
    synthesis.yy = 0x10000;
    if (!SetFaceCharSizeAndTransform(face, long(charSize), synthesis))
        return nullptr;
    const int loadFlags = GetLoadTarget(s, m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyph, loadFlags) != 0)
        return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    // FreeType's load targets keep the render mode from bit 16 up, so the shift gives it back. A
    // load flag set above those bits would spoil the mode.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode(loadFlags >> 16)) != 0)
        return nullptr;
    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        // Bitmaps that are not 8-bit gray, such as monochrome ones, get one byte per pixel here,
        // with rows padded to 4 bytes. CopyCoverageRow deals with that padding and with the
        // smaller number of levels.
        FT_Bitmap* converted = GetScratchBitmap8bpp();
        if (FT_Bitmap_Convert(GetFreeTypeLibrary(), bitmap, converted, 4) != 0)
            return nullptr;
        bitmap = converted;
    }
    out.width = int(bitmap->width);
    out.height = int(bitmap->rows);
    const float toPoints = 1.0F / scale;
    // Back from pixels to layout points, with y at the glyph's top and a negative height running
    // down. At scale 2, a top of 12 and 12 rows give y 6 and height -6.
    out.vert = Rectf(float(slot->bitmap_left) * toPoints, float(slot->bitmap_top) * toPoints,
                     float(out.width) * toPoints, -float(out.height) * toPoints);
    // Rounded to whole points: an advance of 600 in 26.6 units is 9.375 and becomes 9 at scale 1.
    out.advance = std::floor(float(slot->metrics.horiAdvance) * (1.0F / 64.0F) * toPoints + 0.5F);
    // Reached with the metrics already filled in, which is how a space keeps its advance.
    if (out.width == 0 || out.height == 0 || bitmap->buffer == nullptr)
        return nullptr;
    out.pitch = out.width;
    return bitmap;
}

// Copies row r, counted from the top, as coverage from 0 to 255. With a negative pitch the rows
// are counted from the other end of the buffer: of 10 rows, row 0 is the tenth in memory.
void FontImpl::CopyCoverageRow(const FT_Bitmap* bitmap, int r, uint8_t* to)
{
    const int width = int(bitmap->width), height = int(bitmap->rows);
    const int rowBytes = std::abs(bitmap->pitch);
    const unsigned char* row = bitmap->buffer + size_t(bitmap->pitch >= 0 ? r : height - 1 - r) * rowBytes;
    const int grays = bitmap->num_grays;
    // Fewer levels are stretched to the full range: with 2 levels 1 becomes 255, and with 5 levels
    // 3 becomes 191. A count below 2 cannot be divided by, so those bytes are copied as they are.
    if (grays == 256 || grays < 2)
        std::memcpy(to, row, size_t(width));
    else
        for (int c = 0; c < width; ++c)
            to[c] = uint8_t(int(float(row[c]) * (1.0F / float(grays - 1)) * 255.0F));
}

bool FontImpl::GetCharacterBitmap(unsigned code, int size, float scale, unsigned style, GlyphBitmap& out)
{
    // False also for a space, whose advance is nevertheless left in out.
    const FT_Bitmap* bitmap = RenderCharacter(code, size, scale, style, out);
    if (bitmap == nullptr)
        return false;
    // Tight rows, top row first, in 256 levels of coverage.
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int r = 0; r < out.height; ++r)
        CopyCoverageRow(bitmap, r, &out.pixels[size_t(r) * size_t(out.width)]);
    return true;
}

// Kerning exists only within one face, so two characters found in different faces get 0. Faces are
// looked up in the plain style, and a failure also gives 0, which layout can add without a test.
float FontImpl::GetKerning(unsigned left, unsigned right, int size)
{
    FT_Face face = FaceForCharacter(0, left);
    if (face == nullptr || face != FaceForCharacter(0, right) || !FT_HAS_KERNING(face))
        return 0.0F;
    const int s = KeySize(size, m_FontSize);
    // Setting the pixel size also forgets the character size remembered for the face, so the next
    // RenderCharacter sets its own again.
    if (s <= 0 || !SetFacePixelSize(face, unsigned(s)))
        return 0.0F;
    FT_Vector kerning{};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_UNFITTED,
                       &kerning) != 0)
        return 0.0F;
    // The unfitted value is in 64ths of a pixel: -96 gives -1.5.
    return float(kerning.x) / 64.0F;
}

size_t TexturePositionList::LowerBound(const TexturePosition& position) const
{
    return size_t(std::lower_bound(m_Positions.begin(), m_Positions.end(), position) - m_Positions.begin());
}

// Keeps the list sorted and free of duplicates. The index returned is that of the position whether
// it was added or already there, so a caller that needs to know compares the sizes before and
// after.
size_t TexturePositionList::Insert(const TexturePosition& position)
{
    const size_t index = LowerBound(position);
    if (index == m_Positions.size() || position < m_Positions[index])
        m_Positions.insert(m_Positions.begin() + ptrdiff_t(index), position);
    return index;
}

// Makes the bitmap, one bit per texel, hold the point (x, y). Sides are rounded up: x 100 asks for
// 128 columns and y 20 for 32 rows. They do not shrink.
void UsedRectList::Reach(int32_t x, int32_t y)
{
    // Widths in whole words, heights in rows of 16: a page's growth marks the rectangles again
    // only a few times.
    const int32_t width = std::max(m_Width, ((std::max(x, 0) >> 6) + 1) << 6);
    const int32_t height = std::max(m_Height, ((std::max(y, 0) >> 4) + 1) << 4);
    if (width == m_Width && height == m_Height)
        return;
    m_Width = width;
    m_Height = height;
    m_RowWords = width >> 6;
    // A new width changes where each row starts, so the old bits are of no use: everything is
    // cleared and marked again from the edge list.
    m_Bits.assign(size_t(m_RowWords) * size_t(height), 0);
    m_Irregular.clear();
    for (size_t i = 0; i < m_Edges.size(); ++i)
        Mark(i);
}

// Sets the bits of one rectangle, a column of words at a time. Empty rectangles, or those starting
// before 0, have no proper bits; their index goes to m_Irregular, and they are tested by their
// edges instead.
void UsedRectList::Mark(size_t index)
{
    const Edges& e = m_Edges[index];
    if (e.x1 <= e.x0 || e.y1 <= e.y0 || e.x0 < 0 || e.y0 < 0)
    {
        m_Irregular.push_back(uint32_t(index));
        return;
    }
    // Reach made the bitmap hold the far corner.
    uint64_t* rows = &m_Bits[size_t(e.y0) * size_t(m_RowWords)];
    for (int32_t x = e.x0; x < e.x1;)
    {
        const int32_t bit = x & 63, n = std::min(64 - bit, e.x1 - x);
        // A full word is a case of its own because shifting a 64-bit value by 64 is undefined. A
        // span from 60 to 70 takes bits 60 to 63 of the first word, then bits 0 to 5 of the next.
        const uint64_t mask = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << bit;
        uint64_t* word = rows + (x >> 6);
        for (int32_t y = e.y0; y < e.y1; ++y, word += m_RowWords)
            *word |= mask;
        x += n;
    }
}

// Tells whether any texel of [x0, x1) on row y is used. The span must not be empty and must lie
// inside the bitmap. For 70 to 130, word 1 is read without its bits 0 to 5, word 2 only in bits 0
// and 1.
bool UsedRectList::RowCovered(int32_t y, int32_t x0, int32_t x1) const
{
    const uint64_t* row = &m_Bits[size_t(y) * size_t(m_RowWords)];
    const int32_t w0 = x0 >> 6, w1 = (x1 - 1) >> 6;
    const uint64_t first = ~uint64_t(0) << (x0 & 63);
    const uint64_t last = ~uint64_t(0) >> (63 - ((x1 - 1) & 63));
    if (w0 == w1)
        return (row[w0] & first & last) != 0;
    if ((row[w0] & first) != 0 || (row[w1] & last) != 0)
        return true;
    for (int32_t w = w0 + 1; w < w1; ++w)
        if (row[w] != 0)
            return true;
    return false;
}

// Searches [from, to) from the right and returns one past the last used texel, or from when there
// is none. If the highest bit left in word 1 is 5, the result is 64 + 64 - 58 = 70.
int32_t UsedRectList::LastCoveredEnd(int32_t y, int32_t from, int32_t to) const
{
    const uint64_t* row = &m_Bits[size_t(y) * size_t(m_RowWords)];
    for (int32_t w = (to - 1) >> 6; w >= (from >> 6); --w)
    {
        uint64_t bits = row[w];
        if (w == ((to - 1) >> 6))
            bits &= ~uint64_t(0) >> (63 - ((to - 1) & 63));
        if (w == (from >> 6))
            bits &= ~uint64_t(0) << (from & 63);
        if (bits != 0)
            return (w << 6) + 64 - __builtin_clzll(bits);
    }
    return from;
}

void UsedRectList::push_back(const RectInt& rect)
{
    m_Edges.push_back({rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
    // The edges are added first, so a growing bitmap may mark the new rectangle too; marking it
    // again below changes no bit. The outer max keeps the corner at the origin for rectangles of
    // no width or height.
    Reach(std::max(rect.x, rect.x + rect.width - 1), std::max(rect.y, rect.y + rect.height - 1));
    Mark(m_Edges.size() - 1);
}

void UsedRectList::clear()
{
    m_Edges.clear();
    // The bitmap keeps its size for the next page; only the bits go.
    std::fill(m_Bits.begin(), m_Bits.end(), 0);
    m_Irregular.clear();
}

// Rectangles are half open, so one that ends at x 10 and one that starts there do not overlap.
// Solid rectangles are answered from the bitmap; the edge list is walked only for what the bitmap
// cannot show.
bool UsedRectList::Overlaps(const RectInt& rect) const
{
    if (m_Edges.empty())
        return false;
    const int32_t x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    const bool solid = x1 > x0 && y1 > y0;
    const Edges* edges = m_Edges.data();
    const auto hits = [&](uint32_t i)
    {
        const Edges& e = edges[i];
        return x0 < e.x1 && e.x0 < x1 && y0 < e.y1 && e.y0 < y1;
    };
    // A rectangle without area covers no texels, so it is compared with the edges of every used
    // one. It still hits when it lies strictly inside.
    if (!solid)
    {
        for (uint32_t i = 0; i < uint32_t(m_Edges.size()); ++i)
            if (hits(i))
                return true;
        return false;
    }
    for (const uint32_t i : m_Irregular)
        if (hits(i))
            return true;
    // Past the bitmap's ends there is no other rectangle.
    const int32_t bx0 = std::max(x0, 0), bx1 = std::min(x1, m_Width);
    const int32_t by0 = std::max(y0, 0), by1 = std::min(y1, m_Height);
    if (bx0 >= bx1 || by0 >= by1)
        return false;
    // A glyph's span lies in one or two words of each row: those are read row by row.
    const int32_t w0 = bx0 >> 6, w1 = (bx1 - 1) >> 6;
    const uint64_t first = ~uint64_t(0) << (bx0 & 63), last = ~uint64_t(0) >> (63 - ((bx1 - 1) & 63));
    const uint64_t* row = &m_Bits[size_t(by0) * size_t(m_RowWords)];
    if (w0 == w1)
    {
        const uint64_t mask = first & last;
        for (int32_t y = by0; y < by1; ++y, row += m_RowWords)
            if ((row[w0] & mask) != 0)
                return true;
        return false;
    }
    if (w1 == w0 + 1)
    {
        for (int32_t y = by0; y < by1; ++y, row += m_RowWords)
            if (((row[w0] & first) | (row[w1] & last)) != 0)
                return true;
        return false;
    }
    for (int32_t y = by0; y < by1; ++y)
        if (RowCovered(y, bx0, bx1))
            return true;
    return false;
}

// A free span [at, at + length) moved down one step at a time while it stays clear of the used
// rectangles overlapping the moved rect's other side stops at the first position p from which
// p - 1 would overlap one: the largest far edge <= at of a rectangle at least 2 - length long.
int32_t UsedRectList::SlideAmong(bool left, const RectInt& rect, const std::vector<uint32_t>* indices) const
{
    const int32_t at = left ? rect.x : rect.y, length = left ? rect.width : rect.height;
    const int32_t cross0 = left ? rect.y : rect.x, cross1 = cross0 + (left ? rect.height : rect.width);
    const int32_t shortest = 2 - length;
    const size_t count = indices != nullptr ? indices->size() : m_Edges.size();
    // Position 0, the page's edge, is the furthest any slide goes. For a rect at 30 with blocking
    // far edges at 12 and 20, the larger one, 20, is the stop.
    int32_t stop = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const Edges& e = m_Edges[indices != nullptr ? (*indices)[k] : k];
        const int32_t lo = left ? e.x0 : e.y0, hi = left ? e.x1 : e.y1;
        const int32_t crossLo = left ? e.y0 : e.x0, crossHi = left ? e.y1 : e.x1;
        if (crossLo < cross1 && cross0 < crossHi && hi <= at && hi - lo >= shortest)
            stop = std::max(stop, hi);
    }
    return stop;
}

// For a free rect of positive size the rectangles in the bitmap that block it are those whose
// texels lie before it on its rows (columns): it stops one past the nearest covered texel.
int32_t UsedRectList::Slide(bool left, const RectInt& rect) const
{
    if (m_Edges.empty())
        return 0;
    if (rect.width <= 0 || rect.height <= 0)
        return SlideAmong(left, rect, nullptr);
    // Irregular rectangles have no bits, so they set a first stop from their edges. The bitmap
    // scan below can only move it further from 0.
    int32_t stop = SlideAmong(left, rect, &m_Irregular);
    const int32_t at = left ? rect.x : rect.y;
    if (left)
    {
        const int32_t to = std::min(at, m_Width);
        const int32_t y0 = std::max(rect.y, 0), y1 = std::min(rect.y + rect.height, m_Height);
        // Each row is searched only from the stop found so far, so the work shrinks as the stop
        // rises, and the largest end over all rows wins.
        for (int32_t y = y0; y < y1 && stop < to; ++y)
            stop = LastCoveredEnd(y, stop, to);
        return stop;
    }
    const int32_t x0 = std::max(rect.x, 0), x1 = std::min(rect.x + rect.width, m_Width);
    if (x0 >= x1)
        return stop;
    // Goes up from the row just above the rect; the first row with a used texel in the rect's
    // columns ends the slide, one row below it.
    for (int32_t y = std::min(at, m_Height) - 1; y >= stop; --y)
        if (RowCovered(y, x0, x1))
            return y + 1;
    return stop;
}

int32_t UsedRectList::SlideLeft(const RectInt& rect) const
{
    return Slide(true, rect);
}

int32_t UsedRectList::SlideUp(const RectInt& rect) const
{
    return Slide(false, rect);
}

void FontImpl::ResetPackingData()
{
    m_TexturePositions.Clear();
    m_UsedRects.clear();
    // An empty page has one candidate, its top left corner. The search and the packing index the
    // list with m_CurrentPosition, so the cursor is set together with the list.
    m_CurrentPosition = m_TexturePositions.Insert(TexturePosition{0, 0});
}

// Coordinates are relative to the current page, and m_UsedRects holds that page's rectangles
// alone. A rect may end exactly on the page's edge; the sums are in 64 bits so that a large size
// cannot wrap into range.
bool FontImpl::IsRectFree(const RectInt& rect) const
{
    if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > int64_t(m_PageSize) ||
        int64_t(rect.y) + rect.height > int64_t(m_PageSize))
        return false;
    return !m_UsedRects.Overlaps(rect);
}

uint32_t FontImpl::PageOriginX(uint32_t page) const
{
    return uint32_t((uint64_t(page) * m_PageSize) % m_TexWidth);
}

// Pages are numbered row by row. In a texture 512 wide with pages of 256, page 3 starts at texel
// 768 of a single long row: x is 768 % 512 = 256, y is 768 / 512 = 1 row of pages, or 256. The
// division must come before the last multiplication.
uint32_t FontImpl::PageOriginY(uint32_t page) const
{
    return uint32_t((uint64_t(page) * m_PageSize) / m_TexWidth * m_PageSize);
}

// Doubles the shorter side, or the height when both are equal: 256 by 256 becomes 256 by 512, then
// 512 by 512. The page grows to hold about four of the largest glyphs a side: 50 asks for 200,
// rounded to 256, but not more than the width.
void FontImpl::GrowTexture(int size)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    const uint32_t wanted = NextPow2(uint32_t(std::clamp(size, 0, kMaxFontSize * 16)) * 4U);
    m_PageSize = std::min(m_TexWidth, std::max(m_PageSize, wanted));
}

void FontImpl::UploadToTexture(const uint8_t* data, int x, int y, int width, int height) const
{
    if (m_Texture == nullptr || width <= 0 || height <= 0)
        return;
    const int colorSpace = GetActiveColorSpace() == 1 ? m_Texture->GetStoredColorSpace() : 0;
    GetGfxDevice().UploadTextureSubData2D(m_Texture->GetTextureID(), data, width * height, 0, x, y, width, height,
                                          kTexFormatAlpha8, colorSpace);
}

bool FontImpl::ResetCachedTexture()
{
    return ResetAtlas(false);
}

// Empties the atlas and makes the texture fit the current sizes. A rebuild passes true to place
// the rasterised images again; otherwise they go too. False means that nothing can be placed now.
// Bitmap fonts have no atlas and get true at once.
bool FontImpl::ResetAtlas(bool keepStoredGlyphs)
{
    if (!IsDynamic())
        return true;
    const uint32_t maxSide = MaxTextureSide();
    // Checked before anything is emptied, so a refusal leaves the cache and the texture as they
    // were. The sizes are set to the limit, so the next reset tries the largest atlas.
    if (m_TexWidth > maxSide || m_TexHeight > maxSide)
    {
        if (!m_ReportedAtlasTooLarge)
            ErrorString(FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not "
                                     "fit onto a single texture (max size %i). Try using less text or a smaller font "
                                     "size.",
                                     m_Name.c_str(), int(maxSide))
                            .c_str());
        // One error for a run of refusals; a reset that gets past the size check allows the next
        // one.
        m_ReportedAtlasTooLarge = true;
        m_TexWidth = m_TexHeight = maxSide;
        return false;
    }
    m_ReportedAtlasTooLarge = false;
    m_CharacterCache.clear();
    m_PendingCache.clear();
    // Stored glyphs take this number when they are asked for again, so after a rebuild those with
    // an older number are known to be unused.
    ++m_Generation;
    if (!keepStoredGlyphs)
        ClearStoredGlyphs();
    if (m_Texture == nullptr)
        return false;
    // Glyphs are uploaded straight to the device texture and are not written to the texture's own
    // image data, so that data must not be sent over them.
    m_Texture->SetCannotReupload(true);
    // Glyphs are drawn the texture's way up at their own size: anisotropic filtering (which quality
    // levels may force on every texture) can only smear them, by a pixel a stroke on some drivers.
    m_Texture->SetAnisoLevel(0);
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    const bool alwaysInit = renderer == 8 || renderer == 11 || renderer == 16 || renderer == 17;
    bool initialised = false;
    // A new texture is made only when the size, the device state or the renderer calls for it.
    // Otherwise the present one is kept, and the upload below clears it.
    if (alwaysInit || m_Texture->GetDataWidth() != int(m_TexWidth) || m_Texture->GetDataHeight() != int(m_TexHeight) ||
        !m_Texture->IsMainTextureOnDevice())
    {
        if (!m_Texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, Texture2D::kInitNone, 1, 1))
            return false;
        m_Texture->UpdateImageData();
        initialised = true;
    }
    // A texture made just now holds zeros of its own; one kept may hold what a script wrote.
    const size_t texels = size_t(m_TexWidth) * m_TexHeight;
    std::vector<uint8_t> zeros;
    const uint8_t* clear = initialised && m_Texture->GetRawImageDataSize() >= texels
                               ? std::as_const(*m_Texture).GetRawImageData()
                               : nullptr;
    if (clear == nullptr)
    {
        zeros.assign(texels, 0);
        clear = zeros.data();
    }
    // Glyph uploads write only the image, not the padding around it, while the quads include that
    // padding. It therefore has to be zero before the first glyph is placed.
    UploadToTexture(clear, 0, 0, int(m_TexWidth), int(m_TexHeight));
    ResetPackingData();
    m_CurrentPage = 0;
    // About eight glyphs of the font's size a side: size 16 asks for a page of 128. A page already
    // larger is kept, up to the texture's width.
    m_PageSize = std::min(m_TexWidth, std::max(m_PageSize, NextPow2(uint32_t(8 * ClampedFontSize()))));
    return true;
}

// Tries the candidates from the cursor to the end, then once more from the start, then moves to
// the next page. Every round returns, resets the cursor or uses up a page, so the loop ends. A
// rect larger than a page fails on all of them.
bool FontImpl::FindPosition(int width, int height, TexturePosition& found)
{
    for (;;)
    {
        const bool fromFirst = m_CurrentPosition == 0;
        for (size_t i = m_CurrentPosition; i < m_TexturePositions.Size(); ++i)
            if (IsRectFree(RectInt(m_TexturePositions[i].x, m_TexturePositions[i].y, width, height)))
            {
                m_CurrentPosition = i;
                found = m_TexturePositions[i];
                return true;
            }
        if (!fromFirst)
        {
            m_CurrentPosition = 0;
            continue;
        }
        // With a 512 by 512 texture and pages of 256 there are 4, so on page 3 the search gives
        // up.
        const uint64_t pages = uint64_t(m_TexHeight / m_PageSize) * (m_TexWidth / m_PageSize);
        if (uint64_t(m_CurrentPage) + 1 >= pages)
            return false;
        ++m_CurrentPage;
        // Earlier pages are left for good until the atlas is reset, because the used rectangles
        // and candidates describe one page at a time.
        ResetPackingData();
    }
}

// Rasterises the glyph if its image is not stored yet, finds room for it, uploads it and enters it
// in the cache. False means that it was not placed; CacheFontForText then rebuilds the atlas and
// tries all keys again.
bool FontImpl::AddCharacterToTexture(unsigned code, int size, float scale, unsigned style)
{
    // After a refused rebuild the atlas's sizes are the largest texture's while the texture keeps its
    // old ones: nothing is placed until a rebuild makes the texture that size.
    if (m_Texture != nullptr &&
        (uint32_t(m_Texture->GetDataWidth()) != m_TexWidth || uint32_t(m_Texture->GetDataHeight()) != m_TexHeight))
        return false;
    CharacterInfo key;
    key.index = code - unsigned(m_AsciiStartOffset);
    key.size = size == 0 ? int(m_FontSize) : size;
    key.style = style;
    key.scale = scale;
    // A glyph the rebuild puts back keeps its stored form; any other is rasterised. Either way it
    // stays among the stored glyphs, placed or not (a full atlas's rebuild wants it again).
    bool added = false;
    StoredGlyph& glyph = FindOrAddStoredGlyph(key, added);
    if (added)
        MakeStoredGlyph(code, size, scale, style, glyph);
    glyph.generation = m_Generation;
    const int W = glyph.width, H = glyph.height;

    Rectf vert = glyph.vert;
    // The padding is in texels and the quad in points, so it is divided by the scale: 1 at scale 2
    // is 0.5. With a negative height, y 6 and height -6 become 6.5 and -7, which widens the quad
    // on all sides.
    const float pad = float(m_CharacterPadding) / scale;
    vert.x -= pad;
    vert.y += pad;
    vert.width += 2.0F * pad;
    vert.height -= 2.0F * pad;

    // Padding counts on both sides, spacing once: an image 10 wide with padding 1 and spacing 2
    // takes 14.
    const int RW = W + m_CharacterSpacing + 2 * m_CharacterPadding;
    const int RH = H + m_CharacterSpacing + 2 * m_CharacterPadding;
    TexturePosition position{};
    if (!FindPosition(RW, RH, position))
        return false;
    // Slid left, then up, as far as the rect stays free.
    int x = position.x, y = position.y;
    if (x > 0)
        x = m_UsedRects.SlideLeft(RectInt(x, y, RW, RH));
    if (y > 0)
        y = m_UsedRects.SlideUp(RectInt(x, y, RW, RH));
    m_UsedRects.Reserve(int32_t(std::min<uint32_t>(m_PageSize, 4096U)));
    m_UsedRects.push_back(RectInt(x, y, RW, RH));
    // The cursor moves to the used position's successor and stays on it while new ones join.
    m_TexturePositions.Erase(m_CurrentPosition);
    // Taken before the joins, because a new position changes the size, which then no longer tells
    // whether the cursor had a successor.
    const bool atEnd = m_CurrentPosition == m_TexturePositions.Size();
    const auto join = [&](const TexturePosition& added)
    {
        // Insert adds nothing for a position already listed, so the size shows whether one joined.
        // One that lands at or before the cursor pushes its element back, and the cursor follows:
        // cursor 2 with an insertion at 1 becomes 3.
        const size_t before = m_TexturePositions.Size();
        const size_t index = m_TexturePositions.Insert(added);
        if (m_TexturePositions.Size() != before && index <= m_CurrentPosition)
            ++m_CurrentPosition;
    };
    // Offers the corners to the right of the rect and below it: a rect of 12 by 14 at the origin
    // gives (12, 0) and (0, 14). A corner on the page's edge has no room behind it and is left
    // out.
    if (int64_t(x) + RW < int64_t(m_PageSize))
        join(TexturePosition{x + RW, y});
    if (int64_t(y) + RH < int64_t(m_PageSize))
        join(TexturePosition{x, y + RH});
    if (atEnd)
        m_CurrentPosition = 0;

    // The page's origin takes a division: worked out again only when the page or the sizes change.
    if (m_Origin.page != m_CurrentPage || m_Origin.pageSize != m_PageSize || m_Origin.texWidth != m_TexWidth)
        m_Origin = {m_CurrentPage, m_PageSize, m_TexWidth, PageOriginX(m_CurrentPage), PageOriginY(m_CurrentPage)};
    const int tx = x + int(m_Origin.x);
    const int ty = y + int(m_Origin.y);
    if (glyph.hasPixels)
        UploadToTexture(m_GlyphPixels.data() + glyph.pixelsAt, tx + m_CharacterPadding, ty + m_CharacterPadding, W, H);
    const float p2 = float(2 * m_CharacterPadding);
    // Starts at the rect's lower edge and runs up, padding included. An image 10 high with padding
    // 1 at the top of a texture 256 high has y 12/256 and height -12/256.
    const Rectf uv(float(tx) / float(m_TexWidth), (float(ty) + float(H) + p2) / float(m_TexHeight),
                   (float(W) + p2) / float(m_TexWidth), -(float(H) + p2) / float(m_TexHeight));
    AddCharacterInfoEntry(uv, vert, glyph.advance, code, glyph.flipped, size, style, scale);
    return true;
}

// A hash table with linear probing over the glyph vector. Slots hold the index plus one, and 0 is
// empty. At most half the slots are used, so a probe always meets an empty one. The returned
// reference holds only until another glyph is added, as the vector may move.
FontImpl::StoredGlyph& FontImpl::FindOrAddStoredGlyph(const CharacterInfo& key, bool& added)
{
    if ((m_StoredGlyphs.size() + 1) * 2 > m_StoredGlyphSlots.size())
        RehashStoredGlyphs(std::max<size_t>(64, m_StoredGlyphSlots.size() * 2));
    // The slot count is a power of two, so the mask replaces a division.
    const size_t mask = m_StoredGlyphSlots.size() - 1;
    for (size_t at = CharacterKeyHash()(key) & mask;; at = (at + 1) & mask)
    {
        const uint32_t slot = m_StoredGlyphSlots[at];
        if (slot == 0)
        {
            m_StoredGlyphSlots[at] = uint32_t(m_StoredGlyphs.size() + 1);
            StoredGlyph& glyph = m_StoredGlyphs.emplace_back();
            glyph.index = key.index;
            glyph.size = key.size;
            glyph.style = key.style;
            glyph.scale = key.scale;
            added = true;
            return glyph;
        }
        StoredGlyph& glyph = m_StoredGlyphs[slot - 1];
        if (glyph.index == key.index && glyph.size == key.size && glyph.style == key.style && glyph.scale == key.scale)
        {
            added = false;
            return glyph;
        }
    }
}

void FontImpl::ReserveStoredGlyphs(size_t glyphs, size_t pixels)
{
    // Capacity at least doubles, so that requests of a few glyphs a frame do not copy every time.
    const auto grow = [](auto& vector, size_t wanted)
    {
        if (wanted > vector.capacity())
            vector.reserve(std::max(wanted, 2 * vector.capacity()));
    };
    grow(m_StoredGlyphs, m_StoredGlyphs.size() + glyphs);
    grow(m_GlyphPixels, m_GlyphPixels.size() + pixels);
    // Room for the whole request at no more than half load: 100 glyphs in an empty store ask for
    // 202 slots and get 256.
    const size_t slots = std::bit_ceil((m_StoredGlyphs.size() + glyphs + 1) * 2);
    if (slots > m_StoredGlyphSlots.size())
        RehashStoredGlyphs(slots);
}

// Fills the slots from the vector, which already holds each key once, so no keys are compared. The
// count must be a power of two larger than the number of glyphs, or the probe could not end.
void FontImpl::RehashStoredGlyphs(size_t slots)
{
    m_StoredGlyphSlots.assign(slots, 0);
    const size_t mask = slots - 1;
    CharacterInfo key;
    for (size_t i = 0; i < m_StoredGlyphs.size(); ++i)
    {
        const StoredGlyph& glyph = m_StoredGlyphs[i];
        key.index = glyph.index;
        key.size = glyph.size;
        key.style = glyph.style;
        key.scale = glyph.scale;
        size_t at = CharacterKeyHash()(key) & mask;
        while (m_StoredGlyphSlots[at] != 0)
            at = (at + 1) & mask;
        m_StoredGlyphSlots[at] = uint32_t(i + 1);
    }
}

void FontImpl::MakeStoredGlyph(unsigned code, int size, float scale, unsigned style, StoredGlyph& glyph)
{
    GlyphBitmap& bitmap = m_Rasterised;
    // The default style affects only the drawing. The key keeps the style that was asked for, so
    // lookups with that style find the glyph.
    const FT_Bitmap* rendered = RenderCharacter(code, size, scale, style | m_DefaultStyle, bitmap);
    glyph.vert = bitmap.vert;
    glyph.advance = bitmap.advance;
    int w = bitmap.width, h = bitmap.height;
    if (rendered == nullptr)
    {
        // A glyph that has a size but no pixels becomes empty and loses its advance. One without
        // area, such as a space, keeps its advance. Both are stored, so the face is not asked
        // again.
        if (w * h != 0)
        {
            w = h = 0;
            glyph.advance = 0.0F;
        }
        // Wide glyphs are stored on their side so that rows of tall glyphs pack tightly.
        glyph.flipped = w > h;
        glyph.width = glyph.flipped ? h : w;
        glyph.height = glyph.flipped ? w : h;
        return;
    }
    glyph.hasPixels = true;
    // An offset and not a pointer, because the pixel vector moves when it grows.
    glyph.pixelsAt = m_GlyphPixels.size();
    m_GlyphPixels.resize(glyph.pixelsAt + size_t(w) * size_t(h));
    uint8_t* to = m_GlyphPixels.data() + glyph.pixelsAt;
    glyph.flipped = w > h;
    glyph.width = glyph.flipped ? h : w;
    glyph.height = glyph.flipped ? w : h;
    // FreeType's usual bitmap: 256 levels in rows of the glyph's width from the top, read in place.
    const bool tight = (rendered->num_grays == 256 || rendered->num_grays < 2) && rendered->pitch == w;
    if (!glyph.flipped)
    {
        // FreeType's rows go straight into the store.
        if (tight)
            std::memcpy(to, rendered->buffer, size_t(w) * size_t(h));
        else
            for (int r = 0; r < h; ++r)
                CopyCoverageRow(rendered, r, to + size_t(r) * size_t(w));
        return;
    }
    if (tight)
    {
        // Stored row w - 1 - c, column h - 1 - r, written in the store's order.
        const uint8_t* source = rendered->buffer;
        // For a glyph 3 wide and 2 high, the top left pixel is written last and lands at index 5:
        // stored row 2, column 1, in rows of 2.
        for (int c = w - 1; c >= 0; --c)
            for (int r = h - 1; r >= 0; --r)
                *to++ = source[size_t(r) * size_t(w) + size_t(c)];
        return;
    }
    // The rasteriser's own pixel buffer serves as scratch here, which saves an allocation for each
    // glyph.
    std::vector<uint8_t>& rows = bitmap.pixels;
    rows.resize(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r)
        CopyCoverageRow(rendered, r, &rows[size_t(r) * size_t(w)]);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            to[size_t(w - 1 - c) * h + (h - 1 - r)] = rows[size_t(r) * size_t(w) + c];
}

// All three go together: the slots hold indices of glyphs, and the glyphs hold offsets into the
// pixels. The slot table keeps its size, with 0 marking every slot empty.
void FontImpl::ClearStoredGlyphs()
{
    m_StoredGlyphs.clear();
    std::fill(m_StoredGlyphSlots.begin(), m_StoredGlyphSlots.end(), 0U);
    m_GlyphPixels.clear();
}

// Keeps the cache in key order as cheaply as it can: append to the cache, else append to the
// pending run during a request, else merge and insert in the middle. An entry with the same key is
// replaced.
void FontImpl::AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, unsigned code, bool flipped,
                                     int size, unsigned style, float scale)
{
    CharacterInfo info;
    info.index = code - unsigned(m_AsciiStartOffset);
    info.size = size == 0 ? int(m_FontSize) : size;
    info.style = style;
    info.scale = scale;
    info.uv = uv;
    info.vert = vert;
    info.advance = advance;
    info.flipped = flipped;
    info.lastUsedInFrame = CurrentFrame();
    const CharacterKeyLess less;
    // A rebuild adds its glyphs in key order: each goes after the last.
    if (m_CharacterCache.empty() || less(m_CharacterCache.back(), info))
    {
        m_CharacterCache.push_back(info);
        return;
    }
    // Many new glyphs between cached ones would each shift the tail of the vector. Gathered in a
    // run of their own, they cost one merge.
    if (m_CollectingCache && (m_PendingCache.empty() || less(m_PendingCache.back(), info)))
    {
        m_PendingCache.push_back(info);
        return;
    }
    MergePendingCache();
    const auto at = std::lower_bound(m_CharacterCache.begin(), m_CharacterCache.end(), info, less);
    if (at != m_CharacterCache.end() && !less(info, *at))
        *at = info;
    else
        m_CharacterCache.insert(at, info);
}

void FontImpl::MergePendingCache()
{
    if (m_PendingCache.empty())
        return;
    // Both runs in key order; a pending entry replaces a cached one of its key.
    const CharacterKeyLess less;
    CharacterCache merged;
    merged.reserve(m_CharacterCache.size() + m_PendingCache.size());
    auto cached = m_CharacterCache.begin();
    for (const CharacterInfo& pending : m_PendingCache)
    {
        // With A, C and E cached and B and C pending, the result is A, B, the pending C and E: the
        // cached C is stepped over.
        while (cached != m_CharacterCache.end() && less(*cached, pending))
            merged.push_back(*cached++);
        if (cached != m_CharacterCache.end() && !less(pending, *cached))
            ++cached;
        merged.push_back(pending);
    }
    merged.insert(merged.end(), cached, m_CharacterCache.end());
    m_CharacterCache.swap(merged);
    m_PendingCache.clear();
}

// Builds the sorted cache from the stored records. Unset indices and sizes are filled in by
// reference, so m_CharacterRects receives them as well.
void FontImpl::CacheRects()
{
    m_CharacterCache.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& entry = m_CharacterRects[i];
        // An index of all ones means not set: the record's position in the list is its index.
        if (entry.index == 0xFFFFFFFFU)
            entry.index = unsigned(i);
        if (entry.size == 0)
            entry.size = int(m_FontSize);
        m_CharacterCache.push_back(entry);
    }
    // Of equal keys the first stays.
    const CharacterKeyLess less;
    // The stable sort keeps equal keys in their stored order, which is what lets unique keep the
    // first record.
    std::stable_sort(m_CharacterCache.begin(), m_CharacterCache.end(), less);
    m_CharacterCache.erase(std::unique(m_CharacterCache.begin(), m_CharacterCache.end(), CharacterKeyEqual()),
                           m_CharacterCache.end());
}

void FontImpl::SetCharacterInfos(const std::vector<CharacterInfo>& infos)
{
    m_CharacterRects = infos;
    CacheRects();
}

// Brings a request to a bitmap font down to what the font has. Size 0 leads KeySize back to the
// font's own size, and style 0 is the plain glyph. The flags tell the caller what was dropped: bit
// 0 the size, bit 1 the style.
void FontImpl::CheckFontWithCustomSizeStyleIsDynamic(int& size, unsigned& style, uint32_t* flags) const
{
    if (IsDynamic())
        return;
    if (float(size) != m_FontSize)
    {
        size = 0;
        if (flags != nullptr)
            *flags |= 1U;
    }
    if (style != 0)
    {
        style = 0;
        if (flags != nullptr)
            *flags |= 2U;
    }
}

// Appends one record per cell, row by row from the top, where v is 1. In a grid of 4 by 2, cell 5
// is column 1 of row 1, with x 0.25, top 0.5 and bottom 0. The caller limits the counts, so their
// product fits an int.
void FontImpl::AddGridCells(int countX, int countY, const std::vector<std::pair<int, float>>& perCharacterKerning)
{
    const float cellWidth = 1.0F / float(countX), cellHeight = 1.0F / float(countY);
    const int cells = countX * countY;
    m_CharacterRects.reserve(m_CharacterRects.size() + size_t(cells));
    for (int i = 0; i < cells; ++i)
    {
        const int column = i % countX, row = i / countX;
        const float x = float(column) * cellWidth;
        const float top = 1.0F - float(row) * cellHeight;
        CharacterInfo cell;
        cell.index = unsigned(i);
        cell.uv = Rectf(x, top - cellHeight, (x + cellWidth) - x, top - (top - cellHeight));
        // One unit a side for now; FinishGridFont scales it to the cell's size in texels.
        cell.vert = Rectf(0.0F, 0.0F, 1.0F, -1.0F);
        cell.advance = 1.0F;
        // The pairs name character codes, not cells: with a start offset of 32, code 65 sets the
        // advance of cell 33. If a code appears twice, the last one counts.
        for (const std::pair<int, float>& kerning : perCharacterKerning)
            if (int64_t(kerning.first) - m_AsciiStartOffset == i)
                cell.advance = kerning.second;
        m_CharacterRects.push_back(cell);
    }
}

// Turns the marker into the real scale: -16 columns on a texture 256 wide give 0.0625, so a cell
// becomes 16 by 16, an advance of 0.5 becomes 8 and a line spacing of 1.1 becomes 17.6. The scale
// is positive afterwards, so a second call does nothing.
void FontImpl::FinishGridFont(int textureWidth)
{
    if (!(m_PixelScale < 0.0F))
        return;
    const float x = textureWidth > 0 ? -m_PixelScale / float(textureWidth) : 1.0F;
    m_PixelScale = x;
    for (CharacterInfo& info : m_CharacterRects)
    {
        info.vert = Rectf(0.0F, 0.0F, 1.0F / x, -1.0F / x);
        info.advance = info.advance / x;
    }
    m_LineSpacing = m_LineSpacing / x;
}

unsigned FontImpl::ConvertCase(unsigned code) const
{
    if (m_ConvertCase != 1 && m_ConvertCase != 2)
        return code;
    // The low byte, sign-extended: codes past ASCII keep their high bits set.
    const int byte = int(int8_t(uint8_t(code & 0xFF)));
    if (m_ConvertCase == 1 && byte >= 'a' && byte <= 'z')
        return unsigned(byte - 'a' + 'A');
    if (m_ConvertCase == 2 && byte >= 'A' && byte <= 'Z')
        return unsigned(byte - 'A' + 'a');
    return unsigned(byte);
}

// Finds the placed glyph for a character, or null; it does not rasterise. The key must be formed
// as in CacheFontForText. The pointer leads into a cache vector, so it holds only until glyphs are
// next added or the cache is emptied.
const CharacterInfo* FontImpl::GetCharacterInfo(unsigned code, int size, unsigned style, float scale,
                                                uint32_t* flags) const
{
    CharacterInfo key;
    key.index = ConvertCase(code) - unsigned(m_AsciiStartOffset);
    key.size = KeySize(size, m_FontSize);
    key.style = style;
    key.scale = scale;
    if (!IsDynamic())
    {
        // A bitmap font has its one size and no styles.
        if (key.size != int(m_FontSize))
        {
            key.size = 0;
            if (flags != nullptr)
                *flags |= 1U;
        }
        if (key.style != 0)
        {
            key.style = 0;
            if (flags != nullptr)
                *flags |= 2U;
        }
    }
    const CharacterKeyLess less;
    // A lookup in the middle of a request also sees the glyphs it has not merged yet.
    for (const CharacterInfo& pending : m_PendingCache)
        if (CharacterKeyEqual()(pending, key))
            return &pending;
    const auto it = std::lower_bound(m_CharacterCache.begin(), m_CharacterCache.end(), key, less);
    return it == m_CharacterCache.end() || less(key, *it) ? nullptr : &*it;
}

// Gives 0 for a glyph that is not cached, the same as for one without width, so callers that care
// must cache the text first.
float FontImpl::GetCharacterAdvance(unsigned code, int size, unsigned style, float scale, uint32_t* flags) const
{
    const CharacterInfo* info = GetCharacterInfo(code, size, style, scale, flags);
    return info != nullptr ? info->advance * m_Tracking : 0.0F;
}

bool FontImpl::HasCharacterInTexture(unsigned code, int size, unsigned style, float scale, uint32_t* flags) const
{
    const CharacterInfo* info = GetCharacterInfo(code, size, style, scale, flags);
    if (info == nullptr)
        return false;
    // Glyphs a text still asks for survive the next rebuild of the atlas.
    info->lastUsedInFrame = CurrentFrame();
    return true;
}

void FontImpl::GetCharacterRenderInfo(unsigned code, int size, unsigned style, float scale, Rectf& vert, Rectf& uv,
                                      bool& flipped, uint32_t* flags) const
{
    const CharacterInfo* info = GetCharacterInfo(code, size, style, scale, flags);
    vert = info != nullptr ? info->vert : Rectf(0.0F, 0.0F, 0.0F, 0.0F);
    uv = info != nullptr ? info->uv : Rectf(0.0F, 0.0F, 0.0F, 0.0F);
    flipped = info != nullptr && info->flipped;
}

// A dynamic font is asked what it could draw, not what is in the atlas at the moment; a bitmap
// font has just its stored glyphs.
bool FontImpl::HasCharacter(unsigned code, int size, unsigned style) const
{
    return IsDynamic() ? HasCharacterDynamic(code) : HasCharacterInTexture(code, size, style, 1.0F);
}

// Counts the leading characters whose advances sum to at most width: with advances of 5, 5 and 5
// and a width of 12, the third brings the sum to 15 and the result is 2. A sum equal to the width
// still fits. -1 means that a character has no advance.
int FontImpl::GetNumCharactersThatFitWithinWidth(const std::u16string& text, float width, int size, unsigned style)
{
    CacheFontForText(reinterpret_cast<const uint16_t*>(text.data()), int(std::min<size_t>(text.size(), 1U << 30)), 0, 0,
                     nullptr, 1.0F);
    float sum = 0.0F;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style, 1.0F);
        if (advance == 0.0F)
            return -1;
        sum += advance;
        if (sum > width)
            return int(i);
    }
    return int(text.size());
}

// Makes sure that the glyphs of a text are in the atlas at one scale. Keys already there are
// marked as used, others are placed, and a full atlas is rebuilt. False means that the atlas could
// not hold them. A rebuild moves glyphs, so placements read earlier must be fetched again.
bool FontImpl::CacheFontForText(const uint16_t* chars, int length, int size, unsigned style,
                                const std::vector<TextFormatChange>* changes, float scale)
{
    if (!IsDynamic())
        return true;
    // A scale that is not a positive number would break the order of the glyph keys.
    if (!(scale > 0.0F) || std::isinf(scale))
        return false;
    // A texture that has no size yet gets its first atlas here, on the first request.
    if (m_Texture == nullptr || (m_Texture->GetDataWidth() == 0 && !ResetCachedTexture()))
        return false;
    // The keys in their order, each once: a text repeats few keys many times, so they are
    // told apart by a hash table before the few are sorted.
    std::vector<CharacterInfo> request;
    // Each slot holds an index into request, with -1 for empty. The count must stay a power of two
    // for the mask.
    std::vector<int32_t> slots(64, -1);
    const CharacterKeyHash hashOf;
    const CharacterKeyEqual equal;
    const auto add = [&](const CharacterInfo& key)
    {
        size_t mask = slots.size() - 1;
        for (size_t at = hashOf(key) & mask;; at = (at + 1) & mask)
        {
            if (slots[at] < 0)
            {
                slots[at] = int32_t(request.size());
                request.push_back(key);
                break;
            }
            const CharacterInfo& held = request[size_t(slots[at])];
            if (equal(held, key))
                return;
        }
        // Doubles the table once more than half of it is used: the 33rd key in 64 slots makes it
        // 128, and all keys are entered again because the mask has changed.
        if (request.size() * 2 <= slots.size())
            return;
        slots.assign(slots.size() * 2, -1);
        mask = slots.size() - 1;
        for (size_t k = 0; k < request.size(); ++k)
        {
            size_t at = hashOf(request[k]) & mask;
            while (slots[at] >= 0)
                at = (at + 1) & mask;
            slots[at] = int32_t(k);
        }
    };
    TextFormat base;
    base.style = int(style);
    base.size = size;
    FormatStack format(base);
    size_t nextChange = 0;
    const size_t changeCount = changes != nullptr ? changes->size() : 0;
    if (changeCount == 0 && length > 64)
    {
        // One size and style for the whole text: a character's key is its code.
        std::vector<uint64_t> seen(65536 / 64, 0);
        // Longer texts without format changes need no hashing: one bit for each 16-bit code
        // records what occurs, and reading the bits back gives each code once.
        CharacterInfo key;
        key.size = KeySize(size, m_FontSize);
        key.style = style;
        key.scale = scale;
        for (int i = 0; i < length; ++i)
            seen[chars[i] >> 6] |= uint64_t(1) << (chars[i] & 63U);
        // Taken in code order: in key order already unless the start offset wraps an index.
        for (size_t w = 0; w < seen.size(); ++w)
            for (uint64_t bits = seen[w]; bits != 0; bits &= bits - 1)
            {
                key.index = unsigned(w * 64 + size_t(std::countr_zero(bits))) - unsigned(m_AsciiStartOffset);
                request.push_back(key);
            }
        // The request is complete, so the loop over the characters below has nothing left to do.
        length = 0;
    }
    for (int i = 0; i < length; ++i)
    {
        // A tag's characters are not drawn: the position moves past them.
        while (nextChange < changeCount && (*changes)[nextChange].startPosition <= i)
        {
            const TextFormatChange& change = (*changes)[nextChange++];
            format.PushFormat(change);
            // Moving on inside the loop also takes tags that follow each other directly: after one
            // at 3 that is 3 long, i is 6 and a change at 6 is read next. The changes must be
            // ordered by position.
            i += std::max(0, change.length);
        }
        // A text that ends in a tag leaves the position past its end.
        if (i >= length)
            break;
        CharacterInfo key;
        key.index = unsigned(chars[i]) - unsigned(m_AsciiStartOffset);
        key.size = KeySize(format.Current().size, m_FontSize);
        key.style = unsigned(format.Current().style);
        key.scale = scale;
        add(key);
    }
    const CharacterKeyLess less;
    if (!std::is_sorted(request.begin(), request.end(), less))
        std::sort(request.begin(), request.end(), less);
    // Area and largest size in 64 bits: many large glyphs must not wrap the estimate.
    uint64_t area = 0;
    int largest = 0;
    for (const CharacterInfo& key : request)
    {
        // The square of the size stands for a glyph's area. The scale is left out here and in the
        // area of the cached glyphs, and only the ratio of the two is used.
        area += uint64_t(int64_t(key.size) * key.size);
        largest = std::max(largest, key.size);
    }
    const int frame = CurrentFrame();
    // Until a rebuild the atlas has of these keys just those it had before (each key is asked for once).
    // The request and the cache are both in key order: a few steps from the last key found beat a
    // search from the root, which is the fallback when the next key lies further on.
    std::vector<bool> inAtlas(request.size());
    auto cached = m_CharacterCache.begin();
    for (size_t k = 0; k < request.size() && cached != m_CharacterCache.end(); ++k)
    {
        int steps = 0;
        while (cached != m_CharacterCache.end() && less(*cached, request[k]) && ++steps <= 8)
            ++cached;
        if (steps > 8)
            cached = std::lower_bound(cached, m_CharacterCache.end(), request[k], less);
        if (cached != m_CharacterCache.end() && !less(request[k], *cached))
        {
            cached->lastUsedInFrame = frame;
            inAtlas[k] = true;
        }
    }

    // Room for the glyphs to rasterise, made at once rather than by doubling (an image is about
    // half its size squared; a hint only, held to 4 MiB of pixels).
    size_t newKeys = 0;
    double newPixels = 0.0;
    for (size_t k = 0; k < request.size(); ++k)
        if (!inAtlas[k])
        {
            ++newKeys;
            const double side = double(request[k].size) * double(scale);
            newPixels += side * side * 0.5;
        }
    ReserveStoredGlyphs(newKeys, size_t(std::min(newPixels, double(1U << 22))));

    bool rebuilt = false;
    // From here on new entries may go to the pending run. Both ways out of the function must
    // switch this off.
    m_CollectingCache = true;
    // After a reset the atlas holds only the keys before the cursor (each key is asked for once, at
    // this scale while every kept glyph has it), so the keys from there on need no lookup.
    bool emptied = false;
    for (auto it = request.begin(); it != request.end();)
    {
        // Undoes the subtraction of the start offset. With an offset of 32, code 20 has an index
        // that wrapped below 0; adding 32 wraps it back to 20.
        const unsigned code = (unsigned(m_AsciiStartOffset) + it->index) % 65536U;
        const bool present = rebuilt ? !emptied && HasCharacterInTexture(code, it->size, it->style, scale)
                                     : inAtlas[size_t(it - request.begin())];
        // Control codes below 32 are not drawn and count as done, so they cannot make the atlas
        // look full.
        if (code < 32 || present || AddCharacterToTexture(code, it->size, scale, it->style))
        {
            ++it;
            continue;
        }
        const int growSize = int(std::floor(float(largest) * scale + 0.5F));
        // If a rebuilt atlas is still too small, the estimate was too low, and the atlas grows by
        // one step at a time. The first time, the size is estimated from how densely the present
        // atlas is packed.
        if (rebuilt)
            GrowTexture(growSize);
        else
        {
            // The walk below reads only the sorted cache, so the glyphs placed during this request
            // must be in it first.
            MergePendingCache();
            uint64_t usedArea = 0;
            const size_t requested = request.size();
            // Both runs are in key order: one walk finds which cache entries the request has.
            size_t r = 0;
            for (const CharacterInfo& entry : m_CharacterCache)
            {
                usedArea += uint64_t(int64_t(entry.size) * entry.size);
                while (r < requested && less(request[r], entry))
                    ++r;
                // Glyphs that another text used in this frame are added to the request, so the
                // rebuild keeps them. Older ones are dropped, which alone may make enough room
                // without a larger texture.
                if (entry.lastUsedInFrame == frame && (r == requested || less(entry, request[r])))
                {
                    request.push_back(entry);
                    area += uint64_t(int64_t(entry.size) * entry.size);
                    largest = std::max(largest, entry.size);
                }
            }
            // The cache is in key order too: the two runs merge into one.
            std::inplace_merge(request.begin(), request.begin() + ptrdiff_t(requested), request.end(), less);
            // Density is glyph area per texel in the present atlas. With 32768 used in 256 by 256
            // it is 0.5; a request of 60000 then needs 132000 texels with the tenth on top, and
            // the atlas grows to 512 by 512. An empty atlas counts as 2.
            const float density = usedArea >= 1 ? float(usedArea) / (float(m_TexWidth) * float(m_TexHeight)) : 2.0F;
            const float needed = std::floor(float(area) / density * 1.1F + 0.5F);
            // Stop once a side passes the largest texture: the reset below then reports it.
            const uint32_t maxSide = MaxTextureSide();
            while (float(uint64_t(m_TexWidth) * m_TexHeight) < needed && m_TexWidth <= maxSide &&
                   m_TexHeight <= maxSide)
                GrowTexture(int(std::floor(float(largest) * scale + 0.5F)));
        }
        // The glyphs the rebuild puts back were rasterised already: they stay where they are.
        if (!ResetAtlas(true))
        {
            ClearStoredGlyphs();
            m_CollectingCache = false;
            return false;
        }
        rebuilt = true;
        emptied =
            std::all_of(request.begin(), request.end(), [&](const CharacterInfo& key) { return key.scale == scale; });
        // The atlas is empty again, and request may have grown and moved, which ends the old
        // iterator: every key is placed anew from the first.
        it = request.begin();
    }
    MergePendingCache();
    m_CollectingCache = false;
    if (rebuilt)
    {
        const size_t before = m_StoredGlyphs.size();
        // Glyphs that the last reset did not ask for again are dropped. Removing them shifts the
        // indices of the others, so the slots must be filled again.
        std::erase_if(m_StoredGlyphs, [&](const StoredGlyph& glyph) { return glyph.generation != m_Generation; });
        if (m_StoredGlyphs.size() != before)
            RehashStoredGlyphs(m_StoredGlyphSlots.size());
        size_t live = 0;
        for (const StoredGlyph& glyph : m_StoredGlyphs)
            live += glyph.hasPixels ? size_t(glyph.width) * size_t(glyph.height) : 0;
        // Dropped glyphs leave holes in the pixel store. It is copied together only when more than
        // half is dead, and each offset is rewritten as its pixels move; with 1000 live bytes that
        // starts at 2001.
        if (m_GlyphPixels.size() > 2 * live)
        {
            std::vector<uint8_t> kept;
            kept.reserve(live);
            for (StoredGlyph& glyph : m_StoredGlyphs)
                if (glyph.hasPixels)
                {
                    const size_t at = kept.size();
                    const uint8_t* from = m_GlyphPixels.data() + glyph.pixelsAt;
                    kept.insert(kept.end(), from, from + size_t(glyph.width) * size_t(glyph.height));
                    glyph.pixelsAt = at;
                }
            m_GlyphPixels.swap(kept);
        }
    }
    if (rebuilt)
    {
        // Comes last, when the cache and stored glyphs are consistent again, because applying the
        // meshes may use this font. The depth is lowered before the test, so only the outermost
        // rebuild calls back.
        ++s_RecursionDepth;
        ApplyToMeshes();
        --s_RecursionDepth;
        if (s_RecursionDepth == 0 && m_RebuiltCallback)
            m_RebuiltCallback();
    }
    return true;
}

// Empties the atlas of every loaded font before the meshes are applied once for all of them.
// Applied after each font, they would be worked through again and again.
void FontImpl::LoadAllFonts()
{
    dynamic_array<Object*> fonts;
    Object::FindObjectsOfType(TypeOf<TextRendering::Font>(), fonts);
    for (Object* font : fonts)
        static_cast<TextRendering::Font*>(font)->GetImpl().ResetCachedTexture();
    ApplyToMeshes();
}

FontImpl* FontImpl::GetDefaultFont()
{
    return BuiltinFont();
}

void FontImpl::ApplyToMeshes()
{
    TextMeshGenerator::Flush();
    dynamic_array<Object*> meshes;
    Object::FindObjectsOfType(TypeOf<TextMesh>(), meshes);
    for (Object* mesh : meshes)
        static_cast<TextMesh*>(mesh)->ApplyToMesh();
}
} // namespace TextRenderingPrivate
