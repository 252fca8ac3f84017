#pragma once
// The graphics device over Metal (renderer 16). It records through MetalApi: render passes open
// only when something draws or clears, a clear before the first draw becomes the pass's load
// action, and at most four frames are in flight. Operations whose Metal side is not built yet
// (state objects, buffers, programs, textures, draws) keep the null device's behaviour.
// Device thread only, like every device.
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/metal/MetalContext.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

struct GraphicsCaps;

namespace metal
{
class MetalShell;

// The active render-target setup, its viewport and scissor (pixels, origin top left) and whether
// its pass is open. The back-buffer records are refreshed from the shell's drawable every frame.
struct FBOSetup
{
    RectT<int> viewport;
    RectT<int> scissor;
};
extern GfxRenderTargetSetup g_TavloFBO;
extern FBOSetup g_TavloFBOSetup;
extern bool g_TavloFBOActivated;
extern RenderSurfaceMetal g_BackBufferColorSurface;
extern RenderSurfaceMetal g_BackBufferDepthSurface;

// Binds the descriptor classes by name; false (naming the first missing one) when the bundle
// lacks one, since every object of that class would be nil later.
bool InitMetalSupport(MetalApi& api);
} // namespace metal

// Fills the capability record from the Metal device.
void InitMetalGraphicsCaps(GraphicsCaps& caps, metal::MetalApi& api);

class GfxDeviceMetal : public NullGfxDevice
{
public:
    explicit GfxDeviceMetal(metal::MetalApi& api, metal::MetalShell& shell);
    ~GfxDeviceMetal() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return metal::g_TavloFBO.colorCount; }

    void SetRasterState(const DeviceRasterState* state) override;
    void SetBackfaceMode(bool backface) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetInvertProjectionMatrix(bool enable) override;
    void SetGlobalDepthBias(float depthBias, float slopeDepthBias) override;
    // Draw setup: puts a changed raster state on the open encoder.
    void ApplyRasterState();

    int GetPresentMode() override { return 1; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;

    // Opens the pass of the active setup if none is open, clearing nothing.
    void PrepareRenderTargetIfNeeded();
    // Ends the open pass; the back buffer becomes the target again.
    void FinishCurrentRenderTarget();
    metal::MetalContext& GetContext() { return m_Context; }

    enum
    {
        kBindingTargets = 3, // compute, vertex, fragment
        kBufferIndices = 31
    };
    // Every buffer binding goes through here: the same buffer again only moves its offset, the
    // same buffer and offset cost nothing.
    void SetBufferFiltered(int target, metal::BufferHandle buffer, size_t offset, int index);
    metal::BufferHandle GetDefaultAttributeBuffer() const { return m_DefaultAttributeBuffer; }

protected:
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;

private:
    // What the open encoder was told (raster state, buffer bindings) is forgotten; the engine's
    // own state (forced cull, user backface) stays, unlike InvalidateState.
    void InvalidateEncoderState();
    void SetupMetalFBO(uint32_t clearFlags, const float color[4], double depth, uint32_t stencil);
    void SetRenderTarget(const GfxRenderTargetSetup& setup);
    void StartFrameRendering();
    void PrepareEndFrame();
    void StartFrame();

    metal::MetalApi& m_Api;
    metal::MetalShell& m_Shell;
    metal::MetalContext m_Context;
    metal::FrameSemaphore m_FrameSemaphore;
    struct BufferBinding
    {
        metal::BufferHandle buffer = nullptr;
        int64_t offset = -1;
    };
    BufferBinding m_Bindings[kBindingTargets][kBufferIndices];
    // Four floats 1.0, bound for vertex channels a mesh lacks.
    metal::BufferHandle m_DefaultAttributeBuffer = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    bool m_RasterDirty = true;
    bool m_Backface = false;
    bool m_Wireframe = false;
    int64_t m_BackBufferFrame = -1;
    bool m_ScissorEnabled = false;
};

// Null (after a console line) when the shell has no Metal device or the bundle lacks a class.
GfxDevice* CreateMetalGfxDevice();
