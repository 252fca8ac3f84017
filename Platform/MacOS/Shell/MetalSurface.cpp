/*
 * Builds the textures and render surfaces through which the engine draws to a Metal layer, and
 * runs the frame cycle of taking a drawable, rendering, copying and presenting. The state hangs on
 * one heap record, g_MetalSurface, which RecreateSurface builds or updates and DestroySurface
 * frees. The first build needs the device already cached by TavloGetMetalDevice and the Metal
 * graphics device running, or it builds nothing. The engine enters through the shell object that
 * InstallMetalShell registers: frame start binds a drawable, present copies into it when an
 * intermediate target exists and then shows it, and frame end lets it go. Work on the surfaces
 * happens while the calling thread owns the real device.
 */
#include "Platform/MacOS/Shell/MetalSurface.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/ClearFramebufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Player/CaptureScreenshot.h"
#include "Runtime/Player/LowerResBlitTexture.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"

// Filled on first use by TavloGetMetalBundle; 0 means not loaded yet, so a failed load is tried
// again at the next call.
MetalObject g_MetalBundle = 0;
// Cached by TavloGetMetalDevice and outliving the surface record. RecreateSurface reads this
// variable directly and does not fetch a device itself, so it must be filled first.
MetalObject g_MetalDevice = 0;
MetalObject g_MetalLayer = 0;
// The one surface record. Null means that no surface is built, and the shell's callbacks then do
// nothing or return null.
DisplaySurfaceMTL* g_MetalSurface = nullptr;
// Width and height asked for the engine's target. A value that is 0 after truncation to an integer
// makes that dimension follow the layer's drawable size.
double g_MetalSurfaceRequestedSize[2] = {0, 0};

namespace
{
// The platform is dereferenced without a test, so it must be set before anything here is called.
MacPlatform& Platform()
{
    return *GetMacPlatform();
}

// Zeroes the variable after the release, so a second call on it does nothing and one reference is
// not given back twice.
void Release(MetalObject& object)
{
    if (object != 0)
        Platform().ReleaseObject(object);
    object = 0;
}

// The texture counterpart of the release above: textures go back through the record's api, which
// therefore has to be set while any texture is held.
void Release(DisplaySurfaceMTL& surface, metal::TextureHandle& texture)
{
    if (texture != nullptr)
        surface.api->ReleaseTexture(texture);
    texture = nullptr;
}

// The layer, the intermediate target and the multisample target all take their format from here.
// Metal requires a multisample texture and its resolve texture to share a pixel format, so keep
// them on this one choice.
int ColorFormat(const DisplaySurfaceMTL& surface)
{
    return surface.sRGB != 0 ? kMetalPixelFormatBGRA8UnormSRGB : kMetalPixelFormatBGRA8Unorm;
}

// A count the device refuses, or one other than 1 and 4 on a device that does not say, is 4.
int SupportedSampleCount(const DisplaySurfaceMTL& surface, int count)
{
    // The answer has three cases: 0 is a refusal, a negative value means the device does not say,
    // and a positive one accepts. A count of 2 answered with 0 becomes 4, 8 answered with -1 also
    // becomes 4, and 8 answered with 1 stays 8.
    const int answer = surface.api->SupportsTextureSampleCount(count);
    if (answer == 0 || (answer < 0 && count != 1 && count != 4))
        return 4;
    return count;
}

// Describes a surface the size of the layer's drawable, leaving the sample count at the
// descriptor's default, because the drawable itself is not multisampled.
metal::RenderSurfaceDesc SystemDesc(const DisplaySurfaceMTL& surface)
{
    metal::RenderSurfaceDesc desc;
    desc.width = surface.systemWidth;
    desc.height = surface.systemHeight;
    desc.backBuffer = 1;
    return desc;
}

// The surfaces carry the sample count their textures were made with.
metal::RenderSurfaceDesc TargetDesc(const DisplaySurfaceMTL& surface)
{
    metal::RenderSurfaceDesc desc;
    desc.width = surface.targetWidth;
    desc.height = surface.targetHeight;
    // Counts of 0 and 1 both mean no multisampling. The adjusted count must be the one NewTexture
    // received, or the surface would disagree with its texture.
    desc.samples = surface.sampleCount > 1 ? SupportedSampleCount(surface, surface.sampleCount) : 1;
    desc.backBuffer = 1;
    return desc;
}

// Textures made here have the target's size, not the drawable's. The caller owns the returned
// reference and gives it back through Release.
metal::TextureHandle NewTexture(DisplaySurfaceMTL& surface, int pixelFormat, int samples, unsigned storage,
                                unsigned usage, const char* label)
{
    metal::TextureDescriptor desc;
    // Metal keeps multisample textures as a type of their own, so type and sample count have to
    // change together.
    desc.textureType = samples > 1 ? metal::kTextureType2DMultisample : metal::kTextureType2D;
    desc.width = surface.targetWidth;
    desc.height = surface.targetHeight;
    desc.pixelFormat = pixelFormat;
    desc.sampleCount = samples > 1 ? samples : 1;
    desc.resourceOptions = int(storage);
    desc.usage = int(usage);
    desc.label = label;
    return surface.api->NewTexture(desc);
}

// Over a texture (retained), updating the native surface in place (a new one for null); the format
// is the texture's own.
metal::RenderSurfaceMetal* ExternalSurfaceMTL(GfxDeviceMetal& device, metal::RenderSurfaceMetal* native, bool color,
                                              metal::TextureHandle texture, const metal::RenderSurfaceDesc& desc)
{
    metal::MetalApi& api = device.GetApi();
    // The id is derived from the surface and the new texture before the update, since
    // CreateUpdateRenderSurface needs it to describe the surface.
    const TextureID id = metal::TextureIDFromSurface(device, native, texture);
    const uint64_t format = texture != nullptr ? api.GetTexturePixelFormat(texture) : 0;
    native = metal::CreateUpdateRenderSurface(device, native, color, kTexDim2D, id, format, 0, desc);
    if (native == nullptr)
        return nullptr;
    metal::SetSurfaceTexture(api, native->texture, texture);
    native->pixelFormat = format;
    // Cleared for colour and depth alike; ExternalDepthSurfaceMTL fills it in again when there is
    // a stencil texture.
    native->stencilFormat = 0;
    return native;
}

metal::RenderSurfaceMetal* ExternalColorSurfaceMTL(GfxDeviceMetal& device, metal::RenderSurfaceMetal* native,
                                                   metal::TextureHandle texture, metal::TextureHandle resolve,
                                                   const metal::RenderSurfaceDesc& desc)
{
    native = ExternalSurfaceMTL(device, native, true, texture, desc);
    // The resolve texture is set on every call, null included, so a surface reused from an earlier
    // frame does not go on resolving into that frame's drawable.
    if (native != nullptr)
        metal::SetSurfaceTexture(device.GetApi(), native->resolveTexture, resolve);
    return native;
}

// The stencil texture may be the depth texture itself (a combined format).
metal::RenderSurfaceMetal* ExternalDepthSurfaceMTL(GfxDeviceMetal& device, metal::RenderSurfaceMetal* native,
                                                   metal::TextureHandle depth, metal::TextureHandle stencil,
                                                   const metal::RenderSurfaceDesc& desc)
{
    native = ExternalSurfaceMTL(device, native, false, depth, desc);
    if (native == nullptr)
        return nullptr;
    metal::MetalApi& api = device.GetApi();
    // With a combined format both arguments are the same texture, so pixelFormat and stencilFormat
    // end up equal. A null stencil leaves the stencil format at 0.
    metal::SetSurfaceTexture(api, native->stencilTexture, stencil);
    native->stencilFormat = stencil != nullptr ? api.GetTexturePixelFormat(stencil) : 0;
    return native;
}

// A surface with no texture of ours behind it, sized like the drawable. It stands in where the
// real texture arrives later, at frame start.
metal::RenderSurfaceMetal* DummySurface(DisplaySurfaceMTL& surface, metal::RenderSurfaceMetal* handle, bool color)
{
    return metal::CreateDummySurface(*surface.gfxDevice, handle, color, SystemDesc(surface));
}

void DestroySystemRenderingSurfaceMTL(DisplaySurfaceMTL& surface)
{
    Release(surface, surface.drawableTexture);
}

void DestroyRenderingSurfaceMTL(DisplaySurfaceMTL& surface)
{
    Release(surface, surface.targetColor);
    Release(surface, surface.targetAAColor);
}

void DestroySharedDepthbufferMTL(DisplaySurfaceMTL& surface)
{
    Release(surface, surface.depth);
    // The same object as the depth texture: one reference for both.
    surface.stencil = nullptr;
}

// Takes the handle by reference and nulls it, so that the next create call makes a new surface
// instead of updating a freed one. The surface's contents are destroyed before its memory is
// returned to the device.
void DestroySurfaceHandle(DisplaySurfaceMTL& surface, metal::RenderSurfaceMetal*& handle)
{
    if (handle != nullptr)
    {
        metal::DestroyRenderSurface(*surface.gfxDevice, handle);
        surface.gfxDevice->DeallocRenderSurface(handle);
    }
    handle = nullptr;
}

void DestroyTavloRenderBuffersMTL(DisplaySurfaceMTL& surface)
{
    DestroySurfaceHandle(surface, surface.engineColor);
    DestroySurfaceHandle(surface, surface.systemColor);
    DestroySurfaceHandle(surface, surface.engineDepth);
    DestroySurfaceHandle(surface, surface.systemDepth);
}

void CreateSystemRenderingSurfaceMTL(DisplaySurfaceMTL& surface)
{
    DestroySystemRenderingSurfaceMTL(surface);
    // Uses the record's sRGB flag, so RecreateSurface stores the new flag before calling this.
    surface.colorFormat = ColorFormat(surface);
    Platform().ConfigureSystemLayer(surface.layer, surface.device, surface.colorFormat);
}

// Makes up to two textures. For a 2560x1440 drawable and a 1280x720 request with 4 samples, there
// is a 1280x720 colour target plus a 4-sample one that resolves into it. With equal sizes and 4
// samples only the multisample one is made, and with equal sizes and no multisampling there is
// none.
void CreateRenderingSurfaceMTL(DisplaySurfaceMTL& surface)
{
    DestroyRenderingSurfaceMTL(surface);
    if (surface.targetWidth != surface.systemWidth || surface.targetHeight != surface.systemHeight)
        surface.targetColor = NewTexture(surface, ColorFormat(surface), 1, kMetalStorageModeManaged,
                                         kMetalUsageShaderReadWriteRenderTarget, "targetColorRT");
    if (surface.sampleCount > 1)
        surface.targetAAColor =
            NewTexture(surface, ColorFormat(surface), SupportedSampleCount(surface, surface.sampleCount),
                       kMetalStorageModePrivate, kMetalUsageRenderTarget, "targetAAColorRT");
}

void CreateSharedDepthbufferMTL(DisplaySurfaceMTL& surface)
{
    DestroySharedDepthbufferMTL(surface);
    // Attachments of one Metal render pass need the same sample count, so depth goes through the
    // same adjustment as the multisample colour texture.
    const int samples = surface.sampleCount > 1 ? SupportedSampleCount(surface, surface.sampleCount) : 1;
    surface.depth = NewTexture(surface, kMetalPixelFormatDepth32FloatStencil8, samples, kMetalStorageModePrivate,
                               kMetalUsageRenderTarget, nullptr);
    // One texture holds both.
    surface.stencil = surface.depth;
}

void CreateTavloRenderBuffersMTL(DisplaySurfaceMTL& surface)
{
    GfxDeviceMetal& device = *surface.gfxDevice;
    // The order of the tests matters: with multisampling the engine must draw into the multisample
    // texture, and the plain target is just what it resolves into. That target may be null here,
    // in which case StartFrameRenderingMTL supplies the drawable's texture as the resolve.
    if (surface.targetAAColor != nullptr)
        surface.engineColor = ExternalColorSurfaceMTL(device, surface.engineColor, surface.targetAAColor,
                                                      surface.targetColor, TargetDesc(surface));
    else if (surface.targetColor != nullptr)
        surface.engineColor =
            ExternalColorSurfaceMTL(device, surface.engineColor, surface.targetColor, nullptr, TargetDesc(surface));
    else
        surface.engineColor = DummySurface(surface, surface.engineColor, true);
    surface.engineDepth =
        ExternalDepthSurfaceMTL(device, surface.engineDepth, surface.depth, surface.stencil, TargetDesc(surface));
    surface.systemColor = DummySurface(surface, surface.systemColor, true);
    surface.systemDepth = DummySurface(surface, surface.systemDepth, false);
}

// Looks behind any threaded client at the real device. The cast is valid only because the renderer
// type is tested first; callers get null for another renderer or before a device exists.
GfxDeviceMetal* RealMetalDevice()
{
    if (!IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetRealGfxDevice();
    return device.GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(&device) : nullptr;
}

GfxRenderTargetSetup OneTargetSetup(metal::RenderSurfaceMetal* color, metal::RenderSurfaceMetal* depth)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(color);
    // A null colour gives a setup with depth alone, counting no colour targets.
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = RenderSurfaceHandle(depth);
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.depthSlice = 0;
    return setup;
}

// Made on first use by GetBlitQuad and freed by ReleaseBlitQuad. It holds device objects, so it
// must not outlive the surfaces.
metal::BlitFramebufferDrawQuad* s_BlitQuad = nullptr;

// Adapts the engine's Metal hooks to the functions here. It has no state of its own and reads the
// globals at each call, so it stays valid when the surface is destroyed and built again.
class MarrowynMetalShell : public metal::MetalShell
{
public:
    metal::MetalApi* GetMetalDevice() override
    {
        const MetalObject device = TavloGetMetalDevice();
        return device != 0 ? Platform().GetMetalApi(device) : nullptr;
    }
    void InitMainScreenRenderingCallback() override { TavloInitMainScreenRenderingCallback(); }
    void GetRequestedSize(double& width, double& height) override
    {
        width = g_MetalSurfaceRequestedSize[0];
        height = g_MetalSurfaceRequestedSize[1];
    }
    void StartFrameRendering() override
    {
        if (g_MetalSurface != nullptr)
            StartFrameRenderingMTL(*g_MetalSurface);
    }
    void PresentContextCallback(metal::CommandBufferHandle) override
    {
        if (g_MetalSurface == nullptr)
            return;
        // The copy has to be encoded before the present, or the drawable would be shown without
        // the frame's image.
        PreparePresentMTL(*g_MetalSurface);
        PresentMTL(*g_MetalSurface);
    }
    void EndFrame() override
    {
        if (g_MetalSurface != nullptr)
            EndFrameRenderingMTL(*g_MetalSurface);
    }
    void DestroySurface() override { ::DestroySurface(); }
    void PrepareScreenshot() override { TavloPrepareScreenshot(); }
    metal::RenderSurfaceMetal* GetBackbufferColor() override
    {
        return g_MetalSurface != nullptr ? g_MetalSurface->engineColor : nullptr;
    }
    metal::RenderSurfaceMetal* GetBackbufferDepth() override
    {
        return g_MetalSurface != nullptr ? g_MetalSurface->engineDepth : nullptr;
    }
};
} // namespace

MetalObject GetMetalDevice()
{
    const std::vector<MetalObject> devices = Platform().CopyAllMetalDevices();
    if (devices.empty())
        return 0;
    // Picks the first device whose low-power state matches the command-line switch. Without the
    // switch, a list of one low-power and one other device gives the other, whatever their order;
    // if none matches, the first device listed is used.
    const bool wantLowPower = HasARGV("force-low-power-device");
    for (MetalObject device : devices)
        if (Platform().IsLowPowerDevice(device) == wantLowPower)
            return device;
    return devices[0];
}

MetalObject TavloGetMetalBundle()
{
    if (g_MetalBundle == 0)
        g_MetalBundle = Platform().LoadFrameworkBundle("/System/Library/Frameworks/Metal.framework");
    return g_MetalBundle;
}

MetalObject TavloGetMetalDevice()
{
    // Chosen once, so that the layer, the command queue and the textures all come from the same
    // device. A result of 0 is not kept as final: the next call looks again.
    if (g_MetalDevice == 0)
        g_MetalDevice = GetMetalDevice();
    return g_MetalDevice;
}

void TavloInitMainScreenRenderingCallback()
{
    double width = 0, height = 0;
    // A failed query stores 0 by 0, which makes the target follow the drawable instead of keeping
    // an older size.
    if (!Platform().GetMainScreenFrameSize(width, height))
        width = height = 0;
    g_MetalSurfaceRequestedSize[0] = width;
    g_MetalSurfaceRequestedSize[1] = height;
}

int TavloGetDesiredMSAASampleCount(int defaultCount)
{
    const QualitySetting* level = GetQualitySettingsPtr() != nullptr ? GetQualityLevelPtr(-1) : nullptr;
    const int count = level != nullptr ? level->antiAliasing : defaultCount;
    // The range is 0 to 8: a level asking for 16 gives 8, and a negative value gives 0. Whether
    // the device accepts the count is settled later, in SupportedSampleCount.
    return std::clamp(count, 0, 8);
}

int TavloGetSRGBRequested()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetColorSpace() == PlayerSettings::kLinearColorSpace ? 1 : 0;
}

int TavloDisableDepthAndStencilBuffers()
{
    return PlayerPrefs::GetInt("disableDepthAndStencilBuffers", 0) != 0 ? 1 : 0;
}

// Creates the record if there is none, then compares the new parameters with the stored ones to
// rebuild only what they affect. The comparisons must come before the stored fields are
// overwritten.
void RecreateSurface(const MetalSurfaceParams& params)
{
    MacPlatform& platform = Platform();
    if (g_MetalSurface == nullptr)
    {
        // The surfaces are the Metal device's: without it there is nothing to build.
        GfxDeviceMetal* device = RealMetalDevice();
        metal::MetalApi* api = g_MetalDevice != 0 ? platform.GetMetalApi(g_MetalDevice) : nullptr;
        if (device == nullptr || api == nullptr)
            return;
        // The layer is made at the requested size, but the drawable size is read back from it
        // below, since the two may differ.
        g_MetalLayer =
            platform.CreateMetalLayer(g_MetalDevice, g_MetalSurfaceRequestedSize[0], g_MetalSurfaceRequestedSize[1]);
        g_MetalSurface = new DisplaySurfaceMTL();
        g_MetalSurface->device = g_MetalDevice;
        g_MetalSurface->layer = g_MetalLayer;
        g_MetalSurface->commandQueue = platform.NewCommandQueue(g_MetalDevice);
        g_MetalSurface->gfxDevice = device;
        g_MetalSurface->api = api;
    }
    DisplaySurfaceMTL& surface = *g_MetalSurface;
    double width = 0, height = 0;
    platform.GetLayerDrawableSize(surface.layer, width, height);

    const bool systemSizeChanged = double(surface.systemWidth) != width || double(surface.systemHeight) != height;
    // A parameter of 0 or less means "follow the drawable", so a change is also seen when the old
    // target had a size of its own. With a stored target of 1280, a stored drawable width of 2560
    // and a parameter of 0, the target counts as changed and becomes 2560.
    const bool targetSizeChanged = (params.targetWidth > 0 && params.targetWidth != surface.targetWidth) ||
                                   (params.targetHeight > 0 && params.targetHeight != surface.targetHeight) ||
                                   (params.targetWidth <= 0 && surface.targetWidth != surface.systemWidth) ||
                                   (params.targetHeight <= 0 && surface.targetHeight != surface.systemHeight);
    const bool samplesChanged = surface.sampleCount != params.sampleCount;
    const bool depthFlagChanged = surface.disableDepthAndStencil != params.disableDepthAndStencil;

    surface.disableDepthAndStencil = params.disableDepthAndStencil;
    surface.systemWidth = int32_t(width);
    surface.systemHeight = int32_t(height);
    surface.targetWidth = params.targetWidth > 0 ? params.targetWidth : surface.systemWidth;
    surface.targetHeight = params.targetHeight > 0 ? params.targetHeight : surface.systemHeight;
    // Keeps the count as asked, not as adjusted. If 2 is refused and the textures get 4, the
    // record still says 2, and RecreateSurfaceIfNeeded does not see a difference each time it
    // runs.
    surface.sampleCount = params.sampleCount;
    surface.sRGB = params.sRGB;

    // Outside a frame no drawable texture is held, so this runs on almost every rebuild.
    const bool systemRebuilt = systemSizeChanged || surface.drawableTexture == nullptr;
    if (systemRebuilt)
        CreateSystemRenderingSurfaceMTL(surface);
    const bool renderingSurfaceChanged = samplesChanged || targetSizeChanged || systemSizeChanged;
    if (renderingSurfaceChanged)
        CreateRenderingSurfaceMTL(surface);
    if (renderingSurfaceChanged || depthFlagChanged)
        CreateSharedDepthbufferMTL(surface);
    // The render surfaces refer to the textures made above, so they come last. Existing surface
    // objects are updated in place, not replaced.
    if (renderingSurfaceChanged || systemRebuilt)
        CreateTavloRenderBuffersMTL(surface);
}

// Collects the current settings, rebuilds, and then hands the result to the engine. The steps
// alternate between main-thread work and work on the real device, which is why ownership is taken
// twice instead of once around the whole.
void RecreateSurface()
{
    MetalSurfaceParams params;
    params.sampleCount = TavloGetDesiredMSAASampleCount(0);
    params.targetWidth = int32_t(g_MetalSurfaceRequestedSize[0]);
    params.targetHeight = int32_t(g_MetalSurfaceRequestedSize[1]);
    params.sRGB = TavloGetSRGBRequested();
    params.disableDepthAndStencil = TavloDisableDepthAndStencilBuffers();
    // The surfaces are the real device's objects: rebuilt while this thread owns it.
    {
        GfxDeviceOwnershipScope owning;
        RecreateSurface(params);
    }
    if (g_MetalSurface == nullptr)
        return;
    // The copy at present runs on the device's thread: its blit texture, an object of the main
    // thread, is made here.
    if (g_MetalSurface->targetColor != nullptr && GetScreenManagerPtr() != nullptr)
        GetScreenManager().GetBlitTexture();
    DisplaySurfaceMTL& surface = *g_MetalSurface;
    // Goes through the engine-facing device, outside the scope above, so that a threaded client
    // also learns the new back buffer before the real device's targets are set.
    GetGfxDevice().SetBackBufferColorDepthSurface(surface.engineColor, surface.engineDepth);
    GfxDeviceMetal& device = *surface.gfxDevice;
    // The next frame takes a drawable of its own and the new surfaces.
    GfxDeviceOwnershipScope owning;
    device.SetRenderTargets(OneTargetSetup(surface.engineColor, surface.engineDepth));
    device.StartFrame();
}

int g_Renderer = kGfxRendererNull;

void TavloGfxInitedCallback()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Remembered so that TavloDestroySurface can tell later whether Metal was in use.
    g_Renderer = device.GetRenderer();
    if (g_Renderer != kGfxRendererMetal)
        return;
    GfxDeviceOwnershipScope owning;
    RecreateSurface();
}

// Reads the settings and the layer's size afresh and rebuilds on any difference. When nothing has
// changed it costs these queries and leaves the surfaces alone.
void RecreateSurfaceIfNeeded()
{
    // No record: the device is not Metal, or not made yet.
    if (g_MetalSurface == nullptr)
        return;
    const DisplaySurfaceMTL& surface = *g_MetalSurface;
    double width = 0, height = 0;
    Platform().GetLayerDrawableSize(surface.layer, width, height);
    // A requested size of 0 follows the drawable, so the target is compared with what it became.
    const int32_t systemWidth = int32_t(width), systemHeight = int32_t(height);
    // Truncated just as RecreateSurface truncates them; comparing the raw doubles could report a
    // difference that a rebuild would not remove.
    const int32_t requestedWidth = int32_t(g_MetalSurfaceRequestedSize[0]);
    const int32_t requestedHeight = int32_t(g_MetalSurfaceRequestedSize[1]);
    if (surface.sampleCount != TavloGetDesiredMSAASampleCount(0) || surface.sRGB != TavloGetSRGBRequested() ||
        surface.disableDepthAndStencil != TavloDisableDepthAndStencilBuffers() || surface.systemWidth != systemWidth ||
        surface.systemHeight != systemHeight ||
        surface.targetWidth != (requestedWidth > 0 ? requestedWidth : systemWidth) ||
        surface.targetHeight != (requestedHeight > 0 ? requestedHeight : systemHeight))
        RecreateSurface();
}

void StartFrameRenderingMTL(DisplaySurfaceMTL& surface)
{
    MacPlatform& platform = Platform();
    // The previous drawable goes back before the next is asked for, because a Metal layer has a
    // small pool and NextDrawable may wait when all of it is held.
    Release(surface.drawable);
    surface.drawable = platform.NextDrawable(surface.layer);
    // With no drawable the surfaces stay as they were, and PresentMTL skips the present for this
    // frame.
    if (surface.drawable == 0)
        return;
    Release(surface, surface.drawableTexture);
    surface.drawableTexture = platform.GetDrawableTexture(surface.drawable);
    if (surface.drawableTexture == nullptr)
    {
        // Cameras aimed explicitly at the engine's buffers are moved back to the default target,
        // as there is no drawable texture to bind for this frame.
        TavloDisableRenderBuffers(surface.engineColor, surface.engineDepth);
        return;
    }
    GfxDeviceMetal& device = *surface.gfxDevice;
    surface.systemColor =
        ExternalColorSurfaceMTL(device, surface.systemColor, surface.drawableTexture, nullptr, SystemDesc(surface));
    // With an intermediate target the engine keeps rendering there and the copy comes at present.
    if (surface.targetColor != nullptr)
        return;
    // The sizes are equal here, so the drawable can take the image directly. With multisampling it
    // becomes the resolve texture of the multisample surface; without it, the engine draws into
    // the drawable itself.
    if (surface.sampleCount > 1)
        surface.engineColor = ExternalColorSurfaceMTL(device, surface.engineColor, surface.targetAAColor,
                                                      surface.drawableTexture, TargetDesc(surface));
    else
        surface.engineColor =
            ExternalColorSurfaceMTL(device, surface.engineColor, surface.drawableTexture, nullptr, TargetDesc(surface));
}

void PreparePresentMTL(DisplaySurfaceMTL& surface)
{
    if (surface.targetColor != nullptr)
        TavloBlitToBackbuffer(surface.engineColor, surface.systemColor, surface.systemDepth);
}

void PresentMTL(DisplaySurfaceMTL& surface)
{
    // The present is attached to the command buffer current at this moment, after
    // PreparePresentMTL has had its chance to add the copy to it.
    if (surface.drawable != 0)
        Platform().PresentDrawable(surface.drawable, TavloCurrentMTLCommandBuffer());
}

// Leaves drawableTexture null between frames, which is what RecreateSurface tests to decide
// whether the layer is configured again.
void EndFrameRenderingMTL(DisplaySurfaceMTL& surface)
{
    Release(surface, surface.drawableTexture);
    Release(surface.drawable);
}

namespace
{
// Expects a non-null record and a calling thread that owns the real device. The record is deleted
// last, since every step before it, ReleaseBlitQuad included, still reads its api or device.
void DestroySurfaceOwned()
{
    DisplaySurfaceMTL& surface = *g_MetalSurface;
    DestroySystemRenderingSurfaceMTL(surface);
    DestroyRenderingSurfaceMTL(surface);
    DestroySharedDepthbufferMTL(surface);
    DestroyTavloRenderBuffersMTL(surface);
    Release(surface.drawable);
    Release(surface.commandQueue);
    // The blit quad's pipeline and buffers are the device's objects: they go with its surfaces.
    ReleaseBlitQuad();
    // The device and the layer stay in their globals.
    delete g_MetalSurface;
    g_MetalSurface = nullptr;
}
} // namespace

void DestroySurface()
{
    if (g_MetalSurface == nullptr)
        return;
    // From the view on the main thread the real device may be another thread's.
    GfxDeviceOwnershipScope owning;
    DestroySurfaceOwned();
}

// Finds the cameras whose colour or depth buffer is one of the given surfaces and clears their
// target texture. A null argument matches nothing, so cameras without an explicit buffer are not
// touched on its account.
void TavloDisableRenderBuffers(metal::RenderSurfaceMetal* color, metal::RenderSurfaceMetal* depth)
{
    dynamic_array<Object*> cameras(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Camera>(), cameras);
    for (Object* object : cameras)
    {
        Camera& camera = static_cast<Camera&>(*object);
        if ((color != nullptr && camera.GetTargetColorBuffer(0).object == color) ||
            (depth != nullptr && camera.GetTargetDepthBuffer().object == depth))
            camera.SetTargetTexture(nullptr);
    }
}

void TavloSetRenderTarget(metal::RenderSurfaceMetal* color, metal::RenderSurfaceMetal* depth)
{
    GfxDeviceMetal* device = RealMetalDevice();
    if (device == nullptr)
        return;
    GfxRenderTargetSetup setup = OneTargetSetup(color, depth);
    // Load and store (the setup's zero actions).
    device->SetRenderTargets(setup);
}

// Makes the engine's own buffers current again, so a capture reads the rendered frame even if the
// last pass was bound elsewhere, such as the copy to the drawable.
void TavloPrepareScreenshot()
{
    if (g_MetalSurface != nullptr)
        TavloSetRenderTarget(g_MetalSurface->engineColor, g_MetalSurface->engineDepth);
}

int TavloSelectedRenderingAPI()
{
    return 4;
}

bool TavloIsCaptureScreenshotRequested()
{
    return IsScreenshotQueued();
}

void TavloCaptureScreenshot()
{
    UpdateCaptureScreenshot();
}

void* TavloNativeRenderBufferFromHandle(RenderSurfaceBase* handle)
{
    if (handle == nullptr || !IsGfxDevice())
        return nullptr;
    return reinterpret_cast<void*>(GetGfxDevice().GetNativeRenderSurfacePointer(handle));
}

metal::BlitFramebufferDrawQuad& GetBlitQuad()
{
    if (s_BlitQuad == nullptr)
        s_BlitQuad = new metal::BlitFramebufferDrawQuad();
    return *s_BlitQuad;
}

// Must run while g_MetalSurface still exists: the quad's Metal objects are released through its
// api, and without the record just the C++ object would be deleted.
void ReleaseBlitQuad()
{
    if (s_BlitQuad == nullptr)
        return;
    if (g_MetalSurface != nullptr && g_MetalSurface->api != nullptr)
        metal::UninitializeBlitFramebuffer(*s_BlitQuad, *g_MetalSurface->api);
    delete s_BlitQuad;
    s_BlitQuad = nullptr;
}

// Draws the source over the destination as a textured quad. It wraps the source's Metal texture in
// the screen manager's blit texture, because the quad samples by texture id.
void TavloBlitToBackbuffer(metal::RenderSurfaceMetal* source, metal::RenderSurfaceMetal* destination,
                           metal::RenderSurfaceMetal* destinationDepth)
{
    GfxDeviceMetal* device = g_MetalSurface != nullptr ? g_MetalSurface->gfxDevice : nullptr;
    ScreenManager* screens = GetScreenManagerPtr();
    if (device == nullptr || source == nullptr || destination == nullptr || screens == nullptr)
        return;
    LowerResBlitTexture* blit = screens->GetBlitTexture();
    blit->SetSize(source->width, source->height);
    // The vertical texel size is negative. A 1280x720 source gives 1/1280 = 0.00078125 and -1/720,
    // about -0.00139.
    blit->SetTexelSize(1.0f / float(source->width), -1.0f / float(source->height));
    // A multisample source is read through its resolve texture, which holds the finished
    // single-sample image; otherwise its own texture is used.
    metal::TextureHandle texture = source->resolveTexture != nullptr ? source->resolveTexture : source->texture;
    device->GetTextures().AddCreatedTexture(blit->GetTextureID(), texture, false);

    GfxRenderTargetSetup setup = OneTargetSetup(destination, destinationDepth);
    setup.colorLoadAction[0] = 2;
    setup.depthLoadAction = 2;
    device->SetRenderTargets(setup);
    metal::BlitFramebufferDrawQuad& quad = GetBlitQuad();
    // The quad is prepared against this destination after the targets are set, and the draw is
    // skipped if that fails.
    if (metal::InitializeBlitFramebuffer(quad, *device, destination))
        metal::BlitFramebuffer(quad, *device, blit->GetTextureID());
}

metal::MetalShell& GetMarrowynMetalShell()
{
    // A function-local static, built on first call and kept until the process ends, so the pointer
    // given to SetMetalShell stays valid.
    static MarrowynMetalShell shell;
    return shell;
}

void InstallMetalShell()
{
    metal::SetMetalShell(&GetMarrowynMetalShell());
}

MetalObject TavloGetMetalCommandQueue()
{
    return g_MetalSurface != nullptr ? g_MetalSurface->commandQueue : 0;
}

void InitRenderingMTL()
{
}

namespace
{
// A plug-in's or the engine's handle (a threaded client's among them) as the real device's surface.
metal::RenderSurfaceMetal* NativeSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || !IsGfxDevice())
        return nullptr;
    // A threaded client's handle is not itself a Metal surface, so the device translates it. The
    // cast holds only while the renderer is Metal, which the callers below check first through
    // RealMetalDevice.
    return reinterpret_cast<metal::RenderSurfaceMetal*>(GetGfxDevice().GetNativeRenderSurfacePointer(surface));
}
} // namespace

// Passing null for the surface makes a new one; passing an existing handle updates it in place.
// The result is the real device's surface, or null without a Metal device.
RenderSurfaceBase* TavloCreateExternalSurfaceMTL(RenderSurfaceBase* surface, bool isColor, metal::TextureHandle texture,
                                                 const metal::RenderSurfaceDesc& desc)
{
    GfxDeviceMetal* device = RealMetalDevice();
    return device != nullptr ? ExternalSurfaceMTL(*device, NativeSurface(surface), isColor, texture, desc) : nullptr;
}

RenderSurfaceBase* TavloCreateExternalColorSurfaceMTL(RenderSurfaceBase* surface, metal::TextureHandle texture,
                                                      metal::TextureHandle resolve,
                                                      const metal::RenderSurfaceDesc& desc)
{
    GfxDeviceMetal* device = RealMetalDevice();
    return device != nullptr ? ExternalColorSurfaceMTL(*device, NativeSurface(surface), texture, resolve, desc)
                             : nullptr;
}

RenderSurfaceBase* TavloCreateExternalDepthSurfaceMTL(RenderSurfaceBase* surface, metal::TextureHandle depth,
                                                      metal::TextureHandle stencil,
                                                      const metal::RenderSurfaceDesc& desc)
{
    GfxDeviceMetal* device = RealMetalDevice();
    return device != nullptr ? ExternalDepthSurfaceMTL(*device, NativeSurface(surface), depth, stencil, desc) : nullptr;
}

RenderSurfaceBase* TavloCreateDummySurface(RenderSurfaceBase* surface, bool isColor,
                                           const metal::RenderSurfaceDesc& desc)
{
    GfxDeviceMetal* device = RealMetalDevice();
    return device != nullptr ? metal::CreateDummySurface(*device, NativeSurface(surface), isColor, desc) : nullptr;
}

void TavloDestroyExternalSurface(RenderSurfaceBase* surface)
{
    GfxDeviceMetal* device = RealMetalDevice();
    // A null handle or a device other than Metal makes this a no-op, so it can be called during
    // teardown after the device has gone.
    if (device != nullptr && surface != nullptr)
        metal::DestroyRenderSurface(*device, NativeSurface(surface));
}

void TavloDestroySurface()
{
    // Uses the renderer recorded at start-up, not a query of the device, so it does not depend on
    // the device still answering.
    if (g_Renderer == kGfxRendererMetal)
        DestroySurface();
}
