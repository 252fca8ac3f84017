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
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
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
    // The device's own buffers go back to the manager while this device can still delete them.
    CleanupSharedBuffers();
    ReleaseBufferManagerGLES();
    m_Contexts.reset();
    gGL.StopCaching();
    // The framebuffer objects die with their contexts.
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
    m_ActiveContext = context;
    // Framebuffer objects belong to the context that made them: each context keeps its own.
    const gl::ContextHandle handle = gGL.IsLoaded() ? gl::GetCurrentContext() : gl::kInvalidContext;
    if (handle == gl::kInvalidContext)
    {
        if (m_Framebuffers != nullptr)
            m_Framebuffers->Invalidate();
        m_ActiveFramebuffer = 0;
        return;
    }
    if (m_Contexts == nullptr)
        m_Contexts = std::make_unique<GfxContextGLES>();
    m_Contexts->MakeCurrent(gGL, handle);
    GfxFramebufferGLES& framebuffers = Framebuffers();
    framebuffers.ActiveContextChanged();
    m_ActiveFramebuffer = framebuffers.GetCurrentFramebufferName().name;
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool colorSurface)
{
    void* memory = TAVLO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceGLES), alignof(RenderSurfaceGLES));
    RenderSurfaceGLES* surface = new (memory) RenderSurfaceGLES();
    surface->colorSurface = colorSurface;
    return surface;
}

namespace
{
enum
{
    kSurfaceCreateSRGB = 4
};

bool HasStorage(const RenderSurfaceGLES& surface)
{
    const GLESTexture* record = TextureIdMapGLES_Query(TextureID(surface.textureID));
    return surface.buffer != 0 || (record != nullptr && record->texture != 0) || gles::IsDummySurface(&surface);
}
} // namespace

bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    const int colorSpace = (surface->createFlags & kSurfaceCreateSRGB) != 0 ? 1 : 0;
    gles::CreateColorRenderSurface(&gGL, gles, gGL.Translate().GetFormatRT(format, colorSpace));
    return HasStorage(*gles);
}

bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    gles::CreateDepthRenderSurface(&gGL, gles, gGL.Translate().GetFormatDepth(depthFormat));
    return HasStorage(*gles);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(surface);
    if (m_ActiveColorGLES.object == surface || m_ActiveDepthGLES.object == surface)
    {
        m_ActiveColorGLES = RenderSurfaceHandle();
        m_ActiveDepthGLES = RenderSurfaceHandle();
    }
    Framebuffers().ReleaseFramebuffer(gles, m_Contexts.get());
    m_ActiveFramebuffer = Framebuffers().GetCurrentFramebufferName().name;
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID source)
{
    gles::AliasRenderSurface(static_cast<RenderSurfaceGLES*>(surface), source);
}

GfxFramebufferGLES& GfxDeviceGLES::Framebuffers()
{
    if (m_Contexts != nullptr && m_Contexts->GetCurrent() != nullptr)
    {
        GfxFramebufferGLES& framebuffers = m_Contexts->GetCurrent()->GetFramebuffer();
        if (!framebuffers.HasDefaultFramebuffer())
            GetBackBufferFramebuffer(framebuffers);
        return framebuffers;
    }
    if (m_Framebuffers == nullptr)
    {
        m_Framebuffers = std::make_unique<GfxFramebufferGLES>(gGL);
        GetBackBufferFramebuffer(*m_Framebuffers);
    }
    return *m_Framebuffers;
}

GfxRenderTargetSetup GfxDeviceGLES::BackBufferSetup()
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(&m_BackBufferColorGLES);
    setup.depth = RenderSurfaceHandle(&m_BackBufferDepthGLES);
    setup.colorCount = 1;
    return setup;
}

uint32_t GfxDeviceGLES::GetBackBufferFramebuffer()
{
    return GetBackBufferFramebuffer(Framebuffers());
}

uint32_t GfxDeviceGLES::GetBackBufferFramebuffer(GfxFramebufferGLES& framebuffers)
{
    // The window's framebuffer unless offscreen surfaces stand in for the back buffer.
    const bool offscreen = m_BackBufferColorGLES.buffer != 0 || m_BackBufferColorGLES.textureID != 0;
    const GfxRenderTargetSetup setup = BackBufferSetup();
    const gl::Handle framebuffer = offscreen ? framebuffers.GetFramebufferName(setup) : gl::Handle{};
    framebuffers.SetupDefaultFramebuffer(setup, framebuffer);
    return framebuffer.name;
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

void GfxDeviceGLES::BindPendingFramebuffer()
{
    GfxFramebufferGLES& framebuffers = Framebuffers();
    framebuffers.Prepare();
    m_ActiveFramebuffer = framebuffers.GetCurrentFramebufferName().name;
    const RectInt applied = framebuffers.GetAppliedViewport();
    if (applied.width > 0 && applied.height > 0)
        m_Viewport = applied;
    gGL.BindFramebuffer(kGLFramebufferDraw, m_ActiveFramebuffer);
    gGL.BindFramebuffer(kGLFramebufferRead, m_ActiveFramebuffer);
}

void GfxDeviceGLES::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    RenderSurfaceBase* color = setup.color[0].object;
    if (color == nullptr || color->backBuffer)
    {
        m_ActiveColorGLES = RenderSurfaceHandle();
        m_ActiveDepthGLES = RenderSurfaceHandle();
        GetBackBufferFramebuffer();
        Framebuffers().Activate(BackBufferSetup());
    }
    else
    {
        m_ActiveColorGLES = setup.color[0];
        m_ActiveDepthGLES = setup.depth;
        GfxRenderTargetSetup target = setup;
        // A back-buffer depth surface under a render texture means no depth.
        if (target.depth.object != nullptr && target.depth.object->backBuffer)
            target.depth = RenderSurfaceHandle();
        Framebuffers().Activate(target);
    }
    // The device draws right after it sets its targets: bind now rather than at the next draw.
    BindPendingFramebuffer();
}

void GfxDeviceAdvanceFrameGLES()
{
    if (IsGfxDevice())
        GetGfxDevice().ResetFrameStats();
    // Buffers drawn this frame become reusable once the GPU is past it.
    if (gGL.IsLoaded())
        GetBufferManagerGLES()->AdvanceFrame();
}
