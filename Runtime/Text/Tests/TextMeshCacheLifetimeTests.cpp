// What the text mesh cache holds beyond its entries' layout: hundreds of entries each found again
// while others come and go, an entry made while its own layout rebuilt the atlas, the built-in font
// that requests without a font use (kept between requests, fetched again once it is gone), the
// device's colour order in its meshes, and the entries it still holds when the runtime is cleaned up.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/Tests/TextObjectsTest.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Support/LogCapture.h"

void InitializeModule_TextRendering();
void CleanupModule_TextRendering();

namespace
{
using TextRendering::Font;
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;
using TextRenderingPrivate::TextMeshGenerator;

int s_CacheFrame = 0;
int CacheFrame()
{
    return s_CacheFrame;
}

size_t LiveTextMeshes()
{
    dynamic_array<Object*> meshes;
    Object::FindObjectsOfType(TypeOf<Mesh>(), meshes);
    return meshes.size();
}

class TextMeshCacheLifetimeTest : public TextObjectsTest<NullGfxDevice>
{
protected:
    void SetUp() override
    {
        TextObjectsTest::SetUp();
        InitializeModule_TextRendering();
        s_CacheFrame = 100;
        TextRenderingPrivate::FontImpl::SetFrameCountFunction(&CacheFrame);
    }
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        CleanupModule_TextRendering();
        TextObjectsTest::TearDown();
    }
    TextMeshGenerator* Get(const std::u16string& text, Font* font, int anchor = 0, int fontSize = 0)
    {
        return TextMeshGenerator::Get(text, font != nullptr ? &font->GetImpl() : nullptr, anchor, 0, 0.0F, 4.0F, 1.0F,
                                      false, false, ColorRGBA32(255, 255, 255, 255), 1.0F, fontSize, 0);
    }
    // The built-in "Arial.ttf" as if loaded from the built-in file: DejaVu Sans at 20 pixels, with a
    // material of its own unless told otherwise.
    Font& LoadBuiltinFont(bool withMaterial = true)
    {
        BuiltinResourceManager& manager = *GetBuiltinResourceManager();
        if (manager.GetResourceInstanceID(TypeOf<Font>(), "Arial.ttf") == 0)
            manager.InitializeResources();
        const int id = manager.GetResourceInstanceID(TypeOf<Font>(), "Arial.ttf");
        EXPECT_NE(0, id);
        Font& font = *static_cast<Font*>(Object::Produce(TypeOf<Font>(), id, kMemBaseObject, kCreateObjectDefault));
        font.Reset();
        font.SetName("Arial");
        font.GetImpl().m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
        font.GetImpl().m_FontSize = 20.0F;
        font.m_FontData.assign(TestFontData().begin(), TestFontData().end());
        font.m_FontNames = {"DejaVu Sans"};
        font.m_Texture = &Make<Texture2D>();
        if (withMaterial)
            font.m_DefaultMaterial = &Make<Material>();
        font.AwakeFromLoad(kDefaultAwakeFromLoad);
        return font;
    }
    GameObject& NewObject(const char* component)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Text", true, 0, "Transform", component, nullptr);
        m_GameObjects.push_back(&go);
        return go;
    }

    std::vector<GameObject*> m_GameObjects;
};

TEST_F(TextMeshCacheLifetimeTest, HundredsOfEntriesAreEachFoundAgainWhileOthersComeAndGo)
{
    Font& font = MakeDynamicFont();
    font.AwakeFromLoad(kDefaultAwakeFromLoad);
    const auto label = [](int i)
    { return u"Label " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(size_t(1 + i / 26), u'x'); };
    std::vector<TextMeshGenerator*> entries;
    for (int i = 0; i < 300; ++i)
    {
        // Every third label at frame 100, the others at 103: the first third goes at frame 106.
        s_CacheFrame = i % 3 == 0 ? 100 : 103;
        entries.push_back(Get(label(i), &font));
        ASSERT_NE(nullptr, entries.back());
    }
    ASSERT_EQ(300u, TextMeshGenerator::GetCacheSize());
    // The same texts with another anchor are entries of their own; an anchor of 9 finds the first.
    TextMeshGenerator* anchored = Get(label(7), &font, 4);
    EXPECT_NE(entries[7], anchored);
    EXPECT_EQ(entries[7], Get(label(7), &font, 9));
    s_CacheFrame = 106;
    TextMeshGenerator::GarbageCollect();
    ASSERT_EQ(201u, TextMeshGenerator::GetCacheSize());
    for (int i = 0; i < 300; ++i)
    {
        if (i % 3 != 0)
        {
            EXPECT_EQ(entries[size_t(i)], Get(label(i), &font)) << i;
        }
    }
    EXPECT_EQ(201u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(anchored, Get(label(7), &font, 4));
    EXPECT_EQ(entries[7], Get(label(7), &font, 9));
    // A collected label is laid out again into a new entry, found from then on.
    TextMeshGenerator* again = Get(label(3), &font);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(202u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(again, Get(label(3), &font));
}

TEST_F(TextMeshCacheLifetimeTest, AnEntryWhoseLayoutRebuiltTheAtlasIsFoundAgain)
{
    Font& font = MakeDynamicFont();
    font.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, Get(u"Before", &font));
    std::u16string many;
    for (char16_t c = u'A'; c <= u'z'; ++c)
        many.push_back(c);
    const uint32_t side = font.GetImpl().m_TexWidth;
    // Large glyphs do not fit the atlas: laying them out grows it, which empties the cache.
    TextMeshGenerator* large = Get(many, &font, 0, 90);
    ASSERT_NE(nullptr, large);
    ASSERT_GT(font.GetImpl().m_TexWidth * font.GetImpl().m_TexHeight, side * side);
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(large, Get(many, &font, 0, 90));
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
    EXPECT_NE(nullptr, Get(u"Before", &font));
    EXPECT_EQ(2u, TextMeshGenerator::GetCacheSize());
}

TEST_F(TextMeshCacheLifetimeTest, RequestsAndComponentsWithoutAFontUseTheBuiltInFontAndFetchItAgainOnceItIsGone)
{
    Font* builtin = &LoadBuiltinFont();
    TextMeshGenerator* entry = Get(u"Default", nullptr);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(builtin->GetInstanceID(), entry->font);
    EXPECT_GT(entry->bounds.width, 20.0F);
    EXPECT_EQ(entry, Get(u"Default", builtin));

    TextMesh& mesh = *NewObject("TextMesh").QueryComponent<TextMesh>();
    EXPECT_EQ(builtin, mesh.GetFont());
    mesh.SetText("Default");
    EXPECT_GT(mesh.GetMesh()->GetVertexCount(), 0u);
    GUIText& gui = *NewObject("GUIText").QueryComponent<GUIText>();
    gui.m_Text = "Default";
    EXPECT_EQ(builtin, gui.GetFont());
    const auto [font, material] = gui.GetFontAndMaterial();
    EXPECT_EQ(builtin, font);
    EXPECT_EQ(static_cast<Material*>(builtin->m_DefaultMaterial), material);

    // Unloaded and loaded again (a new object under the same identifier): the new one is used.
    TextMeshGenerator::Flush();
    const int id = builtin->GetInstanceID();
    DestroySingleObject(builtin);
    builtin = &LoadBuiltinFont();
    ASSERT_EQ(id, builtin->GetInstanceID());
    EXPECT_EQ(builtin, TextMeshGenerator::GetDefaultFont());
    EXPECT_EQ(builtin, mesh.GetFont());
    ASSERT_NE(nullptr, Get(u"Again", nullptr));
    EXPECT_EQ(id, Get(u"Again", nullptr)->font);
    TextMeshGenerator::Flush();
    DestroySingleObject(builtin);
}

TEST_F(TextMeshCacheLifetimeTest, AnEntrysColoursAreMarkedInTheDevicesOrderWhenTheDeviceSwizzlesThem)
{
    Font& font = MakeDynamicFont();
    font.AwakeFromLoad(kDefaultAwakeFromLoad);
    for (const bool swizzled : {false, true})
    {
        SCOPED_TRACE(swizzled ? "device order" : "stored order");
        GetGraphicsCaps().needsToSwizzleVertexColors = swizzled;
        const TextMeshGenerator* entry = Get(swizzled ? u"Swizzled" : u"Stored", &font);
        ASSERT_NE(nullptr, entry);
        ASSERT_NE(nullptr, entry->mesh);
        EXPECT_EQ(swizzled, (entry->mesh->GetStateBits() & Mesh::kColorsInDeviceOrder) != 0);
        // The bytes stay the request's colour either way.
        std::vector<ColorRGBA32> colours(entry->mesh->GetVertexCount());
        entry->mesh->ExtractColorArray(colours.data());
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), colours[0]);
    }
}

// The cache's entries outlived the runtime's clean-up: a runtime started again found the last one's
// entries (their meshes gone with it), and their memory was never given back. The clean-up now
// destroys whatever the cache still holds, meshes included.
TEST_F(TextMeshCacheLifetimeTest, TheRuntimesCleanupDestroysTheEntriesLeftInTheCache)
{
    Font& font = MakeDynamicFont();
    font.AwakeFromLoad(kDefaultAwakeFromLoad);
    const size_t meshesBefore = LiveTextMeshes();
    ASSERT_NE(nullptr, Get(u"Left", &font));
    ASSERT_NE(nullptr, Get(u"Behind", &font));
    ASSERT_EQ(meshesBefore + 2, LiveTextMeshes());
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_EQ(meshesBefore, LiveTextMeshes());
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
    // The cache works again after the runtime started again.
    ASSERT_NE(nullptr, Get(u"Again", &font));
    EXPECT_EQ(1u, TextMeshGenerator::GetCacheSize());
}

// A GUI text with a material of its own and no font drew nothing, frame after frame, when the
// default font had no material: only the first look at the default font gives nothing (and says
// why, once); later ones draw with the default font and the element's material.
TEST_F(TextMeshCacheLifetimeTest, AfterTheFirstLookAGUITextsOwnMaterialDrawsWithADefaultFontThatHasNone)
{
    Font& builtin = LoadBuiltinFont(false);
    GUIText& gui = *NewObject("GUIText").QueryComponent<GUIText>();
    gui.m_Text = "Own material";
    Material& own = Make<Material>();
    gui.SetMaterial(&own);
    LogCapture log;
    const auto [firstFont, firstMaterial] = gui.GetFontAndMaterial();
    EXPECT_EQ(nullptr, firstFont);
    EXPECT_EQ(nullptr, firstMaterial);
    for (int frame = 0; frame < 10; ++frame)
    {
        const auto [font, material] = gui.GetFontAndMaterial();
        EXPECT_EQ(&builtin, font);
        EXPECT_EQ(&own, material);
    }
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ("Couldn't load default font material!\n", log.Lines()[0].text);
    // Without a material of its own there is still nothing to draw with.
    gui.SetMaterial(nullptr);
    EXPECT_EQ(nullptr, gui.GetFontAndMaterial().second);
    EXPECT_EQ(1u, log.Count());
    TextMeshGenerator::Flush();
    DestroySingleObject(&builtin);
}
} // namespace
