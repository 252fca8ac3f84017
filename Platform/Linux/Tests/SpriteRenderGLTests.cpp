// Sprite renderers drawn for real on the OpenGL device over Xvfb's software renderer: 200 tinted,
// partly mirrored sprites through the camera's loop, one node at a time and all in one multiple
// draw (geometry jobs writing the dynamic buffer), read back at pixels inside and beside them.
// Skipped without Xvfb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr int kSpriteViewSize = 256;

struct SpritePixel
{
    int r, g, b;
    bool operator==(const SpritePixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

class SpriteRenderGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Sprites";
        options.windowSize = kSpriteViewSize;
        options.serverSize = kSpriteViewSize;
        options.jobs = true;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Material = MakeMaterial(SampleScene::MakeVertexColorShader());
        ASSERT_NE(nullptr, m_Material);
        // 12 x 6 texels at 64 a unit from the bottom-left corner: every corner a binary fraction.
        m_Sprite = Keep(static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault)));
        m_Sprite->Initialize(nullptr, Rectf(0, 0, 12, 6), Vector2f(0, 0), 64, 0, kSpriteMeshTypeFullRect,
                             Vector4f(0, 0, 0, 0), 0, false);
    }
    std::vector<uint8_t> ReadWindow() const
    {
        std::vector<uint8_t> pixels(kSpriteViewSize * kSpriteViewSize * 4);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kSpriteViewSize, kSpriteViewSize, pixels.data()));
        return pixels;
    }
    static void ClearWindow()
    {
        const float background[4] = {0.0F, 0.0F, 0.4F, 1.0F};
        GetGfxDevice().Clear(7, background, 1.0F, 0);
    }
    // The pixel where a world point on z = 0 lands (the camera 5 units before it).
    static SpritePixel At(const std::vector<uint8_t>& pixels, float x, float y)
    {
        const float scale = float(kSpriteViewSize / 2) / (5.0F * std::tan(0.5236F));
        const int column = int(float(kSpriteViewSize / 2) + x * scale);
        const int row = int(float(kSpriteViewSize / 2) + y * scale);
        const uint8_t* p = &pixels[size_t(row * kSpriteViewSize + column) * 4];
        return {p[0], p[1], p[2]};
    }

    const SpritePixel kBackground{0, 0, 102};
    Material* m_Material = nullptr;
    Sprite* m_Sprite = nullptr;
};
} // namespace

TEST_F(SpriteRenderGLTest, TwoHundredTintedMirroredSpritesDrawnInBatchesEqualThemDrawnOneByOne)
{
    // 20 columns 0.25 apart, 10 rows 0.5 apart; the tint follows the column, the mirroring the row
    // (none, x, y, both), so a sprite drawn on the wrong side of its origin shows its neighbour's
    // tint or the background.
    const ColorRGBAf tints[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(1, 0.5F, 0, 1)};
    const SpritePixel tinted[3] = {{255, 0, 0}, {0, 255, 0}, {255, 128, 0}};
    struct Cell
    {
        float x, y;
        int column, row;
    };
    std::vector<Cell> cells;
    std::vector<SpriteRenderer*> renderers;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 20; ++column)
        {
            GameObject& go = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
            m_GameObjects.push_back(&go);
            go.SetSupportedMessagesDirty();
            SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
            renderer.SetMaterial(m_Material, 0);
            renderer.SetSprite(m_Sprite);
            renderer.SetColor(tints[column % 3]);
            renderer.SetFlipX((row & 1) != 0);
            renderer.SetFlipY((row & 2) != 0);
            const Cell cell{-2.5F + 0.25F * float(column), -2.25F + 0.5F * float(row), column, row};
            go.QueryComponentTransform()->SetPosition(Vector3f(cell.x, cell.y, 0));
            cells.push_back(cell);
            renderers.push_back(&renderer);
        }
    Camera& camera = MakeForwardCamera();
    Renderer::UpdateAllRenderersInternal(true);
    // The camera's loop sets up its matrices (and draws the sprites its own way).
    CullResults results;
    camera.Cull(results, 0);
    {
        LogCapture log;
        camera.Render(results, m_Pass, kRenderFlagSetRenderTarget);
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
    RenderTexture::SetActive(nullptr);
    const std::vector<uint8_t> looped = ReadWindow();

    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<BaseRenderer*> bases(renderers.begin(), renderers.end());
    AddRenderersToRenderNodeQueue(bases.data(), bases.size(), queue);
    ASSERT_EQ(200u, queue.GetNodeCount());
    const ChannelAssigns* channels = m_Material->SetPassSlow(0, m_Pass);
    ASSERT_NE(nullptr, channels);
    ClearWindow();
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        GetGfxDevice().SetWorldMatrixAndType(node.rendererData.m_TransformInfo.worldMatrix,
                                             TransformType(node.rendererData.m_TransformInfo.transformType));
        node.renderCallback(queue, i, *channels, 0);
    }
    const std::vector<uint8_t> single = ReadWindow();
    ClearWindow();
    std::vector<BatchInstanceData> nodes(queue.GetNodeCount());
    for (uint32_t i = 0; i < nodes.size(); ++i)
        nodes[i] = {i, 0};
    RenderMultipleData run;
    run.instances = nodes.data();
    run.count = uint32_t(nodes.size());
    queue.GetNode(0).renderMultipleCallback(queue, run, *channels);
    const std::vector<uint8_t> batched = ReadWindow();
    queue.Cleanup();

    EXPECT_TRUE(single == batched) << "the batched draw differs from the single draws";
    EXPECT_TRUE(looped == single) << "the camera's loop differs from the single draws";
    // Half a sprite (0.1875 x 0.09375) in from its origin on the side its flips put it, and on the
    // other side of the origin in y, where only the background is.
    for (const Cell& cell : cells)
    {
        const float sx = (cell.row & 1) != 0 ? -1.0F : 1.0F;
        const float sy = (cell.row & 2) != 0 ? -1.0F : 1.0F;
        const float x = cell.x + sx * 0.09375F, y = cell.y + sy * 0.046875F;
        EXPECT_EQ(tinted[cell.column % 3], At(batched, x, y)) << cell.column << ", " << cell.row;
        EXPECT_EQ(kBackground, At(batched, x, cell.y - sy * 0.046875F)) << cell.column << ", " << cell.row;
    }
    EXPECT_EQ(kBackground, At(batched, 2.7F, 0.0F));
}
