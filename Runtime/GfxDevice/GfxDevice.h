#pragma once
// The graphics device: the one interface through which the engine draws. A backend derives from
// it (through GfxThreadableDevice when the render thread may drive it) and the engine holds one
// main device (GfxDeviceSetup.h). Called from the thread that owns the device.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// What the immediate-mode vertices between ImmediateBegin and ImmediateEnd make.
enum GfxPrimitiveType : int
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2, // four vertices a quad
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

struct GfxFrameStats
{
    int drawCalls = 0;
    int batches = 0;
    int triangles = 0;
    int vertices = 0;
};

class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }

    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable) = 0;

    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(int mode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;

    virtual void SetBackfaceMode(bool backface) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;

    virtual GpuProgram* CreateGpuProgram(int shaderImplType, const void* source, size_t size) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program) = 0;
    virtual bool IsShaderActive(int shaderType) const = 0;

    virtual GfxBuffer* CreateIndexBuffer() = 0;
    virtual GfxBuffer* CreateVertexBuffer() = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, int mode, int label, size_t size, const void* data,
                              uint32_t flags) = 0;
    // Null when the buffer has no memory to write into: the caller skips the write.
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;

    // The render targets in use; a colour index without a stored surface answers the back buffer's.
    void SetRenderTargets(const GfxRenderTargetSetup& setup) { SetRenderTargetsImpl(setup); }
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual size_t RenderSurfaceStructMemorySize(bool colorSurface) = 0;
    RenderSurfaceHandle GetBackBufferColorSurface() const { return m_BackBufferColor; }
    RenderSurfaceHandle GetBackBufferDepthSurface() const { return m_BackBufferDepth; }

    // Offscreen surfaces (the base allocates the description, the backend the GPU side); null when
    // the backend cannot make one. Destroying a back-buffer surface does nothing.
    virtual RenderSurfaceHandle CreateRenderColorSurface(uint32_t textureID, int width, int height, int samples,
                                                         int depth, int dimension, int format, uint32_t createFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(uint32_t textureID, int width, int height, int samples,
                                                         int dimension, int depthFormat, uint32_t createFlags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& handle);
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    // A new surface of the same kind holding a copy of the description (no GPU object of its own).
    RenderSurfaceBase* CloneRenderSurface(const RenderSurfaceBase* surface);
    // Copies the descriptions into the device's own back-buffer surfaces, which stay back buffers.
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The window's back buffer is resized (bytes per pixel of each buffer, samples).
    virtual void SetBackBufferSize(int width, int height, int colorBytes, int depthBytes, int stencilBytes,
                                   int samples);
    int GetBackBufferWidth() const { return m_BackBufferWidth; }
    int GetBackBufferHeight() const { return m_BackBufferHeight; }

    // A device on its own thread hands its GL ownership to the calling thread and back; a device
    // driven from one thread has nothing to hand over.
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}
    // The platform made another GL context current; the GL devices follow it.
    virtual void SetActiveContext(void* context) { (void)context; }
    // Shows the device on a secondary display; false when the backend has none.
    virtual bool ActivateDisplay(int index)
    {
        (void)index;
        return false;
    }

    virtual int GetPresentMode() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    bool IsInsideFrame() const { return m_InsideFrame; }
    virtual void PresentFrame() = 0;
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void FinishRendering() = 0;
    // Display, stereo, threaded-job and dynamic-buffer frame steps: nothing for a single-threaded
    // device with one display, no stereo and no dynamic buffers.
    virtual void SetDisplayTarget(int) {}
    virtual void SetStereoTarget(int) {}
    virtual void EndGeometryJobFrame() {}
    virtual void EndAsyncJobFrame() {}
    virtual bool IsPureThreaded() const { return false; }
    virtual bool PureThreadedWorkMayRunIntoNextFrame() const { return false; }
    virtual void SwapDynamicVBOBuffers(uint32_t) {}

    // Immediate-mode drawing: the colour and texture coordinate in effect when a vertex is given
    // belong to it; ImmediateEnd draws what was given with the channel binding of ImmediateBegin.
    // A device that cannot draw accepts the calls and draws nothing.
    virtual void ImmediateVertex(float x, float y, float z)
    {
        (void)x;
        (void)y;
        (void)z;
    }
    virtual void ImmediateColor(float r, float g, float b, float a)
    {
        (void)r;
        (void)g;
        (void)b;
        (void)a;
    }
    // The coordinate for every texture unit.
    virtual void ImmediateTexCoordAll(float x, float y, float z)
    {
        (void)x;
        (void)y;
        (void)z;
    }
    virtual void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
    {
        (void)type;
        (void)channels;
    }
    virtual void ImmediateEnd() {}

    // Writes the pixels of the given area into the caller's buffer; true on success.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;

    void InvalidateState();
    // Around each plug-in render event: the device hands its state to the plug-in and takes it back.
    virtual void BeforePluginRender() {}
    virtual void AfterPluginRender() {}
    // The backend's own device object that plug-ins receive; null for the null device.
    virtual void* GetNativeGfxDevice() { return nullptr; }
    // A plug-in event in the device's command order: the identifier goes to every native plug-in's
    // render-event entry point. The callback form calls one plug-in function with the identifier
    // inside the plug-in rendering bracket.
    virtual void InsertCustomMarker(int eventID);
    virtual void InsertCustomMarkerCallback(void (*callback)(int), int eventID);
    void ResetFrameStats() { m_FrameStats = GfxFrameStats(); }
    const GfxFrameStats& GetFrameStats() const { return m_FrameStats; }

protected:
    virtual void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) = 0;
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
    {
        (void)surface;
        (void)format;
        return true;
    }
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
    {
        (void)surface;
        (void)depthFormat;
        return true;
    }
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) { (void)surface; }

    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    bool m_InsideFrame = false;
    RenderSurfaceHandle m_BackBufferColor;
    RenderSurfaceHandle m_BackBufferDepth;
    int m_BackBufferWidth = 0;
    int m_BackBufferHeight = 0;
    GfxFrameStats m_FrameStats;
};

// The base of the devices that the render thread may drive.
class GfxThreadableDevice : public GfxDevice
{
};
