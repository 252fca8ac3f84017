#pragma once
// The shell's side of Metal: the device choice, the one display surface of the window (rebuilt when
// its size, anti-aliasing, colour space or depth setting changes) and the shell's steps of every
// frame. Rebuilds on the main thread, frame steps on the thread that owns the device.
#include <cstdint>

#include "Platform/MacOS/Shell/MacPlatform.h"

using MetalObject = MacPlatform::MetalObject;
class GfxDeviceMetal;
struct RenderSurfaceBase;
namespace metal
{
class MetalShell;
struct RenderSurfaceMetal;
struct BlitFramebufferDrawQuad;
struct RenderSurfaceDesc;
} // namespace metal

constexpr int kMetalPixelFormatBGRA8Unorm = 80;
constexpr int kMetalPixelFormatBGRA8UnormSRGB = 81;
constexpr int kMetalPixelFormatDepth32FloatStencil8 = 260;
constexpr unsigned kMetalStorageModeManaged = 16;
constexpr unsigned kMetalStorageModePrivate = 32;
constexpr unsigned kMetalUsageShaderReadWriteRenderTarget = 7;
constexpr unsigned kMetalUsageRenderTarget = 4;

// The four surfaces are the Metal device's; the record holds a reference on every texture in it.
struct DisplaySurfaceMTL
{
    metal::RenderSurfaceMetal *engineColor = nullptr, *engineDepth = nullptr, *systemColor = nullptr,
                              *systemDepth = nullptr;
    int32_t targetWidth = 0, targetHeight = 0, systemWidth = 0, systemHeight = 0;
    int32_t sampleCount = 0;
    int32_t sRGB = 0;
    int32_t disableDepthAndStencil = 0;
    MetalObject layer = 0, device = 0, commandQueue = 0;
    MetalObject drawable = 0;
    metal::TextureHandle drawableTexture = nullptr;
    metal::TextureHandle targetColor = nullptr, targetAAColor = nullptr, depth = nullptr, stencil = nullptr;
    int32_t colorFormat = kMetalPixelFormatBGRA8Unorm;
    // The graphics device the surfaces belong to, and the device's Metal calls.
    GfxDeviceMetal* gfxDevice = nullptr;
    metal::MetalApi* api = nullptr;
};

// Width or height 0 or less: the system size.
struct MetalSurfaceParams
{
    int32_t sampleCount = 0, targetWidth = 0, targetHeight = 0, sRGB = 0, disableDepthAndStencil = 0;
};

extern MetalObject g_MetalBundle;
extern MetalObject g_MetalDevice;
extern MetalObject g_MetalLayer;
extern DisplaySurfaceMTL* g_MetalSurface;
extern double g_MetalSurfaceRequestedSize[2];

// The Metal framework's bundle, loaded on the first call; the backend's classes are looked up in it.
MetalObject TavloGetMetalBundle();
// The first device whose low-power flag matches "force-low-power-device", else device 0; 0 when
// there is none.
MetalObject GetMetalDevice();
MetalObject TavloGetMetalDevice();
// The requested size becomes the main screen's frame size (0 x 0 without a main screen); the Metal
// device's creation calls it first.
void TavloInitMainScreenRenderingCallback();

// The current quality level's anti-aliasing (else defaultCount), clamped to 0..8; 1 for the linear
// colour space; the player setting "disableDepthAndStencilBuffers".
int TavloGetDesiredMSAASampleCount(int defaultCount);
int TavloGetSRGBRequested();
int TavloDisableDepthAndStencilBuffers();

void RecreateSurface(const MetalSurfaceParams& params);
// From the settings and the requested size.
void RecreateSurface();
// Rebuilds only when a setting or a size differs from the record.
void RecreateSurfaceIfNeeded();
// Releases everything; nothing without a record.
void DestroySurface();

// The graphics device's renderer, recorded once the engine made it; the shell's OpenGL and Metal
// paths test it.
extern int g_Renderer;
// Right after the engine initialised the graphics device: records its renderer and, for Metal,
// builds the drawing surface (owning the device around it when another thread owns it).
void TavloGfxInitedCallback();

// The shell's side of the Metal device's frames (installed by InstallMetalShell).
metal::MetalShell& GetMarrowynMetalShell();
void InstallMetalShell();

// Cameras rendering explicitly into either surface lose their target texture.
void TavloDisableRenderBuffers(metal::RenderSurfaceMetal* color, metal::RenderSurfaceMetal* depth);
// One colour target (none for null) and the depth target, mip 0, no face, slice 0, load and store.
void TavloSetRenderTarget(metal::RenderSurfaceMetal* color, metal::RenderSurfaceMetal* depth);
// Copies the source's (resolved) texture into the destination through the screen manager's blit
// texture, texel size (1 / width, -1 / height).
void TavloBlitToBackbuffer(metal::RenderSurfaceMetal* source, metal::RenderSurfaceMetal* destination,
                           metal::RenderSurfaceMetal* destinationDepth);
// The process-wide final blit quad (released by DestroySurface's last caller, ReleaseBlitQuad).
metal::BlitFramebufferDrawQuad& GetBlitQuad();
void ReleaseBlitQuad();

// Before the device reads the back buffer back for a screenshot: the engine colour and depth
// buffers become the render target.
void TavloPrepareScreenshot();
// Entry points of the same glue for plug-ins: the rendering API (4), whether a screenshot is
// queued, taking it, and the native surface of a handle (null for null).
int TavloSelectedRenderingAPI();
bool TavloIsCaptureScreenshotRequested();
void TavloCaptureScreenshot();
void* TavloNativeRenderBufferFromHandle(RenderSurfaceBase* handle);

// The record's command queue (0 without a record). InitRenderingMTL has nothing to do.
MetalObject TavloGetMetalCommandQueue();
void InitRenderingMTL();

// Surfaces over Metal textures made elsewhere (each retained): surface (a handle of the graphics
// device, a threaded client's too) is updated in place through its native surface, a new one is
// made for null; the format is the texture's own. Null when the device is not Metal.
RenderSurfaceBase* TavloCreateExternalSurfaceMTL(RenderSurfaceBase* surface, bool isColor, metal::TextureHandle texture,
                                                 const metal::RenderSurfaceDesc& desc);
// With the resolve texture (may be null) of a colour surface, the stencil texture of a depth one.
RenderSurfaceBase* TavloCreateExternalColorSurfaceMTL(RenderSurfaceBase* surface, metal::TextureHandle texture,
                                                      metal::TextureHandle resolve,
                                                      const metal::RenderSurfaceDesc& desc);
RenderSurfaceBase* TavloCreateExternalDepthSurfaceMTL(RenderSurfaceBase* surface, metal::TextureHandle depth,
                                                      metal::TextureHandle stencil,
                                                      const metal::RenderSurfaceDesc& desc);
// A new dummy surface for null, else surface reset in place to one (its texture deleted).
RenderSurfaceBase* TavloCreateDummySurface(RenderSurfaceBase* surface, bool isColor,
                                           const metal::RenderSurfaceDesc& desc);
// Releases the native surface's textures and identifier; null is ignored.
void TavloDestroyExternalSurface(RenderSurfaceBase* surface);
// DestroySurface when the renderer is Metal.
void TavloDestroySurface();

void StartFrameRenderingMTL(DisplaySurfaceMTL& surface);
void PreparePresentMTL(DisplaySurfaceMTL& surface);
void PresentMTL(DisplaySurfaceMTL& surface);
void EndFrameRenderingMTL(DisplaySurfaceMTL& surface);
