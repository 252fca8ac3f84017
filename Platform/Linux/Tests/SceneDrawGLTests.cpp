// Scenes drawn for real on the OpenGL device over Xvfb's software renderer: mesh renderers with
// materials on stored GLSL shaders, through a camera render and the forward loop, read back at fixed
// pixels. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Cameras/ShadowMapRendering.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr int kSceneSize = 64;

struct SceneRGB
{
    int r, g, b;
};

class SceneDrawGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Scene";
        options.windowSize = kSceneSize;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
    }
    void TearDown() override
    {
        for (auto it = m_SavedManagers.rbegin(); it != m_SavedManagers.rend(); ++it)
            SetManagerPtrInContext(it->first, it->second);
        m_SavedManagers.clear();
        GLCameraFixture::TearDown();
    }

    using GLCameraFixture::MakeMaterial;
    Material* MakeMaterial(Shader* shader, const ColorRGBAf& colour)
    {
        Material* material = Keep(Material::CreateMaterial(*shader, 0));
        material->SetColor(Lumivex::FastPropertyName("_Color"), colour);
        return material;
    }
    MeshRenderer& MakeRenderer(Mesh* mesh, Material* material, const Vector3f& position, const Quaternionf& rotation,
                               float scale = 1.0f)
    {
        GameObject& go = CreateGameObject("Drawn", "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        Transform& transform = *go.QueryComponentTransform();
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        transform.SetLocalScale(Vector3f(scale, scale, scale));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(mesh);
        renderer.SetMaterial(material, 0);
        return renderer;
    }
    // A camera at (0, 0, -5) looking along +z with a 60 degree view, clearing to the background.
    Camera& MakeSceneCamera()
    {
        Camera& camera = MakeCamera();
        TransformOf(camera).SetPosition(Vector3f(0, 0, -5));
        camera.SetClearFlags(kClearSolidColor);
        camera.SetBackgroundColor(m_Background);
        camera.SetFov(60.0f);
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        // The graphics settings' tiers default to the vertex-lit path, which has no forward passes.
        camera.SetRenderingPath(kRenderPathForward);
        return camera;
    }
    using GLCameraFixture::RenderAndRead;
    std::vector<uint8_t> RenderAndRead(Camera&& camera) { return RenderAndRead(camera); }
    // A flat ambient of the colour (stored in gamma space), which reaches the lit shader as the SH
    // built-ins' constant terms.
    void SetFlatAmbient(const ColorRGBAf& colour)
    {
        RenderSettings* settings = Keep(static_cast<RenderSettings*>(
            Object::Produce(TypeOf<RenderSettings>(), 0, kMemDefault, kCreateObjectDefault)));
        settings->Reset();
        settings->SetAmbientMode(RenderSettings::kAmbientModeFlat);
        settings->SetAmbientSkyColor(colour);
        SetManager(ManagerContext::kRenderSettings, settings);
    }
    // Quality settings whose current level draws that many lights per pixel.
    void SetPixelLightCount(int count)
    {
        QualitySettings* quality = Keep(static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemDefault, kCreateObjectDefault)));
        quality->Reset();
        quality->SetPixelLightCount(count);
        SetManager(ManagerContext::kQualitySettings, quality);
    }
    void SetManager(int slot, Object* manager)
    {
        m_SavedManagers.emplace_back(slot, GetManagerPtrFromContext(slot));
        SetManagerPtrInContext(slot, manager);
    }
    Light& MakeDirectionalLight(const Vector3f& eulerDegrees, const ColorRGBAf& colour, const char* name)
    {
        GameObject& go = CreateGameObject(name, "Transform", "Light", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        go.QueryComponentTransform()->SetLocalEulerAngles(eulerDegrees);
        Light& light = *go.QueryComponent<Light>();
        light.SetLightType(kLightDirectional);
        light.SetColor(colour);
        light.SetIntensity(1.0f);
        return light;
    }
    // Quality settings with all shadows out to 50 and that many lights per pixel.
    void SetShadowQuality(int pixelLightCount)
    {
        QualitySettings* quality = Keep(static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemDefault, kCreateObjectDefault)));
        quality->Reset();
        quality->SetShadowQuality(QualitySettings::kShadowsAll);
        quality->SetShadowDistance(50.0f);
        quality->SetPixelLightCount(pixelLightCount);
        SetManager(ManagerContext::kQualitySettings, quality);
    }
    // A unit cube at the origin drawn with the caster material, the plane behind it at z = 2 (eight
    // units wide, casting nothing) and a hard-shadowed spot at (1.5, 0, -3) shining along +z.
    struct SpotOverCube
    {
        MeshRenderer* cube;
        MeshRenderer* plane;
        Light* spot;
    };
    SpotOverCube MakeSpotOverCube(Material* cubeMaterial, Material* planeMaterial)
    {
        SpotOverCube scene;
        scene.cube =
            &MakeRenderer(Keep(SampleScene::MakeCubeMesh()), cubeMaterial, Vector3f(0, 0, 0), Quaternionf::identity());
        scene.plane = &MakeRenderer(Keep(SampleScene::MakeQuadMesh()), planeMaterial, Vector3f(0, 0, 2),
                                    Quaternionf::identity(), 8.0f);
        scene.plane->SetCastShadows(0);
        GameObject& go = CreateGameObject("Spot", "Transform", "Light", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        go.QueryComponentTransform()->SetPosition(Vector3f(1.5f, 0, -3));
        Light& spot = *go.QueryComponent<Light>();
        spot.SetLightType(kLightSpot);
        spot.SetRange(20.0f);
        spot.SetSpotAngle(100.0f);
        spot.SetColor(ColorRGBAf(1, 1, 1, 1));
        spot.SetIntensity(1.0f);
        spot.SetShadowType(kShadowHard);
        scene.spot = &spot;
        return scene;
    }
    // The scene with a red caster cube and the plane drawn lit and shadowed, lit by the spot alone
    // (no ambient) with all shadows; false when a shader does not load.
    bool MakeLitSpotOverCube(SpotOverCube& scene)
    {
        Shader* caster = LoadShader(SampleScene::MakeShadowCasterColorShader());
        Shader* lit = LoadShader(SampleScene::MakeLitShadowedShader());
        if (caster == nullptr || lit == nullptr)
            return false;
        InstallShadowMapServices();
        SetShadowQuality(2);
        SetFlatAmbient(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        scene =
            MakeSpotOverCube(MakeMaterial(caster, ColorRGBAf(1, 0, 0, 1)), MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1)));
        return true;
    }
    // The same with a point light in place of the spot and the cube raised to (0, 0.5, 0), so
    // that its shadow lies off the plane's middle row.
    bool MakeLitPointOverRaisedCube(SpotOverCube& scene)
    {
        if (!MakeLitSpotOverCube(scene))
            return false;
        scene.cube->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0.5f, 0));
        scene.spot->SetLightType(kLightPoint);
        return true;
    }
    static SceneRGB At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = &pixels[size_t(y * kSceneSize + x) * 4];
        return {p[0], p[1], p[2]};
    }
    static testing::AssertionResult Near(const SceneRGB& got, const SceneRGB& want, int tolerance)
    {
        if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
            std::abs(got.b - want.b) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                           << want.r << ", " << want.g << ", " << want.b << ") within " << tolerance;
    }
    static SceneRGB Bytes(const ColorRGBAf& colour)
    {
        return {int(std::lround(colour.r * 255.0f)), int(std::lround(colour.g * 255.0f)),
                int(std::lround(colour.b * 255.0f))};
    }

    ColorRGBAf m_Background = ColorRGBAf(0.0f, 0.0f, 0.4f, 1.0f);
    std::vector<std::pair<int, Object*>> m_SavedManagers;
};

// Mesh renderers drew nothing on the OpenGL device: meshes never reached device buffers, mesh nodes had
// no draw function, and the device bound no program, uniforms or vertex streams.
TEST_F(SceneDrawGLTest, OverlappingCubesAndAHalfTransparentQuadDrawWithTheirColours)
{
    Shader* unlit = LoadShader(SampleScene::MakeUnlitColorShader());
    Shader* transparent = LoadShader(SampleScene::MakeTransparentColorShader());
    ASSERT_TRUE(unlit != nullptr && transparent != nullptr);
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());
    Mesh* quad = Keep(SampleScene::MakeQuadMesh());
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f, 0.5f);
    // The red cube is nearer and covers the left of the green one; the quad lies in front of both on
    // the right half of the view.
    MakeRenderer(cube, MakeMaterial(unlit, red), Vector3f(-0.5f, 0, 0), Quaternionf::identity());
    MakeRenderer(cube, MakeMaterial(unlit, green), Vector3f(0.5f, 0, 1.0f), Quaternionf::identity());
    MakeRenderer(quad, MakeMaterial(transparent, white), Vector3f(1.0f, 0, -1.5f), Quaternionf::identity(), 1.0f);
    Camera& camera = MakeSceneCamera();
    const std::vector<uint8_t> pixels = RenderAndRead(camera);

    // World x = -0.5 at the red cube's face (z = -0.5) lies at about pixel 32 - 0.5 / (4.5 tan 30) * 32.
    auto column = [](float x, float z) { return int(32.0f + x / ((z + 5.0f) * std::tan(0.5236f)) * 32.0f); };
    const SceneRGB background = Bytes(m_Background);
    EXPECT_TRUE(Near(At(pixels, column(-0.6f, -0.5f), 32), Bytes(red), 0)) << "the nearer cube";
    EXPECT_TRUE(Near(At(pixels, column(0.25f, 0.5f), 32), Bytes(green), 0)) << "the farther cube's visible part";
    // Half white over the green cube, and over the background beside it.
    EXPECT_TRUE(Near(At(pixels, column(0.6f, -1.5f), 32), {128, 255, 128}, 1)) << "the quad over the green cube";
    EXPECT_TRUE(Near(At(pixels, column(1.4f, -1.5f), 32), {128, 128, 179}, 1)) << "the quad over the background";
    EXPECT_TRUE(Near(At(pixels, 2, 2), background, 0)) << "the background";
    EXPECT_TRUE(Near(At(pixels, 32, 60), background, 0)) << "the background above the cubes";
}

// The lit textured shader with no light and a flat white ambient draws its texture as it is.
TEST_F(SceneDrawGLTest, ATexturedCubeShowsItsCheckerCellsWhereTheyLie)
{
    Shader* lit = LoadShader(SampleScene::MakeLitTexturedShader());
    ASSERT_NE(nullptr, lit);
    const ColorRGBA32 first(230, 40, 20, 255), second(20, 60, 210, 255);
    Texture2D* checker = Keep(SampleScene::MakeTextureFromPng(SampleScene::MakeCheckerPng(4, 2, first, second)));
    ASSERT_NE(nullptr, checker);
    Material* material = MakeMaterial(lit, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetTexture("_MainTex", checker);
    MakeRenderer(Keep(SampleScene::MakeCubeMesh()), material, Vector3f(0, 0, 0), Quaternionf::identity(), 2.0f);
    SetFlatAmbient(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const std::vector<uint8_t> pixels = RenderAndRead(MakeSceneCamera());

    // The face towards the camera (z = -1, 4 units away) spans about pixels 12 to 51; texture
    // coordinates run right and up across it, the first cell at the bottom left.
    const struct
    {
        int x, y;
        ColorRGBA32 want;
    } probes[] = {{20, 20, first}, {43, 43, first}, {43, 20, second}, {20, 43, second}};
    for (const auto& p : probes)
        EXPECT_TRUE(Near(At(pixels, p.x, p.y), {p.want.r, p.want.g, p.want.b}, 1)) << p.x << "," << p.y;
    EXPECT_TRUE(Near(At(pixels, 4, 4), Bytes(m_Background), 0));
}

// The forward loop never sent the object's SH to the base pass, so lit objects showed no ambient. A
// directional light from -x lights the cube face turned towards it by the cosine of the angle and
// leaves the face turned away with the ambient alone, as it is without any light.
TEST_F(SceneDrawGLTest, ADirectionalLightBrightensTheFaceTowardsItAndLeavesTheOtherAmbient)
{
    Shader* lit = LoadShader(SampleScene::MakeLitTexturedShader());
    ASSERT_NE(nullptr, lit);
    Material* material = MakeMaterial(lit, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    MeshRenderer& cube =
        MakeRenderer(Keep(SampleScene::MakeCubeMesh()), material, Vector3f(0, 0, 0), Quaternionf::identity(), 2.0f);
    // Turned by 45 degrees about y: the camera sees a face turned towards -x and one towards +x.
    cube.GetGameObject().QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0, 45, 0));
    SetFlatAmbient(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    Camera& camera = MakeSceneCamera();
    const std::vector<uint8_t> ambientOnly = RenderAndRead(camera);

    // The light's forward axis turned to +x: it shines from -x.
    MakeDirectionalLight(Vector3f(0, 90, 0), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), "Sun");
    const std::vector<uint8_t> lit0 = RenderAndRead(camera);

    const SceneRGB towards = At(lit0, 22, 32), away = At(lit0, 42, 32);
    const SceneRGB towardsAmbient = At(ambientOnly, 22, 32), awayAmbient = At(ambientOnly, 42, 32);
    // The linear value of a grey of 0.5, about 0.214 of white.
    EXPECT_TRUE(Near(towardsAmbient, {55, 55, 55}, 2)) << "the ambient alone";
    EXPECT_TRUE(Near(awayAmbient, {55, 55, 55}, 2)) << "the ambient alone";
    EXPECT_TRUE(Near(away, awayAmbient, 1)) << "the face turned away keeps the ambient alone";
    // cos 45 of a white light on a white surface adds about 180 to each channel (or saturates).
    const int added = std::min(255, towardsAmbient.r + 180);
    EXPECT_TRUE(Near(towards, {added, std::min(255, towardsAmbient.g + 180), std::min(255, towardsAmbient.b + 180)}, 3))
        << "the face towards the light";
}

// A second directional light draws through the additive pass: it adds its diffuse share to the face
// it faces (blended one to one over the base pass) and nothing to the face the first light lights.
TEST_F(SceneDrawGLTest, ASecondDirectionalLightAddsItsShareThroughTheAdditivePass)
{
    Shader* lit = LoadShader(SampleScene::MakeLitTexturedShader());
    ASSERT_NE(nullptr, lit);
    MeshRenderer& cube =
        MakeRenderer(Keep(SampleScene::MakeCubeMesh()), MakeMaterial(lit, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)),
                     Vector3f(0, 0, 0), Quaternionf::identity(), 2.0f);
    cube.GetGameObject().QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0, 45, 0));
    SetFlatAmbient(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    SetPixelLightCount(2);
    // The brighter light is the main one and lights the face towards -x; the dimmer red one shines
    // from +x onto the other face.
    MakeDirectionalLight(Vector3f(0, 90, 0), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), "Main");
    MakeDirectionalLight(Vector3f(0, -90, 0), ColorRGBAf(0.5f, 0.0f, 0.0f, 1.0f), "Second");
    const std::vector<uint8_t> pixels = RenderAndRead(MakeSceneCamera());
    EXPECT_TRUE(Near(At(pixels, 22, 32), {180, 180, 180}, 3)) << "the main light's face";
    // 0.5 red at cos 45: about 90 red.
    EXPECT_TRUE(Near(At(pixels, 42, 32), {90, 0, 0}, 3)) << "the second light's face";
}

// Each sample shader read back from its stored bytes and written again draws the very pixels the
// first reading draws, from a shader object of its own.
TEST_F(SceneDrawGLTest, ASampleShaderWrittenAgainFromItsReadBackDrawsTheSamePixels)
{
    SetFlatAmbient(ColorRGBAf(0.3f, 0.3f, 0.3f, 1.0f));
    MakeDirectionalLight(Vector3f(30, 60, 0), ColorRGBAf(1.0f, 0.9f, 0.8f, 1.0f), "Sun");
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());
    Camera& camera = MakeSceneCamera();
    for (SampleScene::StoredShader (*make)() :
         {&SampleScene::MakeUnlitColorShader, &SampleScene::MakeTransparentColorShader,
          &SampleScene::MakeLitTexturedShader})
    {
        SampleScene::StoredShader stored = make();
        const std::vector<uint8_t> first = SampleScene::WriteStoredShader(stored);
        SampleScene::StoredShader back;
        BlockedBytes blocks(first);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        back.Transfer(reader);
        std::vector<std::vector<uint8_t>> drawn;
        for (const std::vector<uint8_t>& bytes : {first, SampleScene::WriteStoredShader(back)})
        {
            Shader* shader = Keep(SampleScene::LoadStoredShader(bytes));
            ASSERT_TRUE(shader != nullptr && shader->IsSupported()) << stored.m_Name.c_str();
            MeshRenderer& renderer = MakeRenderer(cube, MakeMaterial(shader, ColorRGBAf(0.2f, 0.6f, 0.9f, 0.7f)),
                                                  Vector3f(0, 0, 0), Quaternionf::identity(), 2.0f);
            renderer.GetGameObject().QueryComponentTransform()->SetLocalEulerAngles(Vector3f(20, 35, 0));
            drawn.push_back(RenderAndRead(camera));
            renderer.GetGameObject().Deactivate(kNormalDeactivate);
        }
        EXPECT_NE(At(drawn[0], 32, 32).b, Bytes(m_Background).b) << stored.m_Name.c_str() << " draws the cube";
        EXPECT_TRUE(drawn[0] == drawn[1]) << stored.m_Name.c_str();
    }
}
} // namespace

namespace
{
// The depth stored at a texel of the bound depth target.
float ReadShadowMapDepth(int x, int y)
{
    float depth = -1.0f;
    gGL.glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// A mesh node drawn on its own after its mesh was destroyed that frame: the node's counted references
// keep the device buffers, so it covers exactly the pixels the camera's own draw covered.
// A drawn mesh's buffers are in flight until the frame's fence: a write to them in the same frame
// must not land under the GPU, so the draw stamps them with the frame it was recorded in.
TEST_F(SceneDrawGLTest, TheBuffersADrawReadsAreStampedWithItsFrame)
{
    Shader* unlit = LoadShader(SampleScene::MakeUnlitColorShader());
    ASSERT_NE(nullptr, unlit);
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());
    MakeRenderer(cube, MakeMaterial(unlit, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)), Vector3f(0, 0, 0),
                 Quaternionf::identity());
    BufferManagerGLES& manager = *GetBufferManagerGLES();
    for (int frame = 0; frame < 2; ++frame)
        manager.AdvanceFrame(); // the upload's frame is not the draw's
    const std::vector<uint8_t> pixels = RenderAndRead(MakeSceneCamera());
    ASSERT_TRUE(Near(At(pixels, 32, 32), {255, 0, 0}, 0)) << "the cube was drawn";
    const SharedMeshRenderingData& data = cube->GetSharedMeshRenderingData();
    const DataBufferGLES* vertices = GetDataBufferGLES(data.m_VertexStreams[0].buffer);
    const DataBufferGLES* indices = GetDataBufferGLES(data.m_IndexBuffer);
    ASSERT_NE(nullptr, vertices);
    ASSERT_NE(nullptr, indices);
    EXPECT_EQ(manager.GetFrame(), vertices->GetRenderFrame());
    EXPECT_EQ(manager.GetFrame(), indices->GetRenderFrame());
    EXPECT_TRUE(vertices->UpdateCausesStall()) << "a write now would wait for the GPU: it goes elsewhere";
}

TEST_F(SceneDrawGLTest, AMeshNodeDrawsTheSamePixelsAfterItsMeshIsDestroyed)
{
    Shader* unlit = LoadShader(SampleScene::MakeUnlitColorShader());
    ASSERT_NE(nullptr, unlit);
    Mesh* cube = SampleScene::MakeCubeMesh();
    ASSERT_NE(nullptr, cube);
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    Material* material = MakeMaterial(unlit, red);
    MeshRenderer& renderer = MakeRenderer(cube, material, Vector3f(0.3f, -0.2f, 0), Quaternionf::identity());
    Camera& camera = MakeSceneCamera();
    // The camera's draw, which also leaves its matrices set.
    const std::vector<uint8_t> drawn = RenderAndRead(camera);
    ASSERT_TRUE(Near(At(drawn, 34, 30), Bytes(red), 0));
    ASSERT_TRUE(Near(At(drawn, 2, 2), Bytes(m_Background), 0));

    RenderNodeQueue queue(kMemTempAlloc);
    BaseRenderer* renderers[] = {&renderer};
    AddRenderersToRenderNodeQueue(renderers, 1, queue);
    ASSERT_EQ(1u, queue.GetNodeCount());
    DestroySingleObject(cube);
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());

    GfxDevice& device = GetGfxDevice();
    const float background[4] = {m_Background.r, m_Background.g, m_Background.b, m_Background.a};
    device.Clear(7, background, 1.0F, 0);
    const ChannelAssigns* channels = material->SetPassSlow(0, m_Pass);
    ASSERT_NE(nullptr, channels);
    const RenderNode& node = queue.GetNode(0);
    device.SetWorldMatrixAndType(node.rendererData.m_TransformInfo.worldMatrix,
                                 TransformType(node.rendererData.m_TransformInfo.transformType));
    ASSERT_NE(nullptr, node.renderCallback);
    node.renderCallback(queue, 0, *channels, 0);
    std::vector<uint8_t> alone(drawn.size());
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, kSceneSize, kSceneSize, alone.data()));
    queue.Cleanup();
    EXPECT_TRUE(alone == drawn) << "the node's pixels differ from the camera's draw";
}
} // namespace

// A spot light shines along +z past a unit cube onto a plane behind it that casts no shadow: the
// spot's map holds the depth of the cube's face as the spot's projection gives it where the cube
// covers it, and the cleared 1 in a corner beyond it.
TEST_F(SceneDrawGLTest, ASpotLightsShadowMapHoldsTheCubesDepthFromTheSpotsProjection)
{
    Shader* caster = LoadShader(SampleScene::MakeShadowCasterColorShader());
    Shader* unlit = LoadShader(SampleScene::MakeUnlitColorShader());
    ASSERT_TRUE(caster != nullptr && unlit != nullptr);
    InstallShadowMapServices();
    SetShadowQuality(4);

    // The camera at z = -5 looks along +z at the plane at z = 2; the cube sits between the plane
    // and a spot at (1.5, 0, -3) that shines along +z.
    const SpotOverCube scene =
        MakeSpotOverCube(MakeMaterial(caster, ColorRGBAf(1, 0, 0, 1)), MakeMaterial(unlit, ColorRGBAf(1, 1, 1, 1)));
    MeshRenderer& plane = *scene.plane;
    Camera& camera = MakeSceneCamera();
    Renderer::UpdateAllRenderersInternal(true);
    CullResults results;
    camera.Cull(results, 0);
    ASSERT_EQ(results.activeLights.lights.size(), 1u);
    const ActiveLight& active = results.activeLights.lights[0];
    ASSERT_GE(active.shadowedLightIndex, 0) << "the spot is a shadowed light of the cull";
    ShadowMapJobHeader* header =
        PrepareShadowMaps(results, active, MinMaxAABB(Vector3f(-4, -4, 1.9f), Vector3f(4, 4, 2.1f)));
    ASSERT_NE(header, nullptr);
    RenderTexture* map = RenderShadowMaps(*header, m_Pass);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(header->casters.size(), 1u) << "the cube, not the plane";
    RenderTexture::SetActive(map);
    // The texel whose ray from the light meets the cube's front face at (0, 0, -0.5).
    Vector3f expected;
    header->worldToShadow[0].PerspectiveMultiplyPoint3(Vector3f(0, 0, -0.5f), expected);
    const int size = map->GetWidth();
    const int tx = int(expected.x * float(size)), ty = int(expected.y * float(size));
    EXPECT_NEAR(ReadShadowMapDepth(tx, ty), expected.z, 1e-3f) << tx << "," << ty << " of " << size;
    EXPECT_FLOAT_EQ(ReadShadowMapDepth(size - 1, size - 1), 1.0f) << "a corner beyond the cube";
    const int litPixel = 60, litTexel = litPixel * size / kSceneSize;
    ASSERT_FLOAT_EQ(ReadShadowMapDepth(litTexel, litTexel), 1.0f) << "the lit probe lies beyond the cube";
    RenderTexture::SetActive(nullptr);

    // A receiver that compares a depth between the cube's and the cleared 1 against the map at each
    // pixel (the view spans the map) reads 0 behind the cube and 1 beyond it. It read 0 everywhere,
    // with no size, on the OpenGL device.
    scene.spot->GetGameObject().Deactivate(kNormalDeactivate);
    scene.cube->GetGameObject().Deactivate(kNormalDeactivate);
    Shader* receiver = LoadShader(SampleScene::MakeShadowReceiverShader());
    ASSERT_NE(receiver, nullptr);
    Material* compare = MakeMaterial(receiver, ColorRGBAf(0.5f * (expected.z + 1.0f), 0, 0, 1));
    compare->SetTexture("_ShadowMapTexture", map);
    plane.SetMaterial(compare, 0);
    const std::vector<uint8_t> pixels = RenderAndRead(camera);
    const int sx = tx * kSceneSize / size, sy = ty * kSceneSize / size;
    EXPECT_TRUE(Near(At(pixels, sx, sy), {0, 255, 0}, 1)) << "behind the cube, at " << sx << "," << sy;
    EXPECT_TRUE(Near(At(pixels, litPixel, litPixel), {255, 255, 0}, 1)) << "beyond the cube";
    GetRenderBufferManager().ReleaseTempBuffer(map);
    ReleaseShadowMapJobHeader(header);
}

// A spot light shadowed by a cube darkens the lit plane behind it through the forward loop's
// additive pass: the camera render culls the casters, renders the spot's map and hands it, with its
// matrix and the light's shadow strength, to the plane's pass. With strength 0 the shadow costs
// nothing; with strength 0.75 the pixel in the cube's shadow keeps a quarter of that light and a
// pixel beside the shadow all of it.
TEST_F(SceneDrawGLTest, ASpotLightsShadowDarkensTheLitPlaneByItsStrengthThroughTheForwardLoop)
{
    // As in the map test; the cube's shadow falls on the plane from x = -2.5 to -0.5, left of where
    // the camera sees the cube itself.
    SpotOverCube scene;
    ASSERT_TRUE(MakeLitSpotOverCube(scene));
    Light& spot = *scene.spot;
    Camera& camera = MakeSceneCamera();

    // Pixel 17 of the middle row sees the plane at x = -1.8 (in the shadow), pixel 46 at x = 1.8.
    const int shadowed = 17, beside = 46, row = 32;
    spot.GetWritableLightData().m_Shadows.m_Strength = 0.0f;
    const std::vector<uint8_t> unshadowed = RenderAndRead(camera);
    spot.GetWritableLightData().m_Shadows.m_Strength = 0.75f;
    const std::vector<uint8_t> pixels = RenderAndRead(camera);

    const SceneRGB full = At(unshadowed, shadowed, row), fullBeside = At(unshadowed, beside, row);
    ASSERT_GT(full.r, 150) << "the spot lights the plane where the shadow will fall";
    ASSERT_GT(fullBeside.r, 150) << "and beside it";
    EXPECT_TRUE(Near(At(pixels, shadowed, row), {full.r / 4, full.g / 4, full.b / 4}, 3)) << "in the cube's shadow";
    EXPECT_TRUE(Near(At(pixels, beside, row), fullBeside, 1)) << "beside the shadow";
    EXPECT_TRUE(Near(At(pixels, 32, row), {255, 0, 0}, 0)) << "the cube itself";
}

// A point light's shadow reached no receiver: the lit shadowed shader's additive pass only knew a
// spot's 2D map. A hard-shadowed point light at (1.5, 0, -3) and a unit cube at (0, 0.5, 0)
// between it and the plane at z = 2: the cube's shadow, read from the light's cube map by the
// direction from the light, falls on the plane at x = -2.5 to 0.07 and y = 0 to 2 (above the
// middle row, left of the cube); with strength 0.75 it keeps a quarter of the light there, and the
// plane below the middle row and right of the cube stays fully lit.
TEST_F(SceneDrawGLTest, APointLightsShadowFallsWhereTheCubeHidesThePlaneFromTheLight)
{
    SpotOverCube scene;
    ASSERT_TRUE(MakeLitPointOverRaisedCube(scene));
    Light& point = *scene.spot;
    Camera& camera = MakeSceneCamera();

    // The plane at (-1.8, 1) in the shadow, (-1.8, -1) mirrored below it, (1.8, 1) right of it.
    const struct
    {
        int x, y;
        bool shadowed;
    } probes[] = {{17, 40, true}, {17, 24, false}, {46, 40, false}};
    point.GetWritableLightData().m_Shadows.m_Strength = 0.0f;
    const std::vector<uint8_t> unshadowed = RenderAndRead(camera);
    point.GetWritableLightData().m_Shadows.m_Strength = 0.75f;
    const std::vector<uint8_t> pixels = RenderAndRead(camera);
    for (const auto& p : probes)
    {
        const SceneRGB full = At(unshadowed, p.x, p.y);
        ASSERT_GT(full.r, 150) << "the point light lights the plane at " << p.x << "," << p.y;
        const SceneRGB want = p.shadowed ? SceneRGB{full.r / 4, full.g / 4, full.b / 4} : full;
        EXPECT_TRUE(Near(At(pixels, p.x, p.y), want, 3))
            << p.x << "," << p.y << (p.shadowed ? " in" : " out of") << " the cube's shadow";
    }
}

// A light without shadows drew through the receiver's shadowed variant, which sampled whatever map
// a shadowed light had left bound. A blue unshadowed point light beside the red shadowed one adds
// its full share in the red light's shadow too.
TEST_F(SceneDrawGLTest, AnUnshadowedLightBesideAShadowedPointLightAddsItsFullShareInTheShadow)
{
    SpotOverCube scene;
    ASSERT_TRUE(MakeLitPointOverRaisedCube(scene));
    Light& red = *scene.spot;
    red.SetColor(ColorRGBAf(1, 0, 0, 1));
    GameObject& go = CreateGameObject("Unshadowed", "Transform", "Light", nullptr);
    m_GameObjects.push_back(&go);
    go.SetSupportedMessagesDirty();
    go.QueryComponentTransform()->SetPosition(Vector3f(-1.5f, 1.0f, -3.0f));
    Light& blue = *go.QueryComponent<Light>();
    blue.SetLightType(kLightPoint);
    blue.SetRange(20.0f);
    blue.SetColor(ColorRGBAf(0, 0, 0.9f, 1));
    blue.SetIntensity(1.0f);
    Camera& camera = MakeSceneCamera();

    const int x = 17, y = 40; // the plane at (-1.8, 1), in the red light's shadow
    red.GetWritableLightData().m_Shadows.m_Strength = 0.0f;
    const SceneRGB full = At(RenderAndRead(camera), x, y);
    red.GetWritableLightData().m_Shadows.m_Strength = 0.75f;
    const SceneRGB shadowed = At(RenderAndRead(camera), x, y);
    ASSERT_GT(full.r, 150) << "the red light reaches the probe";
    ASSERT_GT(full.b, 150) << "the blue light reaches the probe";
    EXPECT_NEAR(shadowed.r, full.r / 4, 3) << "the red light's shadow";
    EXPECT_NEAR(shadowed.b, full.b, 1) << "the blue light's share";
}

namespace
{
// A projector pass: "_Color" where the projector's texture space (the built-in projector matrix of
// the object) lies inside 0..1, nothing elsewhere; depth tested equal-or-less over the geometry.
const char* const kProjectorPaintGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 tavlo_Projector;\n"
    "in vec4 in_POSITION0;\n"
    "out vec4 projected;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; projected = tavlo_Projector * in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "in vec4 projected;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "  vec2 uv = projected.xy / projected.w;\n"
    "  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;\n"
    "  SV_Target0 = _Color;\n"
    "}\n"
    "#endif\n";

SampleScene::StoredShader MakeProjectorPaintShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Test/Projector Paint";
    stored.parsed.m_Name = "Test/Projector Paint";
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Color", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    Lumivex::SerializedSubShader subShader;
    Lumivex::SerializedPass pass = SampleScene::GlslPass(0, 1, nullptr);
    pass.m_State.zWrite = Lumivex::SerializedShaderFloatValue(0.0f);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kProjectorPaintGlsl),
                                                                    SampleScene::GlslBlob("")}));
    return stored;
}
} // namespace

// An orthographic projector 2 units square in front of a lit plane paints it red inside its
// frustum; the rest of the plane keeps its lit colour, the background stays.
TEST_F(SceneDrawGLTest, AProjectorPaintsThePlaneInsideItsFrustumOnly)
{
    SetFlatAmbient(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    Shader* lit = LoadShader(SampleScene::MakeLitTexturedShader());
    Shader* paint = LoadShader(MakeProjectorPaintShader());
    ASSERT_NE(nullptr, lit);
    ASSERT_NE(nullptr, paint);
    MakeRenderer(Keep(SampleScene::MakeQuadMesh()), MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1)), Vector3f(0, 0, 2),
                 Quaternionf::identity(), 4.0f);
    const std::vector<uint8_t> before = RenderAndRead(MakeSceneCamera());
    const SceneRGB plane = At(before, kSceneSize / 2, kSceneSize / 2);
    EXPECT_FALSE(Near(plane, Bytes(m_Background), 8)) << "the plane shows";

    GameObject& go = CreateGameObject("Projector", "Transform", "Projector", nullptr);
    m_GameObjects.push_back(&go);
    go.QueryComponentTransform()->SetPosition(Vector3f(0, 0, -3));
    Projector& projector = *go.QueryComponent<Projector>();
    projector.m_Orthographic = true;
    projector.m_OrthographicSize = 0.5f;
    projector.m_NearClipPlane = 0.1f;
    projector.m_FarClipPlane = 20.0f;
    projector.m_Material = MakeMaterial(paint, ColorRGBAf(1, 0, 0, 1));
    projector.AddToManager();
    const std::vector<uint8_t> after = RenderAndRead(MakeSceneCamera());
    // The plane at distance 7 spans 4 of the view's 8.08 units; the projector the middle 1.
    const int c = kSceneSize / 2;
    EXPECT_TRUE(Near(At(after, c, c), SceneRGB{255, 0, 0}, 2)) << "inside the frustum";
    EXPECT_TRUE(Near(At(after, c - 2, c + 2), SceneRGB{255, 0, 0}, 2)) << "inside the frustum";
    EXPECT_TRUE(Near(At(after, c + 12, c), plane, 2)) << "on the plane beside the frustum";
    EXPECT_TRUE(Near(At(after, c, c - 12), plane, 2)) << "on the plane below the frustum";
    EXPECT_TRUE(Near(At(after, 2, 2), Bytes(m_Background), 2)) << "background";
    projector.SetEnabled(false);
    EXPECT_TRUE(Near(At(RenderAndRead(MakeSceneCamera()), c, c), plane, 2)) << "a disabled projector paints nothing";
}
