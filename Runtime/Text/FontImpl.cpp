#include "Runtime/Text/FontImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace TextRenderingPrivate
{
int (*FontImpl::s_FrameCount)() = nullptr;
int FontImpl::s_RecursionDepth = 0;

namespace
{
FT_Library GetFreeType()
{
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
        {
            ErrorString("Failed to initialize FreeType");
            return FT_Library(nullptr);
        }
        return made;
    }();
    return library;
}

// The smallest power of two not below v (0 for 0), on 32 bits.
uint32_t NextPow2(uint32_t v)
{
    if (v == 0)
        return 0;
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

bool Overlaps(const RectInt& a, const RectInt& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

int KeySize(int size, float fontSize)
{
    const int s = size == 0 ? int(fontSize) : size;
    return std::min(s, FontImpl::kMaxFontSize);
}

uint32_t MaxTextureSide()
{
    return uint32_t(std::min(std::max(GetGraphicsCaps().maxTextureSize, 1), 4096));
}
} // namespace

FontImpl::FontImpl()
{
    ResetPackingData();
}

FontImpl::~FontImpl()
{
    if (m_Face != nullptr)
        FT_Done_Face(m_Face);
}

bool FontImpl::SetupDynamicFont(const std::vector<uint8_t>& fontData)
{
    if (m_Face != nullptr)
    {
        FT_Done_Face(m_Face);
        m_Face = nullptr;
    }
    m_FontData = fontData;
    FT_Library library = GetFreeType();
    if (library == nullptr || m_FontData.empty() ||
        FT_New_Memory_Face(library, m_FontData.data(), FT_Long(m_FontData.size()), 0, &m_Face) != 0)
    {
        m_Face = nullptr;
        ErrorString(FormatString("Failed to load font '%s'.", m_Name.c_str()).c_str());
        return false;
    }
    // Metrics in points at m_FontSize (users scale them to the size they lay out at), unless the
    // font came with its own.
    if (m_Face->units_per_EM != 0 && m_Ascent == 0.0F)
    {
        const float unit = m_FontSize / float(m_Face->units_per_EM);
        m_Ascent = float(m_Face->ascender) * unit;
        m_Descent = float(m_Face->descender) * unit;
        m_LineSpacing = float(m_Face->height) * unit;
    }
    return true;
}

int FontImpl::ClampedFontSize() const
{
    // The stored size is outside input: hold it where a page size can be computed without overflow.
    if (!(m_FontSize > 0.0F))
        return 0;
    return int(std::min(m_FontSize, float(kMaxFontSize)));
}

bool FontImpl::GetCharacterBitmap(unsigned code, int size, float scale, unsigned style, GlyphBitmap& out) const
{
    out = GlyphBitmap();
    if (m_Face == nullptr || !(scale > 0.0F))
        return false;
    const int s = KeySize(size, m_FontSize);
    const unsigned pixels = unsigned(std::max(1.0F, std::floor(float(s) * scale + 0.5F)));
    if (pixels > 8192 || FT_Set_Pixel_Sizes(m_Face, 0, pixels) != 0)
        return false;
    // A style the face lacks is made up: bold stretched by 1.25, italic sheared by 0.25.
    FT_Matrix synthesis;
    synthesis.xx = (style & kStyleBold) != 0 && (m_Face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 0x14000 : 0x10000;
    synthesis.xy = (style & kStyleItalic) != 0 && (m_Face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0x4000 : 0;
    synthesis.yx = 0;
    synthesis.yy = 0x10000;
    FT_Set_Transform(m_Face, &synthesis, nullptr);
    if (FT_Load_Char(m_Face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = m_Face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.advance = float(slot->advance.x) / 64.0F / scale;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0)
        return bitmap.width == 0 || bitmap.rows == 0;
    out.width = int(bitmap.width);
    out.height = int(bitmap.rows);
    out.pitch = bitmap.pitch;
    out.vert = Rectf(float(slot->bitmap_left) / scale, float(slot->bitmap_top) / scale, float(out.width) / scale,
                     -float(out.height) / scale);
    if (out.width > 0 && out.height > 0)
        out.pixels.assign(bitmap.buffer, bitmap.buffer + size_t(out.pitch) * size_t(out.height));
    return true;
}

float FontImpl::GetKerning(unsigned left, unsigned right, int size) const
{
    if (m_Face == nullptr || !FT_HAS_KERNING(m_Face))
        return 0.0F;
    const int s = KeySize(size, m_FontSize);
    if (s <= 0 || FT_Set_Pixel_Sizes(m_Face, 0, unsigned(s)) != 0)
        return 0.0F;
    FT_Vector kerning{};
    if (FT_Get_Kerning(m_Face, FT_Get_Char_Index(m_Face, left), FT_Get_Char_Index(m_Face, right), FT_KERNING_UNFITTED,
                       &kerning) != 0)
        return 0.0F;
    return float(kerning.x) / 64.0F;
}

void FontImpl::ResetPackingData()
{
    m_TexturePositions.clear();
    m_UsedRects.clear();
    m_CurrentPosition = m_TexturePositions.insert(TexturePosition{0, 0}).first;
}

bool FontImpl::IsRectFree(const RectInt& rect) const
{
    if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > int64_t(m_PageSize) ||
        int64_t(rect.y) + rect.height > int64_t(m_PageSize))
        return false;
    for (const RectInt& used : m_UsedRects)
        if (Overlaps(rect, used))
            return false;
    return true;
}

uint32_t FontImpl::PageOriginX(uint32_t page) const
{
    return uint32_t((uint64_t(page) * m_PageSize) % m_TexWidth);
}

uint32_t FontImpl::PageOriginY(uint32_t page) const
{
    return uint32_t((uint64_t(page) * m_PageSize) / m_TexWidth * m_PageSize);
}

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
    const uint32_t maxSide = MaxTextureSide();
    if (m_TexWidth > maxSide || m_TexHeight > maxSide)
    {
        ErrorString(FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not fit "
                                 "onto a single texture (max size %i). Try using less text or a smaller font size.",
                                 m_Name.c_str(), int(maxSide))
                        .c_str());
        m_TexWidth = m_TexHeight = maxSide;
        return false;
    }
    m_Cache.clear();
    if (m_Texture == nullptr)
        return false;
    m_Texture->SetCannotReupload(true);
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    const bool alwaysInit = renderer == 8 || renderer == 11 || renderer == 16 || renderer == 17;
    if (alwaysInit || m_Texture->GetDataWidth() != int(m_TexWidth) || m_Texture->GetDataHeight() != int(m_TexHeight) ||
        !m_Texture->IsMainTextureOnDevice())
    {
        if (!m_Texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, Texture2D::kInitNone, 1, 1))
            return false;
        m_Texture->UpdateImageData();
    }
    const std::vector<uint8_t> zeros(size_t(m_TexWidth) * m_TexHeight, 0);
    UploadToTexture(zeros.data(), 0, 0, int(m_TexWidth), int(m_TexHeight));
    ResetPackingData();
    m_CurrentPage = 0;
    m_PageSize = std::min(m_TexWidth, std::max(m_PageSize, NextPow2(uint32_t(8 * ClampedFontSize()))));
    return true;
}

bool FontImpl::FindPosition(int width, int height, TexturePosition& found)
{
    for (;;)
    {
        const bool fromFirst = m_CurrentPosition == m_TexturePositions.begin();
        for (auto it = m_CurrentPosition; it != m_TexturePositions.end(); ++it)
            if (IsRectFree(RectInt(it->x, it->y, width, height)))
            {
                m_CurrentPosition = it;
                found = *it;
                return true;
            }
        if (!fromFirst)
        {
            m_CurrentPosition = m_TexturePositions.begin();
            continue;
        }
        const uint64_t pages = uint64_t(m_TexHeight / m_PageSize) * (m_TexWidth / m_PageSize);
        if (uint64_t(m_CurrentPage) + 1 >= pages)
            return false;
        ++m_CurrentPage;
        ResetPackingData();
    }
}

bool FontImpl::AddCharacterToTexture(unsigned code, int size, float scale, unsigned style)
{
    GlyphBitmap glyph;
    GetCharacterBitmap(code, size, scale, style | m_DefaultStyle, glyph);
    int w = glyph.width, h = glyph.height;
    const bool hasBitmap = !glyph.pixels.empty();
    if (!hasBitmap && w * h != 0)
    {
        w = h = 0;
        glyph.advance = 0.0F;
    }
    // Wide glyphs are stored on their side so that rows of tall glyphs pack tightly.
    bool flipped = false;
    std::vector<uint8_t> stored;
    int W = w, H = h;
    if (w > h)
    {
        flipped = true;
        W = h;
        H = w;
        if (hasBitmap)
        {
            stored.resize(size_t(w) * h);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    stored[size_t(w - 1 - c) * W + (h - 1 - r)] = glyph.pixels[size_t(r) * glyph.pitch + c];
        }
    }
    else if (hasBitmap)
    {
        stored.resize(size_t(w) * h);
        for (int r = 0; r < h; ++r)
            std::memcpy(&stored[size_t(r) * w], &glyph.pixels[size_t(r) * glyph.pitch], size_t(w));
    }

    Rectf vert = glyph.vert;
    const float pad = float(m_CharacterPadding) / scale;
    vert.x -= pad;
    vert.y += pad;
    vert.width += 2.0F * pad;
    vert.height -= 2.0F * pad;

    const int RW = W + m_CharacterSpacing + 2 * m_CharacterPadding;
    const int RH = H + m_CharacterSpacing + 2 * m_CharacterPadding;
    TexturePosition position{};
    if (!FindPosition(RW, RH, position))
        return false;
    const auto used = m_CurrentPosition;
    int x = position.x, y = position.y;
    while (x > 0 && IsRectFree(RectInt(x - 1, y, RW, RH)))
        --x;
    while (y > 0 && IsRectFree(RectInt(x, y - 1, RW, RH)))
        --y;
    m_UsedRects.push_back(RectInt(x, y, RW, RH));
    m_CurrentPosition = m_TexturePositions.erase(used);
    if (int64_t(x) + RW < int64_t(m_PageSize))
        m_TexturePositions.insert(TexturePosition{x + RW, y});
    if (int64_t(y) + RH < int64_t(m_PageSize))
        m_TexturePositions.insert(TexturePosition{x, y + RH});
    if (m_CurrentPosition == m_TexturePositions.end() && !m_TexturePositions.empty())
        m_CurrentPosition = m_TexturePositions.begin();

    const int tx = x + int(PageOriginX(m_CurrentPage));
    const int ty = y + int(PageOriginY(m_CurrentPage));
    if (hasBitmap)
        UploadToTexture(stored.data(), tx + m_CharacterPadding, ty + m_CharacterPadding, W, H);
    const float p2 = float(2 * m_CharacterPadding);
    const Rectf uv(float(tx) / float(m_TexWidth), (float(ty) + float(H) + p2) / float(m_TexHeight),
                   (float(W) + p2) / float(m_TexWidth), -(float(H) + p2) / float(m_TexHeight));
    AddCharacterInfoEntry(uv, vert, glyph.advance, code, flipped, size, style, scale);
    return true;
}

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
    m_Cache.erase(info);
    m_Cache.insert(info);
}

void FontImpl::CacheRects()
{
    m_Cache.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& entry = m_CharacterRects[i];
        if (entry.index == 0xFFFFFFFFU)
            entry.index = unsigned(i);
        if (entry.size == 0)
            entry.size = int(m_FontSize);
        m_Cache.insert(entry);
    }
}

const CharacterInfo* FontImpl::GetCharacterInfo(unsigned code, int size, unsigned style, float scale) const
{
    CharacterInfo key;
    key.index = code - unsigned(m_AsciiStartOffset);
    key.size = KeySize(size, m_FontSize);
    key.style = style;
    key.scale = scale;
    const auto it = m_Cache.find(key);
    return it == m_Cache.end() ? nullptr : &*it;
}

bool FontImpl::CacheFontForText(const uint16_t* chars, int length, int size, unsigned style,
                                const std::vector<TextFormatChange>* changes, float scale)
{
    // A scale that is not a positive number would break the order of the glyph keys.
    if (!(scale > 0.0F) || std::isinf(scale))
        return false;
    if (m_Texture == nullptr || (m_Texture->GetDataWidth() == 0 && !ResetCachedTexture()))
        return false;
    std::set<CharacterInfo, CharacterKeyLess> request;
    // Area and largest size in 64 bits: many large glyphs must not wrap the estimate.
    uint64_t area = 0;
    int largest = 0;
    TextFormat base;
    base.style = int(style);
    base.size = size;
    FormatStack format(base);
    size_t nextChange = 0;
    const size_t changeCount = changes != nullptr ? changes->size() : 0;
    for (int i = 0; i < length; ++i)
    {
        // A tag's characters are not drawn: the position moves past them.
        while (nextChange < changeCount && (*changes)[nextChange].startPosition <= i)
        {
            const TextFormatChange& change = (*changes)[nextChange++];
            format.PushFormat(change);
            i += std::max(0, change.length);
        }
        if (i >= length)
            break;
        CharacterInfo key;
        key.index = unsigned(chars[i]) - unsigned(m_AsciiStartOffset);
        key.size = KeySize(format.Current().size, m_FontSize);
        key.style = unsigned(format.Current().style);
        key.scale = scale;
        if (request.insert(key).second)
        {
            area += uint64_t(int64_t(key.size) * key.size);
            largest = std::max(largest, key.size);
        }
    }
    const int frame = CurrentFrame();
    for (const CharacterInfo& key : request)
        if (const CharacterInfo* cached = GetCharacterInfo(key.index + unsigned(m_AsciiStartOffset), key.size,
                                                           key.style, key.scale))
            cached->lastUsedInFrame = frame;

    bool rebuilt = false;
    for (auto it = request.begin(); it != request.end();)
    {
        const unsigned code = (unsigned(m_AsciiStartOffset) + it->index) % 65536U;
        if (code < 32 || HasCharacterInTexture(code, it->size, it->style, scale) ||
            AddCharacterToTexture(code, it->size, scale, it->style))
        {
            ++it;
            continue;
        }
        const int growSize = int(std::floor(float(largest) * scale + 0.5F));
        if (rebuilt)
            GrowTexture(growSize);
        else
        {
            uint64_t usedArea = 0;
            for (const CharacterInfo& entry : m_Cache)
            {
                usedArea += uint64_t(int64_t(entry.size) * entry.size);
                if (entry.lastUsedInFrame == frame && request.insert(entry).second)
                {
                    area += uint64_t(int64_t(entry.size) * entry.size);
                    largest = std::max(largest, entry.size);
                }
            }
            const float density = usedArea >= 1 ? float(usedArea) / (float(m_TexWidth) * float(m_TexHeight)) : 2.0F;
            const float needed = std::floor(float(area) / density * 1.1F + 0.5F);
            // Stop once a side passes the largest texture: the reset below then reports it.
            const uint32_t maxSide = MaxTextureSide();
            while (float(uint64_t(m_TexWidth) * m_TexHeight) < needed && m_TexWidth <= maxSide &&
                   m_TexHeight <= maxSide)
                GrowTexture(int(std::floor(float(largest) * scale + 0.5F)));
        }
        if (!ResetCachedTexture())
            return false;
        rebuilt = true;
        it = request.begin();
    }
    if (rebuilt)
    {
        ++s_RecursionDepth;
        --s_RecursionDepth;
        if (s_RecursionDepth == 0 && m_RebuiltCallback)
            m_RebuiltCallback();
    }
    return true;
}
} // namespace TextRenderingPrivate
