// Overlay canvases drawn for real on the OpenGL device over Xvfb's software renderer: the canvas
// manager's frame (layout, rebuild, overlay draw) puts two overlapping elements on the window in
// hierarchy order with their tints, rebuilds only when an element changed, and draws canvases of
// a higher sorting order on top; a world canvas is drawn by a camera. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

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
