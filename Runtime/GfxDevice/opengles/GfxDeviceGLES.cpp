#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GL/gl.h>

#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DisplayManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"
#include "Runtime/Player/Plugins.h"

namespace
{
enum
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4
};
} // namespace

GfxDeviceGLES::GfxDeviceGLES()
{
    m_Renderer = kGfxRendererOpenGLCore;
    m_BackBufferColorGLES.colorSurface = true;
    m_BackBufferColorGLES.backBuffer = true;
    m_BackBufferDepthGLES.backBuffer = true;
    m_BackBufferColor = RenderSurfaceHandle(&m_BackBufferColorGLES);
    m_BackBufferDepth = RenderSurfaceHandle(&m_BackBufferDepthGLES);
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // Plug-ins heard of the device only when it started.
    if (m_Level != 0)
        PluginsSetGraphicsDevice(nullptr, m_Renderer, kTavloGfxDeviceEventShutdown);
    if (!gGL.IsLoaded())
        return;
    ReleaseBufferManagerGLES();
    for (const auto& entry : m_Framebuffers)
        gGL.DeleteFramebuffer(entry.second);
}

bool GfxDeviceGLES::Init(int level)
{
    if (level < kGfxLevelCore32 || level > kGfxLevelCore45)
        return false;
    // The device starts on the master context, which the platform made from its window.
    if (!ContextGLES::Create(level) || !ContextGLES::IsValid())
        return false;
    if (!ActivateMasterContextGL())
        return false;
    gGL.Load(level);
    if (!gGL.IsLoaded())
        return false;
    const char* version = gGL.GetString(GL_VERSION);
    if (version[0] == '\0')
        return false; // no current context
    if (!gGL.Init(level))
        return false;
    m_Level = level;
    // GL has no device object to hand over: plug-ins use the current context.
    PluginsSetGraphicsDevice(nullptr, m_Renderer, kTavloGfxDeviceEventInitialize);
    return true;
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    uint32_t mask = 0;
    if (clearFlags & kClearColor)
        mask |= GL_COLOR_BUFFER_BIT;
    if (clearFlags & kClearDepth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (clearFlags & kClearStencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (mask != 0)
        gGL.Clear(mask, color, depth, int(stencil));
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    gGL.Viewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::PresentFrame()
{
    ContextGLES::Present();
    // Activated secondary displays swap too; drawing then goes on in the main context.
    if (m_DisplayManager != nullptr)
        m_DisplayManager->Present(*this);
}

DisplayManagerGLES& GfxDeviceGLES::GetDisplayManager()
{
    if (m_DisplayManager == nullptr)
    {
        m_DisplayManager = std::make_unique<DisplayManagerGLES>();
        m_DisplayManager->Initialize();
    }
    return *m_DisplayManager;
}

bool GfxDeviceGLES::ActivateDisplay(uint32_t index)
{
    return GetDisplayManager().Activate(index);
}

void GfxDeviceGLES::FinishRendering()
{
    gGL.Submit(kGLSubmitFinish);
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    gGL.BindFramebuffer(kGLFramebufferRead, m_ActiveFramebuffer);
    gGL.ReadPixels(left, bottom, width, height, rgba32);
    return true;
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    if (context == m_ActiveContext)
        return;
    // Framebuffer objects belong to the context that made them: the new context makes its own.
    m_ActiveContext = context;
    m_Framebuffers.clear();
    m_ActiveFramebuffer = 0;
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool colorSurface)
{
    void* memory = TAVLO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceGLES), alignof(RenderSurfaceGLES));
    RenderSurfaceGLES* surface = new (memory) RenderSurfaceGLES();
    surface->colorSurface = colorSurface;
    return surface;
}

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    gles->format = format;
    gles->buffer = gGL.CreateRenderbuffer(surface->samples, format, surface->width, surface->height);
    return gles->buffer != 0;
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    gles->buffer = gGL.CreateDepthRenderbuffer(surface->samples, surface->width, surface->height);
    return gles->buffer != 0;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    ForgetFramebuffersOf(gles->buffer);
    gGL.DeleteRenderbuffer(gles->buffer);
    gles->buffer = 0;
}

void GfxDeviceGLES::ForgetFramebuffersOf(uint32_t buffer)
{
    if (buffer == 0)
        return;
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (it->first.first == buffer || it->first.second == buffer)
        {
            if (m_ActiveFramebuffer == it->second)
            {
                m_ActiveFramebuffer = 0;
                gGL.BindFramebuffer(kGLFramebufferDraw, 0);
                gGL.BindFramebuffer(kGLFramebufferRead, 0);
            }
            gGL.DeleteFramebuffer(it->second);
            it = m_Framebuffers.erase(it);
        }
        else
            ++it;
    }
}

uint32_t GfxDeviceGLES::FramebufferFor(uint32_t colorBuffer, uint32_t depthBuffer)
{
    if (colorBuffer == 0 && depthBuffer == 0)
        return 0;
    const auto key = std::make_pair(colorBuffer, depthBuffer);
    const auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second;
    const uint32_t framebuffer = gGL.CreateFramebuffer(colorBuffer, depthBuffer);
    if (framebuffer != 0)
        m_Framebuffers[key] = framebuffer;
    return framebuffer;
}

uint32_t GfxDeviceGLES::GetBackBufferFramebuffer()
{
    return FramebufferFor(m_BackBufferColorGLES.buffer, m_BackBufferDepthGLES.buffer);
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    return index == 0 && m_ActiveColorGLES.IsValid() ? m_ActiveColorGLES : m_BackBufferColor;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepthGLES.IsValid() ? m_ActiveDepthGLES : m_BackBufferDepth;
}

void GfxDeviceGLES::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    RenderSurfaceBase* color = setup.color[0].object;
    RenderSurfaceBase* depth = setup.depth.object;
    uint32_t framebuffer = 0;
    if (color == nullptr || color->backBuffer)
    {
        m_ActiveColorGLES = RenderSurfaceHandle();
        m_ActiveDepthGLES = RenderSurfaceHandle();
        framebuffer = GetBackBufferFramebuffer();
    }
    else
    {
        m_ActiveColorGLES = setup.color[0];
        m_ActiveDepthGLES = setup.depth;
        framebuffer =
            FramebufferFor(static_cast<RenderSurfaceGLES*>(color)->buffer,
                           depth != nullptr && !depth->backBuffer ? static_cast<RenderSurfaceGLES*>(depth)->buffer : 0);
    }
    m_ActiveFramebuffer = framebuffer;
    gGL.BindFramebuffer(kGLFramebufferDraw, framebuffer);
    gGL.BindFramebuffer(kGLFramebufferRead, framebuffer);
}

void GfxDeviceAdvanceFrameGLES()
{
    if (IsGfxDevice())
        GetGfxDevice().ResetFrameStats();
    // Buffers drawn this frame become reusable once the GPU is past it.
    if (gGL.IsLoaded())
        GetBufferManagerGLES()->AdvanceFrame();
}
