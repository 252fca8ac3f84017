#pragma once
// The native side of a dynamic font: its FreeType face and the glyph atlas in the font's Alpha8
// texture. A text user asks for the characters it needs (CacheFontForText); missing glyphs are
// rasterised, packed into square pages of the texture and uploaded as sub-rectangles. A full
// texture grows by the measured density and is rebuilt with this rendered frame's glyphs.
// Main thread only. Failure is a false result with a logged error, never an exception.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Text/DynamicFontData.h"

class Texture2D;
namespace TextRendering
{
class Font;
}

namespace TextRenderingPrivate
{
struct TextFormatChange;

// A candidate top-left corner inside the page being filled, ordered by x + y, then by x.
struct TexturePosition
{
    int x, y;
    bool operator<(const TexturePosition& o) const
    {
        const int64_t a = int64_t(x) + y, b = int64_t(o.x) + o.y;
        return a != b ? a < b : x < o.x;
    }
};

// The candidate corners of a page in their order (x + y, then x), each once; a cursor is an index.
class TexturePositionList
{
public:
    using const_iterator = std::vector<TexturePosition>::const_iterator;
    // The index of the position, inserted when new.
    size_t Insert(const TexturePosition& position);
    // Removes the position at index; the index then names its successor.
    void Erase(size_t index) { m_Positions.erase(m_Positions.begin() + ptrdiff_t(index)); }
    // The index of the first position above this one (the index a cursor there moves to when one
    // is inserted before it).
    size_t LowerBound(const TexturePosition& position) const;
    void Clear() { m_Positions.clear(); }
    size_t Size() const { return m_Positions.size(); }
    bool Empty() const { return m_Positions.empty(); }
    const TexturePosition& operator[](size_t index) const { return m_Positions[index]; }
    const_iterator begin() const { return m_Positions.begin(); }
    const_iterator end() const { return m_Positions.end(); }

private:
    std::vector<TexturePosition> m_Positions;
};

// The rectangles used on the current page, kept by their edges and as a bitmap of the texels
// covered by those of positive size that start inside it, so that a test of a rectangle of
// positive size reads its rows rather than the rectangles. The others (no extent, or reaching
// below 0) are few and are tested one by one, as is every rectangle for a test of one with no
// extent.
class UsedRectList
{
public:
    void push_back(const RectInt& rect);
    // Forgets the rectangles; the bitmap keeps its room for the next page.
    void clear();
    // Makes the bitmap hold a square of side texels at once (it grows by itself otherwise,
    // marking every rectangle again each time).
    void Reserve(int32_t side) { Reach(side - 1, side - 1); }
    size_t size() const { return m_Edges.size(); }
    bool empty() const { return m_Edges.empty(); }
    RectInt operator[](size_t i) const
    {
        const Edges& e = m_Edges[i];
        return RectInt(e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0);
    }
    // Whether rect overlaps any of them (strict edges).
    bool Overlaps(const RectInt& rect) const;
    // Where a free rect stops when it is moved left (then up) one step at a time while it stays
    // free, at 0 at the latest: the nearest edge that blocks it.
    int32_t SlideLeft(const RectInt& rect) const;
    int32_t SlideUp(const RectInt& rect) const;

private:
    // Together, so that a test reads one rectangle from one place.
    struct Edges
    {
        int32_t x0, y0, x1, y1;
    };
    // Makes the bitmap reach texel (x, y), marking every rectangle again when it grows.
    void Reach(int32_t x, int32_t y);
    void Mark(size_t index);
    // Whether a texel of row y in [x0, x1) is covered (a row and a span inside the bitmap).
    bool RowCovered(int32_t y, int32_t x0, int32_t x1) const;
    // One past the last covered texel of row y in [from, to), from when there is none.
    int32_t LastCoveredEnd(int32_t y, int32_t from, int32_t to) const;
    // The slide's stop among the rectangles listed in indices (all of them when null).
    int32_t SlideAmong(bool left, const RectInt& rect, const std::vector<uint32_t>* indices) const;
    int32_t Slide(bool left, const RectInt& rect) const;

    std::vector<Edges> m_Edges;
    std::vector<uint64_t> m_Bits; // m_Height rows of m_RowWords words
    int32_t m_Width = 0, m_Height = 0, m_RowWords = 0;
    std::vector<uint32_t> m_Irregular; // the rectangles not in the bitmap
};

struct CharacterInfo
{
    static const char* GetTypeString() { return "CharacterInfo"; }
    unsigned index = 0xFFFFFFFFU; // code - m_AsciiStartOffset; all ones: not set
    int size = 0;
    unsigned style = 0;
    float scale = 1.0F;
    Rectf uv;   // over the padded glyph, from its bottom edge upwards (negative height)
    Rectf vert; // placement in points: x, top y, width, negative height
    float advance = 0.0F;
    bool flipped = false;
    mutable int lastUsedInFrame = 0; // not part of the key
    // Stored form (version 2): index, uv, vert, advance, flipped; the key's size, style and scale
    // are not stored. Older records kept the advance as "width" and had none of their own.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(advance, "advance");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
        if (transfer.IsReading() && !transfer.IsCurrentVersion())
            advance = vert.width;
    }
    bool KeyLess(const CharacterInfo& o) const
    {
        if (index != o.index)
            return index < o.index;
        if (size != o.size)
            return size < o.size;
        if (style != o.style)
            return style < o.style;
        return scale < o.scale;
    }
};
struct CharacterKeyLess
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const { return a.KeyLess(b); }
};

// In key order, each key once: a rebuild appends its glyphs one after another, and a lookup is
// a binary search over one block.
using CharacterCache = std::vector<CharacterInfo>;

// The order of the kerning table: by the first character code, then the second.
struct KerningCompare
{
    bool operator()(const std::pair<uint16_t, uint16_t>& a, const std::pair<uint16_t, uint16_t>& b) const
    {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    }
};
// (first code, second code) -> the pen's extra advance in pixels between them.
using KerningValues = std::map<std::pair<uint16_t, uint16_t>, float, KerningCompare>;

// Hashing and equality of the key fields (index, size, style, scale).
struct CharacterKeyHash
{
    size_t operator()(const CharacterInfo& key) const;
};
struct CharacterKeyEqual
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const
    {
        return a.index == b.index && a.size == b.size && a.style == b.style && a.scale == b.scale;
    }
};

// An 8-bit coverage image of one glyph as FreeType rendered it.
struct GlyphBitmap
{
    std::vector<uint8_t> pixels; // rows of `pitch` bytes, top row first
    int width = 0, height = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0F;
};

class FontImpl
{
public:
    enum
    {
        kStyleBold = 1,
        kStyleItalic = 2
    };
    static constexpr int kMaxFontSize = 500;
    static constexpr int kDynamicFont = -2; // m_ConvertCase of a font rasterised on demand

    FontImpl();
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    // Opens the embedded font file (copied: FreeType reads it for the faces' life) as the face of
    // its family, which becomes the first font name, once; then takes the metrics of the first
    // name's face when the font has none. False when no face was opened from the file (an embedded
    // file FreeType refuses logs "Failed to load font from memory"); lookups by name go on.
    bool SetupDynamicFont(const std::vector<uint8_t>& fontData);
    bool HasFace() const { return m_DynamicData.HasFace(); }
    // Makes the owning font asset usable after its fields were read: a grid font's cells in pixels,
    // the lookup cache from the stored glyphs, a dynamic font's faces, metrics and empty atlas;
    // then, unless the loading thread read it (mode bit 0), the text meshes are laid out again.
    void AwakeFromLoadImpl(int mode);
    // A new dynamic font asset named after its first family (unnamed without one), with its own
    // atlas texture and a material of the built-in "Font.shader" showing it; size at most 500.
    // Null, with an error, when its objects cannot be made.
    static TextRendering::Font* CreateDynamicFont(const std::vector<core::string>& names, int size);
    // A bitmap font logs an error and keeps its names; a changed list empties the atlas.
    void SetFontNames(const std::vector<core::string>& names);

    // Rasterises one glyph at size (0: m_FontSize, above 500: 500) times scale pixels from the first
    // face with the character (the names, the fallbacks, then the built-in font), synthesising a
    // bold or italic the face lacks. False when no face has it or FreeType fails; then the bitmap
    // is empty (the advance and placement may still be set).
    bool GetCharacterBitmap(unsigned code, int size, float scale, unsigned style, GlyphBitmap& out);
    // FreeType's kerning of (left, right) in points at size, 0 without kerning.
    float GetKerning(unsigned left, unsigned right, int size);

    // Makes every character of the text present in the atlas at scale; with format changes (sorted by
    // position) each character is asked for in the size and style its tags give it, and the tags'
    // own characters are not asked for.
    bool CacheFontForText(const uint16_t* chars, int length, int size, unsigned style,
                          const std::vector<TextFormatChange>* changes, float scale);
    bool CacheFontForText(const uint16_t* chars, int length, int size, unsigned style, float scale)
    {
        return CacheFontForText(chars, length, size, style, nullptr, scale);
    }
    bool ResetCachedTexture();
    bool AddCharacterToTexture(unsigned code, int size, float scale, unsigned style);
    void GrowTexture(int size);
    void ResetPackingData();
    bool IsRectFree(const RectInt& rect) const;

    // Rebuilds the lookup cache from m_CharacterRects (a bitmap font's stored glyphs): an entry
    // without an index takes its position, one of size 0 the font's size; of equal keys the first
    // stays.
    void CacheRects();
    // Replaces the stored glyphs by a copy of infos and rebuilds the cache from them.
    void SetCharacterInfos(const std::vector<CharacterInfo>& infos);
    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    // A bitmap font has one size and no styles: a request for another size (0 included) asks for
    // size 0, one for a style asks for none, each noted in flags (bit 0 size, bit 1 style). A
    // dynamic font keeps the request.
    void CheckFontWithCustomSizeStyleIsDynamic(int& size, unsigned& style, uint32_t* flags) const;
    // A grid font's cells as stored by older files: one glyph per cell of countX by countY over
    // the texture from its top left, each advancing by the last kerning pair of its index (1 when
    // none). The placements are in cells until the font wakes and knows its texture's width.
    void AddGridCells(int countX, int countY, const std::vector<std::pair<int, float>>& perCharacterKerning);
    // A grid font's cells become pixels of a texture width wide (a cell a pixel without a texture).
    void FinishGridFont(int textureWidth);

    // The cached entry for the key, or null. The key is normalised first: case conversion, size 0
    // the font's own, above 500 500, and for a bitmap font another size or any style is not
    // available (flags bit 0 and bit 1, OR-ed into flags when given).
    const CharacterInfo* GetCharacterInfo(unsigned code, int size, unsigned style, float scale,
                                          uint32_t* flags = nullptr) const;
    // Whether the entry exists; a found one is marked used in this rendered frame.
    bool HasCharacterInTexture(unsigned code, int size, unsigned style, float scale, uint32_t* flags = nullptr) const;
    // The entry's placement, texture area and rotation; two zero rectangles and false when there
    // is none.
    void GetCharacterRenderInfo(unsigned code, int size, unsigned style, float scale, Rectf& vert, Rectf& uv,
                                bool& flipped, uint32_t* flags = nullptr) const;
    // The entry's advance times the tracking, 0 when there is none.
    float GetCharacterAdvance(unsigned code, int size, unsigned style, float scale, uint32_t* flags = nullptr) const;
    // A dynamic font has every character from 32 on; a bitmap font those it holds.
    bool HasCharacter(unsigned code, int size, unsigned style) const;
    static bool HasCharacterDynamic(unsigned code) { return code >= 32; }
    // The font size whose line spacing is spacing (the font's size scaled by spacing over its own).
    float GetFontSizeFromSpacing(float spacing) const { return spacing * m_FontSize / m_LineSpacing; }
    // The advance of a space at the font's size.
    float GetTabWidth() const { return GetCharacterAdvance(32, 0, 0, 1.0F); }
    // The code after case conversion, less the start offset.
    unsigned GetGlyphNo(unsigned code) const { return ConvertCase(code) - unsigned(m_AsciiStartOffset); }
    // How many characters of text fit within width at size and style, from the first; -1 when a
    // counted character has no glyph. The text is asked for at the font's size first.
    int GetNumCharactersThatFitWithinWidth(const std::u16string& text, float width, int size, unsigned style);
    size_t GetCachedCharacterCount() const { return m_CharacterCache.size(); }
    // Every glyph a lookup can find, in key order: a dynamic font's are those in its atlas.
    const CharacterCache& GetCachedCharacters() const { return m_CharacterCache; }

    // The texture the atlas writes (not owned; the font asset holds it).
    void SetTexture(Texture2D* texture) { m_Texture = texture; }
    Texture2D* GetTexture() const { return m_Texture; }
    // Runs after a rebuild, once per outermost request (the managed callback and mesh rebuilds).
    void SetTextureRebuiltCallback(std::function<void()> callback) { m_RebuiltCallback = std::move(callback); }
    // The rendered-frame count that marks glyphs as used; installed by the player.
    static void SetFrameCountFunction(int (*function)()) { s_FrameCount = function; }
    // The current rendered-frame count (0 before the player installs its function).
    static int CurrentFrame() { return s_FrameCount ? s_FrameCount() : 0; }
    // Empties every live dynamic font's atlas, then rebuilds the text meshes: the graphics
    // device's resources were made again.
    static void LoadAllFonts();
    // The built-in "Arial.ttf" a text without a font uses; null when the built-in resources have
    // none.
    static FontImpl* GetDefaultFont();
    // Drops the cached text meshes (their uvs point into atlases that changed) and rebuilds every
    // live TextMesh.
    static void ApplyToMeshes();

    // Stored settings (font asset fields).
    std::string m_Name;
    std::vector<core::string> m_FontNames; // families, tried in order
    // The asset that owns this (null for a bare one): its fallback fonts' faces are searched too.
    TextRendering::Font* m_Font = nullptr;
    float m_FontSize = 16.0F;
    int m_AsciiStartOffset = 0;
    int m_CharacterPadding = 0;
    int m_CharacterSpacing = 0;
    unsigned m_DefaultStyle = 0;
    float m_Ascent = 0.0F, m_Descent = 0.0F, m_LineSpacing = 0.0F;
    float m_Tracking = 1.0F;
    int m_ConvertCase = 0;
    float m_PixelScale = 0.1F;
    int m_FontRenderingMode = 0;
    KerningValues m_KerningValues;
    std::vector<CharacterInfo> m_CharacterRects;

    // Atlas state.
    uint32_t m_TexWidth = 256, m_TexHeight = 256;
    uint32_t m_PageSize = 1;
    uint32_t m_CurrentPage = 0;
    TexturePositionList m_TexturePositions;
    size_t m_CurrentPosition = 0; // where the next scan starts
    UsedRectList m_UsedRects;

private:
    unsigned ConvertCase(unsigned code) const;
    // The family names as the face lookups take them, kept until the names change (every glyph
    // and kerning lookup asks for them).
    const std::vector<std::string>& NameList() const;
    std::vector<DynamicFontData*> FallbackData() const;
    // The face to draw code in at style: this font's, else the built-in font's; glyph (when given)
    // gets the character's glyph index there.
    FT_Face FaceForCharacter(unsigned style, unsigned code, unsigned* glyph = nullptr);
    int ClampedFontSize() const;
    uint32_t PageOriginX(uint32_t page) const;
    uint32_t PageOriginY(uint32_t page) const;
    bool FindPosition(int width, int height, TexturePosition& found);
    void UploadToTexture(const uint8_t* data, int x, int y, int width, int height) const;
    void AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, unsigned code, bool flipped, int size,
                               unsigned style, float scale);

    mutable std::vector<std::string> m_NameListCache;
    std::vector<uint8_t> m_FontData; // outlives the faces opened on it
    DynamicFontData m_DynamicData;
    Texture2D* m_Texture = nullptr;
    std::function<void()> m_RebuiltCallback;
    CharacterCache m_CharacterCache;
    // While a request adds glyphs, those that fall between the cache's entries wait here in key
    // order and are merged in at once (inserting each would move the entries after it).
    CharacterCache m_PendingCache;
    bool m_CollectingCache = false;
    void MergePendingCache();
    // Every glyph in the atlas as it is stored there (turned when wide), so that a rebuild packs
    // the glyphs it keeps without rasterising them again; emptied with the atlas. While a rebuild
    // runs, the glyphs of the atlas before it stay, marked by an older generation until placed
    // again; those not placed again leave once the request is cached.
    struct StoredGlyph
    {
        unsigned index = 0; // the key, as in CharacterInfo
        int size = 0;
        unsigned style = 0;
        float scale = 1.0F;
        uint32_t generation = 0; // the atlas (m_Generation) it was placed in last
        size_t pixelsAt = 0;     // in m_GlyphPixels: width x height, top row first
        bool hasPixels = false;  // none without a bitmap
        int width = 0, height = 0;
        bool flipped = false;
        Rectf vert;
        float advance = 0.0F;
    };
    // Fills in all but the key.
    void MakeStoredGlyph(unsigned code, int size, float scale, unsigned style, StoredGlyph& glyph);
    // The stored glyph of the key, added (without its image) when new: every placement asks, so
    // the glyphs lie in one array found through an open-addressed table of their positions.
    StoredGlyph& FindOrAddStoredGlyph(const CharacterInfo& key, bool& added);
    // Room for glyphs more stored glyphs and pixels more of their images.
    void ReserveStoredGlyphs(size_t glyphs, size_t pixels);
    // The table over m_StoredGlyphs made again (after glyphs left or were added past its room).
    void RehashStoredGlyphs(size_t slots);
    // GetCharacterBitmap up to FreeType's own 8-bit bitmap, which it returns (null on failure);
    // out gets the size, placement and advance, and no pixels.
    const FT_Bitmap_* RenderCharacter(unsigned code, int size, float scale, unsigned style, GlyphBitmap& out);
    // Row r (top row first) of a rendered bitmap in 256 levels of coverage.
    static void CopyCoverageRow(const FT_Bitmap_* bitmap, int r, uint8_t* to);
    std::vector<StoredGlyph> m_StoredGlyphs;
    std::vector<uint32_t> m_StoredGlyphSlots; // position in m_StoredGlyphs + 1, 0 when free
    // The stored glyphs' pixels one after the other (a glyph swept by a rebuild leaves a gap,
    // closed once the gaps outweigh the glyphs), and the rasteriser's bitmap, reused.
    std::vector<uint8_t> m_GlyphPixels;
    GlyphBitmap m_Rasterised;
    // Drops every stored glyph and its pixels.
    void ClearStoredGlyphs();
    uint32_t m_Generation = 0;
    // Set once an atlas too large for any texture is reported, until an atlas is built again: a
    // script asking for too much every frame is told once.
    bool m_ReportedAtlasTooLarge = false;
    // Empties the atlas; with keepStoredGlyphs the stored glyphs stay, for the rebuild.
    bool ResetAtlas(bool keepStoredGlyphs);
    static int (*s_FrameCount)();
    static int s_RecursionDepth;
    // The last page's origin and what it was worked out from.
    struct PageOrigin
    {
        uint32_t page = 0, pageSize = 0, texWidth = 0;
        uint32_t x = 0, y = 0;
    } m_Origin;
};
} // namespace TextRenderingPrivate
