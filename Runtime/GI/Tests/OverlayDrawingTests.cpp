// The GI debug overlay's drawing: its size on screen, the bounds outline, and the framed texture with
// the shown object's UV wireframe, checked on a device that records what it is given.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/OverlayDrawing.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Tests/RecordingGfxDevice.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SampleGameGIOverlayWriter.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
TEST(GIOverlaySize, ScaledOverlaysFitTheScreenAtTheTexturesAspectAndPixelPerfectOnesKeepItsSize)
{
    // One row is a texture, a screen and a scale with the size expected from them. A scale of zero
    // or below asks for pixel perfect, which takes the texture's size and ignores the screen.
    struct Case
    {
        int textureWidth, textureHeight, screenWidth, screenHeight;
        float scale;
        int width, height;
        bool pixelPerfect;
    };
    // The room is the screen less 10 pixels each way, times the scale: (1034 - 10) × 0.5 = 512 by
    // (778 - 10) × 0.5 = 384. A 2:1 texture 512 wide is 256 high and fits. In the second row a
    // width of 1024 would need a height of 2048, so the height is held at 768 and the width
    // becomes 384.
    const Case cases[] = {
        {256, 128, 1034, 778, 0.5F, 512, 256, false}, // W 512, H 384: the width decides
        {128, 256, 1034, 778, 1.0F, 384, 768, false}, // W 1024, H 768: the height decides
        {100, 30, 210, 110, 1.0F, 199, 60, false},    // h = trunc(200 × 0.3); 60 / 0.3f falls short of 200
        {256, 128, 1034, 778, 0.0F, 256, 128, true},  {64, 32, 1034, 778, -2.0F, 64, 32, true},
        {256, 128, 4, 4, 1.0F, 0, 0, false}, // a screen smaller than the margin shows nothing
    };
    for (const Case& c : cases)
    {
        const OverlaySize size =
            CalculateOverlaySize(c.textureWidth, c.textureHeight, c.screenWidth, c.screenHeight, c.scale);
        EXPECT_EQ(c.width, size.width) << c.textureWidth << "x" << c.textureHeight << " at " << c.scale;
        EXPECT_EQ(c.height, size.height) << c.textureWidth << "x" << c.textureHeight << " at " << c.scale;
        EXPECT_EQ(c.pixelPerfect, size.pixelPerfect) << c.scale;
    }
}

TEST(GIOverlayColours, TheWireframeFrameAndPixelPerfectColoursAndTheBakedTypes)
{
    const auto bytes = [](const ColorRGBAf& c) {
        // Scaled by 255 so that the expected values read as byte colours. Arrays compare without
        // tolerance, so the products must come out as exact whole numbers.
        return std::array<float, 4>{c.r * 255.0F, c.g * 255.0F, c.b * 255.0F, c.a * 255.0F};
    };
    using B = std::array<float, 4>;
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((B{125, 176, 250, 95}), bytes(kUVColor));
    EXPECT_EQ((B{255, 255, 255, 255}), bytes(kBoxColor));
    EXPECT_EQ((B{242, 184, 68, 255}), bytes(kPixelPerfectBoxColor));
    // Of the types 0 to 7, the baked ones 5 and 6 map to lightmap type 0 and the rest to 1.
    for (int type = 0; type < 8; ++type)
    {
        EXPECT_EQ(type == 5 || type == 6, IsBakedUV(type)) << type;
        EXPECT_EQ(type == 5 || type == 6 ? 0 : 1, GetLightmapTypeFromGIType(type)) << type;
    }
}

TEST(GIOverlayBoundingBox, TheBoxGrownByOnePercentIsDrawnBottomRingTopRingThenFourPosts)
{
    RecordingGfxDevice device;
    RenderBoundingBox(device, AABB(Vector3f(1, 2, 3), Vector3f(100, 10, 50)));
    // Centre plus and minus 1.01 times the extent: 100 grows to 101, 10 to 10.1 and 50 to 50.5, so
    // x runs from -100 to 102.
    const float x0 = 1 - 101, x1 = 1 + 101, y0 = 2 - 10.1F, y1 = 2 + 10.1F, z0 = 3 - 50.5F, z1 = 3 + 50.5F;
    using V = std::vector<std::array<float, 3>>;
    // A line list, not a strip: each edge names both its ends, so four edges take eight vertices
    // and every corner appears twice.
    const V ring0 = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z0}, {x1, y0, z1},
                     {x1, y0, z1}, {x0, y0, z1}, {x0, y0, z1}, {x0, y0, z0}};
    // The top ring visits the same corners in the same order, with the height alone changed.
    V ring1 = ring0;
    for (auto& v : ring1)
        v[1] = y1;
    // Two rings of four edges and four posts of one make the twelve edges of the box in six
    // primitives.
    const std::vector<V> expected = {ring0,
                                     ring1,
                                     {{x0, y0, z0}, {x0, y1, z0}},
                                     {{x1, y0, z0}, {x1, y1, z0}},
                                     {{x1, y0, z1}, {x1, y1, z1}},
                                     {{x0, y0, z1}, {x0, y1, z1}}};
    // Asserted, because the loop below indexes the recorded primitives by the expected count.
    ASSERT_EQ(expected.size(), device.primitives.size());
    // Every primitive begun must also have been ended.
    EXPECT_EQ(int(expected.size()), device.ended);
    for (size_t p = 0; p < expected.size(); ++p)
    {
        EXPECT_EQ(kPrimitiveLines, device.primitives[p].type) << p;
        ASSERT_EQ(expected[p].size(), device.primitives[p].vertices.size()) << p;
        for (size_t v = 0; v < expected[p].size(); ++v)
        {
            const RecordingGfxDevice::Vertex& got = device.primitives[p].vertices[v];
            // Compared with a tolerance of a few units in the last place, as the drawing code may
            // round the grown extents differently from the sums above.
            EXPECT_FLOAT_EQ(expected[p][v][0], got.x) << p << " " << v;
            EXPECT_FLOAT_EQ(expected[p][v][1], got.y) << p << " " << v;
            EXPECT_FLOAT_EQ(expected[p][v][2], got.z) << p << " " << v;
        }
    }
}

// The viewport of every primitive, the wireframe switches and the matrices in effect.
class OverlayRecordingDevice : public RecordingGfxDevice
{
public:
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { m_Projection = m; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override
    {
        // Noted before the base class records the primitive, so viewports[i] belongs to
        // primitives[i]. A test that clears one list has to clear the other.
        viewports.push_back(m_Viewport);
        RecordingGfxDevice::ImmediateBegin(type, channels);
    }
    // Keeps the order of the switches, so {true, false} means that wireframe was turned on once
    // and off again afterwards.
    void SetWireframe(bool on) override { wireframe.push_back(on); }

    std::vector<RectInt> viewports;
    std::vector<bool> wireframe;

private:
    // A starting viewport unlike those the overlay sets, so finding it again after drawing proves
    // that it was put back.
    RectInt m_Viewport = RectInt(0, 0, 640, 480);
    Matrix4x4f m_Projection = Matrix4x4f::identity;
};

// Less the 10-pixel margin this leaves 1024 x 768, the same screen as in the first rows of the
// size test.
class SizedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1034; }
    int GetHeight() const override { return 778; }
};

// Puts a recording device, a fixed screen and an empty script mapper in place of the process's own
// and gives them back in TearDown. Tests add shaders and the cube as they need them, so a test can
// also run with no debug shaders registered.
class GIOverlayDrawingTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The debug materials outlive a single test. Dropping them makes the next request look its
        // shader up in this test's mapper.
        ReleaseDebugMaterials();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedScreen = g_ScreenManager;
        g_ScreenManager = &m_Screen;
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        m_Mapper =
            static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), 0, kMemDefault, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        // Made after the device is swapped, so the texture is created and destroyed while the
        // recording device is in place.
        m_Texture = BuildSystemTexture(256, 128, 1, "Overlay drawing texture");
        ASSERT_NE(nullptr, m_Texture);
    }
    void TearDown() override
    {
        // First of all, since the materials use shaders that are destroyed further down.
        ReleaseDebugMaterials();
        // The cube's object goes before its mesh, which is in m_Objects and which the mesh filter
        // still refers to.
        if (m_Renderer != nullptr)
            DestroyObjectHighLevel(m_Renderer->GetGameObjectPtr());
        // Newest first, the reverse of the order in which they were added.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        // The saved mapper returns to the context before this one is destroyed, so the context
        // does not point at a dead object in between.
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        DestroySingleObject(m_Mapper);
        g_ScreenManager = m_SavedScreen;
        // Waits until the texture and the materials are gone, but must happen before the fixture
        // and its device member end.
        SetGfxDevice(m_SavedDevice);
        RuntimeStartupTest::TearDown();
    }
    // An unlit shader stands in for each debug shader (the map holds one name per shader).
    void RegisterDebugShaders()
    {
        for (const char* name : {"Unlit/Color", "Hidden/GIDebug/TextureUV", "Hidden/GIDebug/VertexColors",
                                 "Hidden/GIDebug/UV1sAsPositions"})
        {
            SampleScene::StoredShader stored = SampleScene::MakeUnlitColorShader();
            // Goes through the stored form and back, so the shader is loaded from data as a
            // shipped one would be.
            Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
            ASSERT_NE(nullptr, shader);
            m_Objects.push_back(shader);
            m_Mapper->AddBuiltinShader(name, PPtr<Shader>(shader));
        }
    }
    // Call it once per test: m_Renderer remembers a single renderer, and TearDown destroys the
    // object through it.
    MeshRenderer* MakeCube()
    {
        GameObject& go = CreateGameObject("Cube", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        Mesh* cube = SampleScene::MakeCubeMesh();
        m_Objects.push_back(cube);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
        m_Renderer = go.QueryComponent<MeshRenderer>();
        m_Renderer->SetMaterialCount(1);
        return m_Renderer;
    }

    OverlayRecordingDevice m_Device;
    ScriptMapper* m_Mapper = nullptr;
    Texture2D* m_Texture = nullptr;
    MeshRenderer* m_Renderer = nullptr;
    // Shaders and meshes that TearDown destroys. The cube's game object is reached through
    // m_Renderer and must not be listed here too.
    std::vector<Object*> m_Objects;

private:
    SizedScreen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    Object* m_SavedMapper = nullptr;
};

TEST_F(GIOverlayDrawingTest, TheFrameThenTheTextureAreDrawnInTheCornerWithTheWireframeOverIt)
{
    RegisterDebugShaders();
    MeshRenderer* cube = MakeCube();
    DoRenderUVOverlay(m_Texture, 1, cube, 1, 0.5F);
    // 256 x 128 on the 1034 x 778 screen at half scale: 512 x 256, framed one pixel wider all round.
    ASSERT_EQ(2u, m_Device.primitives.size());
    // The quad covers the unit square with matching texture coordinates; its place and size on the
    // screen come from the viewport alone.
    const float unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const RecordingGfxDevice::Primitive& quad : m_Device.primitives)
    {
        EXPECT_EQ(kPrimitiveQuads, quad.type);
        ASSERT_EQ(4u, quad.vertices.size());
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ(unit[v][0], quad.vertices[size_t(v)].x);
            EXPECT_EQ(unit[v][1], quad.vertices[size_t(v)].y);
            EXPECT_EQ(unit[v][0], quad.vertices[size_t(v)].u);
            EXPECT_EQ(unit[v][1], quad.vertices[size_t(v)].v);
        }
    }
    // The texture sits 5 pixels in from the corner and the frame starts one pixel before it, so
    // 512 + 2 = 514 and 256 + 2 = 258.
    EXPECT_EQ(RectInt(4, 4, 514, 258), m_Device.viewports[0]);
    EXPECT_EQ(RectInt(5, 5, 512, 256), m_Device.viewports[1]);
    EXPECT_EQ((std::vector<bool>{true, false}), m_Device.wireframe) << "the UV layout is drawn as a wireframe";
    EXPECT_EQ(RectInt(0, 0, 640, 480), m_Device.GetViewport()) << "the viewport is given back";
    EXPECT_TRUE(m_Device.GetProjectionMatrix().IsIdentity()) << "the projection is given back";

    // Pixel perfect: the texture's own size and no wireframe.
    m_Device.primitives.clear();
    // Cleared together with the primitives, so the two lists keep matching indices.
    m_Device.viewports.clear();
    m_Device.wireframe.clear();
    // Scale 0 selects pixel perfect: 256 x 128 as it is, with a frame of 258 x 130.
    DoRenderUVOverlay(m_Texture, 1, cube, 1, 0.0F);
    ASSERT_EQ(2u, m_Device.viewports.size());
    EXPECT_EQ(RectInt(4, 4, 258, 130), m_Device.viewports[0]);
    EXPECT_EQ(RectInt(5, 5, 256, 128), m_Device.viewports[1]);
    EXPECT_TRUE(m_Device.wireframe.empty());
}

TEST_F(GIOverlayDrawingTest, WithoutTheDebugShadersNothingIsDrawnAndTheDeviceIsGivenBack)
{
    MeshRenderer* cube = MakeCube();
    DoRenderUVOverlay(m_Texture, 1, cube, 1, 1.0F);
    DoRenderBoundingBox(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // A null texture must be just as harmless to pass.
    DoRenderUVOverlay(nullptr, 1, cube, 1, 1.0F);
    EXPECT_TRUE(m_Device.primitives.empty());
    EXPECT_TRUE(m_Device.wireframe.empty());
    EXPECT_EQ(RectInt(0, 0, 640, 480), m_Device.GetViewport());
    // This null must not be remembered: the same call is expected to succeed once the shaders are
    // registered.
    EXPECT_EQ(nullptr, GetColorMaterial());

    // The shaders arrive later: the next use makes the materials.
    RegisterDebugShaders();
    EXPECT_NE(nullptr, GetColorMaterial());
    DoRenderBoundingBox(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // Two rings and four posts, as in the bounding box test.
    EXPECT_EQ(6u, m_Device.primitives.size());
}

TEST_F(GIOverlayDrawingTest, TheShippedShadersMakeTheDebugMaterialsWithThePropertiesTheOverlaySets)
{
    const struct
    {
        // Pairs the function that builds a shader with the getter that must find it, and lists the
        // properties its material has to offer. An empty list checks the lookup alone.
        SampleScene::StoredShader (*make)();
        Material* (*material)();
        std::vector<const char*> properties;
    } shipped[] = {
        {&GIOverlayShaders::MakeUnlitColorShader, &GetColorMaterial, {"_Color"}},
        {&GIOverlayShaders::MakeTextureUVShader,
         &GetTextureUVMaterial,
         {"_MainTex", "_StaticUV1", "_Decode_HDR", "_ConvertToLinearSpace"}},
        {&GIOverlayShaders::MakeVertexColorsShader, &GetVertexColorsMaterial, {}},
        {&GIOverlayShaders::MakeUV1sAsPositionsShader, &GetUvsAsPositionsMaterial, {"_Color", "_StaticUV1"}},
    };
    for (const auto& entry : shipped)
    {
        SampleScene::StoredShader stored = entry.make();
        Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
        ASSERT_NE(nullptr, shader) << stored.m_Name.c_str();
        m_Objects.push_back(shader);
        // AddShader gets no name argument, so the shader has to carry its own before it is added.
        shader->SetName(stored.m_Name.c_str());
        m_Mapper->AddShader(*shader); // under its own name, as a game's script mapper lists it
    }
    // A second loop, so that all four shaders are registered before the first material is asked
    // for.
    for (const auto& entry : shipped)
    {
        Material* material = entry.material();
        ASSERT_NE(nullptr, material);
        const Shader* shader = material->GetShader();
        ASSERT_NE(nullptr, shader);
        SCOPED_TRACE(shader->GetName());
        EXPECT_NE(Shader::GetDefault(), shader) << "found, not the shader that stands in for a broken one";
        EXPECT_TRUE(shader->IsSupported());
        for (const char* property : entry.properties)
            EXPECT_TRUE(material->HasProperty(Lumivex::FastPropertyName(property))) << property;
    }
    // The names prove that each getter found its own shader and not just some supported one.
    EXPECT_STREQ("Unlit/Color", GetColorMaterial()->GetShader()->GetName());
    EXPECT_STREQ("Hidden/GIDebug/TextureUV", GetTextureUVMaterial()->GetShader()->GetName());
    EXPECT_STREQ("Hidden/GIDebug/VertexColors", GetVertexColorsMaterial()->GetShader()->GetName());
    EXPECT_STREQ("Hidden/GIDebug/UV1sAsPositions", GetUvsAsPositionsMaterial()->GetShader()->GetName());

    // Drawn with them: the frame, the texture and the wireframe, each with its pass's channels.
    MeshRenderer* cube = MakeCube();
    DoRenderUVOverlay(m_Texture, 1, cube, 1, 0.5F);
    // Two, although three things are drawn: the wireframe does not come through ImmediateBegin and
    // shows only in the switches checked next.
    EXPECT_EQ(2u, m_Device.primitives.size());
    EXPECT_EQ((std::vector<bool>{true, false}), m_Device.wireframe);
}
} // namespace
