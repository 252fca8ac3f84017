#pragma once
// Camera tests on the real OpenGL core device of a private Xvfb server: the fixture starts the
// server and the device on a window, keeps the objects a test makes until just before the device
// goes, and puts back the caps, the shared pass context, the job system and the graphics-job hook
// it changed. A test fixture calls StartGL first in its SetUp (returning when the test is skipped
// or failed) and ends its own TearDown with GLCameraFixture::TearDown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

class GLCameraFixture : public CameraFixture
{
protected:
    struct GLOptions
    {
        const char* title = "GL";
        int windowSize = 32;  // square, also the cameras' screen size
        int serverSize = 128; // the Xvfb screen's side
        bool jobs = false;    // a job system of the test's own when none runs
        // As the graphics start-up does: the built-in textures materials without one sample.
        bool builtinTextures = false;
        bool ownPassContext = false; // the shared pass context is the fixture's m_Pass
        bool threaded = false;       // the device records for a render thread
    };

    void StartGL(const GLOptions& options)
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        CameraFixture::SetUp();
        m_Started = true;
        m_WindowSize = options.windowSize;
        CameraTesting::s_ScreenWidth = options.windowSize;
        CameraTesting::s_ScreenHeight = options.windowSize;
        m_SavedCaps = GetGraphicsCaps();
        m_OwnJobs = options.jobs && !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        std::string reason;
        ASSERT_TRUE(m_Server.Start(options.serverSize, options.serverSize, false, &reason)) << reason;
        ASSERT_TRUE(m_GL.Start(m_Server, options.title, options.windowSize, options.windowSize, options.threaded));
        if (options.builtinTextures)
        {
            builtintex::GenerateBuiltinTextures();
            builtintex::ReinitBuiltinTextures();
        }
        if (options.ownPassContext)
        {
            m_SavedPass = g_SharedPassContext;
            g_SharedPassContext = &m_Pass;
            m_OwnPassContext = true;
        }
        // Chunks of an earlier test's frame are stale.
        DynamicVBO::NextFrame();
    }
    void TearDown() override
    {
        if (!m_Started)
            return;
        if (m_OwnPassContext)
            g_SharedPassContext = m_SavedPass;
        if (m_OwnGraphicsSettings)
            SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_SavedGraphicsSettings);
        // Renderers, cameras, materials, shaders, meshes and textures go while the device that
        // drew them is there.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        Renderer::UpdateAllRenderersInternal(true);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        GetGfxDevice().EndGeometryJobFrame();
        DynamicVBO::NextFrame();
        ImageFilters::ReleaseBlitBuffers();
        m_GL.Release();
        if (m_OwnJobs)
            DestroyJobSystem();
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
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
    // A forward-rendering camera at (0, 0, -5) looking along +z, 60 degrees, clearing to dark blue.
    Camera& MakeForwardCamera()
    {
        Camera& camera = MakeCamera();
        TransformOf(camera).SetPosition(Vector3f(0, 0, -5));
        camera.SetClearFlags(kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0F, 0.0F, 0.4F, 1.0F));
        camera.SetFov(60.0F);
        camera.SetNear(0.3F);
        camera.SetFar(100.0F);
        camera.SetRenderingPath(kRenderPathForward);
        return camera;
    }
    // A point light of intensity 1.
    Light& MakePointLight(const Vector3f& position, float range, const ColorRGBAf& colour)
    {
        GameObject& go = CreateGameObject("Point", "Transform", "Light", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        go.QueryComponentTransform()->SetPosition(position);
        Light& light = *go.QueryComponent<Light>();
        light.SetLightType(kLightPoint);
        light.SetRange(range);
        light.SetColor(colour);
        light.SetIntensity(1.0F);
        return light;
    }
    // A mesh drawn with one material at a position, scaled evenly, on a layer.
    MeshRenderer& MakeRenderer(Mesh* mesh, Material* material, const Vector3f& position, float scale, int layer = 0)
    {
        GameObject& go = CreateGameObject("Drawn", "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        go.SetLayer(layer);
        Transform& transform = *go.QueryComponentTransform();
        transform.SetPosition(position);
        transform.SetLocalScale(Vector3f(scale, scale, scale));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(mesh);
        renderer.SetMaterial(material, 0);
        return renderer;
    }
    // Culls and renders the camera, logging nothing.
    void CullAndRender(Camera& camera)
    {
        Renderer::UpdateAllRenderersInternal(true);
        CullResults results;
        camera.Cull(results, 0);
        EXPECT_TRUE(results.culled);
        LogCapture log;
        camera.Render(results, m_Pass, kRenderFlagSetRenderTarget);
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }
    // Renders the camera into the cleared window and reads the window back (bottom row first).
    std::vector<uint8_t> RenderAndRead(Camera& camera)
    {
        GfxDevice& device = GetGfxDevice();
        const float black[4] = {0, 0, 0, 1};
        device.Clear(7, black, 1.0F, 0);
        CullAndRender(camera);
        RenderTexture::SetActive(nullptr);
        std::vector<uint8_t> pixels(size_t(m_WindowSize) * size_t(m_WindowSize) * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, m_WindowSize, m_WindowSize, pixels.data()));
        return pixels;
    }
    // Graphics settings of the test's own (reset) in place of the context's until the test ends,
    // for built-in shaders the test sets.
    GraphicsSettings& UseOwnGraphicsSettings()
    {
        GraphicsSettings* settings = Keep(static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemDefault, kCreateObjectDefault)));
        settings->Reset();
        if (!m_OwnGraphicsSettings)
            m_SavedGraphicsSettings = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_OwnGraphicsSettings = true;
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, settings);
        return *settings;
    }
    // The stored shader loaded and kept; a failure when this GL cannot run it.
    Shader* LoadShader(SampleScene::StoredShader stored)
    {
        Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        EXPECT_TRUE(shader != nullptr && shader->IsSupported()) << stored.m_Name.c_str();
        return shader != nullptr && shader->IsSupported() ? shader : nullptr;
    }
    // A kept material of the stored shader; null (and a failure) when the shader cannot run.
    Material* MakeMaterial(SampleScene::StoredShader stored)
    {
        Shader* shader = LoadShader(std::move(stored));
        return shader != nullptr ? Keep(Material::CreateMaterial(*shader, 0)) : nullptr;
    }

    bool m_Started = false;
    int m_WindowSize = 0;
    GraphicsCaps m_SavedCaps;
    XvfbServer m_Server;
    GLTestDevice m_GL;
    ShaderPassContext m_Pass;
    std::vector<Object*> m_Objects;

private:
    bool m_OwnJobs = false;
    bool m_OwnPassContext = false;
    ShaderPassContext* m_SavedPass = nullptr;
    bool m_OwnGraphicsSettings = false;
    Object* m_SavedGraphicsSettings = nullptr;
};
