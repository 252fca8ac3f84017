// Faces of dynamic fonts: a family and style found among the machine's font files (Debian's DejaVu
// fonts), the " Bold"/" Italic" name rule, made-up styles where a face lacks them, rendering
// modes; and the lookups every text user makes: case conversion, a bitmap font's one size and no
// styles, tab width and how many characters fit a width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Text/DynamicFontData.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/PlatformFonts.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
using TextRenderingPrivate::CharacterInfo;
using TextRenderingPrivate::DynamicFontData;
using TextRenderingPrivate::FontImpl;
using TextRenderingPrivate::FontRef;
using TextRenderingPrivate::GetFontPaths;
using TextRenderingPrivate::GetLoadTarget;
using TextRenderingPrivate::GetOSFontNames;
using TextRenderingPrivate::GlyphBitmap;
using TextRenderingPrivate::ReadOSFontFiles;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::string DejaVu(const char* file)
{
    return std::string(kDejaVu) + file;
}

// FreeType's own coverage of a character in a font file, unhinted, with an optional transform.
std::vector<uint8_t> FreeTypeBitmap(const std::string& path, unsigned code, int size, const FT_Matrix* matrix,
                                    int& width, int& height)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> pixels;
    width = height = 0;
    if (FT_Init_FreeType(&library) != 0)
        return pixels;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
    {
        FT_Set_Transform(face, const_cast<FT_Matrix*>(matrix), nullptr);
        FT_Set_Char_Size(face, 0, size * 64, 72, 72);
        if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
        {
            const FT_Bitmap& b = face->glyph->bitmap;
            width = int(b.width);
            height = int(b.rows);
            for (int r = 0; r < height; ++r)
                pixels.insert(pixels.end(), b.buffer + r * b.pitch, b.buffer + r * b.pitch + width);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return pixels;
}

class FontFacesTest : public testing::Test
{
protected:
    void SetUp() override { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
    void TearDown() override
    {
        m_Font.reset();
        // Back to the machine's own font files for the tests after these.
        std::vector<std::string> paths;
        GetFontPaths(paths);
        ReadOSFontFiles(paths);
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    FontImpl& NamedFont(std::vector<core::string> names)
    {
        m_Font = std::make_unique<FontImpl>();
        m_Font->m_ConvertCase = FontImpl::kDynamicFont;
        m_Font->m_FontSize = 20.0F;
        m_Font->m_FontNames = std::move(names);
        return *m_Font;
    }
    std::unique_ptr<FontImpl> m_Font;
};

TEST_F(FontFacesTest, FacesComeFromTheMachinesFilesByFamilyStyleAndNameWithMadeUpStylesOnlyWhereMissing)
{
    const FT_Matrix shear = {0x10000, 0x4000, 0, 0x10000};
    const FT_Matrix stretch = {0x14000, 0, 0, 0x10000};
    const struct
    {
        const char* name;
        unsigned style;
        const char* file;      // the face that draws it
        const FT_Matrix* made; // what is made up of the style
    } cases[] = {
        // No face is named "DejaVu Sans Bold": the family's bold face, nothing made up.
        {"DejaVu Sans Bold", 0, "DejaVuSans-Bold.ttf", nullptr},
        {"DejaVu Sans Bold", 1, "DejaVuSans-Bold.ttf", nullptr},
        {"DejaVu Sans", 1, "DejaVuSans-Bold.ttf", nullptr},
        {"DejaVu Sans", 2, "DejaVuSans-Oblique.ttf", nullptr},
        {"DejaVu Sans Bold Italic", 0, "DejaVuSans-BoldOblique.ttf", nullptr},
        // A family with one face: italic is sheared, bold stretched.
        {"DejaVu Math TeX Gyre", 2, "DejaVuMathTeXGyre.ttf", &shear},
        {"DejaVu Math TeX Gyre", 1, "DejaVuMathTeXGyre.ttf", &stretch},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " style " + std::to_string(c.style));
        FontImpl& font = NamedFont({c.name});
        GlyphBitmap bitmap;
        ASSERT_TRUE(font.GetCharacterBitmap('R', 20, 1.0F, c.style, bitmap));
        int width = 0, height = 0;
        const std::vector<uint8_t> want = FreeTypeBitmap(DejaVu(c.file), 'R', 20, c.made, width, height);
        ASSERT_EQ(bitmap.width, width);
        ASSERT_EQ(bitmap.height, height);
        EXPECT_EQ(bitmap.pixels, want);
    }
    // A family nobody has falls back to the platform's families.
    FontImpl& unknown = NamedFont({"No Such Family"});
    GlyphBitmap bitmap;
    EXPECT_TRUE(unknown.GetCharacterBitmap('R', 20, 1.0F, 0, bitmap));
    EXPECT_FALSE(unknown.GetCharacterBitmap(0xE000, 20, 1.0F, 0, bitmap)) << "a character no face has";
}

TEST_F(FontFacesTest, TheMapKeepsTheCanonicallyNamedFaceAndRemembersAFileThatDoesNotOpen)
{
    // Condensed Bold and Bold are both (DejaVu Sans, bold); "Bold" is the canonical name.
    for (const bool canonicalFirst : {false, true})
    {
        std::vector<std::string> files = {DejaVu("DejaVuSansCondensed-Bold.ttf"), DejaVu("DejaVuSans-Bold.ttf")};
        if (canonicalFirst)
            std::swap(files[0], files[1]);
        ReadOSFontFiles(files);
        DynamicFontData data;
        FT_Face face = data.GetFaceForFontRefFromOSFonts(FontRef{"DejaVu Sans", 1});
        ASSERT_NE(face, nullptr);
        EXPECT_STREQ(face->style_name, "Bold");
        std::vector<std::string> names;
        GetOSFontNames(names);
        EXPECT_EQ(names, std::vector<std::string>{"DejaVu Sans Bold"});
    }

    TemporaryFolder folder;
    const std::string copy = folder.PathOf("Vanishing.ttf");
    {
        std::ofstream out(copy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(TestFontData().data()), std::streamsize(TestFontData().size()));
    }
    ReadOSFontFiles({copy});
    std::remove(copy.c_str());
    DynamicFontData data;
    EXPECT_EQ(data.GetFaceForFontRef(FontRef{"DejaVu Sans", 0}, {}), nullptr);
    ASSERT_EQ(data.GetFaces().count(FontRef{"DejaVu Sans", 0}), 1U) << "remembered as missing";
    EXPECT_EQ(data.GetFaces().at(FontRef{"DejaVu Sans", 0}), nullptr);
    // Back on disk, the file is still not tried again by this font; a new font opens it.
    {
        std::ofstream out(copy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(TestFontData().data()), std::streamsize(TestFontData().size()));
    }
    EXPECT_EQ(data.GetFaceForFontRef(FontRef{"DejaVu Sans", 0}, {}), nullptr);
    DynamicFontData later;
    EXPECT_NE(later.GetFaceForFontRef(FontRef{"DejaVu Sans", 0}, {}), nullptr);
}

// FreeType's own glyph of a face file: size in 26.6 points at 72 dpi, the given load flags, and
// rendered in the mode they name (a monochrome bitmap as bytes 0 and 255).
struct ReferenceGlyph
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, left = 0, top = 0;
    long advance = 0; // 26.6
};
ReferenceGlyph FreeTypeGlyph(const std::string& path, unsigned code, long charSize, int loadFlags)
{
    ReferenceGlyph glyph;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyph;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
    {
        FT_Set_Char_Size(face, 0, charSize, 72, 72);
        if (FT_Load_Char(face, code, loadFlags) == 0 &&
            FT_Render_Glyph(face->glyph, FT_Render_Mode(loadFlags >> 16)) == 0)
        {
            const FT_Bitmap& b = face->glyph->bitmap;
            glyph.width = int(b.width);
            glyph.height = int(b.rows);
            glyph.left = face->glyph->bitmap_left;
            glyph.top = face->glyph->bitmap_top;
            glyph.advance = face->glyph->metrics.horiAdvance;
            for (int r = 0; r < glyph.height; ++r)
                for (int c = 0; c < glyph.width; ++c)
                {
                    const uint8_t* row = b.buffer + r * b.pitch;
                    glyph.pixels.push_back(b.pixel_mode == FT_PIXEL_MODE_MONO
                                               ? ((row[c >> 3] >> (7 - (c & 7))) & 1) != 0 ? 255 : 0
                                               : row[c]);
                }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}

TEST_F(FontFacesTest, GlyphsAreFreeTypesOwnInEveryRenderingModeSizeAndScale)
{
    const struct
    {
        int mode;
        int loadFlags; // what FreeType is asked for
        int size;
        float scale;
    } cases[] = {
        {0, FT_LOAD_NO_HINTING, 20, 1.0F},
        {1, FT_LOAD_DEFAULT, 20, 1.0F},
        {2, FT_LOAD_TARGET_MONO, 20, 1.0F},
        {3, FT_LOAD_NO_HINTING, 20, 1.0F},
        {0, FT_LOAD_NO_HINTING, 13, 2.5F},
        {2, FT_LOAD_TARGET_MONO, 9, 0.75F},
        // Size 0 is the font's (20); a size above 500 is 500.
        {0, FT_LOAD_NO_HINTING, 0, 1.0F},
        {0, FT_LOAD_NO_HINTING, 700, 0.1F},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size << " scale " << c.scale);
        FontImpl& font = NamedFont({"DejaVu Serif"});
        font.m_FontRenderingMode = c.mode;
        const int size = c.size == 0 ? 20 : std::min(c.size, 500);
        for (const unsigned code : {unsigned('g'), 0x416U, unsigned('%')})
        {
            GlyphBitmap bitmap;
            ASSERT_TRUE(font.GetCharacterBitmap(code, c.size, c.scale, 0, bitmap)) << code;
            const ReferenceGlyph want =
                FreeTypeGlyph(DejaVu("DejaVuSerif.ttf"), code, long(float(size) * c.scale * 64.0F), c.loadFlags);
            ASSERT_EQ(want.width, bitmap.width) << code;
            ASSERT_EQ(want.height, bitmap.height) << code;
            EXPECT_EQ(want.pixels, bitmap.pixels) << code;
            // In points: pixels times the reciprocal of the scale.
            const float toPoints = 1.0F / c.scale;
            EXPECT_EQ(Rectf(float(want.left) * toPoints, float(want.top) * toPoints, float(want.width) * toPoints,
                            -float(want.height) * toPoints),
                      bitmap.vert)
                << code;
            EXPECT_EQ(std::floor(float(want.advance) * (1.0F / 64.0F) * toPoints + 0.5F), bitmap.advance) << code;
        }
    }
}

// A family only a fallback font holds (its embedded file) is drawn from that font's face, which
// stays the fallback's; a family nobody has is null and nothing is remembered for it.
TEST_F(FontFacesTest, AFamilyOnlyAFallbackFontHoldsIsDrawnFromItsFace)
{
    FT_Face embedded = nullptr;
    ASSERT_EQ(0, FT_New_Memory_Face(TextRenderingPrivate::GetFreeTypeLibrary(), TestFontData().data(),
                                    FT_Long(TestFontData().size()), 0, &embedded));
    DynamicFontData fallback, own;
    fallback.AddFace(FontRef{"Only Embedded", 0}, embedded);
    EXPECT_EQ(embedded, own.GetFaceForFontRef(FontRef{"Only Embedded", 0}, {&fallback}));
    // Bold is asked of the plain face when the family has no bold one.
    unsigned glyph = 0;
    EXPECT_EQ(embedded,
              own.GetFaceForCharacterIfAvailableInFont(FontRef{"Only Embedded", 1}, {&fallback}, 'R', &glyph));
    EXPECT_EQ(FT_Get_Char_Index(embedded, 'R'), glyph);
    EXPECT_EQ(embedded, own.GetFaceForCharacter({"Only Embedded Italic"}, {&fallback}, 0, 'R'));
    EXPECT_EQ(nullptr, own.GetFaceForFontRef(FontRef{"Only Embedded", 0}, {}));
    EXPECT_EQ(nullptr, own.GetFaceForFontRef(FontRef{"No Such Family", 0}, {&fallback}));
    EXPECT_TRUE(own.GetFaces().empty()) << "neither a fallback's face nor a missing family is kept here";
}

TEST_F(FontFacesTest, RenderingModesChooseTheLoadFlagsAndARasterGlyphBecomesFullBytes)
{
    EXPECT_EQ(GetLoadTarget(12, 0), int(FT_LOAD_NO_HINTING));
    EXPECT_EQ(GetLoadTarget(12, 1), int(FT_LOAD_DEFAULT));
    EXPECT_EQ(GetLoadTarget(12, 2), int(FT_LOAD_TARGET_MONO));
    EXPECT_EQ(GetLoadTarget(12, 3), int(FT_LOAD_NO_HINTING));
    {
        LogCapture log;
        EXPECT_EQ(GetLoadTarget(12, 7), int(FT_LOAD_NO_HINTING));
        EXPECT_NE(log.Text().find("Unknown font rendering mode."), std::string::npos);
    }
    FontImpl& font = NamedFont({"DejaVu Sans"});
    font.m_FontRenderingMode = 2;
    GlyphBitmap bitmap;
    ASSERT_TRUE(font.GetCharacterBitmap('R', 20, 1.0F, 0, bitmap));
    int on = 0;
    for (const uint8_t v : bitmap.pixels)
    {
        EXPECT_TRUE(v == 0 || v == 255) << int(v);
        on += v == 255 ? 1 : 0;
    }
    EXPECT_GT(on, 20);
}

TEST_F(FontFacesTest, AnEmbeddedFileNamesItsFamilyFirstAndGivesTheMetrics)
{
    FontImpl& font = NamedFont({"Arial"});
    ASSERT_TRUE(font.SetupDynamicFont(TestFontData()));
    ASSERT_EQ(font.m_FontNames.size(), 2U);
    EXPECT_STREQ(font.m_FontNames[0].c_str(), "DejaVu Sans");
    EXPECT_GT(font.m_Ascent, 15.0F);
    EXPECT_LT(font.m_Ascent, 20.0F);
    EXPECT_GT(font.m_LineSpacing, font.m_Ascent);

    FontImpl& broken = NamedFont({"DejaVu Sans"});
    LogCapture log;
    EXPECT_FALSE(broken.SetupDynamicFont(std::vector<uint8_t>(100, 7)));
    EXPECT_NE(log.Text().find("Failed to load font from memory"), std::string::npos);
    // Lookups by name go on: the machine's face answers.
    EXPECT_GT(broken.m_Ascent, 0.0F);
    GlyphBitmap bitmap;
    EXPECT_TRUE(broken.GetCharacterBitmap('R', 20, 1.0F, 0, bitmap));
}

// A bitmap font of three glyphs, each 10 wide, at 16 pixels.
class FontLookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Font.m_FontSize = 16.0F;
        for (const char c : {'A', 'B', 'C', ' '})
        {
            CharacterInfo info;
            info.index = unsigned(uint8_t(c));
            info.advance = 10.0F;
            m_Font.m_CharacterRects.push_back(info);
        }
        m_Font.CacheRects();
    }
    FontImpl m_Font;
};

TEST_F(FontLookupTest, BitmapFontsAnswerForTheirOwnSizeAndPlainStyleWithCaseConversion)
{
    uint32_t flags = 0;
    EXPECT_NE(m_Font.GetCharacterInfo('A', 0, 0, 1.0F, &flags), nullptr);
    EXPECT_EQ(flags, 0U);
    EXPECT_NE(m_Font.GetCharacterInfo('A', 16, FontImpl::kStyleBold, 1.0F, &flags), nullptr);
    EXPECT_EQ(flags, 2U);
    flags = 0;
    EXPECT_EQ(m_Font.GetCharacterInfo('A', 20, 0, 1.0F, &flags), nullptr);
    EXPECT_EQ(flags, 1U);
    EXPECT_EQ(m_Font.GetCharacterInfo('a', 16, 0, 1.0F), nullptr);
    m_Font.m_ConvertCase = 1;
    EXPECT_NE(m_Font.GetCharacterInfo('a', 16, 0, 1.0F), nullptr);
    EXPECT_EQ(m_Font.GetGlyphNo('a'), unsigned('A'));
    EXPECT_EQ(m_Font.GetGlyphNo(0xE9), 0xFFFFFFE9U);
    m_Font.m_ConvertCase = 2;
    EXPECT_EQ(m_Font.GetGlyphNo('A'), unsigned('a'));
    EXPECT_EQ(m_Font.GetGlyphNo(0xE9), 0xFFFFFFE9U);
    m_Font.m_ConvertCase = 0;
    m_Font.m_Tracking = 1.5F;
    EXPECT_FLOAT_EQ(m_Font.GetCharacterAdvance('A', 0, 0, 1.0F), 15.0F);
    EXPECT_FLOAT_EQ(m_Font.GetTabWidth(), 15.0F);
    EXPECT_TRUE(m_Font.HasCharacter('B', 0, 0));
    EXPECT_FALSE(m_Font.HasCharacter('Z', 0, 0));
}

TEST_F(FontLookupTest, CharactersThatFitAWidthAreCountedFromTheFirst)
{
    const struct
    {
        const char16_t* text;
        float width;
        int want;
    } cases[] = {{u"ABC", 25.0F, 2}, {u"ABC", 30.0F, 3}, {u"ABC", 5.0F, 0}, {u"", 5.0F, 0}, {u"AZB", 100.0F, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(m_Font.GetNumCharactersThatFitWithinWidth(c.text, c.width, 0, 0), c.want) << c.width;
}
} // namespace

namespace
{
using TextRenderingPrivate::FTAlloc;
using TextRenderingPrivate::FTFree;
using TextRenderingPrivate::FTRealloc;

// FreeType's blocks: usable to their size, aligned, reused within a size class, kept whole by a
// reallocation, each thread's kept apart, and the main thread's back in the engine heap at cleanup.
TEST(FreeTypeMemoryTest, BlocksAreReusedByClassKeptPerThreadAndGoBackAtCleanup)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    for (const long size : {0L, 1L, 15L, 16L, 17L, 1000L, 4096L, 4097L, 70000L})
    {
        auto* block = static_cast<uint8_t*>(FTAlloc(nullptr, size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0U) << size;
        std::memset(block, 0xAB, size_t(size));
        FTFree(nullptr, block);
    }
    void* freed = FTAlloc(nullptr, 100);
    FTFree(nullptr, freed);
    EXPECT_EQ(FTAlloc(nullptr, 120), freed); // the same class (up to 128 bytes)
    FTFree(nullptr, freed);
    EXPECT_EQ(FTAlloc(nullptr, -1), nullptr);

    auto* grown = static_cast<uint8_t*>(FTAlloc(nullptr, 10));
    for (int i = 0; i < 10; ++i)
        grown[i] = uint8_t(i + 1);
    grown = static_cast<uint8_t*>(FTRealloc(nullptr, 10, 9000, grown));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(grown[i], uint8_t(i + 1));
    EXPECT_EQ(FTRealloc(nullptr, 9000, 12, grown), grown);
    FTFree(nullptr, grown);

    // A thread's blocks are its own: the worker's frees leave this thread's cache as it was.
    const size_t kept = TextRenderingPrivate::CachedFreeTypeBytes();
    EXPECT_GT(kept, 0U);
    std::thread worker(
        []
        {
            std::vector<void*> blocks;
            for (long size = 1; size < 6000; size += 97)
                blocks.push_back(FTAlloc(nullptr, size));
            for (void* block : blocks)
                FTFree(nullptr, block);
            EXPECT_GT(TextRenderingPrivate::CachedFreeTypeBytes(), 0U);
        });
    worker.join();
    EXPECT_EQ(TextRenderingPrivate::CachedFreeTypeBytes(), kept);
    TextRenderingPrivate::CleanupFreeType();
    EXPECT_EQ(TextRenderingPrivate::CachedFreeTypeBytes(), 0U);
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}
} // namespace
