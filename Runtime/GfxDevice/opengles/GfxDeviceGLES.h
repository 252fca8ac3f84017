#pragma once
// The OpenGL device. This form clears, sets viewports, makes offscreen render surfaces as GL
// framebuffers, renders into them or the window, reads pixels back and presents through the
// platform context; drawing of meshes and shaders is not in it yet and is accepted without
// effect, like the null device does. Thread rules as any device.
#include <map>
#include <memory>
#include <utility>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

class DisplayManagerGLES;
class GfxFramebufferGLES;
class GfxContextGLES;

class GfxDeviceGLES : public NullGfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Makes the master context current, loads the GL entry points and fills the caps; false when
    // there is no master context or the level is not a core level.
    bool Init(int level);
    int GetDeviceLevel() const override { return m_Level; }

    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void PresentFrame() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    void SetActiveContext(void* context) override;
    // A listed, available secondary display gets its own fullscreen window and context.
    bool ActivateDisplay(uint32_t index) override;
    DisplayManagerGLES& GetDisplayManager();

    // Vertex and index buffers on the GL buffer manager (the null device's until GL is loaded).
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    intptr_t GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    intptr_t GetNativeIndexBufferPointer(GfxBuffer* buffer) override;

    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    size_t RenderSurfaceStructMemorySize(bool) override { return sizeof(RenderSurfaceGLES); }
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;

    // The framebuffer that drawing goes to now (0: the window's).
    uint32_t GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    // The framebuffer of the back buffer (0 unless offscreen surfaces stand in for it).
    uint32_t GetBackBufferFramebuffer();

protected:
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID source) override;

private:
    GfxFramebufferGLES& Framebuffers();
    GfxRenderTargetSetup BackBufferSetup();
    uint32_t GetBackBufferFramebuffer(GfxFramebufferGLES& framebuffers);
    // Binds what the framebuffer cache has pending, as the device's draw and read framebuffer.
    void BindPendingFramebuffer();

    int m_Level = 0;
    void* m_ActiveContext = nullptr;
    RectInt m_Viewport;
    uint32_t m_ActiveFramebuffer = 0;
    RenderSurfaceGLES m_BackBufferColorGLES;
    RenderSurfaceGLES m_BackBufferDepthGLES;
    RenderSurfaceHandle m_ActiveColorGLES;
    RenderSurfaceHandle m_ActiveDepthGLES;
    // Before any context is made current through the device, one manager serves.
    std::unique_ptr<GfxFramebufferGLES> m_Framebuffers;
    std::unique_ptr<GfxContextGLES> m_Contexts;
    std::unique_ptr<DisplayManagerGLES> m_DisplayManager;
};

// Made by the platform for renderer 8, 11 or 17; null when the device cannot start.
GfxDevice* CreateGLESGfxDevice(int renderer);
// The end-of-frame step after a swap.
void GfxDeviceAdvanceFrameGLES();
