// A render texture on the OpenGL device over Xvfb's software renderer: activated, cleared and read
// back through the device. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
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
// Builds a real OpenGL core device on a virtual X display and checks that a render texture keeps
// its own pixels through clears, target switches and release. SetUp works from the outside in: X
// server, window, master context, main context, device, then the render texture map. The active
// render texture is shared state that decides which target Clear and CaptureScreenshot work on, so
// the test switches it before each step. TearDown also has to cope with a set-up that stopped part
// way.
class RenderTextureGLTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        // Skipping comes before the base set-up, so m_Started stays false; gtest still calls
        // TearDown after a skip, and it then returns at once.
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        RuntimeStartupTest::SetUp();
        m_Started = true;
        // Types are registered for the whole process, so an earlier test may have done this
        // already.
        if (Tavlo::Type::FindTypeByName("RenderTexture") == nullptr || TypeOf<RenderTexture>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        m_SavedCaps = GetGraphicsCaps();
        std::string reason;
        // A failed ASSERT leaves only SetUp: gtest drops the test body but still runs TearDown.
        ASSERT_TRUE(m_Server.Start(128, 128, false, &reason)) << reason;
        ASSERT_TRUE(OpenGLTestWindow(m_Server, "RT", 64, 64, m_Display, m_Visual, m_Window));
        CreateMasterGraphicsContext(12, m_Display, m_Window);
        ASSERT_TRUE(IsMasterGraphicsContextValid());
        GraphicsContextHandle main = CreateGraphicsContext(GetMasterContextLevel(), m_Display, m_Window, true);
        ASSERT_NE(nullptr, main);
        SetMainGraphicsContext(main);
        // GL calls need a current context on the calling thread, so this precedes creating the
        // device.
        ASSERT_TRUE(ActivateMainContextGL());
        GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
        ASSERT_NE(nullptr, device);
        SetGfxDevice(device);
        // Remembers whether the map was already up, so that TearDown cleans up only what this
        // fixture started.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
    }
    void TearDown() override
    {
        if (!m_Started)
            return;
        if (IsGfxDevice())
            RenderTexture::SetActive(nullptr);
        // The textures go while the device and the render texture map still exist.
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        DestroyMainContextGL();
        CleanupMasterContext();
        SetMainGraphicsContext(nullptr);
        if (IsGfxDevice())
            DestroyGfxDevice();
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
        CloseGLTestDisplay(m_Display, m_Visual);
        // The caps are global; without this, later tests would see those of a destroyed device.
        GetGraphicsCaps() = m_SavedCaps;
        g_GraphicsCapsGLES = GraphicsCapsGLES();
        RuntimeStartupTest::TearDown();
    }

    // Constructed with the fixture, so it also holds what SetUp logged, for the failure messages.
    LogCapture m_SetUpLog;
    GraphicsCaps m_SavedCaps;
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    XVisualInfo* m_Visual = nullptr;
    Window m_Window = 0;
    bool m_Started = false;
    bool m_StartedMap = false;
    std::vector<RenderTexture*> m_Textures;
};

TEST_F(RenderTextureGLTest, ClearedTextureReadsBackItsColour)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Handed to the fixture before the first ASSERT, so a failing test still destroys it.
    m_Textures.push_back(texture);
    texture->Reset();
    texture->SetWidth(64);
    texture->SetHeight(64);
    texture->SetColorFormat(kRTFormatARGB32);
    texture->SetDepthFormat(kDepthFormat24);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(RenderTexture::SetActive(texture)) << m_SetUpLog.Text();
    ASSERT_TRUE(texture->IsCreated()) << m_SetUpLog.Text();
    EXPECT_EQ(RenderTexture::GetActive(), texture);

    GfxDevice& device = GetGfxDevice();
    // Each channel is a whole byte when scaled: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153.
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    device.Clear(1, color, 1.0f, 0);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        ASSERT_EQ(pixels[i], 51) << i;
        ASSERT_EQ(pixels[i + 1], 102) << i;
        ASSERT_EQ(pixels[i + 2], 153) << i;
        ASSERT_EQ(pixels[i + 3], 255) << i;
    }

    // The back buffer is a target of its own: clearing it leaves the texture's pixels.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(1, red, 1.0f, 0);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    EXPECT_EQ(pixels[0], 51);
    // Byte 16382 of 16384 is the last pixel's blue, which the red clear would have turned to 0.
    EXPECT_EQ(pixels[64 * 64 * 4 - 2], 153);

    // Releasing the active texture says so and leaves the back buffer active.
    {
        LogCapture log;
        texture->Release();
        EXPECT_NE(log.Text().find("Releasing render texture that is set to be RenderTexture.active!"),
                  std::string::npos);
    }
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // Activating the released texture must succeed again; deactivating it first then makes the
    // second release silent.
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    RenderTexture::SetActive(nullptr);
    LogCapture log;
    texture->Release();
    EXPECT_EQ(log.Count(), 0u) << log.Text();
    EXPECT_FALSE(texture->IsCreated());
}
} // namespace
