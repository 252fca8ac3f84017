// Halos: the manager's handles, the culling and batching of one camera's render into one job data
// block and one draw, the fade within two radii, the strip of one halo in mono and stereo, the Halo
// component's entry and stored form, and the light's halo part.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Halo.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/VertexRecordingVBO.h"

namespace
{
using HaloRecordingVBO = VertexRecordingVBO<HaloManager::Vertex>;
using HaloRecordingDevice = VertexRecordingDevice<HaloManager::Vertex>;

// A camera at the origin looking along +z, graphics settings naming a one-pass light-halo shader.
class HaloTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedSettings = GetManagerPtrFromContext(6);
        m_Settings = New<GraphicsSettings>();
        SetManagerPtrInContext(6, m_Settings);
        m_Shader = New<Shader>();
        const CameraTesting::TestSubShader::Passes passes = {{"Halo", ""}};
        CameraTesting::BuildTestShader(*m_Shader, "Hidden/Test Light Halo", {CameraTesting::TestSubShader(passes)});
        m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader = PPtr<Shader>(m_Shader);
        m_Camera = &MakeCamera(0.0F, "Halos");
        ASSERT_NE(nullptr, GetHaloManagerPtr()) << "the render manager's class hooks make the halo manager";
    }
    void TearDown() override
    {
        for (int handle : m_Handles)
            Manager().DeleteHalo(handle);
        GetRenderManager().SetCurrentCamera(nullptr);
        SetManagerPtrInContext(6, m_SavedSettings);
        LightFixture::TearDown();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        SetGfxDevice(m_SavedDevice);
        if (m_OwnJobs)
            DestroyJobSystem();
    }
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    static HaloManager& Manager() { return *GetHaloManagerPtr(); }
    int AddHalo(const Vector3f& position, float size, ColorRGBA32 color = ColorRGBA32(200, 100, 50, 255),
                uint32_t layers = 1)
    {
        const int handle = Manager().AddHalo();
        Manager().UpdateHalo(handle, position, color, size, layers);
        m_Handles.push_back(handle);
        return handle;
    }
    void Render(const CullResults* cull = nullptr)
    {
        GetRenderManager().SetCurrentCamera(m_Camera);
        ASSERT_NE(nullptr, GetRenderLoopStageHooks().halos) << "the halo manager installs the cameras' hook";
        GetRenderLoopStageHooks().halos(cull, GetDefaultPassContext(), m_Camera->GetWorldToCameraMatrix());
    }
    const std::vector<HaloManager::Vertex>& OnlyChunk()
    {
        static const std::vector<HaloManager::Vertex> none;
        EXPECT_EQ(1u, m_Device.Vbo().m_Chunks.size());
        return m_Device.Vbo().m_Chunks.empty() ? none : m_Device.Vbo().m_Chunks.front();
    }

    HaloRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    bool m_OwnJobs = false;
    Object* m_SavedSettings = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Shader* m_Shader = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<int> m_Handles;
    std::vector<int> m_Objects;
};
} // namespace

// Handles follow the last entry; deleting keeps the order of the rest; unknown handles are ignored.
TEST_F(HaloTest, HandlesFollowTheLastEntryAndUnknownHandlesChangeNothing)
{
    HaloManager manager;
    EXPECT_EQ(1, manager.AddHalo());
    EXPECT_EQ(2, manager.AddHalo());
    EXPECT_EQ(3, manager.AddHalo());
    manager.DeleteHalo(3);
    EXPECT_EQ(3, manager.AddHalo()) << "after deleting the last";
    manager.DeleteHalo(2);
    EXPECT_EQ(4, manager.AddHalo()) << "after deleting one in the middle";
    ASSERT_EQ(3u, manager.halos.size());
    EXPECT_EQ(1, manager.halos[0].handle);
    EXPECT_EQ(3, manager.halos[1].handle);
    EXPECT_EQ(4, manager.halos[2].handle);
    const HaloManager::Halo fresh = manager.halos[2];
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), fresh.color);
    EXPECT_EQ(1.0F, fresh.size);
    EXPECT_EQ(1u, fresh.layers);
    manager.UpdateHalo(2, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 9.0F, 8u);
    manager.DeleteHalo(7);
    ASSERT_EQ(3u, manager.halos.size());
    for (const HaloManager::Halo& halo : manager.halos)
        EXPECT_EQ(1.0F, halo.size);
    manager.UpdateHalo(3, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 9.0F, 8u);
    EXPECT_EQ(Vector3f(1, 2, 3), manager.FindHalo(3)->position);
    EXPECT_EQ(9.0F, manager.FindHalo(3)->size);
    EXPECT_EQ(8u, manager.FindHalo(3)->layers);
    for (int handle : {1, 3, 4})
        manager.DeleteHalo(handle);
    EXPECT_EQ(1, manager.AddHalo()) << "handles start at 1 again once all are gone";
}

// A halo closer to the camera plane than its radius is left out; between one and two radii its
// four bytes fade linearly; from two radii on it keeps its colour.
TEST_F(HaloTest, HalosFadeWithinTwoRadiiAndAreLeftOutWithinOne)
{
    struct Case
    {
        float depthInRadii;
        int factor; // 0: not drawn, 256: the stored colour
    };
    const Case cases[] = {{0.5F, 0}, {1.0F, 1}, {1.5F, 129}, {1.75F, 192}, {2.0F, 256}, {3.0F, 256}};
    const float s = 2.0F;
    const ColorRGBA32 color(200, 100, 50, 255);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depthInRadii);
        m_Device.Vbo().m_Chunks.clear();
        m_Device.Vbo().m_Draws.clear();
        const int handle = AddHalo(Vector3f(0, 0, c.depthInRadii * s), s, color);
        Render();
        Manager().DeleteHalo(handle);
        m_Handles.clear();
        if (c.factor == 0)
        {
            EXPECT_TRUE(m_Device.Vbo().m_Draws.empty());
            continue;
        }
        const std::vector<HaloManager::Vertex>& vertices = OnlyChunk();
        ASSERT_EQ(21u, vertices.size());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(uint32_t(color[k]) * uint32_t(c.factor) >> 8, vertices[0].color[k]) << k;
        for (const HaloManager::Vertex& vertex : vertices)
            EXPECT_EQ(vertices[0].color, vertex.color);
    }
}

// In linear colour space red, green and blue go through the sRGB curve; alpha stays.
TEST_F(HaloTest, InLinearSpaceTheColourIsTakenToLinear)
{
    m_PlayerSettings->SetColorSpace(kLinearColorSpace);
    AddHalo(Vector3f(0, 0, 10), 1.0F, ColorRGBA32(255, 128, 10, 100));
    Render();
    const std::vector<HaloManager::Vertex>& vertices = OnlyChunk();
    ASSERT_EQ(21u, vertices.size());
    EXPECT_EQ(ColorRGBA32(255, uint8_t(GammaToLinearSpace(128.0F / 255.0F) * 255.0F + 0.5F),
                          uint8_t(GammaToLinearSpace(10.0F / 255.0F) * 255.0F + 0.5F), 100),
              vertices[0].color);
}

// 64 visible halos make one full batch; a 65th starts a second of 21 vertices; all are drawn in
// one call as one strip without indices, with identity world and view matrices that come back
// afterwards. Halos on layers the camera does not see and those behind it are not drawn.
TEST_F(HaloTest, SixtyFiveHalosMakeTwoBatchesDrawnInOneCall)
{
    m_Camera->SetCullingMask(~(1u << 4));
    for (int i = 0; i < 65; ++i)
    {
        AddHalo(Vector3f(float(i), 0, 10), 0.5F);
        if (i == 10)
            AddHalo(Vector3f(0, 0, 10), 0.5F, ColorRGBA32(1, 1, 1, 1), 1u << 4); // a layer not seen
        if (i == 20)
            AddHalo(Vector3f(0, 0, -10), 0.5F); // behind the camera
    }
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f world, view;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(-4, 0, 2));
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    Render();

    HaloRecordingVBO& vbo = m_Device.Vbo();
    ASSERT_EQ(1u, vbo.m_Draws.size());
    const HaloRecordingVBO::Draw& draw = vbo.m_Draws[0];
    EXPECT_EQ(64u * 21u + 21u, draw.range.vertexCount);
    EXPECT_EQ(0u, draw.range.indexCount);
    EXPECT_EQ(kPrimitiveTriangleStrip, draw.range.topology);
    EXPECT_EQ(24u, draw.stride);
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, draw.world, 0.0F));
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, draw.view, 0.0F));
    EXPECT_TRUE(CompareApproximately(world, device.GetWorldMatrix(), 0.0F));
    EXPECT_TRUE(CompareApproximately(view, device.GetViewMatrix(), 0.0F));
    const std::vector<HaloManager::Vertex>& vertices = OnlyChunk();
    ASSERT_EQ(1365u, vertices.size());
    // Halo i's centre is the first vertex of its 21, in camera space (the camera looks along -z).
    for (int i : {0, 11, 63, 64})
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(float(i), std::fabs(vertices[size_t(i) * 21].position.x));
        EXPECT_FLOAT_EQ(-10.0F + 0.333F * 0.5F, vertices[size_t(i) * 21].position.z);
        EXPECT_EQ(ColorRGBA32(200, 100, 50, 255), vertices[size_t(i) * 21].color);
    }
}

// The cull results of a replacement-shader render, a missing light-halo shader, or only halos that
// are not seen draw nothing.
TEST_F(HaloTest, AReplacementRenderOrAMissingShaderDrawsNoHalo)
{
    AddHalo(Vector3f(0, 0, 10), 1.0F);
    CullResults replaced;
    replaced.shaderReplaceData.replacementShader = m_Shader;
    Render(&replaced);
    EXPECT_TRUE(m_Device.Vbo().m_Draws.empty());
    m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader = PPtr<Shader>();
    Render();
    EXPECT_TRUE(m_Device.Vbo().m_Draws.empty());
    m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader = PPtr<Shader>(m_Shader);
    CullResults plain;
    Render(&plain);
    EXPECT_EQ(1u, m_Device.Vbo().m_Draws.size()) << "the shader back, a cull without replacement";
}

// The 21 vertices of one halo: the centre doubled at both ends and between the ring points, the
// ring's texture coordinates around the square; in mono the centre a third of the radius towards
// the camera, in stereo a third away from it along the line to the camera.
TEST_F(HaloTest, OneHalosStripInMonoAndStereo)
{
    const float s = 3.0F;
    const Vector3f v(1.0F, 2.0F, -20.0F);
    Vector3f mono[21];
    HaloManager::GetHaloVertexPositionsMono(mono, v, s);
    const Vector3f centre(1.0F, 2.0F, -20.0F + 0.333F * s);
    const Vector3f ring[9] = {{1 - s, 2, -20}, {1 - s, 2 - s, -20}, {1, 2 - s, -20}, {1 + s, 2 - s, -20},
                              {1 + s, 2, -20}, {1 + s, 2 + s, -20}, {1, 2 + s, -20}, {1 - s, 2 + s, -20},
                              {1 - s, 2, -20}};
    for (int k : {0, 1, 3, 19, 20})
        EXPECT_EQ(centre, mono[k]) << k;
    for (int r = 0; r < 9; ++r)
    {
        EXPECT_EQ(ring[r], mono[2 + 2 * r]) << r;
        if (r < 8)
        {
            EXPECT_EQ(centre, mono[3 + 2 * r]) << r;
        }
    }

    HaloManager::Halo halo(Vector3f(5, 0, 0), ColorRGBA32(10, 20, 30, 40), s, 1, 1);
    halo.viewPosition = v;
    HaloManager::Vertex vertices[21];
    HaloManager::WriteHaloVertices(vertices, halo, Vector3f(0, 0, 0), false);
    const Vector2f uvs[9] = {{0, 0.5F}, {0, 0}, {0.5F, 0}, {1, 0}, {1, 0.5F}, {1, 1}, {0.5F, 1}, {0, 1}, {0, 0.5F}};
    for (int k = 0; k < 21; ++k)
    {
        const bool onRing = k >= 2 && k <= 18 && k % 2 == 0;
        const Vector2f expected = onRing ? uvs[(k - 2) / 2] : Vector2f(0.5F, 0.5F);
        EXPECT_EQ(expected.x, vertices[k].uv.x) << k;
        EXPECT_EQ(expected.y, vertices[k].uv.y) << k;
        EXPECT_EQ(mono[k], vertices[k].position) << k;
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), vertices[k].color) << "past two radii";
    }

    // Stereo: a halo at (5, 0, 0) seen from the origin faces it, its ring in the plane x = 5.
    Vector3f stereo[21];
    HaloManager::GetHaloVertexPositionsStereo(stereo, Vector3f(5, 0, 0), Vector3f(0, 0, 0), s);
    EXPECT_NEAR(5.0F + 0.333F * s, stereo[0].x, 1e-5F) << "a third of the radius away from the camera";
    EXPECT_NEAR(0.0F, stereo[0].y, 1e-5F);
    EXPECT_NEAR(0.0F, stereo[0].z, 1e-5F);
    for (int r = 0; r < 9; ++r)
    {
        const Vector3f& p = stereo[2 + 2 * r];
        EXPECT_NEAR(5.0F, p.x, 1e-5F) << r;
        EXPECT_NEAR(ring[r].y - 2.0F, p.y, 1e-5F) << r << ": the world's up stays up";
        EXPECT_NEAR(s, std::fabs(p.z) + (r == 2 || r == 6 ? s : 0.0F), 1e-5F) << r;
    }
    // Straight above: the world's y axis is along the view, so the x axis stands in as up.
    HaloManager::GetHaloVertexPositionsStereo(stereo, Vector3f(0, 5, 0), Vector3f(0, 0, 0), s);
    EXPECT_NEAR(5.0F + 0.333F * s, stereo[0].y, 1e-5F);
    for (int r = 0; r < 9; ++r)
        EXPECT_NEAR(5.0F, stereo[2 + 2 * r].y, 1e-5F) << r;
}

// A Halo component holds an entry while it is enabled on an active game object: at its transform's
// position, with its colour, radius and its game object's layer; moving the transform follows.
TEST_F(HaloTest, AHaloComponentHoldsAnEntryWhileEnabled)
{
    GameObject& go = CreateGameObject("Glow", "Transform", "Halo", nullptr);
    m_GameObjects.push_back(&go);
    go.SetSupportedMessagesDirty();
    go.SetLayer(5);
    Halo& halo = *go.QueryComponent<Halo>();
    halo.Reset();
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), halo.GetColor());
    EXPECT_EQ(5.0F, halo.GetSize());
    halo.SetColor(ColorRGBA32(255, 0, 0, 255));
    ASSERT_NE(0, halo.GetHandle());
    go.QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    const HaloManager::Halo* entry = Manager().FindHalo(halo.GetHandle());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(Vector3f(1, 2, 3), entry->position);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), entry->color);
    EXPECT_EQ(5.0F, entry->size);
    EXPECT_EQ(1u << 5, entry->layers);
    const int handle = halo.GetHandle();
    halo.SetEnabled(false);
    EXPECT_EQ(0, halo.GetHandle());
    EXPECT_EQ(nullptr, Manager().FindHalo(handle));
    halo.SetEnabled(true);
    EXPECT_NE(nullptr, Manager().FindHalo(halo.GetHandle()));
}

// The stored form: the behaviour's fields, the colour as one "rgba" word whose bytes are red,
// green, blue, alpha in either byte order, then the radius; HaloLayer is a behaviour alone.
TEST_F(HaloTest, TheHalosColourKeepsItsByteOrderInEitherFileOrder)
{
    std::vector<uint8_t> plain(16, 0);
    plain[12] = 1; // enabled
    for (uint8_t b : {uint8_t(10), uint8_t(20), uint8_t(30), uint8_t(40)})
        plain.push_back(b);
    const float size = 2.5F;
    const uint8_t* sizeBytes = reinterpret_cast<const uint8_t*>(&size);
    plain.insert(plain.end(), sizeBytes, sizeBytes + 4);
    std::vector<uint8_t> swapped = plain;
    std::reverse(swapped.begin() + 20, swapped.end()); // only the float is swapped
    std::reverse(swapped.begin() + 4, swapped.begin() + 12); // and the path identifier (zero anyway)

    Halo* streamed = New<Halo>();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(*streamed, plain, kNoTransferInstructionFlags, &consumed));
    EXPECT_EQ(plain.size(), consumed);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), streamed->GetColor());
    EXPECT_EQ(2.5F, streamed->GetSize());
    EXPECT_EQ(plain, TransferTest::Write(*streamed));

    Halo* other = New<Halo>();
    ASSERT_TRUE(TransferTest::Read<true>(*other, swapped, kTransferSwapEndian));
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), other->GetColor()) << "the colour's bytes are not swapped";
    EXPECT_EQ(2.5F, other->GetSize());
    EXPECT_EQ(swapped, TransferTest::Write<true>(*other, kTransferSwapEndian));

    TypeTree tree;
    GenerateTypeTree(*streamed, tree, kNoTransferInstructionFlags);
    const std::string layout = TransferTest::DescribeTree(tree);
    EXPECT_NE(std::string::npos, layout.find(" ColorRGBA m_Color 4 0x0\n")) << layout;
    EXPECT_NE(std::string::npos, layout.find("  unsigned int rgba 4 0x0\n")) << layout;
    EXPECT_NE(std::string::npos, layout.find(" float m_Size 4 0x0\n")) << layout;
    Halo* safe = New<Halo>();
    ASSERT_TRUE(TransferTest::SafeReadObject(*safe, tree, plain));
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), safe->GetColor());

    HaloLayer* layer = New<HaloLayer>();
    const std::vector<uint8_t> behaviour(plain.begin(), plain.begin() + 16);
    ASSERT_TRUE(TransferTest::Read<false>(*layer, behaviour, kNoTransferInstructionFlags, &consumed));
    EXPECT_EQ(16u, consumed);
    EXPECT_TRUE(layer->GetEnabled());
}

// A light with its halo flag holds an entry of its colour times intensity times the gamma of the
// halo strength, radius strength times range (an area light's larger side); clearing the flag or
// disabling the light frees it.
TEST_F(HaloTest, ALightsHaloFollowsItsFlagColourAndRange)
{
    // Without a scene's render settings the strength is their default, 0.5.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetHaloStrength(0.5F);
    Light& light = MakeLight(kLightPoint, Vector3f(1, 2, 10));
    light.GetGameObject().SetLayer(3);
    light.SetColor(ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F));
    light.SetIntensity(1.0F);
    light.SetRange(4.0F);
    EXPECT_EQ(0, light.GetHaloHandle()) << "no halo without the flag";
    light.GetWritableLightData().m_DrawHalo = true;
    light.Precalc();
    ASSERT_NE(0, light.GetHaloHandle());
    const HaloManager::Halo* entry = Manager().FindHalo(light.GetHaloHandle());
    ASSERT_NE(nullptr, entry);
    const float g = LinearToGammaSpace(0.5F);
    const auto pack = [](float x) { return uint8_t(std::min(1.0F, x) * 255.0F + 0.5F); };
    EXPECT_EQ(ColorRGBA32(pack(g), pack(0.5F * g), pack(0.25F * g), pack(g)), entry->color);
    EXPECT_FLOAT_EQ(2.0F, entry->size);
    EXPECT_EQ(Vector3f(1, 2, 10), entry->position);
    EXPECT_EQ(1u << 3, entry->layers);
    Render();
    EXPECT_EQ(1u, m_Device.Vbo().m_Draws.size());

    const int handle = light.GetHaloHandle();
    light.SetEnabled(false);
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_EQ(nullptr, Manager().FindHalo(handle));
    light.SetEnabled(true);
    ASSERT_NE(0, light.GetHaloHandle());
    light.GetWritableLightData().m_DrawHalo = false;
    light.Precalc();
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_EQ(0u, Manager().GetHaloCount());
}
