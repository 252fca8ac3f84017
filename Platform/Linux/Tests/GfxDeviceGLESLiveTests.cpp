#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Support/LogCapture.h"

#include "Platform/Linux/Tests/GfxDeviceGLESLiveFixture.h"

namespace
{
TEST_F(GfxDeviceGLESLiveTest, RenderTexturesClearReadBackAndFallBackWhenDestroyed)
{
    GfxDevice& device = *m_Device;
    // Taking the context through the shell makes it the device's: its own framebuffers, and the
    // wrapper's state cache trusted from here on.
    ASSERT_TRUE(ActivateMainContextGL());
    ASSERT_TRUE(gGL.IsCaching());
    const TextureID colorID = device.CreateTextureID();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(colorID, 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(TextureID(), 16, 16, 1, 2, 2, 0);
    ASSERT_EQ(0u, color.object->createFlags & kSurfaceCreateFailedPlatform);
    ASSERT_EQ(0u, depth.object->createFlags & kSurfaceCreateFailedPlatform);
    const GLESTexture* record = TextureIdMapGLES_Query(colorID);
    ASSERT_NE(nullptr, record);
    const uint32_t textureName = record->texture;
    EXPECT_EQ(GL_TRUE, glIsTexture(textureName));

    device.SetRenderTargets(Targets(color, depth));
    EXPECT_NE(0u, m_Device->GetActiveFramebuffer());
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    device.Clear(7, colour, 1.0f, 0);
    std::vector<uint8_t> pixels(16 * 16 * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 16, 16, pixels.data()));
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        ASSERT_EQ(51, pixels[i]) << "pixel " << i / 4;
        ASSERT_EQ(102, pixels[i + 1]);
        ASSERT_EQ(153, pixels[i + 2]);
        ASSERT_EQ(255, pixels[i + 3]);
    }

    // An alias shares the texture until the second destroy.
    RenderSurfaceBase* alias = device.AliasRenderSurface(device.CreateTextureID(), color.object);
    ASSERT_NE(nullptr, alias);
    LogCapture log;
    device.DestroyRenderSurface(color);
    EXPECT_EQ("RenderTexture warning: Destroying active render texture. Switching to main context.",
              log.Lines().empty() ? std::string() : log.Lines()[0].text.substr(0, 83));
    EXPECT_EQ(0u, m_Device->GetActiveFramebuffer());
    GLint bound = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(0, bound);
    EXPECT_EQ(GL_TRUE, glIsTexture(textureName));
    RenderSurfaceHandle aliasHandle(alias);
    device.DestroyRenderSurface(aliasHandle);
    EXPECT_EQ(GL_FALSE, glIsTexture(textureName));
    device.DestroyRenderSurface(depth);
}

// A render texture's mip chain is made from what was rendered: automatically once another target is
// set, or when asked for; a lower level reads back the cleared colour.
TEST_F(GfxDeviceGLESLiveTest, MipChainsFollowTheRenderedLevel)
{
    GfxDevice& device = *m_Device;
    ASSERT_TRUE(ActivateMainContextGL());
    for (bool automatic : {true, false})
    {
        SCOPED_TRACE(automatic ? "automatic" : "asked for");
        const TextureID colorID = device.CreateTextureID();
        const uint32_t flags = kSurfaceHasMipmaps | (automatic ? kSurfaceAutoMipmaps : 0u);
        RenderSurfaceHandle color = device.CreateRenderColorSurface(colorID, 16, 16, 1, 1, 2, 0, flags);
        ASSERT_EQ(0u, color.object->createFlags & kSurfaceCreateFailedPlatform);
        const GLESTexture* record = TextureIdMapGLES_Query(colorID);
        ASSERT_NE(nullptr, record);
        ASSERT_GE(record->mipCount, 3);
        const GLuint texture = record->texture;

        device.SetRenderTargets(Targets(color, RenderSurfaceHandle()));
        const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        device.Clear(1, colour, 1.0f, 0);
        device.SetRenderTargets(Targets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
        if (!automatic)
            device.GenerateRenderSurfaceMips(color.object);
        device.FinishRendering();

        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, texture);
        std::vector<uint8_t> level2(4 * 4 * 4, 0);
        glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2.data());
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        for (size_t i = 0; i < level2.size(); i += 4)
        {
            ASSERT_EQ(51, level2[i]) << "texel " << i / 4;
            ASSERT_EQ(102, level2[i + 1]);
            ASSERT_EQ(153, level2[i + 2]);
        }
        device.DestroyRenderSurface(color);
    }
}

TEST_F(GfxDeviceGLESLiveTest, APartialWriteOfADrawnBufferKeepsEveryOtherByte)
{
    // A partial write swapped the drawn buffer for another and lost every byte outside the write.
    for (bool mapped : {true, false})
    {
        SCOPED_TRACE(mapped ? "mapped" : "shadow copy");
        const bool couldMap = g_GraphicsCapsGLES.hasMapBufferRange;
        ASSERT_TRUE(couldMap);
        g_GraphicsCapsGLES.hasMapBufferRange = mapped;
        GfxBuffer* buffer = m_Device->CreateVertexBuffer();
        VertexBufferGLES* gles = dynamic_cast<VertexBufferGLES*>(buffer);
        ASSERT_NE(nullptr, gles);
        std::vector<uint8_t> pattern(1024);
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = uint8_t(i * 13 + 5);
        m_Device->UpdateBuffer(buffer, 1, 0, pattern.size(), pattern.data(), 0);
        gles->GetDataBuffer()->RecordRender(); // drawn this frame
        uint8_t* write = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 256, 64));
        ASSERT_NE(nullptr, write);
        memset(write, 0xAB, 64);
        m_Device->EndBufferWrite(buffer, 64);

        std::vector<uint8_t> contents(pattern.size());
        gGL.BindReadBuffer(gles->GetDataBuffer()->GetBuffer());
        gGL.glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(contents.size()), contents.data());
        for (size_t i = 0; i < contents.size(); ++i)
            ASSERT_EQ(i >= 256 && i < 320 ? 0xAB : pattern[i], contents[i]) << "byte " << i;
        m_Device->DeleteBuffer(buffer);
        g_GraphicsCapsGLES.hasMapBufferRange = couldMap;
    }
}
TEST_F(GfxDeviceGLESLiveTest, ADrawnBufferReturnsToThePoolOnceItsFenceSignals)
{
    ASSERT_TRUE(g_GraphicsCapsGLES.hasSyncObjects);
    BufferManagerGLES manager(gGL);
    DataBufferGLES* buffer = manager.AcquireBuffer(64, DataBufferGLES::kUsageDynamicVertex, true);
    buffer->RecordRender();
    manager.ReleaseBuffer(buffer);
    ASSERT_EQ(1u, manager.GetPendingCount());
    manager.AdvanceFrame(); // the fence of the frame that drew it
    // Once the GPU has finished, the next frame finds the fence signalled; never more than a few.
    gGL.glFinish();
    for (int frame = 0; frame < 8 && manager.GetPendingCount() != 0; ++frame)
        manager.AdvanceFrame();
    EXPECT_EQ(0u, manager.GetPendingCount());
    EXPECT_LE(4u, manager.GetCompletedFrame());
    EXPECT_EQ(buffer, manager.AcquireBuffer(64, DataBufferGLES::kUsageDynamicVertex, false));
    manager.ReleaseBuffer(buffer);
}
// Display 0 was refused as a display target, which a threaded device logged every frame: it has no
// window of its own among the displays. It is the player window, drawn through the main context.
TEST_F(GfxDeviceGLESLiveTest, DisplayZeroIsThePlayerWindowDrawnThroughTheMainContext)
{
    EXPECT_TRUE(m_Device->SetDisplayTarget(0));
    EXPECT_EQ(gl::GetContextHandle(GetGraphicsContextGL(GetMainGraphicsContext())), gl::GetCurrentContext());
    // A display that was never activated stays refused.
    EXPECT_FALSE(m_Device->SetDisplayTarget(1));
}
} // namespace
