// Scenes drawn for real on the OpenGL device over Xvfb's software renderer: mesh renderers with
// materials on stored GLSL shaders, through a camera render and the forward loop, read back at fixed
// pixels. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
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

class SceneDrawGLTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        CameraFixture::SetUp();
        m_Started = true;
        CameraTesting::s_ScreenWidth = kSceneSize;
        CameraTesting::s_ScreenHeight = kSceneSize;
        m_SavedCaps = GetGraphicsCaps();
        std::string reason;
        ASSERT_TRUE(m_Server.Start(128, 128, false, &reason)) << reason;
        ASSERT_TRUE(OpenGLTestWindow(m_Server, "Scene", kSceneSize, kSceneSize, m_Display, m_Visual, m_Window));
        CreateMasterGraphicsContext(12, m_Display, m_Window);
        ASSERT_TRUE(IsMasterGraphicsContextValid());
        GraphicsContextHandle main = CreateGraphicsContext(GetMasterContextLevel(), m_Display, m_Window, true);
        ASSERT_NE(nullptr, main);
        SetMainGraphicsContext(main);
        ASSERT_TRUE(ActivateMainContextGL());
        m_SavedDevice = GetUncheckedGfxDevice();
        GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
        ASSERT_NE(nullptr, device);
        SetGfxDevice(device);
        m_OwnDevice = true;
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        m_SavedPass = g_SharedPassContext;
        g_SharedPassContext = &m_Pass;
    }
    void TearDown() override
    {
        if (!m_Started)
            return;
        g_SharedPassContext = m_SavedPass;
        // Renderers, materials, shaders, meshes and textures go while the device that drew them is there.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        Renderer::UpdateAllRenderersInternal(true);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        m_Objects.clear();
        if (m_OwnDevice)
        {
            RenderTexture::SetActive(nullptr);
            if (m_StartedMap)
                RenderTextureMap::Cleanup();
            DestroyMainContextGL();
            CleanupMasterContext();
            SetMainGraphicsContext(nullptr);
            DestroyGfxDevice();
            SetGfxDevice(m_SavedDevice);
        }
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
        CloseGLTestDisplay(m_Display, m_Visual);
        GetGraphicsCaps() = m_SavedCaps;
        g_GraphicsCapsGLES = GraphicsCapsGLES();
        CameraFixture::TearDown();
    }

    template<class T>
    T* Keep(T* object)
    {
        EXPECT_NE(nullptr, object);
        if (object != nullptr)
            m_Objects.push_back(object);
        return object;
    }
    Shader* LoadShader(SampleScene::StoredShader stored)
    {
        Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        EXPECT_TRUE(shader != nullptr && shader->IsSupported()) << stored.m_Name.c_str();
        return shader;
    }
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
        return camera;
    }
    // Renders the camera into the window, logging nothing, and reads the window back (bottom row first).
    std::vector<uint8_t> RenderAndRead(Camera& camera)
    {
        Renderer::UpdateAllRenderersInternal(true);
        GfxDevice& device = GetGfxDevice();
        const float black[4] = {0, 0, 0, 1};
        device.Clear(7, black, 1.0F, 0);
        CullResults results;
        camera.Cull(results, 0);
        EXPECT_TRUE(results.culled);
        {
            LogCapture log;
            camera.Render(results, m_Pass, kRenderFlagSetRenderTarget);
            EXPECT_EQ(0u, log.Count()) << log.Text();
        }
        RenderTexture::SetActive(nullptr);
        std::vector<uint8_t> pixels(kSceneSize * kSceneSize * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, kSceneSize, kSceneSize, pixels.data()));
        return pixels;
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
    GraphicsCaps m_SavedCaps;
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    XVisualInfo* m_Visual = nullptr;
    Window m_Window = 0;
    GfxDevice* m_SavedDevice = nullptr;
    ShaderPassContext m_Pass;
    ShaderPassContext* m_SavedPass = nullptr;
    std::vector<Object*> m_Objects;
    bool m_Started = false;
    bool m_OwnDevice = false;
    bool m_StartedMap = false;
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
} // namespace
