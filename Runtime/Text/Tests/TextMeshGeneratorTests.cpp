// The text mesh cache: one entry per request, laid out once, found again while its keys match,
// gone five rendered frames after its last use and whenever the fonts' atlases change (a rebuild,
// the graphics device's resources made again, a load); its cursors; the module's interface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Text/Tests/TextObjectsTest.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

void InitializeModule_TextRendering();
void CleanupModule_TextRendering();

namespace
{
using TextRendering::Font;
using TextRenderingPrivate::CharacterInfo;
using TextRenderingPrivate::FontImpl;
using TextRenderingPrivate::TextMeshGenerator;

int s_Frame = 0;
int TestFrame()
{
    return s_Frame;
}

size_t LiveMeshes()
{
    dynamic_array<Object*> meshes;
    Object::FindObjectsOfType(TypeOf<Mesh>(), meshes);
    return meshes.size();
}

class TextMeshGeneratorTest : public TextObjectsTest<NullGfxDevice>
{
protected:
    void SetUp() override
    {
        TextObjectsTest::SetUp();
        InitializeModule_TextRendering();
        s_Frame = 100;
        FontImpl::SetFrameCountFunction(&TestFrame);
        m_Text = TextRendering::GetITextRendering();
        ASSERT_NE(nullptr, m_Text);
        m_Font = &MakeDynamicFont();
        m_Font->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        CleanupModule_TextRendering();
        TextObjectsTest::TearDown();
    }
    TextRendering::TextMeshGenerator* Get(const std::u16string& text, int anchor = 0, int alignment = 0,
                                          ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), Font* font = nullptr,
                                          int fontSize = 0)
    {
        return m_Text->TMGenGet(text, font != nullptr ? font : m_Font, anchor, alignment, 0.0F, 4.0F, 1.0F, false,
                                false, color, 1.0F, fontSize, 0);
    }

    TextRendering::ITextRendering* m_Text = nullptr;
    Font* m_Font = nullptr;
};

TEST_F(TextMeshGeneratorTest, ARequestIsLaidOutOnceAndAnyChangedKeyMakesAnotherEntry)
{
    const size_t meshesBefore = LiveMeshes();
    TextRendering::TextMeshGenerator* hello = Get(u"Hello", 4, 1);
    ASSERT_NE(nullptr, hello);
    ASSERT_NE(nullptr, hello->mesh);
    EXPECT_EQ(m_Font->GetInstanceID(), hello->font);
    // Four vertices a character and four more; two triangles a visible glyph.
    EXPECT_EQ(24u, hello->mesh->GetVertexCount());
    ASSERT_EQ(1u, hello->mesh->GetSubMeshCount());
    dynamic_array<uint32_t> indices;
    hello->mesh->GetIndices(indices, 0);
    EXPECT_EQ(30u, indices.size());
    EXPECT_GT(hello->bounds.width, 20.0F);
    EXPECT_EQ(hello, Get(u"Hello", 4, 1));
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    // An anchor of 9 matches whatever anchor and alignment the entry has.
    EXPECT_EQ(hello, Get(u"Hello", 9, 2));

    const struct
    {
        const char16_t* text;
        int anchor, alignment;
        ColorRGBA32 color;
    } others[] = {
        {u"Hello", 4, 1, ColorRGBA32(255, 255, 255, 254)}, {u"Hello", 3, 1, ColorRGBA32(255, 255, 255, 255)},
        {u"Hello", 4, 0, ColorRGBA32(255, 255, 255, 255)}, {u"Hellp", 4, 1, ColorRGBA32(255, 255, 255, 255)},
        {u"Hell", 4, 1, ColorRGBA32(255, 255, 255, 255)},
    };
    for (const auto& other : others)
        EXPECT_NE(hello, Get(other.text, other.anchor, other.alignment, other.color));
    EXPECT_EQ(6u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(meshesBefore + 6, LiveMeshes());
    m_Text->TMGenFlush();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(meshesBefore, LiveMeshes());
}

TEST_F(TextMeshGeneratorTest, AlignmentThreeTakesTheAnchorsColumn)
{
    // Anchor 5 (middle right): lines end at x = 0.
    const TextRendering::TextMeshGenerator* right = Get(u"Wide text", 5, 3);
    ASSERT_NE(nullptr, right);
    EXPECT_LT(right->bounds.x, -20.0F);
    EXPECT_NEAR(0.0F, right->bounds.x + right->bounds.width, 1.0F);
    // Placed in a rectangle by that anchor: its right edge, vertically centred.
    const Vector2f offset =
        static_cast<const TextMeshGenerator*>(right)->GetTextOffset(Rectf(10.0F, 20.0F, 200.0F, 100.0F));
    EXPECT_EQ(210.0F, offset.x);
    EXPECT_FLOAT_EQ(20.0F + (100.0F - right->bounds.height) / 2.0F, offset.y);
}

TEST_F(TextMeshGeneratorTest, AnEntryOutlivesFiveUnusedRenderedFramesAndNotSix)
{
    const size_t meshesBefore = LiveMeshes();
    s_Frame = 100;
    TextRendering::TextMeshGenerator* kept = Get(u"Kept");
    ASSERT_NE(nullptr, kept);
    s_Frame = 103;
    Get(u"Later");
    s_Frame = 105;
    gPlayerLoopCallbacks.CleanUpTextRenderingGarbageCollect();
    EXPECT_EQ(2u, TextMeshGenerator::GetCacheSize());
    s_Frame = 106;
    gPlayerLoopCallbacks.CleanUpTextRenderingGarbageCollect();
    ASSERT_EQ(1u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(meshesBefore + 1, LiveMeshes());
    // A request refreshes its entry.
    TextRendering::TextMeshGenerator* later = Get(u"Later");
    s_Frame = 111;
    gPlayerLoopCallbacks.CleanUpTextRenderingGarbageCollect();
    EXPECT_EQ(later, Get(u"Later"));
}

TEST_F(TextMeshGeneratorTest, ABitmapFontWarnsOfASizeOverrideOnceAndKeepsItsSize)
{
    Font& bitmap = Make<Font>();
    CharacterInfo a;
    a.index = 'a';
    a.uv = Rectf(0.0F, 1.0F, 0.5F, -1.0F);
    a.vert = Rectf(0.0F, 0.0F, 8.0F, -10.0F);
    a.advance = 8.0F;
    bitmap.GetImpl().m_FontSize = 10.0F;
    bitmap.GetImpl().SetCharacterInfos({a});
    LogCapture log;
    const TextRendering::TextMeshGenerator* first = Get(u"aa", 0, 0, ColorRGBA32(255, 255, 255, 255), &bitmap, 14);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(16.0F, first->bounds.width);
    EXPECT_EQ(first, Get(u"aa", 0, 0, ColorRGBA32(255, 255, 255, 255), &bitmap, 14));
    EXPECT_EQ(first, Get(u"aa", 0, 0, ColorRGBA32(255, 255, 255, 255), &bitmap, 0));
    EXPECT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos,
              log.Text().find("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextMeshGeneratorTest, CursorsAndTheCharacterUnderAPoint)
{
    TextRendering::TextMeshGenerator* entry = Get(u"ab\ncd");
    ASSERT_NE(nullptr, entry);
    const Rectf rect(100.0F, 50.0F, 300.0F, 200.0F);
    const std::vector<Vector2f>& cursors = static_cast<TextMeshGenerator*>(entry)->GetCursorPositions();
    ASSERT_EQ(6u, cursors.size());
    auto at = [&](int index) { return m_Text->TMGenGetCursorPosition(*entry, rect, index); };
    EXPECT_EQ(Vector2f(100.0F + cursors[0].x, 50.0F + cursors[0].y), at(0));
    EXPECT_EQ(at(0), at(-3));
    EXPECT_EQ(Vector2f(100.0F + cursors[5].x, 50.0F + cursors[5].y), at(40));

    auto index = [&](float x, float y) { return m_Text->TMGenGetCursorIndexAtPosition(*entry, rect, Vector2f(x, y)); };
    const Vector2f a = at(0), b = at(1), c = at(3), d = at(4);
    const float firstLine = a.y + 2.0F, secondLine = c.y + 2.0F;
    EXPECT_LT(a.y, c.y);
    // The left half of 'b' is 'b', its right half the cursor after it.
    EXPECT_EQ(1, index(b.x + 1.0F, firstLine));
    EXPECT_EQ(2, index(b.x + (at(2).x - b.x) - 1.0F, firstLine));
    EXPECT_EQ(0, index(a.x - 30.0F, firstLine));
    EXPECT_EQ(3, index(c.x - 30.0F, secondLine));
    EXPECT_EQ(4, index(d.x + 1.0F, secondLine));
    EXPECT_EQ(5, index(d.x + 200.0F, secondLine + 1000.0F));
}

// The atlas changes under the cached meshes: a rebuild for a full texture, the device's resources
// made again, a scene load. Each drops the entries (their uvs point at glyphs no longer there), so
// the next request lays the text out again and asks its glyphs back into the atlas.
TEST_F(TextMeshGeneratorTest, EntriesGoWheneverTheAtlasChanges)
{
    FontImpl& impl = m_Font->GetImpl();
    ASSERT_NE(nullptr, Get(u"Glyphs"));
    const size_t glyphs = impl.GetCachedCharacterCount();
    ASSERT_GT(glyphs, 0u);

    // A device reset: released, then made again empty.
    GetCleanupGfxDeviceResourcesCallbacks().Invoke();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    ASSERT_NE(nullptr, Get(u"Glyphs"));
    GetInitializeGfxDeviceResourcesCallbacks().Invoke();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(0u, impl.GetCachedCharacterCount());
    ASSERT_NE(nullptr, Get(u"Glyphs"));
    EXPECT_EQ(glyphs, impl.GetCachedCharacterCount());

    GlobalCallbacks::Get().cleanupAfterLoad.Invoke();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());

    // Enough large glyphs fill the 256-pixel atlas: it grows, and the entry made before goes.
    ASSERT_NE(nullptr, Get(u"Glyphs"));
    std::u16string many;
    for (char16_t c = u'A'; c <= u'z'; ++c)
        many.push_back(c);
    const uint32_t width = impl.m_TexWidth;
    ASSERT_TRUE(impl.CacheFontForText(reinterpret_cast<const uint16_t*>(many.data()), int(many.size()), 90, 0, 1.0F));
    ASSERT_GT(impl.m_TexWidth * impl.m_TexHeight, width * width);
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

TEST_F(TextMeshGeneratorTest, TheInterfaceIsThereBetweenTheModulesStartAndItsCleanup)
{
    ASSERT_NE(nullptr, Get(u"Gone at cleanup"));
    EXPECT_EQ(m_Font->GetImpl().GetNumCharactersThatFitWithinWidth(u"fits a width", 40.0F, 0, 0),
              m_Text->FontGetNumCharactersThatFitWithinWidth(*m_Font, u"fits a width", 40.0F, 0, 0));
    CleanupModule_TextRendering();
    EXPECT_EQ(nullptr, TextRendering::GetITextRendering());
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    InitializeModule_TextRendering();
    FontImpl::SetFrameCountFunction(&TestFrame);
    EXPECT_NE(nullptr, TextRendering::GetITextRendering());
}
} // namespace

// A wrap width, line spacing or tab size of NaN (a script's value) never equalled its own entry as a
// float, so every frame laid the text out again into a new entry until the entries were collected.
TEST_F(TextMeshGeneratorTest, ANaNKeyFindsItsOwnEntryFrameAfterFrame)
{
    const float nan = std::nanf("");
    const float otherNaN = -std::nanf("1");
    const struct
    {
        float wrapWidth, tabSize, lineSpacing;
    } cases[] = {{nan, 4.0F, 1.0F}, {0.0F, nan, 1.0F}, {0.0F, 4.0F, nan}, {nan, nan, nan}};
    for (const auto& c : cases)
    {
        auto get = [&](float wrap, float tab, float spacing)
        {
            return m_Text->TMGenGet(u"Not a number", m_Font, 0, 0, wrap, tab, spacing, false, false,
                                    ColorRGBA32(255, 255, 255, 255), 1.0F, 0, 0);
        };
        s_Frame = 100;
        TextRendering::TextMeshGenerator* first = get(c.wrapWidth, c.tabSize, c.lineSpacing);
        ASSERT_NE(nullptr, first);
        for (int frame = 101; frame <= 120; ++frame)
        {
            s_Frame = frame;
            EXPECT_EQ(first, get(c.wrapWidth, c.tabSize, c.lineSpacing)) << "frame " << frame;
            gPlayerLoopCallbacks.CleanUpTextRenderingGarbageCollect();
        }
        EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
        // A NaN of other bits is another key; finite keys still match as numbers (0 and -0 alike).
        if (std::isnan(c.wrapWidth))
        {
            EXPECT_NE(first, get(otherNaN, c.tabSize, c.lineSpacing));
        }
        m_Text->TMGenFlush();
        TextRendering::TextMeshGenerator* zero = get(0.0F, 4.0F, 1.0F);
        EXPECT_EQ(zero, get(-0.0F, 4.0F, 1.0F));
        m_Text->TMGenFlush();
    }
}
