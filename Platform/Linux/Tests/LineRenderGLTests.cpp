// Line, trail and billboard renderers drawn for real on the OpenGL device over Xvfb's software
// renderer: the geometry is built (by geometry jobs for ribbons and batches) into the device's
// dynamic vertex buffer, drawn by the camera's forward loop or the renderers' multiple-draw
// callbacks, and read back at pixels inside and outside it. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cmath>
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
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr int kLineViewSize = 128;

float s_LineGLTestNow = 0.0F;
float LineGLTestClock()
{
    return s_LineGLTestNow;
}

struct LinePixel
{
    int r, g, b;
    bool operator==(const LinePixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

class LineRenderGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Lines";
        options.windowSize = kLineViewSize;
        options.jobs = true;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Material = MakeMaterial(SampleScene::MakeVertexColorShader());
        ASSERT_NE(nullptr, m_Material);
        TrailRenderer::SetGameTimeFunction(&LineGLTestClock);
        s_LineGLTestNow = 0.0F;
    }
    void TearDown() override
    {
        TrailRenderer::SetGameTimeFunction(nullptr);
        GLCameraFixture::TearDown();
    }

    template<class T>
    T& MakeRenderer(const char* name, const char* type)
    {
        GameObject& go = CreateGameObject(name, "Transform", type, nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        T& renderer = *go.QueryComponent<T>();
        renderer.SetMaterial(m_Material, 0);
        return renderer;
    }
    LineRenderer& MakeLine(const std::vector<Vector3f>& positions)
    {
        LineRenderer& line = MakeRenderer<LineRenderer>("Line", "LineRenderer");
        line.SetPositionsCount(int(positions.size()));
        line.SetPositions(positions.data(), positions.size());
        return line;
    }
    // The pixel where a world point at depth z (the camera 5 units before z = 0) lands.
    static LinePixel At(const std::vector<uint8_t>& pixels, float x, float y, float z = 0.0F)
    {
        const float scale = float(kLineViewSize / 2) / ((z + 5.0F) * std::tan(0.5236F));
        const int column = int(float(kLineViewSize / 2) + x * scale);
        const int row = int(float(kLineViewSize / 2) + y * scale);
        const uint8_t* p = &pixels[size_t(row * kLineViewSize + column) * 4];
        return {p[0], p[1], p[2]};
    }
    static void SetColors(LineParameters& parameters, ColorRGBA32 start, ColorRGBA32 end)
    {
        Gradient& gradient = parameters.colorGradient;
        gradient.m_Keys[0] = start;
        gradient.m_Keys[1] = end;
        gradient.m_ColorTimes[0] = gradient.m_AlphaTimes[0] = 0;
        gradient.m_ColorTimes[1] = gradient.m_AlphaTimes[1] = 65535;
        gradient.m_NumColorKeys = gradient.m_NumAlphaKeys = 2;
        gradient.m_Mode = kGradientModeFixed;
    }

    // Reads the window back (bottom row first).
    static std::vector<uint8_t> ReadWindow()
    {
        std::vector<uint8_t> pixels(kLineViewSize * kLineViewSize * 4);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kLineViewSize, kLineViewSize, pixels.data()));
        return pixels;
    }
    static void ClearWindow()
    {
        const float background[4] = {0.0F, 0.0F, 0.4F, 1.0F};
        GetGfxDevice().Clear(7, background, 1.0F, 0);
    }

    const LinePixel kBackground{0, 0, 102};
    Material* m_Material = nullptr;
};
} // namespace

// The GL device refused every dynamic-buffer chunk, and ribbons were drawn without a vertex
// declaration, so lines and trails never reached the screen.
TEST_F(LineRenderGLTest, ALineWithCornersAndCapsCoversItsPathAndNothingElse)
{
    // An L: along y = 1 from x = -1.5 to 1, then down to y = -1.5; 0.4 wide, round corner and caps.
    LineRenderer& line = MakeLine({Vector3f(-1.5F, 1, 0), Vector3f(1, 1, 0), Vector3f(1, -1.5F, 0)});
    LineParameters& parameters = line.GetWritableParameters();
    parameters.widthMultiplier = 0.4F;
    parameters.numCornerVertices = 4;
    parameters.numCapVertices = 4;
    const ColorRGBA32 red(255, 0, 0, 255);
    SetColors(parameters, red, red);
    Camera& camera = MakeForwardCamera();
    line.UpdateTransformInfo();
    const std::vector<uint8_t> pixels = RenderAndRead(camera);

    const LinePixel ribbon{255, 0, 0};
    // Along both legs, at the corner and inside the caps' half discs (0.2 beyond the ends).
    for (const Vector2f& inside :
         {Vector2f(-1.0F, 1.0F), Vector2f(0.0F, 1.1F), Vector2f(0.0F, 0.9F), Vector2f(1.0F, 0.0F), Vector2f(1.0F, 1.0F),
          Vector2f(-1.62F, 1.0F), Vector2f(1.0F, -1.62F)})
        EXPECT_EQ(ribbon, At(pixels, inside.x, inside.y)) << inside.x << ", " << inside.y;
    // Off the ribbon: beside each leg, inside the L's bend, and past the caps.
    for (const Vector2f& outside :
         {Vector2f(0.0F, 1.4F), Vector2f(0.0F, 0.6F), Vector2f(0.5F, 0.0F), Vector2f(1.4F, 0.0F), Vector2f(-1.9F, 1.0F),
          Vector2f(1.0F, -1.9F), Vector2f(0.0F, -1.0F)})
        EXPECT_EQ(kBackground, At(pixels, outside.x, outside.y)) << outside.x << ", " << outside.y;
}

TEST_F(LineRenderGLTest, ReusedAndRebuiltLinesOfOneFrameLandInTheirOwnChunks)
{
    // The first camera builds both lines into one chunk; a second camera of the frame, elsewhere,
    // builds only the bottom one for its view; the first camera again reuses the top line's range
    // and builds the bottom one into a third chunk, and both are drawn from where they lie.
    LineRenderer& top = MakeLine({Vector3f(-1.5F, 1, 0), Vector3f(1.5F, 1, 0)});
    LineRenderer& bottom = MakeLine({Vector3f(-1.5F, -1, 0), Vector3f(1.5F, -1, 0)});
    top.GetWritableParameters().widthMultiplier = 0.4F;
    bottom.GetWritableParameters().widthMultiplier = 0.4F;
    SetColors(top.GetWritableParameters(), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 255, 0, 255));
    SetColors(bottom.GetWritableParameters(), ColorRGBA32(255, 255, 0, 255), ColorRGBA32(255, 255, 0, 255));
    top.UpdateTransformInfo();
    bottom.UpdateTransformInfo();
    Camera& first = MakeForwardCamera();
    Camera& second = MakeForwardCamera();
    TransformOf(second).SetPosition(Vector3f(0.5F, 0, -6));
    // The second camera does not see the top line's layer.
    top.GetGameObject().SetLayer(8);
    second.SetCullingMask(~(1u << 8));
    RenderAndRead(first);
    const DynamicVBOChunkHandle firstChunk = top.GetGeometryCache().chunk;
    ASSERT_EQ(firstChunk.chunkId, bottom.GetGeometryCache().chunk.chunkId);
    RenderAndRead(second);
    const std::vector<uint8_t> pixels = RenderAndRead(first);
    ASSERT_EQ(firstChunk.chunkId, top.GetGeometryCache().chunk.chunkId);
    ASSERT_NE(firstChunk.chunkId, bottom.GetGeometryCache().chunk.chunkId);

    for (float x : {-1.0F, 0.0F, 1.0F})
    {
        EXPECT_EQ((LinePixel{0, 255, 0}), At(pixels, x, 1.0F)) << x;
        EXPECT_EQ((LinePixel{255, 255, 0}), At(pixels, x, -1.0F)) << x;
    }
    for (float y : {1.5F, 0.0F, -1.5F})
        EXPECT_EQ(kBackground, At(pixels, 0.0F, y)) << y;

    // The forward loop draws line nodes one at a time; the multiple-draw callback, handed both
    // nodes at once under the material's pass (the camera's matrices still set), draws each from its
    // own chunk too.
    ClearWindow();
    RenderNodeQueue queue(kMemTempAlloc);
    BaseRenderer* renderers[2] = {&top, &bottom};
    AddRenderersToRenderNodeQueue(renderers, 2, queue);
    ASSERT_EQ(2u, queue.GetNodeCount());
    const BatchInstanceData nodes[2] = {{0, 0}, {1, 0}};
    RenderMultipleData run;
    run.instances = nodes;
    run.count = 2;
    const ChannelAssigns* channels = m_Material->SetPassSlow(0, m_Pass);
    ASSERT_NE(nullptr, channels);
    queue.GetNode(0).renderMultipleCallback(queue, run, *channels);
    const std::vector<uint8_t> together = ReadWindow();
    queue.Cleanup();
    EXPECT_EQ(pixels, together);
}

TEST_F(LineRenderGLTest, ATrailFollowsItsObjectFromTheHeadToTheOldestPoint)
{
    TrailRenderer& trail = MakeRenderer<TrailRenderer>("Trail", "TrailRenderer");
    trail.Reset();
    trail.SetTime(10.0F);
    trail.SetMinVertexDistance(0.1F);
    trail.GetWritableParameters().widthMultiplier = 0.4F;
    SetColors(trail.GetWritableParameters(), ColorRGBA32(255, 0, 255, 255), ColorRGBA32(255, 0, 255, 255));
    Transform& transform = *trail.GetGameObject().QueryComponentTransform();
    // The object moves right along y = 0.5, then up to y = 1.5, leaving points behind it.
    const Vector3f path[] = {Vector3f(-1.5F, 0.5F, 0), Vector3f(-0.5F, 0.5F, 0), Vector3f(0.5F, 0.5F, 0),
                             Vector3f(1.0F, 0.5F, 0), Vector3f(1.0F, 1.5F, 0)};
    for (const Vector3f& at : path)
    {
        s_LineGLTestNow += 0.1F;
        transform.SetPosition(at);
        trail.UpdateRenderer();
    }
    ASSERT_EQ(5, trail.GetLivePointCount());
    trail.UpdateTransformInfo();
    Camera& camera = MakeForwardCamera();
    const std::vector<uint8_t> pixels = RenderAndRead(camera);

    const LinePixel ribbon{255, 0, 255};
    for (const Vector2f& inside : {Vector2f(-1.2F, 0.5F), Vector2f(0.0F, 0.5F), Vector2f(1.0F, 1.0F)})
        EXPECT_EQ(ribbon, At(pixels, inside.x, inside.y)) << inside.x << ", " << inside.y;
    for (const Vector2f& outside : {Vector2f(0.0F, 1.0F), Vector2f(0.0F, -0.2F), Vector2f(-1.9F, 0.5F)})
        EXPECT_EQ(kBackground, At(pixels, outside.x, outside.y)) << outside.x << ", " << outside.y;
}

TEST_F(LineRenderGLTest, TwoHundredBillboardsDrawnInBatchesEqualThemDrawnOneByOne)
{
    BillboardAsset* asset = static_cast<BillboardAsset*>(
        Object::Produce(TypeOf<BillboardAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName("Quad");
    const Vector2f outline[4] = {Vector2f(-0.5F, 0), Vector2f(0.5F, 0), Vector2f(0.5F, 1), Vector2f(-0.5F, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    asset->SetVertices(outline, 4);
    asset->SetIndices(indices, 6);
    SampleScene::StoredShader stored = SampleScene::MakeBillboardOutlineShader();
    Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
    ASSERT_TRUE(shader != nullptr && shader->IsSupported());
    Material* material = Material::CreateMaterial(*shader, 0);
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.5F, 0.0F, 1.0F));
    // The renderers draw with their asset's material; the asset's size gives their bounds.
    asset->SetMaterial(PPtr<Material>(material));
    asset->SetWidth(1.0F);
    asset->SetHeight(1.0F);
    // A grid of 20 by 10 billboards 0.16 wide and 0.16 high, 0.25 apart, their bottoms on the rows.
    std::vector<BillboardRenderer*> billboards;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 20; ++column)
        {
            BillboardRenderer& billboard = MakeRenderer<BillboardRenderer>("Billboard", "BillboardRenderer");
            billboard.SetBillboard(PPtr<BillboardAsset>(asset));
            Transform& transform = *billboard.GetGameObject().QueryComponentTransform();
            transform.SetPosition(Vector3f(-2.375F + 0.25F * float(column), -1.25F + 0.25F * float(row), 0));
            transform.SetLocalScale(Vector3f(0.16F, 0.16F, 0.16F));
            billboards.push_back(&billboard);
        }
    Camera& camera = MakeForwardCamera();
    Renderer::UpdateAllRenderersInternal(true);
    for (BillboardRenderer* billboard : billboards)
        billboard->UpdateTransformInfo();
    // The forward loop draws them one at a time and sets up the camera's matrices.
    const std::vector<uint8_t> forward = RenderAndRead(camera);

    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<BaseRenderer*> renderers(billboards.begin(), billboards.end());
    AddRenderersToRenderNodeQueue(renderers.data(), renderers.size(), queue);
    ASSERT_EQ(200u, queue.GetNodeCount());
    const ChannelAssigns* channels = material->SetPassSlow(0, m_Pass);
    ASSERT_NE(nullptr, channels);
    // One by one, each under its own object matrix.
    ClearWindow();
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        GetGfxDevice().SetWorldMatrixAndType(node.rendererData.m_TransformInfo.worldMatrix,
                                             TransformType(node.rendererData.m_TransformInfo.transformType));
        node.renderCallback(queue, i, *channels, 0);
    }
    const std::vector<uint8_t> single = ReadWindow();
    // All 200 in one multiple draw: one batch of 200 instances written by jobs.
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

    EXPECT_EQ(forward, single);
    EXPECT_EQ(single, batched);
    // Inside billboards (0.08 above each bottom, at its centre line) and in the gaps between them.
    const LinePixel drawn{255, 128, 0};
    const int cells[5][2] = {{0, 0}, {19, 0}, {0, 9}, {19, 9}, {7, 4}};
    for (const auto& cell : cells)
    {
        const float x = -2.375F + 0.25F * float(cell[0]), y = -1.25F + 0.25F * float(cell[1]);
        EXPECT_EQ(drawn, At(batched, x, y + 0.08F)) << cell[0] << ", " << cell[1];
        EXPECT_EQ(kBackground, At(batched, x + 0.125F, y + 0.08F)) << cell[0] << ", " << cell[1];
        EXPECT_EQ(kBackground, At(batched, x, y + 0.205F)) << cell[0] << ", " << cell[1];
    }
    EXPECT_EQ(kBackground, At(batched, 0.0F, 2.0F));
    for (GameObject* go : m_GameObjects)
        DestroyObjectHighLevel(go);
    m_GameObjects.clear();
    Renderer::UpdateAllRenderersInternal(true);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    DestroySingleObject(asset);
}
