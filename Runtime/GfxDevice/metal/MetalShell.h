#pragma once
// What the backend needs of the macOS shell: the Metal device (through MetalApi), the requested
// render size, the drawable of each frame and its presentation. The shell installs its
// implementation before the graphics device is created; without one there is no Metal device.
#include "Runtime/GfxDevice/metal/MetalApi.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace metal
{
class MetalShell
{
public:
    virtual ~MetalShell() = default;
    // The Metal device chosen by the shell, null when Metal is unavailable.
    virtual MetalApi* GetMetalDevice() = 0;
    // Sets the requested render size from the main screen.
    virtual void InitMainScreenRenderingCallback() = 0;
    // The requested render size in points.
    virtual void GetRequestedSize(double& width, double& height) = 0;
    // Acquires the next drawable.
    virtual void StartFrameRendering() = 0;
    // Presents the drawable on the given command buffer.
    virtual void PresentContextCallback(CommandBufferHandle buffer) = 0;
    // Drops the drawable.
    virtual void EndFrame() = 0;
    virtual void DestroySurface() = 0;
    // Makes the engine's back-buffer surfaces the render target, for a screenshot's read.
    virtual void PrepareScreenshot() = 0;
    // The back-buffer surfaces of the current drawable.
    virtual RenderSurfaceMetal* GetBackbufferColor() = 0;
    virtual RenderSurfaceMetal* GetBackbufferDepth() = 0;
};

// Installed by the shell (or a test); null removes it.
void SetMetalShell(MetalShell* shell);
MetalShell* GetMetalShell();
} // namespace metal
