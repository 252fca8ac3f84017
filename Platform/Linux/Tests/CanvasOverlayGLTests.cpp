// Overlay canvases drawn for real on the OpenGL device over Xvfb's software renderer: the canvas
// manager's frame (layout, rebuild, overlay draw) puts two overlapping elements on the window in
// hierarchy order with their tints, rebuilds only when an element changed, and draws canvases of
// a higher sorting order on top; a world canvas is drawn by a camera; a label laid out in a glyph
// atlas shows its glyphs. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

void InitializeModule_TextRendering();
void CleanupModule_TextRendering();

namespace
{
constexpr int kOverlaySize = 64;

struct OverlayPixel
{
    int r, g, b;
    bool operator==(const OverlayPixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const OverlayPixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

class CanvasOverlayGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Canvas";
        options.windowSize = kOverlaySize;
        options.serverSize = kOverlaySize;
        options.jobs = true;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        m_OwnManager = UI::GetCanvasManager() == nullptr;
        if (m_OwnManager)
            UI::InitializeCanvasManager();
        m_Material = MakeMaterial(SampleScene::MakeUIDefaultShader());
        ASSERT_NE(nullptr, m_Material);
        m_Quad = Keep(SampleScene::MakeQuadMesh());
    }
    void TearDown() override
    {
        if (m_Started)
        {
            for (GameObject* go : m_GameObjects)
                DestroyObjectHighLevel(go);
            m_GameObjects.clear();
            if (m_OwnManager)
                UI::CleanupCanvasManager();
        }
        GLCameraFixture::TearDown();
    }
    UI::Canvas& MakeOverlayCanvas(int sortingOrder)
    {
        GameObject& go = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        m_GameObjects.push_back(&go);
        UI::Canvas& canvas = *go.QueryComponent<UI::Canvas>();
        canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        canvas.SetSortingOrder(sortingOrder);
        UI::GetCanvasManager()->SortList();
        return canvas;
    }
    // A square element of side size whose centre is (x, y) pixels from the canvas's centre.
    UI::CanvasRenderer& MakeElement(UI::Canvas& canvas, float x, float y, float size, const ColorRGBAf& color)
    {
        GameObject& go = CreateGameObject("Element", "RectTransform", "CanvasRenderer", nullptr);
        Transform& transform = *go.QueryComponentTransform();
        transform.SetParent(canvas.GetGameObject().QueryComponentTransform(), 0);
        transform.SetLocalPosition(Vector3f(x, y, 0.0F));
        transform.SetLocalScale(Vector3f(size, size, 1.0F));
        UI::CanvasRenderer& renderer = *go.QueryComponent<UI::CanvasRenderer>();
        renderer.SetMesh(m_Quad);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material, 0);
        renderer.SetColor(color);
        return renderer;
    }
    // One frame of the UI as the player loop runs it, drawn over a black window.
    std::vector<uint8_t> Frame()
    {
        UI::CanvasManager& manager = *UI::GetCanvasManager();
        manager.UpdateCanvasRectTransform();
        manager.WillRenderCanvases();
        const float black[4] = {0.0F, 0.0F, 0.0F, 1.0F};
        GetGfxDevice().Clear(7, black, 1.0F, 0);
        manager.RenderOverlays(0);
        std::vector<uint8_t> pixels(kOverlaySize * kOverlaySize * 4);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kOverlaySize, kOverlaySize, pixels.data()));
        return pixels;
    }
    // The pixels FreeType's bitmaps of the text's glyphs cover more than half.
    static int CoveredPixels(TextRenderingPrivate::FontImpl& font, const std::u16string& text, int size)
    {
        int covered = 0;
        for (const char16_t c : text)
        {
            TextRenderingPrivate::GlyphBitmap bitmap;
            EXPECT_TRUE(font.GetCharacterBitmap(c, size, 1.0F, 0, bitmap));
            for (int r = 0; r < bitmap.height; ++r)
                for (int col = 0; col < bitmap.width; ++col)
                    covered += bitmap.pixels[size_t(r) * size_t(bitmap.pitch) + size_t(col)] > 127 ? 1 : 0;
        }
        return covered;
    }
    static OverlayPixel At(const std::vector<uint8_t>& pixels, int column, int row)
    {
        const uint8_t* p = &pixels[size_t(row * kOverlaySize + column) * 4];
        return {p[0], p[1], p[2]};
    }

    bool m_OwnManager = false;
    Material* m_Material = nullptr;
    Mesh* m_Quad = nullptr;
};

} // namespace

TEST_F(CanvasOverlayGLTest, OverlappingElementsDrawInHierarchyOrderAndAChangeRebuildsOnce)
{
    UI::Canvas& canvas = MakeOverlayCanvas(0);
    // Red 24 px square left of the centre, a half-transparent green one over its right half.
    MakeElement(canvas, -8.0F, 0.0F, 24.0F, ColorRGBAf(1, 0, 0, 1));
    UI::CanvasRenderer& green = MakeElement(canvas, 8.0F, 0.0F, 24.0F, ColorRGBAf(0, 1, 0, 0.5F));
    std::vector<uint8_t> pixels;
    {
        LogCapture log;
        pixels = Frame();
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
    const OverlayPixel red{255, 0, 0}, black{0, 0, 0};
    EXPECT_EQ(red, At(pixels, 14, 32));
    // Green over red at half alpha, and green over the black window beside it.
    const OverlayPixel over = At(pixels, 32, 32);
    EXPECT_NEAR(128, over.r, 2);
    EXPECT_NEAR(128, over.g, 2);
    EXPECT_EQ(0, over.b);
    const OverlayPixel alone = At(pixels, 48, 32);
    EXPECT_EQ(0, alone.r);
    EXPECT_NEAR(128, alone.g, 2);
    EXPECT_EQ(black, At(pixels, 32, 56));
    EXPECT_EQ(black, At(pixels, 2, 32));
    // Both share one draw (one material, one texture).
    ASSERT_EQ(1u, canvas.GetBatches().batches.size());
    EXPECT_EQ(1, canvas.GetBatches().batches[0].subBatchCount);
    EXPECT_EQ(8u, canvas.GetWrittenVertexCount());

    // Nothing changed: the canvas keeps its batches and buffers.
    const uint32_t rebuilds = canvas.GetBatchRebuildCount();
    pixels = Frame();
    EXPECT_EQ(rebuilds, canvas.GetBatchRebuildCount());
    EXPECT_EQ(red, At(pixels, 14, 32));

    green.SetColor(ColorRGBAf(0, 0, 1, 1));
    pixels = Frame();
    EXPECT_EQ(rebuilds + 1, canvas.GetBatchRebuildCount());
    EXPECT_EQ((OverlayPixel{0, 0, 255}), At(pixels, 32, 32));
    EXPECT_EQ(red, At(pixels, 14, 32));

    // Moving an element (as a script does) rebuilds the canvas with it in its new place.
    green.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(8.0F, 20.0F, 0.0F));
    pixels = Frame();
    EXPECT_EQ(rebuilds + 2, canvas.GetBatchRebuildCount());
    EXPECT_EQ(red, At(pixels, 14, 32));
    EXPECT_EQ(red, At(pixels, 22, 32));
    EXPECT_EQ((OverlayPixel{0, 0, 255}), At(pixels, 40, 56));
}

TEST_F(CanvasOverlayGLTest, AHigherSortingOrderDrawsOnTopWhateverTheOrderOfMaking)
{
    UI::Canvas& top = MakeOverlayCanvas(5);
    UI::Canvas& bottom = MakeOverlayCanvas(-3);
    MakeElement(top, 0.0F, 0.0F, 16.0F, ColorRGBAf(0, 0, 1, 1));
    MakeElement(bottom, 0.0F, 0.0F, 32.0F, ColorRGBAf(1, 1, 0, 1));
    const std::vector<UI::Canvas*>& list = UI::GetCanvasManager()->GetCanvasList();
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(&bottom, list[0]);
    const std::vector<uint8_t> pixels = Frame();
    EXPECT_EQ((OverlayPixel{0, 0, 255}), At(pixels, 32, 32));
    EXPECT_EQ((OverlayPixel{255, 255, 0}), At(pixels, 20, 32));
    // A canvas for a display that does not exist is drawn on none.
    UI::Canvas& elsewhere = MakeOverlayCanvas(9);
    elsewhere.SetTargetDisplay(2);
    MakeElement(elsewhere, 0.0F, 0.0F, 64.0F, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ((OverlayPixel{0, 0, 255}), At(Frame(), 32, 32));
}

// A world canvas reaches a camera as one renderer per batch of its buffers, drawn among the scene
// by the camera's own loop.
TEST_F(CanvasOverlayGLTest, AWorldCanvasIsDrawnByTheCameraThroughOneFrameRenderers)
{
    GameObject& go = CreateGameObject("World Canvas", "RectTransform", "Canvas", nullptr);
    m_GameObjects.push_back(&go);
    go.SetSupportedMessagesDirty();
    UI::Canvas& canvas = *go.QueryComponent<UI::Canvas>();
    ASSERT_EQ(UI::Canvas::kWorldSpace, canvas.GetRenderMode());
    // A unit square at the origin, seen by the camera 5 units away along +z.
    MakeElement(canvas, 0.0F, 0.0F, 1.0F, ColorRGBAf(1, 0.5F, 0, 1));
    Camera& camera = MakeForwardCamera();
    UI::CanvasManager& manager = *UI::GetCanvasManager();
    manager.WillRenderCanvases();
    ASSERT_EQ(1u, canvas.GetBatches().batches.size());
    manager.EmitGeometryForCamera(&camera);
    EXPECT_EQ(1u, camera.GetIntermediateRenderers().GetRendererCount());
    Renderer::UpdateAllRenderersInternal(true);
    CullResults results;
    camera.Cull(results, 0);
    {
        LogCapture log;
        camera.Render(results, m_Pass, kRenderFlagSetRenderTarget);
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> pixels(kOverlaySize * kOverlaySize * 4);
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kOverlaySize, kOverlaySize, pixels.data()));
    EXPECT_EQ((OverlayPixel{255, 128, 0}), At(pixels, 32, 32));
    // The camera's background beside the square.
    EXPECT_EQ((OverlayPixel{0, 0, 102}), At(pixels, 2, 2));
}

// A label: text laid out by the text generator in a FreeType font's glyph atlas, handed to an
// element as a mesh with the font's Alpha8 texture, shows the glyphs' coverage on the overlay:
// as many lit pixels as FreeType's bitmaps have covered ones, none outside the laid-out bounds.
TEST_F(CanvasOverlayGLTest, ALabelLaidOutInTheGlyphAtlasShowsItsGlyphs)
{
    TextRenderingPrivate::FontImpl font;
    font.m_Name = "DejaVuSans";
    font.m_FontSize = 20;
    font.m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    ASSERT_TRUE(font.SetupDynamicFont(TestFontData()));
    Texture2D* atlas =
        Keep(static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
    font.SetTexture(atlas);
    const std::u16string text = u"HiT";
    TextRenderingPrivate::TextGeneratorSettings settings;
    settings.color = ColorRGBA32(255, 255, 255, 255);
    settings.fontSize = 20;
    settings.pixelCorrect = true;
    // No wrap; no vertical limit to speak of.
    settings.extents = Vector2f(0.0F, 1.0e6F);
    std::vector<UI::UIVertex> vertices(4 * (text.size() + 1));
    TextRenderingPrivate::NativeTextGenerator generator(text, font, settings, vertices);
    ASSERT_TRUE(generator.Setup());
    ASSERT_TRUE(generator.ProcessString());
    const std::vector<uint16_t>& indices = generator.GetIndices(0);
    ASSERT_EQ(18u, indices.size());

    // Layout is y-down from the first line's top; the canvas is y-up, the label's top left 16
    // pixels left of and 10 above the canvas's centre.
    const int count = generator.GetVertexCount();
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uvs;
    for (int i = 0; i < count; ++i)
    {
        positions.emplace_back(vertices[size_t(i)].position.x - 16.0F, 10.0F - vertices[size_t(i)].position.y, 0.0F);
        colors.push_back(vertices[size_t(i)].color);
        uvs.push_back(vertices[size_t(i)].uv0);
    }
    Mesh* mesh = Keep(static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
    mesh->SetVertices(positions.data(), uint32_t(count));
    mesh->SetColors(colors.data(), uint32_t(count));
    mesh->SetUv(0, uvs.data(), uint32_t(count));
    ASSERT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));

    UI::Canvas& canvas = MakeOverlayCanvas(0);
    UI::CanvasRenderer& label = MakeElement(canvas, 0.0F, 0.0F, 1.0F, ColorRGBAf(1, 1, 1, 1));
    label.SetMesh(mesh);
    label.SetTexture(atlas);
    ASSERT_TRUE(label.GetAlphaOnlyTexture());
    const std::vector<uint8_t> pixels = Frame();

    // What FreeType covers of the three glyphs, against what the window shows lit.
    const int covered = CoveredPixels(font, text, 20);
    // The laid-out bounds in window pixels (rows from the bottom), a pixel of slack each side.
    float minX = 1e9F, maxX = -1e9F, minY = 1e9F, maxY = -1e9F;
    for (const Vector3f& p : positions)
    {
        minX = std::min(minX, p.x + 32.0F);
        maxX = std::max(maxX, p.x + 32.0F);
        minY = std::min(minY, p.y + 32.0F);
        maxY = std::max(maxY, p.y + 32.0F);
    }
    int lit = 0, stray = 0;
    for (int row = 0; row < kOverlaySize; ++row)
        for (int column = 0; column < kOverlaySize; ++column)
        {
            const OverlayPixel p = At(pixels, column, row);
            if (p.r <= 127)
                continue;
            const bool inside =
                column >= int(minX) - 1 && column <= int(maxX) + 1 && row >= int(minY) - 1 && row <= int(maxY) + 1;
            ++(inside ? lit : stray);
            EXPECT_TRUE(p.r == p.g && p.g == p.b) << column << ", " << row;
        }
    EXPECT_EQ(0, stray);
    ASSERT_GT(covered, 40);
    EXPECT_NEAR(covered, lit, covered / 10) << "FreeType covers " << covered << " pixels, the window lights " << lit;
}

// A glyph of the atlas drawn at its own size on a pixel boundary is FreeType's coverage byte for
// byte, also when the quality level forces anisotropic filtering on every texture (which smeared
// each stroke over a pixel on either side).
TEST_F(CanvasOverlayGLTest, AnAtlasGlyphIsFreeTypesCoverageWithAnisotropicFilteringForced)
{
    const int savedAniso = Texture::GetAnisoLimit();
    Texture::SetAnisoLimit(Texture::kAnisoForceEnable);
    TextRenderingPrivate::FontImpl font;
    font.m_FontSize = 20;
    font.m_CharacterPadding = 1;
    font.m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    ASSERT_TRUE(font.SetupDynamicFont(TestFontData()));
    Texture2D* atlas =
        Keep(static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
    font.SetTexture(atlas);
    const uint16_t code = 'H';
    ASSERT_TRUE(font.CacheFontForText(&code, 1, 20, 0, 1.0F));
    const TextRenderingPrivate::CharacterInfo* glyph = font.GetCharacterInfo('H', 20, 0, 1.0F);
    ASSERT_NE(glyph, nullptr);
    // The padded glyph's quad, its top left at (8, 40) of the window (y up), one texel a pixel.
    const float x0 = 8.0F, y0 = 40.0F, w = glyph->vert.width, h = -glyph->vert.height;
    const Vector3f positions[4] = {Vector3f(x0 - 32.0F, y0 - 32.0F, 0.0F), Vector3f(x0 + w - 32.0F, y0 - 32.0F, 0.0F),
                                   Vector3f(x0 + w - 32.0F, y0 - h - 32.0F, 0.0F),
                                   Vector3f(x0 - 32.0F, y0 - h - 32.0F, 0.0F)};
    const Rectf& uv = glyph->uv;
    const Vector2f uvs[4] = {Vector2f(uv.x, uv.y + uv.height), Vector2f(uv.x + uv.width, uv.y + uv.height),
                             Vector2f(uv.x + uv.width, uv.y), Vector2f(uv.x, uv.y)};
    const ColorRGBA32 white(255, 255, 255, 255);
    const ColorRGBA32 colors[4] = {white, white, white, white};
    const uint16_t indices[6] = {1, 2, 0, 2, 3, 0};
    Mesh* mesh = Keep(static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
    mesh->SetVertices(positions, 4);
    mesh->SetColors(colors, 4);
    mesh->SetUv(0, uvs, 4);
    ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
    UI::Canvas& canvas = MakeOverlayCanvas(0);
    UI::CanvasRenderer& label = MakeElement(canvas, 0.0F, 0.0F, 1.0F, ColorRGBAf(1, 1, 1, 1));
    label.SetMesh(mesh);
    label.SetTexture(atlas);
    const std::vector<uint8_t> pixels = Frame();
    Texture::SetAnisoLimit(savedAniso);

    TextRenderingPrivate::GlyphBitmap bitmap;
    ASSERT_TRUE(font.GetCharacterBitmap('H', 20, 1.0F, 0, bitmap));
    int differing = 0;
    for (int r = 0; r < bitmap.height; ++r)
        for (int c = 0; c < bitmap.width; ++c)
        {
            // Inside the one texel of padding; window rows count from the bottom.
            const int want = bitmap.pixels[size_t(r) * size_t(bitmap.pitch) + size_t(c)];
            const OverlayPixel p = At(pixels, int(x0) + 1 + c, int(y0) - 2 - r);
            differing += std::abs(int(p.r) - want) > 1 ? 1 : 0;
        }
    EXPECT_EQ(0, differing) << "of " << bitmap.width * bitmap.height << " texels";
}

// Canvas groups: a transparent group on the canvas leaves it nothing to draw; a half-transparent
// one between the canvas and an element halves that element's alpha; each change reaches the
// canvas through the group's announcement.
TEST_F(CanvasOverlayGLTest, CanvasGroupsFadeTheCanvasAndTheElementsBelowThem)
{
    UI::Canvas& canvas = MakeOverlayCanvas(0);
    UI::CanvasGroup& canvasGroup = *static_cast<UI::CanvasGroup*>(AddComponent(canvas.GetGameObject(), "CanvasGroup"));
    canvasGroup.GetGameObject().SetSupportedMessagesDirty();
    UI::CanvasRenderer& element = MakeElement(canvas, 0.0F, 0.0F, 24.0F, ColorRGBAf(1, 1, 1, 1));
    canvasGroup.SetAlpha(0.0F);
    std::vector<uint8_t> pixels = Frame();
    EXPECT_TRUE(canvas.GetBatches().batches.empty());
    EXPECT_EQ((OverlayPixel{0, 0, 0}), At(pixels, 32, 32));

    canvasGroup.SetAlpha(1.0F);
    UI::CanvasGroup& elementGroup =
        *static_cast<UI::CanvasGroup*>(AddComponent(element.GetGameObject(), "CanvasGroup"));
    element.GetGameObject().SetSupportedMessagesDirty();
    elementGroup.SetAlpha(0.5F);
    pixels = Frame();
    const OverlayPixel half = At(pixels, 32, 32);
    EXPECT_NEAR(128, half.r, 2);
    EXPECT_EQ(half.r, half.g);
    EXPECT_EQ(half.r, half.b);
}

// A canvas nested in another (made at the top and then moved under it, as a script does) leaves the
// manager's list and draws at its place among its parent's elements: over the element before it,
// under the one after it.
TEST_F(CanvasOverlayGLTest, ANestedCanvasDrawsAtItsPlaceAmongItsParentsElements)
{
    UI::Canvas& root = MakeOverlayCanvas(0);
    MakeElement(root, -8.0F, 0.0F, 24.0F, ColorRGBAf(1, 0, 0, 1));
    GameObject& nestedObject = CreateGameObject("Nested", "RectTransform", "Canvas", nullptr);
    nestedObject.QueryComponentTransform()->SetParent(root.GetGameObject().QueryComponentTransform(), 0);
    UI::Canvas& nested = *nestedObject.QueryComponent<UI::Canvas>();
    ASSERT_EQ(&root, nested.GetParentCanvas());
    MakeElement(nested, 0.0F, 0.0F, 24.0F, ColorRGBAf(0, 1, 0, 1));
    MakeElement(root, 8.0F, 0.0F, 24.0F, ColorRGBAf(0, 0, 1, 1));
    const std::vector<UI::Canvas*>& list = UI::GetCanvasManager()->GetCanvasList();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(&root, list[0]);
    const std::vector<uint8_t> pixels = Frame();
    // Red alone at its left edge, green over it, blue over green.
    EXPECT_EQ((OverlayPixel{255, 0, 0}), At(pixels, 13, 32));
    EXPECT_EQ((OverlayPixel{0, 255, 0}), At(pixels, 22, 32));
    EXPECT_EQ((OverlayPixel{0, 0, 255}), At(pixels, 32, 32));
    ASSERT_EQ(1u, root.GetNestedCanvases().size());

    // The parent disabled: the nested canvas is a root of its own, in its own stored mode (the
    // world, by default), no longer holding the parent.
    root.SetEnabled(false);
    EXPECT_EQ(nullptr, nested.GetParentCanvas());
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(&nested, list[0]);
    EXPECT_EQ(UI::Canvas::kWorldSpace, nested.GetRenderMode());
    EXPECT_EQ((OverlayPixel{0, 0, 0}), At(Frame(), 32, 32));
}

// The ETC1 canvas material takes an element's alpha from the red channel of its alpha texture:
// a solid red texture with a checker of two alphas shows the checker, where the default material
// shows the texture's own opaque alpha.
TEST_F(CanvasOverlayGLTest, TheETC1MaterialTakesAlphaFromTheElementsAlphaTexture)
{
    Material* etc1 = MakeMaterial(SampleScene::MakeUIDefaultETC1Shader());
    ASSERT_NE(nullptr, etc1);
    Texture2D* red = Keep(SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(2, 1, ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255))));
    Texture2D* alpha = Keep(SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(2, 2, ColorRGBA32(64, 64, 64, 255), ColorRGBA32(255, 255, 255, 255))));
    ASSERT_NE(nullptr, red);
    ASSERT_NE(nullptr, alpha);
    UI::Canvas& canvas = MakeOverlayCanvas(0);
    UI::CanvasRenderer& element = MakeElement(canvas, 0.0F, 0.0F, 32.0F, ColorRGBAf(1, 1, 1, 1));
    element.SetTexture(red);
    element.SetAlphaTexture(alpha);
    const int centres[2] = {24, 40};
    for (Material* material : {m_Material, etc1})
    {
        element.SetMaterial(material, 0);
        const std::vector<uint8_t> pixels = Frame();
        int quadrant[2][2];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
            {
                const OverlayPixel p = At(pixels, centres[i], centres[j]);
                EXPECT_EQ(0, p.g);
                EXPECT_EQ(0, p.b);
                quadrant[i][j] = p.r;
            }
        if (material == m_Material)
        {
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    EXPECT_EQ(255, quadrant[i][j]) << "the default material drew an alpha of its own";
            continue;
        }
        // Red at alpha 64/255 over black on one diagonal, opaque red on the other.
        EXPECT_EQ(quadrant[0][0], quadrant[1][1]);
        EXPECT_EQ(quadrant[0][1], quadrant[1][0]);
        const int low = std::min(quadrant[0][0], quadrant[0][1]), high = std::max(quadrant[0][0], quadrant[0][1]);
        EXPECT_NEAR(64, low, 1);
        EXPECT_EQ(255, high);
    }
}

// A label drawn from the text module's cached mesh: the mesh the interface hands out shows the
// glyphs; after the device's resources are released and made again the atlas is made anew, empty,
// and the next request lays the text out again into it and shows them still.
TEST_F(CanvasOverlayGLTest, TheTextModulesCachedMeshShowsItsGlyphsAcrossADeviceReset)
{
    const bool ownModule = TextRendering::GetITextRendering() == nullptr;
    if (ownModule)
        InitializeModule_TextRendering();
    TextRendering::ITextRendering* text = TextRendering::GetITextRendering();
    ASSERT_NE(nullptr, text);
    auto* font = Keep(static_cast<TextRendering::Font*>(
        Object::Produce(TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault)));
    font->Reset();
    font->SetName("DejaVu Sans");
    font->GetImpl().m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    font->GetImpl().m_FontSize = 20.0F;
    font->m_FontData.assign(TestFontData().begin(), TestFontData().end());
    font->m_FontNames = {"DejaVu Sans"};
    Texture2D* atlas =
        Keep(static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
    font->m_Texture = atlas;
    font->AwakeFromLoad(kDefaultAwakeFromLoad);

    UI::Canvas& canvas = MakeOverlayCanvas(0);
    // The layout runs y-down from its origin: the label's origin 16 pixels left of and 12 below
    // the canvas's centre, so the glyphs (drawn upside down) lie inside the window.
    UI::CanvasRenderer& label = MakeElement(canvas, -16.0F, -12.0F, 1.0F, ColorRGBAf(1, 1, 1, 1));
    label.SetTexture(atlas);
    const std::u16string hi = u"Hi";
    const int covered = CoveredPixels(font->GetImpl(), hi, 20);
    ASSERT_GT(covered, 30);
    auto lit = [&]
    {
        TextRendering::TextMeshGenerator* entry =
            text->TMGenGet(hi, font, 0, 0, 0.0F, 4.0F, 1.0F, false, true, ColorRGBA32(255, 255, 255, 255), 1.0F, 0, 0);
        EXPECT_NE(nullptr, entry);
        if (entry == nullptr)
            return -1;
        label.SetMesh(entry->mesh);
        const std::vector<uint8_t> pixels = Frame();
        int count = 0;
        for (int row = 0; row < kOverlaySize; ++row)
            for (int column = 0; column < kOverlaySize; ++column)
                count += At(pixels, column, row).r > 127 ? 1 : 0;
        return count;
    };
    EXPECT_NEAR(covered, lit(), covered / 10);
    // The reset: the device's resources (the atlas among them) released, then made again.
    GetCleanupGfxDeviceResourcesCallbacks().Invoke();
    atlas->UnloadFromGfxDevice(true);
    GetInitializeGfxDeviceResourcesCallbacks().Invoke();
    EXPECT_NEAR(covered, lit(), covered / 10) << "the mesh drawn after the reset points into an empty atlas";
    label.SetMesh(m_Quad);
    if (ownModule)
        CleanupModule_TextRendering();
}
