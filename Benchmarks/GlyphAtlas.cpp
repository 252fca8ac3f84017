// A dynamic font's glyph atlas filled from nothing: 500 characters of the test face (Latin, Greek,
// Cyrillic) at 12, 16, 24 and 32 pixels, 2,000 glyphs rasterised by FreeType and packed into the
// font's Alpha8 texture (uploads go to the null device), beside FreeType rasterising the same
// glyphs with the same load flags and stb_rect_pack placing their padded bitmaps into a texture of
// the size the atlas ended at, each bitmap copied into place.
// Before timing: both place every glyph, and no two placed rectangles overlap.
// Also the rasterisation alone: the same 2,000 glyphs looked up by the font's family name and
// rasterised into 8-bit coverage rows, beside FreeType's FT_Load_Char rendering them
// (FT_RENDER_MODE_NORMAL, unhinted as the font's smooth mode) and copying the rows out. Before
// timing: every bitmap of the two is the same, byte for byte.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Text/DynamicFontData.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using TextRenderingPrivate::CharacterInfo;
using TextRenderingPrivate::FontImpl;

// The checks expect four entries: CheckBoth and CheckRasterisedBitmapsAgree compare with
// kCharacters * 4, so adding a size means changing that factor in both.
constexpr int kSizes[] = {12, 16, 24, 32};
constexpr int kCharacters = 500;
// Empty texels on each side of a glyph. The engine's font gets it as m_CharacterPadding and the
// peer adds it twice to each dimension, so both pack under the same rule.
constexpr int kPadding = 1;

// A failure ends the whole process with exit code 1, so no later benchmark of this program runs
// either.
void Check(bool agrees, const char* what)
{
    if (!agrees)
    {
        fprintf(stderr, "GlyphAtlas: %s; nothing timed\n", what);
        exit(1);
    }
}

// Everything both sides need is set up once, on the first call, in this order: runtime
// initialisation, the null device and its limits, the engine's FreeType, then a separate FreeType
// library for the peer. Code that makes a texture or a font must have come through here first.
FT_Library Library()
{
    static FT_Library library = []
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        SetGfxDevice(new NullGfxDevice());
        GetGraphicsCaps().maxTextureSize = 8192;
        GetGraphicsCaps().npot = 2;
        TextRenderingPrivate::InitializeFreeType();
        FT_Library made = nullptr;
        Check(FT_Init_FreeType(&made) == 0, "FreeType does not start");
        return made;
    }();
    return library;
}

// One face shared by all the peer code. FreeType reads it from the caller's buffer without
// copying, so the font bytes must stay in place while the face is in use. The pixel size is state
// of the face, so each user sets it before loading glyphs.
FT_Face PeerFace()
{
    static FT_Face face = []
    {
        FT_Face made = nullptr;
        const std::vector<uint8_t>& data = TestFontData();
        Check(FT_New_Memory_Face(Library(), data.data(), FT_Long(data.size()), 0, &made) == 0, "no test face");
        return made;
    }();
    return face;
}

// The first 500 codes from 33 on that the face has a glyph for.
const std::vector<uint16_t>& Characters()
{
    static const std::vector<uint16_t> codes = []
    {
        std::vector<uint16_t> found;
        // Glyph index 0 means the face lacks the character. The bound of 0x2000 ends the search
        // and keeps every code within uint16_t.
        for (unsigned code = 33; found.size() < size_t(kCharacters) && code < 0x2000; ++code)
            if (FT_Get_Char_Index(PeerFace(), code) != 0)
                found.push_back(uint16_t(code));
        Check(found.size() == size_t(kCharacters), "the face has fewer than 500 characters");
        return found;
    }();
    return codes;
}

// The font is given a pointer to the caller's texture, so the texture must outlive it. Callers
// declare the texture first, which destroys the font before it.
std::unique_ptr<FontImpl> FillEngineAtlas(Texture2D& texture)
{
    auto font = std::make_unique<FontImpl>();
    font->m_Name = "DejaVuSans";
    font->m_FontSize = 16.0F;
    font->m_ConvertCase = FontImpl::kDynamicFont;
    font->m_CharacterPadding = kPadding;
    font->SetTexture(&texture);
    font->SetupDynamicFont(TestFontData());
    font->ResetCachedTexture();
    const std::vector<uint16_t>& codes = Characters();
    // One request per size, each with all 500 codes. CheckBoth looks the glyphs up with the same
    // size, 0 and 1.0F as passed here.
    for (int size : kSizes)
        font->CacheFontForText(codes.data(), int(codes.size()), size, 0, 1.0F);
    return font;
}

// rects and bitmaps run in parallel: a rect's id is the index of its bitmap. Rects include the
// padding, bitmaps do not. pixels holds one byte per texel of the target.
struct PeerAtlas
{
    std::vector<stbrp_rect> rects;
    std::vector<std::vector<uint8_t>> bitmaps;
    std::vector<uint8_t> pixels;
    bool allPacked = false;
};

// Works in three passes: rasterise every glyph, pack all rectangles in one call, then copy each
// bitmap to its place. Clearing the vectors keeps their capacity for the next iteration, while
// each glyph's rows are allocated anew.
void FillPeerAtlas(int width, int height, PeerAtlas& atlas)
{
    FT_Face face = PeerFace();
    const std::vector<uint16_t>& codes = Characters();
    atlas.rects.clear();
    atlas.bitmaps.clear();
    for (int size : kSizes)
    {
        // The size is in 26.6 fixed point, and at 72 dpi a point is a pixel: 12 * 64 = 768 gives
        // 12 pixels. The width of 0 means the same as the height.
        FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72);
        for (uint16_t code : codes)
        {
            const FT_UInt glyph = FT_Get_Char_Index(face, code);
            // A glyph that fails is left out, which CheckBoth notices from the number of rects.
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            // The rows are copied out because the next load overwrites the face's glyph slot. They
            // are stored without gaps, whereas FreeType's pitch may exceed the width and is
            // signed, hence ptrdiff_t.
            std::vector<uint8_t> rows(size_t(bitmap.width) * bitmap.rows);
            for (unsigned r = 0; r < bitmap.rows; ++r)
                memcpy(rows.data() + size_t(r) * bitmap.width, bitmap.buffer + ptrdiff_t(r) * bitmap.pitch,
                       bitmap.width);
            stbrp_rect rect{};
            rect.id = int(atlas.rects.size());
            // A bitmap of 10 by 12 asks for 12 by 14 texels.
            rect.w = int(bitmap.width) + 2 * kPadding;
            rect.h = int(bitmap.rows) + 2 * kPadding;
            atlas.rects.push_back(rect);
            atlas.bitmaps.push_back(std::move(rows));
        }
    }
    // With one node per column of the target, stb_rect_pack need not round widths up to save
    // nodes. The context keeps pointers into this vector, so it must live until packing is done.
    std::vector<stbrp_node> nodes(static_cast<size_t>(width));
    stbrp_context context;
    stbrp_init_target(&context, width, height, nodes.data(), int(nodes.size()));
    atlas.allPacked = stbrp_pack_rects(&context, atlas.rects.data(), int(atlas.rects.size())) == 1;
    atlas.pixels.assign(size_t(width) * height, 0);
    for (const stbrp_rect& rect : atlas.rects)
    {
        const int w = rect.w - 2 * kPadding, h = rect.h - 2 * kPadding;
        const std::vector<uint8_t>& rows = atlas.bitmaps[size_t(rect.id)];
        // The padding offsets the destination only. For a rect at (10, 20) in a texture 256 wide,
        // row 0 starts at (20 + 1) * 256 + 10 + 1 = 5387.
        for (int r = 0; r < h; ++r)
            memcpy(atlas.pixels.data() + size_t(rect.y + kPadding + r) * width + rect.x + kPadding,
                   rows.data() + size_t(r) * w, size_t(w));
    }
}

// Edges are half open, so rectangles that merely touch do not overlap: with x 0 and width 5 beside
// x 5, the test 5 < 5 fails.
template<class Rect>
bool Overlap(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Has the member names of stbrp_rect, so Overlap and NoneOverlap take either type.
struct PixelRect
{
    int x, y, w, h;
};

// Tests each pair once, 1,999,000 pairs for 2,000 glyphs, which is bearable because it runs
// outside the timed loops. Rectangles without area are passed over, as they cover no texel.
template<class Rect>
bool NoneOverlap(const std::vector<Rect>& rects)
{
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            if (rects[i].w > 0 && rects[i].h > 0 && rects[j].w > 0 && rects[j].h > 0 && Overlap(rects[i], rects[j]))
                return false;
    return true;
}

// The atlas's texture size, checked once: every glyph placed, without overlap, by both.
void CheckBoth(int& width, int& height)
{
    // A nonzero width marks the check as done. A failed check exits the process, so a later call
    // can rely on the stored size.
    static int s_Width = 0, s_Height = 0;
    // Has to precede the Texture2D below, since the graphics device is installed inside it.
    Library();
    if (s_Width == 0)
    {
        Texture2D texture(kMemBaseObject, kCreateObjectFromNonMainThread);
        std::unique_ptr<FontImpl> font = FillEngineAtlas(texture);
        // Read after the fill, because the peer is to pack into the size the atlas ended at.
        s_Width = texture.GetDataWidth();
        s_Height = texture.GetDataHeight();
        const std::vector<uint16_t>& codes = Characters();
        std::vector<PixelRect> placed;
        for (int size : kSizes)
            for (uint16_t code : codes)
            {
                const CharacterInfo* info = font->GetCharacterInfo(code, size, 0, 1.0F);
                Check(info != nullptr, "the atlas lacks a requested glyph");
                // The uv rectangle runs down from the top of the padded glyph as stored (turned
                // already when flipped): its far edge is the glyph's first texel row.
                const Rectf& uv = info->uv;
                // Rounded rather than truncated, since the float product may fall just short of
                // the texel: 36.9999 must give 37.
                const int x = int(std::lround(uv.x * float(s_Width)));
                // uv.height is negative here. With a texture 256 high, uv.y 0.25 and uv.height
                // -0.0625, top is 48 and h is 16, so the glyph covers rows 48 to 63.
                const int top = int(std::lround((uv.y + uv.height) * float(s_Height)));
                const int w = int(std::lround(uv.width * float(s_Width)));
                const int h = int(std::lround(-uv.height * float(s_Height)));
                placed.push_back({x, top, w, h});
            }
        Check(placed.size() == size_t(kCharacters) * 4, "the atlas placed another number of glyphs");
        Check(NoneOverlap(placed), "two of the atlas's glyphs overlap");
        PeerAtlas peer;
        FillPeerAtlas(s_Width, s_Height, peer);
        Check(peer.allPacked, "stb_rect_pack does not fit the glyphs into the atlas's size");
        Check(peer.rects.size() == size_t(kCharacters) * 4, "FreeType rendered another number of glyphs");
        Check(NoneOverlap(peer.rects), "two of stb_rect_pack's glyphs overlap");
    }
    width = s_Width;
    height = s_Height;
}

// Texture and font are made and destroyed in every iteration, so each starts with an empty atlas
// and that cost is part of the time.
void BM_EngineGlyphAtlas(benchmark::State& state)
{
    int width = 0, height = 0;
    CheckBoth(width, height);
    for (auto _ : state)
    {
        Texture2D texture(kMemBaseObject, kCreateObjectFromNonMainThread);
        std::unique_ptr<FontImpl> font = FillEngineAtlas(texture);
        benchmark::DoNotOptimize(font->GetCachedCharacterCount());
    }
    state.counters["texture_side"] = double(width);
}

// The atlas lives outside the loop and its buffers are reused, but the target is still zeroed in
// each iteration.
void BM_PeerFreeTypeStbRectPack(benchmark::State& state)
{
    int width = 0, height = 0;
    CheckBoth(width, height);
    PeerAtlas atlas;
    for (auto _ : state)
    {
        FillPeerAtlas(width, height, atlas);
        benchmark::DoNotOptimize(atlas.pixels.data());
    }
}
// The font the rasterisation is timed on: the test face embedded, found by its family name.
FontImpl& RasterisingFont()
{
    // Has no texture, unlike the font of FillEngineAtlas, as its glyphs are only rasterised.
    static std::unique_ptr<FontImpl> font = []
    {
        Library();
        auto made = std::make_unique<FontImpl>();
        made->m_FontSize = 16.0F;
        made->m_ConvertCase = FontImpl::kDynamicFont;
        Check(made->SetupDynamicFont(TestFontData()), "the test face does not open from memory");
        return made;
    }();
    return *font;
}

// Rasterises every glyph at every size, handing each bitmap to use.
template<class Use>
void RasteriseWithEngine(TextRenderingPrivate::GlyphBitmap& bitmap, Use&& use)
{
    // Sizes outside, characters inside, as in RasteriseWithFreeType: the two results are compared
    // by position. The bitmap is reused, so use must copy what it wants to keep.
    FontImpl& font = RasterisingFont();
    for (int size : kSizes)
        for (uint16_t code : Characters())
        {
            font.GetCharacterBitmap(code, size, 1.0F, 0, bitmap);
            use(bitmap.pixels);
        }
}

template<class Use>
void RasteriseWithFreeType(std::vector<uint8_t>& rows, Use&& use)
{
    FT_Face face = PeerFace();
    for (int size : kSizes)
    {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72);
        for (uint16_t code : Characters())
        {
            // Cleared before the load, so a glyph that fails hands over an empty bitmap and the
            // later ones keep their positions.
            rows.clear();
            if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0)
            {
                const FT_Bitmap& b = face->glyph->bitmap;
                rows.resize(size_t(b.width) * b.rows);
                for (unsigned r = 0; r < b.rows; ++r)
                    memcpy(rows.data() + size_t(r) * b.width, b.buffer + ptrdiff_t(r) * b.pitch, b.width);
            }
            use(rows);
        }
    }
}

void CheckRasterisedBitmapsAgree()
{
    static bool s_Checked = false;
    if (s_Checked)
        return;
    // Both rasterisers reuse one buffer, so the lambdas store a copy of each bitmap.
    std::vector<std::vector<uint8_t>> engine, peer;
    TextRenderingPrivate::GlyphBitmap bitmap;
    RasteriseWithEngine(bitmap, [&engine](const std::vector<uint8_t>& pixels) { engine.push_back(pixels); });
    std::vector<uint8_t> rows;
    RasteriseWithFreeType(rows, [&peer](const std::vector<uint8_t>& pixels) { peer.push_back(pixels); });
    Check(engine.size() == size_t(kCharacters) * 4 && engine == peer, "the rasterised bitmaps differ from FreeType's");
    s_Checked = true;
}

// The check also creates the font and the character list, which keeps their set-up out of the
// timed loop.
void BM_EngineFaceRasterise(benchmark::State& state)
{
    CheckRasterisedBitmapsAgree();
    TextRenderingPrivate::GlyphBitmap bitmap;
    for (auto _ : state)
        RasteriseWithEngine(bitmap,
                            [](const std::vector<uint8_t>& pixels) { benchmark::DoNotOptimize(pixels.data()); });
}

void BM_PeerFreeTypeLoadChar(benchmark::State& state)
{
    CheckRasterisedBitmapsAgree();
    std::vector<uint8_t> rows;
    for (auto _ : state)
        RasteriseWithFreeType(rows,
                              [](const std::vector<uint8_t>& pixels) { benchmark::DoNotOptimize(pixels.data()); });
}
} // namespace

BENCHMARK(BM_EngineFaceRasterise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFreeTypeLoadChar)->Unit(benchmark::kMillisecond);
// The aim: the engine takes at most 1.2 times the peer's time.
BENCHMARK_COMPARE("BM_EngineFaceRasterise", "BM_PeerFreeTypeLoadChar", "<=1.2");
BENCHMARK(BM_EngineGlyphAtlas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFreeTypeStbRectPack)->Unit(benchmark::kMillisecond);
BENCHMARK_COMPARE("BM_EngineGlyphAtlas", "BM_PeerFreeTypeStbRectPack", "<=1.2");
