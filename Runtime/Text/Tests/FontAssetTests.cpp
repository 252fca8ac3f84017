// The font asset's stored form and what loading makes of it: a dynamic font carries its font file,
// opens it when it wakes and rasterises requested glyphs into its texture; stored values the atlas
// computes with are held in range; a bitmap font's glyph table becomes its lookup cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Text/Tests/TextObjectsTest.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/FontRecordWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using TextRendering::Font;
using TextRenderingPrivate::CharacterInfo;
using TextRenderingPrivate::FontImpl;
using TextRenderingPrivate::TextMeshGenerator;

// Counts the texels the atlas lights through sub-rectangle uploads (the clear writes zeros).
class UploadCountingDevice : public NullGfxDevice
{
public:
    void UploadTextureSubData2D(TextureID, const uint8_t* data, int dataSize, int, int, int, int, int, int format,
                                int) override
    {
        EXPECT_EQ(int(kTexFormatAlpha8), format);
        for (int i = 0; i < dataSize; ++i)
            lit += data[i] != 0 ? 1 : 0;
    }
    int lit = 0;
};

using FontAssetTest = TextObjectsTest<UploadCountingDevice>;

TEST_F(FontAssetTest, ADynamicFontReadFromItsStoredFormRasterisesRequestedGlyphsIntoItsTexture)
{
    Font& stored = MakeDynamicFont();
    // Glyphs a dynamic font holds are its atlas's: none reach the file.
    CharacterInfo leftover;
    leftover.index = 65;
    stored.GetImpl().m_CharacterRects.push_back(leftover);
    stored.GetImpl().m_KerningValues[{65, 86}] = -1.5F;
    const std::vector<uint8_t> bytes = TransferTest::Write(stored);

    Font& read = Make<Font>();
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(read));
    EXPECT_EQ(std::string("DejaVu Sans"), std::string(read.GetName()));
    EXPECT_TRUE(read.IsDynamic());
    EXPECT_EQ(20, read.GetFontSize());
    EXPECT_TRUE(read.GetImpl().m_CharacterRects.empty());
    EXPECT_EQ(-1.5F, (read.GetImpl().m_KerningValues[{65, 86}]));
    EXPECT_EQ(stored.m_Texture, read.m_Texture);
    ASSERT_EQ(TestFontData().size(), read.m_FontData.size());

    read.AwakeFromLoad(kDefaultAwakeFromLoad);
    FontImpl& impl = read.GetImpl();
    ASSERT_TRUE(impl.HasFace());
    EXPECT_GT(impl.m_Ascent, 0.0F);
    Texture2D* texture = dynamic_pptr_cast<Texture2D>(read.GetTexture());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    const std::u16string text = u"Count: 3";
    ASSERT_TRUE(impl.CacheFontForText(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, 0, 1.0F));
    const CharacterInfo* c = impl.GetCharacterInfo('C', 0, 0, 1.0F);
    ASSERT_NE(nullptr, c);
    EXPECT_GT(c->advance, 5.0F);
    EXPECT_LT(c->uv.height, 0.0F);
    // The texels FreeType covers for the text's glyphs, each glyph once, reached the texture.
    int covered = 0;
    for (const char16_t g : std::u16string(u"Count:3"))
    {
        TextRenderingPrivate::GlyphBitmap bitmap;
        ASSERT_TRUE(impl.GetCharacterBitmap(g, 20, 1.0F, 0, bitmap));
        for (int r = 0; r < bitmap.height; ++r)
            for (int col = 0; col < bitmap.width; ++col)
                covered += bitmap.pixels[size_t(r) * size_t(bitmap.pitch) + size_t(col)] != 0 ? 1 : 0;
    }
    EXPECT_GT(covered, 100);
    EXPECT_EQ(covered, m_Device.lit);
}

// A stored font size or glyph gap out of range reached the atlas's page and rectangle arithmetic.
TEST_F(FontAssetTest, StoredValuesTheAtlasComputesWithAreHeldInRange)
{
    const struct
    {
        float fontSize;
        int padding, spacing;
        int wantSize, wantPadding, wantSpacing;
        bool fault;
    } cases[] = {
        {12.7F, 1, 0, 12, 1, 0, false},
        {-3.9F, 0, 2, -3, 0, 2, false},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0, 0, 1, 0, true},
        {std::numeric_limits<float>::infinity(), 1, 0, 0, 1, 0, true},
        {3.0e9F, 1, 0, 0, 1, 0, true},
        {16.0F, -5, 0, 16, 0, 0, true},
        {16.0F, 1, 1 << 30, 16, 1, 1024, true},
    };
    for (const auto& c : cases)
    {
        Font& stored = MakeDynamicFont();
        stored.GetImpl().m_FontSize = c.fontSize;
        stored.GetImpl().m_CharacterPadding = c.padding;
        stored.GetImpl().m_CharacterSpacing = c.spacing;
        const std::vector<uint8_t> bytes = TransferTest::Write(stored);
        Font& read = Make<Font>();
        LogCapture log;
        ASSERT_TRUE(TransferTest::Read(read, bytes));
        EXPECT_EQ(c.wantSize, read.GetFontSize()) << c.fontSize;
        EXPECT_EQ(c.wantPadding, read.GetImpl().m_CharacterPadding) << c.padding;
        EXPECT_EQ(c.wantSpacing, read.GetImpl().m_CharacterSpacing) << c.spacing;
        EXPECT_EQ(c.fault, log.Text().find("is corrupt") != std::string::npos) << c.fontSize << " " << c.padding << " " << c.spacing;
    }
    // A record cut anywhere is refused by the reader.
    const std::vector<uint8_t> bytes = TransferTest::Write(MakeDynamicFont());
    LogCapture log;
    for (size_t length : {size_t(8), bytes.size() / 2, bytes.size() - 3})
        EXPECT_FALSE(TransferTest::Read(Make<Font>(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length))))
            << length;
}

// A bitmap font's stored glyphs are its cache: an entry without an index takes its position, one
// of size 0 the font's size, and of two with one key the first is found.
TEST_F(FontAssetTest, ABitmapFontsStoredGlyphsBecomeItsLookupCache)
{
    Font& stored = Make<Font>();
    FontImpl& impl = stored.GetImpl();
    impl.m_FontSize = 10.0F;
    impl.m_AsciiStartOffset = 32;
    std::vector<CharacterInfo> rects(3);
    rects[0].advance = 4.0F; // position 0: code 32
    rects[1].index = 33;     // code 65
    rects[1].advance = 7.0F;
    rects[2].index = 33;
    rects[2].advance = 9.0F;
    impl.m_CharacterRects = rects;
    const std::vector<uint8_t> bytes = TransferTest::Write(stored);
    Font& read = Make<Font>();
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    ASSERT_EQ(3u, read.GetImpl().m_CharacterRects.size());
    read.AwakeFromLoad(kDefaultAwakeFromLoad);
    const CharacterInfo* space = read.GetImpl().GetCharacterInfo(32, 0, 0, 1.0F);
    ASSERT_NE(nullptr, space);
    EXPECT_EQ(4.0F, space->advance);
    const CharacterInfo* a = read.GetImpl().GetCharacterInfo('A', 0, 0, 1.0F);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(7.0F, a->advance);
    EXPECT_EQ(10, a->size);
    EXPECT_EQ(nullptr, read.GetImpl().GetCharacterInfo('B', 0, 0, 1.0F));
}

// A font as files before version 4 stored a grid font: 16 by 8 cells over its texture.
struct StoredGridFontV3
{
    core::string m_Name = core::string("Grid");
    float m_LineSpacing = 32.0F;
    int m_AsciiStartOffset = 32;
    int m_ConvertCase = 0;
    bool m_GridFont = true;
    int m_FontCountX = 16, m_FontCountY = 8;
    std::vector<std::pair<int, float>> m_PerCharacterKerning = {{33, 0.5F}, {34, 0.25F}, {33, 0.75F}};
    static const char* GetTypeString() { return "Font"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(m_ConvertCase, "m_ConvertCase");
        transfer.Transfer(m_GridFont, "m_GridFont");
        transfer.Align();
        transfer.Transfer(m_FontCountX, "m_FontCountX");
        transfer.Transfer(m_FontCountY, "m_FontCountY");
        transfer.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning");
    }
};

TEST_F(FontAssetTest, AnOldGridFontBecomesOneGlyphPerCellInPixelsOfItsTexture)
{
    StoredGridFontV3 stored;
    TypeTree tree;
    GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
    Font& font = Make<Font>();
    ASSERT_TRUE(TransferTest::SafeReadObject(font, tree, TransferTest::Write(stored)));
    FontImpl& impl = font.GetImpl();
    ASSERT_EQ(128u, impl.m_CharacterRects.size());
    EXPECT_EQ(-16.0F, impl.m_PixelScale);
    // Cells from the top left: cell 17 is column 1 of row 1.
    const CharacterInfo& cell = impl.m_CharacterRects[17];
    EXPECT_EQ(17u, cell.index);
    EXPECT_FLOAT_EQ(1.0F / 16.0F, cell.uv.x);
    EXPECT_FLOAT_EQ(0.75F, cell.uv.y);
    EXPECT_FLOAT_EQ(1.0F / 16.0F, cell.uv.width);
    EXPECT_FLOAT_EQ(0.125F, cell.uv.height);
    EXPECT_EQ(0.0F, impl.m_CharacterRects[0].uv.x);
    EXPECT_FLOAT_EQ(0.875F, impl.m_CharacterRects[0].uv.y);
    // The last kerning pair of a cell (its code less the offset) gives its advance; others 1.
    EXPECT_EQ(0.75F, impl.m_CharacterRects[1].advance);
    EXPECT_EQ(0.25F, impl.m_CharacterRects[2].advance);
    EXPECT_EQ(1.0F, impl.m_CharacterRects[3].advance);

    // Woken with a texture 256 pixels wide, a cell is 16 pixels.
    Texture2D& texture = Make<Texture2D>();
    texture.InitTexture(256, 128, kTexFormatAlpha8, 0, 1, 1);
    font.m_Texture = &texture;
    font.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(1.0F / 16.0F, impl.m_PixelScale);
    EXPECT_FLOAT_EQ(512.0F, impl.m_LineSpacing);
    const CharacterInfo* a = impl.GetCharacterInfo('A', 0, 0, 1.0F);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(Rectf(0.0F, 0.0F, 16.0F, -16.0F), a->vert);
    EXPECT_EQ(16.0F, a->advance);
    EXPECT_FLOAT_EQ(12.0F, impl.GetCharacterAdvance('!', 0, 0, 1.0F));

    // A grid of impossible size makes no cells, with an error.
    StoredGridFontV3 huge;
    huge.m_FontCountX = 1 << 16;
    huge.m_FontCountY = 1 << 16;
    Font& refused = Make<Font>();
    LogCapture log;
    ASSERT_TRUE(TransferTest::SafeReadObject(refused, tree, TransferTest::Write(huge)));
    EXPECT_EQ(0u, refused.GetImpl().m_CharacterRects.size());
    EXPECT_NE(std::string::npos, log.Text().find("Font 'Grid' is corrupt: its grid has no cells or too many"))
        << log.Text();
}

TEST_F(FontAssetTest, ABitmapFontTakesNewGlyphsAndTurnsOtherSizesAndStylesIntoItsOwn)
{
    Font& font = Make<Font>();
    FontImpl& impl = font.GetImpl();
    impl.m_FontSize = 12.0F;
    std::vector<CharacterInfo> glyphs(2);
    glyphs[0].index = 'x';
    glyphs[0].advance = 5.0F;
    glyphs[1].index = 'x'; // the same key: the first stays
    glyphs[1].advance = 9.0F;
    impl.SetCharacterInfos(glyphs);
    ASSERT_EQ(1u, impl.GetCachedCharacterCount());
    EXPECT_EQ(5.0F, impl.GetCharacterAdvance('x', 0, 0, 1.0F));
    impl.SetCharacterInfos({});
    EXPECT_EQ(0u, impl.GetCachedCharacterCount());

    struct Case
    {
        int size;
        unsigned style;
        int wantSize;
        unsigned wantStyle;
        uint32_t wantFlags;
    } cases[] = {{12, 0, 12, 0, 0}, {0, 0, 0, 0, 1}, {20, 0, 0, 0, 1}, {12, 1, 12, 0, 2}, {30, 3, 0, 0, 3}};
    for (const Case& c : cases)
    {
        int size = c.size;
        unsigned style = c.style;
        uint32_t flags = 0;
        impl.CheckFontWithCustomSizeStyleIsDynamic(size, style, &flags);
        EXPECT_EQ(c.wantSize, size) << c.size << " " << c.style;
        EXPECT_EQ(c.wantStyle, style) << c.size << " " << c.style;
        EXPECT_EQ(c.wantFlags, flags) << c.size << " " << c.style;
    }
    impl.m_ConvertCase = FontImpl::kDynamicFont;
    int size = 30;
    unsigned style = 3;
    uint32_t flags = 0;
    impl.CheckFontWithCustomSizeStyleIsDynamic(size, style, &flags);
    EXPECT_EQ(30, size) << "a dynamic font has every size and style";
    EXPECT_EQ(3u, style);
    EXPECT_EQ(0u, flags);
}

// Records of every stored version read into one font: version 1 spaced its lines one pixel less,
// versions up to 4 had no descent, glyph records of version 1 no advance of their own.
TEST_F(FontAssetTest, EveryStoredVersionReadsWithItsConversions)
{
    std::vector<std::pair<std::string, StoredFontRecord>> records = SampleOlderFontRecords();
    records.erase(std::remove_if(records.begin(), records.end(), [](const auto& r) { return r.second.gridFont; }),
                  records.end());
    StoredFontRecord current = records.back().second;
    current.version = 5;
    current.descent = -3.0F;
    records.emplace_back("Font-v5", current);
    ASSERT_EQ(5u, records.size());
    for (auto& [name, record] : records)
    {
        SCOPED_TRACE(name);
        // Kerning pairs whose order by the second code is the reverse of that by the first.
        record.kerning = {{{1, 5}, 0.5F}, {{2, 3}, -0.25F}, {{1, 4}, 2.0F}};
        const WrittenFontRecord written = WriteFontRecord(record);
        Font& font = Make<Font>();
        ASSERT_TRUE(TransferTest::SafeReadObject(font, written.layout, written.bytes));
        FontImpl& impl = font.GetImpl();
        const float spacing = record.version == 1 ? 15.0F : 14.0F;
        EXPECT_EQ(spacing, impl.m_LineSpacing);
        EXPECT_EQ(11.0F, impl.m_Ascent);
        EXPECT_EQ(record.version == 5 ? -3.0F : 11.0F - spacing, impl.m_Descent);
        EXPECT_EQ(12, font.GetFontSize());
        const std::vector<std::pair<uint16_t, uint16_t>> order = {{1, 4}, {1, 5}, {2, 3}};
        std::vector<std::pair<uint16_t, uint16_t>> read;
        for (const auto& [pair, value] : impl.m_KerningValues)
            read.push_back(pair);
        EXPECT_EQ(order, read);
        EXPECT_EQ(-0.25F, (impl.m_KerningValues[{2, 3}]));

        ASSERT_EQ(4u, impl.m_CharacterRects.size());
        font.AwakeFromLoad(kDefaultAwakeFromLoad);
        for (unsigned i = 0; i < 4; ++i)
        {
            // The glyph stored without an index is found by its position (code 32 + 2).
            const CharacterInfo* glyph = impl.GetCharacterInfo(32 + i, 0, 0, 1.0F);
            ASSERT_NE(nullptr, glyph) << i;
            EXPECT_EQ(i, glyph->index);
            EXPECT_EQ(12, glyph->size);
            EXPECT_EQ(Rectf(0.25F * float(i), 0.0F, 0.25F, 1.0F), glyph->uv);
            EXPECT_EQ(record.glyphVersion == 1 ? 6.0F + float(i) : 7.0F + float(i), glyph->advance) << i;
        }
    }
}

// A stored glyph or kerning count past what the record holds was allocated before it was read.
TEST_F(FontAssetTest, StoredGlyphAndKerningCountsAreHeldToTheRecordBeforeAnythingIsMade)
{
    StoredFontRecord record = SampleOlderFontRecords().front().second;
    record.version = 5;
    // The count's place: the first byte that differs between records of one and two entries.
    const auto countAt = [](StoredFontRecord a, StoredFontRecord b)
    {
        const std::vector<uint8_t> x = WriteFontRecord(a).bytes, y = WriteFontRecord(b).bytes;
        size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at])
            ++at;
        return at;
    };
    StoredFontRecord oneGlyph = record, oneKerning = record;
    oneGlyph.glyphs.resize(1);
    oneKerning.kerning = {{{1, 2}, 1.0F}};
    StoredFontRecord twoKernings = oneKerning;
    twoKernings.kerning[{1, 3}] = 2.0F;
    StoredFontRecord twoGlyphs = oneGlyph;
    twoGlyphs.glyphs.resize(2);
    const struct
    {
        const char* what;
        StoredFontRecord stored;
        size_t at;
    } cases[] = {{"glyphs", oneGlyph, countAt(oneGlyph, twoGlyphs)},
                 {"kerning", oneKerning, countAt(oneKerning, twoKernings)}};
    for (const auto& c : cases)
        for (const uint32_t count : {0x7FFFFFFFU, 0x10000000U, 0xFFFFFFFFU, 2U})
        {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count));
            WrittenFontRecord written = WriteFontRecord(c.stored);
            ASSERT_LT(c.at + 4, written.bytes.size());
            ASSERT_EQ(1u, written.bytes[c.at]);
            std::memcpy(&written.bytes[c.at], &count, 4);
            Font& font = Make<Font>();
            LogCapture log;
            TransferTest::SafeReadObject(font, written.layout, written.bytes);
            // Nothing past the record's own entry was made, and the reader said why.
            EXPECT_LE(font.GetImpl().m_CharacterRects.size(), 1u);
            EXPECT_LE(font.GetImpl().m_KerningValues.size(), 1u);
            EXPECT_FALSE(log.Text().empty());
        }
}

// The lookups of every text user: size 0 is the font's own, sizes above 500 are 500, a bitmap font
// answers a styled request with its plain glyph and says so; a missing glyph gives zeros.
TEST_F(FontAssetTest, LookupsNormaliseSizeStyleAndCaseAndReportWhatIsNotAvailable)
{
    Font& bitmap = Make<Font>();
    Font& large = Make<Font>();
    Font& dynamic = Make<Font>();
    for (Font* font : {&bitmap, &large, &dynamic})
    {
        CharacterInfo a;
        a.index = 'A';
        a.uv = Rectf(0.1F, 0.2F, 0.3F, -0.4F);
        a.vert = Rectf(1.0F, 2.0F, 3.0F, -4.0F);
        a.advance = 5.0F;
        a.flipped = true;
        CharacterInfo high = a; // what 0xE9 becomes with case conversion
        high.index = 0xFFFFFFE9U;
        high.flipped = false;
        CharacterInfo big = a; // stored at size 500 in the dynamic font
        big.index = 'B';
        big.size = 500;
        font->GetImpl().m_FontSize = font == &large ? 500.0F : 12.0F;
        font->GetImpl().m_Tracking = 2.0F;
        if (font == &dynamic)
            font->GetImpl().m_ConvertCase = FontImpl::kDynamicFont;
        font->GetImpl().SetCharacterInfos({a, high, big});
    }
    const struct
    {
        Font* font;
        int convertCase;
        unsigned code;
        int size;
        unsigned style;
        bool found;
        uint32_t flags;
    } cases[] = {
        {&bitmap, 0, 'A', 0, 0, true, 0},     {&bitmap, 0, 'A', 12, 0, true, 0},   {&bitmap, 0, 'A', 12, 1, true, 2},
        {&bitmap, 0, 'A', 20, 0, false, 1},   {&bitmap, 0, 'A', 20, 3, false, 3},  {&bitmap, 1, 'a', 0, 0, true, 0},
        {&bitmap, 2, 'a', 0, 0, false, 0},    {&bitmap, 1, 0xE9, 0, 0, true, 0},   {&bitmap, 0, 0xE9, 0, 0, false, 0},
        {&bitmap, 2, 0x1E9, 0, 0, true, 0},   {&large, 0, 'A', 700, 0, true, 0},   {&large, 0, 'A', 0, 2, true, 2},
        {&dynamic, 0, 'A', 0, 0, true, 0},    {&dynamic, 0, 'A', 12, 1, false, 0}, {&dynamic, 0, 'B', 700, 0, true, 0},
        {&dynamic, 0, 'B', 499, 0, false, 0},
    };
    int frame = 0;
    static int* s_Frame = nullptr;
    s_Frame = &frame;
    FontImpl::SetFrameCountFunction([] { return *s_Frame; });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.font == &bitmap  ? "bitmap"
                                            : c.font == &large ? "large"
                                                               : "dynamic")
                                        << " case " << c.convertCase << " code " << c.code << " size " << c.size
                                        << " style " << c.style);
        FontImpl& impl = c.font->GetImpl();
        if (c.font != &dynamic)
            impl.m_ConvertCase = c.convertCase;
        ++frame;
        uint32_t flags = 0;
        EXPECT_EQ(c.found, impl.HasCharacterInTexture(c.code, c.size, c.style, 1.0F, &flags));
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.found ? 10.0F : 0.0F, impl.GetCharacterAdvance(c.code, c.size, c.style, 1.0F));
        Rectf vert(9, 9, 9, 9), uv(9, 9, 9, 9);
        bool flipped = true;
        flags = 0;
        impl.GetCharacterRenderInfo(c.code, c.size, c.style, 1.0F, vert, uv, flipped, &flags);
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.found ? Rectf(1.0F, 2.0F, 3.0F, -4.0F) : Rectf(0, 0, 0, 0), vert);
        EXPECT_EQ(c.found ? Rectf(0.1F, 0.2F, 0.3F, -0.4F) : Rectf(0, 0, 0, 0), uv);
        EXPECT_EQ(c.found && (c.code & 0xFF) != 0xE9, flipped) << "only the glyph at 0xFFFFFFE9 is stored upright";
        if (c.found)
        {
            EXPECT_EQ(frame, impl.GetCharacterInfo(c.code, c.size, c.style, 1.0F)->lastUsedInFrame)
                << "a glyph found is marked used in this frame";
        }
    }
    FontImpl::SetFrameCountFunction(nullptr);
    // The size whose line spacing is given, from the font's own.
    bitmap.GetImpl().m_LineSpacing = 16.0F;
    EXPECT_EQ(18.0F, bitmap.GetImpl().GetFontSizeFromSpacing(24.0F));
}

// A font woken as the loading thread left it (mode bit 0) keeps the laid-out text meshes; one woken
// otherwise (changed in place) drops them, since their glyphs may have moved.
TEST_F(FontAssetTest, WakingAFontChangedInPlaceDropsTheLaidOutTextMeshes)
{
    Font& font = MakeDynamicFont();
    font.AwakeFromLoad(kDefaultAwakeFromLoad);
    for (const int mode : {3, 1, 0, 2})
    {
        TextMeshGenerator::Flush();
        ASSERT_NE(nullptr, TextMeshGenerator::Get(u"Kept", &font.GetImpl(), 0, 0, 0.0F, 4.0F, 1.0F, true, false,
                                                  ColorRGBA32(255, 255, 255, 255), 1.0F, 0, 0));
        ASSERT_EQ(1u, TextMeshGenerator::GetCacheSize());
        font.AwakeFromLoad(mode);
        EXPECT_EQ((mode & 1) != 0 ? 1u : 0u, TextMeshGenerator::GetCacheSize()) << mode;
    }
    TextMeshGenerator::Flush();
}
} // namespace
