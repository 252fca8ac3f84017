// The two legacy text components: a text mesh's own mesh (anchored, scaled to world units, y up,
// rebuilt only on a change, handed to its mesh renderer with the font's material) and a GUI text's
// placement on the screen and its font and material.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/Tests/TextObjectsTest.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Support/LogCapture.h"

// Declared by hand, without a header. The fixture calls the first in SetUp and the second in
// TearDown, and the device reset test depends on the callbacks being installed in between.
void InitializeModule_TextRendering();
void CleanupModule_TextRendering();

namespace
{
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;
using TextRenderingPrivate::TextMeshGenerator;

// A fixed screen lets the tests write expected pixels as plain numbers: a GUI text at x 0.5 lands
// on pixel 400, one at y 0.75 on pixel 450.
class TextScreen800x600 : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};
// Has the signature SetScreenManagerFactory takes. It must be installed before InitScreenManager
// runs, or the tests would get whatever screen the saved factory makes.
ScreenManager* MakeTextScreen()
{
    return new TextScreen800x600();
}

// Counts the Mesh objects alive in the whole object system, whoever made them, so a result only
// means something next to a count taken earlier in the same test.
size_t LiveMeshes()
{
    dynamic_array<Object*> meshes;
    Object::FindObjectsOfType(TypeOf<Mesh>(), meshes);
    return meshes.size();
}

class TextComponentsTest : public TextObjectsTest<NullGfxDevice>
{
protected:
    // The order matters: the module is initialised before a font is made, and the screen factory
    // is replaced before the screen manager is created from it. The previous factory is kept for
    // TearDown because it is global state.
    void SetUp() override
    {
        TextObjectsTest::SetUp();
        InitializeModule_TextRendering();
        m_Font = &MakeDynamicFont();
        m_Font->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_FontMaterial = &Make<Material>();
        m_Font->m_DefaultMaterial = m_FontMaterial;
        m_SavedFactory = GetScreenManagerFactory();
        SetScreenManagerFactory(&MakeTextScreen);
        InitScreenManager();
    }
    void TearDown() override
    {
        // Text objects go first, while the font module and the screen manager still exist. A test
        // that destroys its own object must empty this list, or the object would be destroyed a
        // second time here.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        // Element changes are queued and take effect only in this call, so what this test's GUI
        // texts left in the queue is worked off before the next test starts.
        GUILayer::ApplyQueuedElementChanges();
        ReleaseScreenManager();
        // Put back only after the screen manager made by the test's factory has been released.
        SetScreenManagerFactory(m_SavedFactory);
        CleanupModule_TextRendering();
        TextObjectsTest::TearDown();
    }
    // The component names form a list ended by a null pointer, so with second left at null the
    // list simply ends one entry earlier. The object is remembered for TearDown.
    GameObject& NewObject(const char* first, const char* second = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Text", true, 0, "Transform", first, second, nullptr);
        m_GameObjects.push_back(&go);
        return go;
    }
    // The setters rebuild the mesh on a change, so it is already laid out when this returns. Tests
    // therefore read their starting rebuild count after this call, not before it.
    TextMesh& NewTextMesh(const char* text, float characterSize = 1.0F)
    {
        TextMesh& mesh = *NewObject("TextMesh").QueryComponent<TextMesh>();
        mesh.SetFont(m_Font);
        mesh.SetCharacterSize(characterSize);
        mesh.SetText(text);
        return mesh;
    }
    // x and y are fractions of the viewport, with y up: on the 800 by 600 screen (0.25, 0.75)
    // means pixel (200, 450). They are stored as the Transform's local position.
    GUIText& NewGUIText(const char* text, float x, float y)
    {
        GameObject& go = NewObject("GUIText");
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, y, 0.0F));
        GUIText& gui = *go.QueryComponent<GUIText>();
        gui.m_Text = text;
        gui.SetFont(m_Font);
        return gui;
    }
    // The layout's bounds of text as both components ask for it (pixel correct as given).
    Rectf LayoutBounds(const char* text, int anchor, bool pixelCorrect)
    {
        // Only the text, the anchor and the pixel correctness vary. The other settings are fixed,
        // so the result can be compared with a component only where its own settings give the same
        // bounds. The call also goes through the generator's cache and may leave an entry there.
        TextMeshGenerator* entry =
            TextMeshGenerator::Get(TextRenderingPrivate::TextToUTF16(text, strlen(text)), &m_Font->GetImpl(), anchor, 0,
                                   0.0F, 4.0F, 1.0F, true, pixelCorrect, ColorRGBA32(255, 255, 255, 255), 1.0F, 0, 0);
        // A missing entry gives an empty rectangle instead of a null access, which the width
        // assertions in the callers then report.
        return entry != nullptr ? entry->bounds : Rectf();
    }

    TextRendering::Font* m_Font = nullptr;
    Material* m_FontMaterial = nullptr;
    ScreenManagerFactory m_SavedFactory = nullptr;
    // What NewObject made and TearDown still has to destroy.
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(TextComponentsTest, TheTextMeshsAnchorPutsTheTextsCornerOrCentreAtTheOriginYUpAndOffsetInZ)
{
    // With pixel scale 1 and character size 1, one layout unit is one world unit, so the mesh
    // bounds compare directly with the layout's. It is set before the text mesh is built, so the
    // first build uses it too.
    m_Font->GetImpl().m_PixelScale = 1.0F;
    TextMesh& text = NewTextMesh("Hello");
    const Rectf layout = LayoutBounds("Hello", 0, false);
    ASSERT_GT(layout.width, 10.0F);
    // Anchors run row by row from the upper left: anchor % 3 is the column, anchor / 3 the row.
    // Anchor 4 is column 1, row 1, so the text reaches from -0.5 widths on the left to 0.5 heights
    // at the top. Anchor 6 is column 0, row 2: it starts at x 0 and lies wholly above the origin.
    struct Case
    {
        int16_t anchor;
        float minX, maxY; // in layout widths and heights
    } cases[] = {{0, 0.0F, 0.0F}, {4, -0.5F, 0.5F}, {8, -1.0F, 1.0F}, {2, -1.0F, 0.0F}, {6, 0.0F, 1.0F}};
    for (const Case& c : cases)
    {
        text.SetAnchor(c.anchor);
        // Read straight after the setter: the rebuild happens inside SetAnchor and needs no
        // separate update step.
        const AABB& b = text.GetMesh()->GetBounds();
        EXPECT_NEAR(c.minX * layout.width, b.GetMin().x, 0.01F) << "anchor " << c.anchor;
        EXPECT_NEAR(c.maxY * layout.height, b.GetMax().y, 0.01F) << "anchor " << c.anchor;
        EXPECT_NEAR(layout.width, b.GetMax().x - b.GetMin().x, 0.01F);
    }
    // Every vertex comes from the layout flipped to y up: for anchor 0 nothing lies above the origin.
    text.SetAnchor(0);
    text.SetOffsetZ(2.0F);
    const Mesh& mesh = *text.GetMesh();
    ASSERT_GT(mesh.GetVertexCount(), 0u);
    // Sized from the vertex count first, because the extraction writes through a bare pointer and
    // cannot grow the vector.
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.ExtractVertexArray(positions.data());
    for (const Vector3f& p : positions)
    {
        EXPECT_FLOAT_EQ(2.0F, p.z);
        EXPECT_LE(p.y, 0.01F);
    }
}

TEST_F(TextComponentsTest, TheTextMeshScalesByCharacterSizeAndPixelScaleAndRebuildsOnlyOnAChange)
{
    TextMesh& text = NewTextMesh("Wide", 1.0F);
    const float width = LayoutBounds("Wide", 0, false).width;
    // The font's pixel scale is a plain field, so the new value reaches the mesh with the next
    // rebuild, here the one caused by the character size going from 1 to 2. The factor is then 2 *
    // 0.1 = 0.2 of the layout width.
    m_Font->GetImpl().m_PixelScale = 0.1F;
    text.SetCharacterSize(2.0F);
    const AABB& b = text.GetMesh()->GetBounds();
    EXPECT_NEAR(width * 0.2F, b.GetMax().x - b.GetMin().x, 0.001F);

    // Three sets to values already held must leave the count alone. The colour was not set before
    // in this test, so this also shows that a new text mesh starts out white.
    const int rebuilds = text.GetRebuildCount();
    text.SetText("Wide");
    text.SetCharacterSize(2.0F);
    text.SetColor(ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(rebuilds, text.GetRebuildCount());
    text.SetText("Wider");
    EXPECT_EQ(rebuilds + 1, text.GetRebuildCount());
    // NaN compares unequal to everything, itself included, so it passes as a change whatever the
    // old value was.
    text.SetLineSpacing(std::nanf(""));
    EXPECT_EQ(rebuilds + 2, text.GetRebuildCount());
}

TEST_F(TextComponentsTest, TextMeshesAreRebuiltWhenTheAtlasesAreMadeAgain)
{
    TextMesh& text = NewTextMesh("Again");
    const int rebuilds = text.GetRebuildCount();
    const uint32_t vertices = text.GetMesh()->GetVertexCount();
    // Must reach existing text meshes by itself: no setter is called here, yet the count has to
    // rise by exactly one. The text is unchanged, so the vertex count is too.
    TextRenderingPrivate::FontImpl::LoadAllFonts();
    EXPECT_EQ(rebuilds + 1, text.GetRebuildCount());
    EXPECT_EQ(vertices, text.GetMesh()->GetVertexCount());
}

// A device reset through the hooks the module installs: the atlas is made again empty and the
// text mesh laid out again, which asks its glyphs back in.
TEST_F(TextComponentsTest, ADeviceResetEmptiesTheAtlasAndRebuildsTheTextMeshes)
{
    TextMesh& text = NewTextMesh("Reset");
    const TextRenderingPrivate::FontImpl& impl = m_Font->GetImpl();
    // Taken before the reset and asserted to be above zero, since otherwise the comparison at the
    // end would also pass with a cache that stayed empty.
    const size_t glyphs = impl.GetCachedCharacterCount();
    ASSERT_GT(glyphs, 0u);
    const int rebuilds = text.GetRebuildCount();
    const uint32_t vertices = text.GetMesh()->GetVertexCount();
    // Release and creation are two separate steps. Laying out belongs to the second one: between
    // the two the count must not move, as there would be no atlas to put glyphs in.
    GetCleanupGfxDeviceResourcesCallbacks().Invoke();
    EXPECT_EQ(rebuilds, text.GetRebuildCount()) << "released: nothing laid out yet";
    GetInitializeGfxDeviceResourcesCallbacks().Invoke();
    EXPECT_EQ(rebuilds + 1, text.GetRebuildCount());
    EXPECT_EQ(vertices, text.GetMesh()->GetVertexCount());
    EXPECT_EQ(glyphs, impl.GetCachedCharacterCount()) << "the same glyphs, requested again";
}

TEST_F(TextComponentsTest, AMeshDestroyedByOthersIsMadeAgainAndNotDestroyedTwice)
{
    TextMesh& text = NewTextMesh("Gone");
    // The same settings the component uses, to get at the cache entry for its text. That entry has
    // a mesh of its own besides the component's, so there are two owners to test.
    TextMeshGenerator* entry = TextMeshGenerator::Get(u"Gone", &m_Font->GetImpl(), 0, 0, 0.0F, 4.0F, 1.0F, true, false,
                                                      ColorRGBA32(255, 255, 255, 255), 1.0F, 0, 0);
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, entry->mesh);
    // As the objects' clean-up at shut-down, or a script, may do.
    DestroySingleObject(entry->mesh);
    DestroySingleObject(text.GetMesh());
    // The changed text forces a rebuild, which has to notice that the component's mesh is gone and
    // make a new one rather than write into the dead object.
    text.SetText("Back");
    ASSERT_NE(nullptr, text.GetMesh());
    EXPECT_GT(text.GetMesh()->GetVertexCount(), 0u);
    // Drops the cache entries, among them the one whose mesh was destroyed above. It must not
    // destroy that mesh again, and the same goes for the component on the next line.
    TextMeshGenerator::Flush();
    DestroyObjectHighLevel(&text.GetGameObject());
    m_GameObjects.clear();
}

TEST_F(TextComponentsTest, AMeshRendererAddedLaterGetsTheMeshAndTheFontsMaterialUnlessItsFirstSlotIsSet)
{
    // Taken before the text mesh exists, so the difference later on counts only what this test
    // added.
    const size_t before = LiveMeshes();
    TextMesh& text = NewTextMesh("Renderer");
    GameObject& go = text.GetGameObject();
    AddComponent(go, "MeshRenderer");
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    // An empty first slot is the condition for the font's material to be filled in. The renderer
    // arrived after the text was built, so SetupMeshRenderer is called explicitly to connect the
    // two.
    renderer.SetMaterial(PPtr<Material>(), 0);
    text.SetupMeshRenderer();
    EXPECT_EQ(text.GetMesh()->GetInstanceID(), renderer.GetSharedMesh().GetInstanceID());
    EXPECT_EQ(m_FontMaterial->GetInstanceID(), renderer.GetMaterial(0));

    Material& own = Make<Material>();
    // Now the slot holds a material, and a repeated setup has to leave it as it is.
    renderer.SetMaterial(PPtr<Material>(&own), 0);
    text.SetupMeshRenderer();
    EXPECT_EQ(own.GetInstanceID(), renderer.GetMaterial(0));

    // The component's mesh (beside the cache's) goes with it.
    TextMeshGenerator::Flush();
    EXPECT_EQ(before + 1, LiveMeshes());
    DestroyObjectHighLevel(&go);
    m_GameObjects.clear();
    EXPECT_EQ(before, LiveMeshes());
}

TEST_F(TextComponentsTest, AGUITextsPixelCorrectRectangleSnapsItsPositionWithTheOffset)
{
    // Pixel correct placement is what a new GUI text does by default; the next test has to switch
    // it off.
    GUIText& text = NewGUIText("Score", 0.5F, 0.5F);
    const Rectf layout = LayoutBounds("Score", 0, true);
    // The offset is added before rounding. The position is 0.5 * 800 = 400, so an offset of 0.4
    // gives 400.4 and snaps to 400, while 0.6 gives 400.6 and snaps to 401. With anchor 0 the top
    // edge is at 300 and the bottom one text height below it; with anchor 8 the lower right corner
    // is at (400, 300).
    struct Case
    {
        float offsetX;
        int16_t anchor;
        float x, y; // the rectangle's left and bottom
    } cases[] = {
        {0.4F, 0, 400.0F, 300.0F - layout.height},
        {0.6F, 0, 401.0F, 300.0F - layout.height},
        {0.0F, 8, 400.0F - layout.width, 300.0F},
    };
    for (const Case& c : cases)
    {
        // These are plain fields and no rebuild is asked for: GetScreenRect works from their
        // current values at each call.
        text.m_PixelOffset = Vector2f(c.offsetX, 0.0F);
        text.m_Anchor = c.anchor;
        const Rectf r = text.GetScreenRect(Rectf(0, 0, 800, 600));
        EXPECT_FLOAT_EQ(c.x, r.x) << c.offsetX << " anchor " << c.anchor;
        EXPECT_NEAR(c.y, r.y, 0.5F) << c.offsetX << " anchor " << c.anchor;
        EXPECT_FLOAT_EQ(layout.width, r.width);
    }
    // Without text the rectangle must have no size. Its position is left open.
    text.m_Text.clear();
    const Rectf empty = text.GetScreenRect(Rectf(0, 0, 800, 600));
    EXPECT_EQ(0.0F, empty.width);
    EXPECT_EQ(0.0F, empty.height);
}

TEST_F(TextComponentsTest, WithoutPixelCorrectOneLayoutPixelIsAWentiethOfTheViewportTimesScale)
{
    GUIText& text = NewGUIText("Wide", 0.25F, 0.5F);
    text.m_PixelCorrect = false;
    m_Font->GetImpl().m_PixelScale = 1.0F;
    // One layout pixel covers 0.05 of the viewport on either axis, so the scale differs between
    // them: a layout 10 wide and 10 high becomes 400 by 300 pixels on this viewport.
    const Rectf layout = LayoutBounds("Wide", 0, false);
    Rectf r = text.GetScreenRect(Rectf(0, 0, 800, 600));
    EXPECT_NEAR(0.25F * 800.0F, r.x, 0.01F);
    EXPECT_NEAR(layout.width * 0.05F * 800.0F, r.width, 0.01F);
    EXPECT_NEAR(layout.height * 0.05F * 600.0F, r.height, 0.01F);
    EXPECT_NEAR(0.5F * 600.0F - r.height, r.y, 0.01F);
    // Only x is scaled, turning 0.05 into 0.1 for the width.
    text.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(2.0F, 1.0F, 1.0F));
    r = text.GetScreenRect(Rectf(0, 0, 800, 600));
    EXPECT_NEAR(layout.width * 0.1F * 800.0F, r.width, 0.01F);
}

TEST_F(TextComponentsTest, AGUITextDrawsWithItsMaterialOrItsFontsAndNothingWithoutEither)
{
    GUIText& text = NewGUIText("Hi", 0.5F, 0.5F);
    // No material of its own yet, so the font's is used. One set on the component takes
    // precedence, and the font stays the same.
    EXPECT_EQ(m_FontMaterial, text.GetMaterial());
    Material& own = Make<Material>();
    text.SetMaterial(&own);
    EXPECT_EQ(&own, text.GetMaterial());
    EXPECT_EQ(m_Font, text.GetFontAndMaterial().first);
    // No built-in resources here: without a font material and a default font there is nothing to draw.
    text.SetMaterial(nullptr);
    // The component still has its font, but font and material are looked up as a pair: with
    // neither material left the font comes back null as well.
    m_Font->m_DefaultMaterial = PPtr<Material>();
    EXPECT_EQ(nullptr, text.GetFontAndMaterial().first);
    EXPECT_EQ(nullptr, text.GetMaterial());
}
} // namespace

// A NaN setting counts as a change at every set, and each rebuild laid the text out again into a
// new cache entry: the rebuild now finds the entry the previous one made.
TEST_F(TextComponentsTest, ANaNSettingRebuildsAtEverySetFromOneCacheEntry)
{
    TextMesh& text = NewTextMesh("Spacing");
    const float nan = std::nanf("");
    // Both settings are made NaN before the counts are taken, so the cache entry for this
    // combination already exists when the loop starts.
    text.SetLineSpacing(nan);
    text.SetTabSize(nan);
    const size_t entries = TextMeshGenerator::GetCacheSize();
    const uint32_t vertices = text.GetMesh()->GetVertexCount();
    const int rebuilds = text.GetRebuildCount();
    // 20 passes with two setters give the 40 rebuilds expected below. If a NaN key never matched a
    // stored one, the cache would grow along with them.
    for (int i = 0; i < 20; ++i)
    {
        text.SetLineSpacing(nan);
        text.SetTabSize(nan);
    }
    EXPECT_EQ(rebuilds + 40, text.GetRebuildCount());
    EXPECT_EQ(entries, TextMeshGenerator::GetCacheSize());
    EXPECT_EQ(vertices, text.GetMesh()->GetVertexCount());
}

TEST_F(TextComponentsTest, WithoutADefaultFontAGUITextDrawsNothingAndSaysSoOnceNotEveryFrame)
{
    GUIText& text = NewGUIText("No font", 0.5F, 0.5F);
    // Takes away the font NewGUIText assigned, leaving only the default font, which cannot be
    // loaded here.
    text.SetFont(PPtr<TextRendering::Font>());
    LogCapture log;
    ShaderPassContext context;
    // Ten frames, each asking for the font directly and then drawing, may produce one message
    // between them.
    for (int frame = 0; frame < 10; ++frame)
    {
        const auto [font, material] = text.GetFontAndMaterial();
        EXPECT_EQ(nullptr, font);
        EXPECT_EQ(nullptr, material);
        text.RenderGUIElement(Rectf(0, 0, 800, 600), context);
    }
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ("Couldn't load default font!\n", log.Lines()[0].text);
    // Nothing was laid out for it either.
    EXPECT_EQ(0u, TextMeshGenerator::GetCacheSize());
}

TEST_F(TextComponentsTest, TheCamerasGUILayerHitsAGUITextInsideItsScreenRectangle)
{
    GameObject& eye = NewObject("Camera", "GUILayer");
    GUILayer& layer = *eye.QueryComponent<GUILayer>();
    GUIText& text = NewGUIText("Click me", 0.25F, 0.75F);
    text.m_Anchor = 4;
    // The layer does not see the new text until the queue is applied. Without this call the hits
    // expected below would find nothing.
    GUILayer::ApplyQueuedElementChanges();
    const Rectf r = text.GetScreenRect(Rectf(0, 0, 800, 600));
    // The points below lie one pixel inside opposite corners, so the rectangle must be clearly
    // larger than that.
    ASSERT_GT(r.width, 10.0F);
    ASSERT_GT(r.height, 5.0F);
    // Anchored by its centre at (200, 450).
    EXPECT_NEAR(200.0F, r.x + r.width / 2.0F, 1.0F);
    EXPECT_NEAR(450.0F, r.y + r.height / 2.0F, 1.0F);
    // Two opposite corners moved inwards hit; points two pixels beyond the left and the top edge
    // miss, as does one far from the text.
    const struct
    {
        Vector2f point;
        bool hit;
    } cases[] = {
        {Vector2f(r.x + 1.0F, r.y + 1.0F), true},  {Vector2f(r.x + r.width - 1.0F, r.y + r.height - 1.0F), true},
        {Vector2f(r.x - 2.0F, r.y + 1.0F), false}, {Vector2f(r.x + 1.0F, r.y + r.height + 2.0F), false},
        {Vector2f(600.0F, 100.0F), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit ? &text : nullptr, layer.HitTest(c.point)) << c.point.x << ", " << c.point.y;
    // The same point that hit before now misses, because a text without characters has an empty
    // rectangle.
    text.m_Text.clear();
    EXPECT_EQ(nullptr, layer.HitTest(Vector2f(r.x + 1.0F, r.y + 1.0F)));
}

TEST_F(TextComponentsTest, TheTextMeshsStoredFormEndsInItsFieldsInOrderAndReadsBackByteForByte)
{
    // Nearly all fields get values that differ from their neighbours', so two fields written in
    // the wrong order would change the bytes.
    TextMesh& text = NewTextMesh("Hi!");
    text.SetOffsetZ(2.5F);
    text.SetCharacterSize(0.5F);
    text.SetLineSpacing(1.25F);
    text.SetAnchor(7);
    text.SetAlignment(2);
    text.SetTabSize(3.0F);
    text.SetFontSize(14);
    text.SetFontStyle(1);
    text.SetRichText(false);
    text.SetColor(ColorRGBA32(1, 2, 3, 4));
    const std::vector<uint8_t> bytes = TransferTest::Write(text);

    // The expected end of the stored form, 56 bytes in all. What comes before it in the stream is
    // not compared, and numbers are copied in the host's own byte order.
    std::vector<uint8_t> tail;
    auto put = [&](const void* p, size_t n)
    { tail.insert(tail.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    const int32_t length = 3;
    put(&length, 4);
    put("Hi!\0", 4); // the string, then aligned to 4
    const float floats[3] = {2.5F, 0.5F, 1.25F};
    put(floats, sizeof floats);
    // Two 16-bit values fill four bytes, so no padding follows them before the tab size.
    const int16_t anchorAlignment[2] = {7, 2};
    put(anchorAlignment, sizeof anchorAlignment);
    const float tab = 3.0F;
    put(&tab, 4);
    const int32_t sizeStyle[2] = {14, 1};
    put(sizeStyle, sizeof sizeStyle);
    put("\0\0\0\0", 4); // rich text off, then aligned to 4
    // The font reference is stored as a 4-byte instance ID followed by an 8-byte path ID of 0.
    const int32_t fileID = m_Font->GetInstanceID();
    const int64_t pathID = 0;
    put(&fileID, 4);
    put(&pathID, 8);
    put("\x01\x02\x03\x04", 4);
    // Also makes the next line valid: stepping back from the end by the tail's size must not leave
    // the buffer.
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - long(tail.size())));

    TypeTree tree;
    GenerateTypeTree(text, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    // The number after a field's name in the description is its size in bytes: 2 for the anchor
    // and the alignment, 4 for the packed colour.
    const std::string layout = TransferTest::DescribeTree(tree);
    EXPECT_NE(std::string::npos, layout.find(" SInt16 m_Anchor 2 ")) << layout;
    EXPECT_NE(std::string::npos, layout.find(" SInt16 m_Alignment 2 ")) << layout;
    EXPECT_NE(std::string::npos, layout.find(" ColorRGBA m_Color 4 ")) << layout;
    EXPECT_NE(std::string::npos, layout.find("unsigned int rgba 4 ")) << layout;

    TextMesh& read = Make<TextMesh>();
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(read));
    EXPECT_EQ("Hi!", read.GetText());
    EXPECT_EQ(7, read.GetAnchor());
    // Tries every third length from 0 up to just below the full size, and reading has to fail for
    // each one. A new component is used per cut, so nothing read earlier can cover up what is
    // missing.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        TextMesh& part = Make<TextMesh>();
        EXPECT_FALSE(TransferTest::Read(part, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)))) << cut;
    }
}

TEST_F(TextComponentsTest, ATextMeshOnAnInactiveObjectIsNotBuiltAtLoadUntilASetterRuns)
{
    TextMesh& text = NewTextMesh("Later");
    GameObject& go = text.GetGameObject();
    go.Deactivate(kNormalDeactivate);
    const int rebuilds = text.GetRebuildCount();
    // On an inactive object, waking must not build anything. A setter does build, even while the
    // object stays inactive.
    text.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(rebuilds, text.GetRebuildCount());
    text.SetText("Now");
    EXPECT_EQ(rebuilds + 1, text.GetRebuildCount());
    // Activation wakes the component again, which builds it.
    go.Activate();
    EXPECT_EQ(rebuilds + 2, text.GetRebuildCount());
}

TEST_F(TextComponentsTest, EachAnchorAndAlignmentPlaceTheTextsBoundsAroundTheOrigin)
{
    m_Font->GetImpl().m_PixelScale = 2.0F;
    TextMesh& text = NewTextMesh("Two\nlines here", 0.1F);
    // Pixel scale 2 times character size 0.1.
    const float s = 0.2F;
    const Rectf layout = LayoutBounds("Two\nlines here", 0, false);
    // 27 combinations. For anchor 5, for example, the column is 2 and the row 1, so the left edge
    // is at minus one scaled width and the top at half a scaled height.
    for (int16_t alignment = 0; alignment < 3; ++alignment)
        for (int16_t anchor = 0; anchor < 9; ++anchor)
        {
            text.SetAlignment(alignment);
            text.SetAnchor(anchor);
            const AABB& b = text.GetMesh()->GetBounds();
            // Whatever the line alignment, the anchor picks the bounds' column and row.
            const float minX = -0.5F * float(anchor % 3) * layout.width * s;
            const float maxY = 0.5F * float(anchor / 3) * layout.height * s;
            EXPECT_NEAR(minX, b.GetMin().x, 0.01F) << "anchor " << anchor << " alignment " << alignment;
            EXPECT_NEAR(maxY, b.GetMax().y, 0.01F) << "anchor " << anchor << " alignment " << alignment;
            EXPECT_NEAR(layout.width * s, b.GetMax().x - b.GetMin().x, 0.01F);
            EXPECT_NEAR(layout.height * s, b.GetMax().y - b.GetMin().y, 0.01F);
        }
}
