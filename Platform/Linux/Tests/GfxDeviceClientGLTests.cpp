// The OpenGL device over Xvfb's software renderer behind a client, with a render thread and without,
// against the device driven directly: one scripted frame reads back the same pixels. Skipped
// without Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
constexpr int kClientGLSize = 64;

// What one mode's frame read back: the render texture, then the back buffer.
struct ClientGLFrame
{
    bool created = false;
    bool capturedTexture = false;
    bool capturedBackBuffer = false;
    std::vector<uint8_t> texturePixels = std::vector<uint8_t>(kClientGLSize * kClientGLSize * 4, 0);
    std::vector<uint8_t> backBufferPixels = std::vector<uint8_t>(kClientGLSize * kClientGLSize * 4, 0);
};

class GfxDeviceClientGLTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        RuntimeStartupTest::SetUp();
        m_Started = true;
        if (Tavlo::Type::FindTypeByName("RenderTexture") == nullptr || TypeOf<RenderTexture>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        m_SavedCaps = GetGraphicsCaps();
        std::string reason;
        ASSERT_TRUE(m_Server.Start(128, 128, false, &reason)) << reason;
        ASSERT_TRUE(OpenGLTestWindow(m_Server, "Client", kClientGLSize, kClientGLSize, m_Display, m_Visual, m_Window));
        CreateMasterGraphicsContext(12, m_Display, m_Window);
        ASSERT_TRUE(IsMasterGraphicsContextValid());
        GraphicsContextHandle main = CreateGraphicsContext(GetMasterContextLevel(), m_Display, m_Window, true);
        ASSERT_NE(nullptr, main);
        SetMainGraphicsContext(main);
        ASSERT_TRUE(ActivateMainContextGL());
    }
    void TearDown() override
    {
        if (!m_Started)
            return;
        if (IsGfxDevice())
            DestroyGfxDevice();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        ActivateMainContextGL();
        DestroyMainContextGL();
        CleanupMasterContext();
        SetMainGraphicsContext(nullptr);
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
        CloseGLTestDisplay(m_Display, m_Visual);
        GetGraphicsCaps() = m_SavedCaps;
        g_GraphicsCapsGLES = GraphicsCapsGLES();
        RuntimeStartupTest::TearDown();
    }

    // Makes the device in the given creation mode, runs the frame and takes the device down again.
    void RunFrame(uint32_t flags, ClientGLFrame& frame)
    {
        GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLCore, flags);
        ASSERT_NE(nullptr, device);
        SetGfxDevice(device);
        RenderTextureMap::Initialize();
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(kClientGLSize);
        texture->SetHeight(kClientGLSize);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->SetDepthFormat(kDepthFormat24);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);

        const float grey[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        frame.created = RenderTexture::SetActive(texture);
        device->SetViewport(RectInt(0, 0, kClientGLSize, kClientGLSize));
        device->Clear(7, grey, 1.0f, 0);
        // A scissored clear leaves the rest of the target alone.
        device->SetScissorRect(RectInt(8, 16, 20, 10));
        device->Clear(1, red, 1.0f, 0);
        device->DisableScissor();
        // A texture upload large enough to be streamed through the ring in chunks.
        std::vector<uint8_t> pixels(1024 * 768 * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 13);
        const TextureID uploaded = device->CreateTextureID();
        device->UploadTexture2D(uploaded, 2, pixels.data(), int(pixels.size()), 1024, 768, 4, 1, 0, 0, 0);
        frame.capturedTexture =
            device->CaptureScreenshot(0, 0, kClientGLSize, kClientGLSize, frame.texturePixels.data());

        RenderTexture::SetActive(nullptr);
        device->SetViewport(RectInt(0, 0, kClientGLSize, kClientGLSize));
        device->Clear(7, green, 1.0f, 0);
        device->SetScissorRect(RectInt(30, 2, 12, 40));
        device->Clear(1, grey, 1.0f, 0);
        device->DisableScissor();
        frame.capturedBackBuffer =
            device->CaptureScreenshot(0, 0, kClientGLSize, kClientGLSize, frame.backBufferPixels.data());
        device->DeleteTexture(uploaded);
        DestroySingleObject(texture);
        device->FinishRendering();
        RenderTextureMap::Cleanup();
        DestroyGfxDevice();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        ActivateMainContextGL();
    }

    GraphicsCaps m_SavedCaps;
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    XVisualInfo* m_Visual = nullptr;
    Window m_Window = 0;
    bool m_Started = false;
};

// Runs fn on another thread with a generous bound: a wait on the render thread that never ends
// stops the program instead of hanging the run.
void ClientGLRunBounded(const std::function<void()>& fn)
{
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread watchdog(
        [&done]
        {
            if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
            {
                fprintf(stderr, "a frame on the GL device did not end\n");
                abort();
            }
        });
    task();
    watchdog.join();
}

TEST_F(GfxDeviceClientGLTest, AFrameReadsBackTheSamePixelsDirectThroughAClientAndOnARenderThread)
{
    struct Mode
    {
        const char* name;
        uint32_t flags;
        ClientGLFrame frame;
    };
    Mode modes[] = {
        {"direct", kGfxCreateDeviceDirect, {}}, {"client", 0, {}}, {"render thread", kGfxCreateDeviceThreaded, {}}};
    for (Mode& mode : modes)
    {
        SCOPED_TRACE(mode.name);
        LogCapture log;
        ClientGLRunBounded([&] { RunFrame(mode.flags, mode.frame); });
        EXPECT_TRUE(mode.frame.created);
        EXPECT_TRUE(mode.frame.capturedTexture);
        EXPECT_TRUE(mode.frame.capturedBackBuffer);
        EXPECT_EQ(std::string::npos, log.Text().find("could not be made current")) << log.Text();
    }
    // The direct frame itself is the scripted one: grey with a red patch, green with a grey band.
    const ClientGLFrame& direct = modes[0].frame;
    const auto at = [](const std::vector<uint8_t>& pixels, int x, int y)
    { return &pixels[(size_t(y) * kClientGLSize + size_t(x)) * 4]; };
    EXPECT_EQ(51, at(direct.texturePixels, 2, 2)[0]);
    EXPECT_EQ(255, at(direct.texturePixels, 10, 20)[0]);
    EXPECT_EQ(0, at(direct.texturePixels, 10, 20)[1]);
    EXPECT_EQ(255, at(direct.backBufferPixels, 2, 2)[1]);
    EXPECT_EQ(153, at(direct.backBufferPixels, 35, 20)[2]);
    for (size_t i = 1; i < sizeof(modes) / sizeof(modes[0]); ++i)
    {
        SCOPED_TRACE(modes[i].name);
        EXPECT_TRUE(modes[i].frame.texturePixels == direct.texturePixels);
        EXPECT_TRUE(modes[i].frame.backBufferPixels == direct.backBufferPixels);
    }
}
// What the render thread's GL context holds when a marker callback runs there.
struct RenderThreadContextState
{
    bool ran = false;
    GLint vertexArray = 0;
    bool isVertexArray = false;
};
RenderThreadContextState s_RenderThreadContext;

void ReadRenderThreadContext(int)
{
    s_RenderThreadContext.ran = true;
    gGL.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s_RenderThreadContext.vertexArray);
    s_RenderThreadContext.isVertexArray =
        s_RenderThreadContext.vertexArray != 0 && gGL.glIsVertexArray(GLuint(s_RenderThreadContext.vertexArray));
}

// The window's context, not the master, is current when the device is made: the render thread draws
// in the window's context, so the device's records (its vertex array above all, without which a core
// context refuses every draw) must be that context's, not the master's.
TEST_F(GfxDeviceClientGLTest, TheRenderThreadUsesTheRecordsOfTheContextItRendersWith)
{
    ClientGLRunBounded(
        [&]
        {
            GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLCore, kGfxCreateDeviceThreaded);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            s_RenderThreadContext = RenderThreadContextState();
            device->InsertCustomMarkerCallback(&ReadRenderThreadContext, 1);
            device->FinishRendering();
            DestroyGfxDevice();
            SetGfxThreadingMode(kGfxThreadingModeDirect);
            ActivateMainContextGL();
        });
    ASSERT_TRUE(s_RenderThreadContext.ran);
    EXPECT_NE(0, s_RenderThreadContext.vertexArray);
    EXPECT_TRUE(s_RenderThreadContext.isVertexArray);
}
} // namespace
