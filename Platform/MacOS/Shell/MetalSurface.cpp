#include "Platform/MacOS/Shell/MetalSurface.h"

#include <algorithm>

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"

MetalObject g_MetalDevice = 0;
MetalObject g_MetalLayer = 0;
DisplaySurfaceMTL* g_MetalSurface = nullptr;
double g_MetalSurfaceRequestedSize[2] = {0, 0};

namespace
{
MacPlatform& Platform()
{
    return *GetMacPlatform();
}

void Release(MetalObject& object)
{
    if (object != 0)
        Platform().ReleaseObject(object);
    object = 0;
}

int ColorFormat(const DisplaySurfaceMTL& surface)
{
    return surface.sRGB != 0 ? kMetalPixelFormatBGRA8UnormSRGB : kMetalPixelFormatBGRA8Unorm;
}

// A count the device refuses, or one other than 1 and 4 on a device that does not say, is 4.
int SupportedSampleCount(MetalObject device, int count)
{
    const int answer = Platform().SupportsTextureSampleCount(device, count);
    if (answer == 0 || (answer < 0 && count != 1 && count != 4))
        return 4;
    return count;
}

MacPlatform::MetalSurfaceDesc SystemDesc(const DisplaySurfaceMTL& surface)
{
    return {surface.systemWidth, surface.systemHeight, 1};
}

MacPlatform::MetalSurfaceDesc TargetDesc(const DisplaySurfaceMTL& surface)
{
    return {surface.targetWidth, surface.targetHeight, surface.sampleCount};
}

void CreateSystemRenderingSurfaceMTL(DisplaySurfaceMTL& surface)
{
    Release(surface.drawableTexture);
    surface.colorFormat = ColorFormat(surface);
    Platform().ConfigureSystemLayer(surface.layer, surface.device, surface.colorFormat);
}

void CreateRenderingSurfaceMTL(DisplaySurfaceMTL& surface)
{
    Release(surface.targetColor);
    Release(surface.targetAAColor);
    MacPlatform::MetalTextureDesc desc;
    desc.width = surface.targetWidth;
    desc.height = surface.targetHeight;
    desc.pixelFormat = ColorFormat(surface);
    if (surface.targetWidth != surface.systemWidth || surface.targetHeight != surface.systemHeight)
    {
        desc.storageMode = kMetalStorageModeManaged;
        desc.usage = kMetalUsageShaderReadWriteRenderTarget;
        surface.targetColor = Platform().NewTexture(surface.device, desc, "targetColorRT");
    }
    if (surface.sampleCount > 1)
    {
        desc.multisample = true;
        desc.sampleCount = SupportedSampleCount(surface.device, surface.sampleCount);
        desc.storageMode = kMetalStorageModePrivate;
        desc.usage = kMetalUsageRenderTarget;
        surface.targetAAColor = Platform().NewTexture(surface.device, desc, "targetAAColorRT");
    }
}

void CreateSharedDepthbufferMTL(DisplaySurfaceMTL& surface)
{
    Release(surface.depth);
    surface.stencil = 0;
    MacPlatform::MetalTextureDesc desc;
    desc.width = surface.targetWidth;
    desc.height = surface.targetHeight;
    desc.pixelFormat = kMetalPixelFormatDepth32FloatStencil8;
    desc.storageMode = kMetalStorageModePrivate;
    desc.usage = kMetalUsageRenderTarget;
    if (surface.sampleCount > 1)
    {
        desc.multisample = true;
        desc.sampleCount = SupportedSampleCount(surface.device, surface.sampleCount);
    }
    surface.depth = Platform().NewTexture(surface.device, desc, nullptr);
    // One texture holds both.
    surface.stencil = surface.depth;
}

void CreateTavloRenderBuffersMTL(DisplaySurfaceMTL& surface)
{
    MacPlatform& platform = Platform();
    if (surface.targetAAColor != 0)
        surface.engineColor = platform.CreateExternalSurface(surface.engineColor, true, surface.targetAAColor,
                                                             surface.targetColor, TargetDesc(surface));
    else if (surface.targetColor != 0)
        surface.engineColor =
            platform.CreateExternalSurface(surface.engineColor, true, surface.targetColor, 0, TargetDesc(surface));
    else
        surface.engineColor = platform.CreateDummySurface(surface.engineColor, true, SystemDesc(surface));
    surface.engineDepth =
        platform.CreateExternalSurface(surface.engineDepth, false, surface.depth, surface.stencil, TargetDesc(surface));
    surface.systemColor = platform.CreateDummySurface(surface.systemColor, true, SystemDesc(surface));
    surface.systemDepth = platform.CreateDummySurface(surface.systemDepth, false, SystemDesc(surface));
}

void DestroySurfaceHandle(MetalObject& surface)
{
    if (surface != 0)
        Platform().DestroyRenderSurface(surface);
    surface = 0;
}
} // namespace

MetalObject GetMetalDevice()
{
    const std::vector<MetalObject> devices = Platform().CopyAllMetalDevices();
    if (devices.empty())
        return 0;
    const bool wantLowPower = HasARGV("force-low-power-device");
    for (MetalObject device : devices)
        if (Platform().IsLowPowerDevice(device) == wantLowPower)
            return device;
    return devices[0];
}

MetalObject TavloGetMetalDevice()
{
    if (g_MetalDevice == 0)
        g_MetalDevice = GetMetalDevice();
    return g_MetalDevice;
}

int TavloGetDesiredMSAASampleCount(int defaultCount)
{
    const QualitySetting* level = GetQualitySettingsPtr() != nullptr ? GetQualityLevelPtr(-1) : nullptr;
    const int count = level != nullptr ? level->antiAliasing : defaultCount;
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

void RecreateSurface(const MetalSurfaceParams& params)
{
    MacPlatform& platform = Platform();
    if (g_MetalSurface == nullptr)
    {
        g_MetalLayer = platform.CreateMetalLayer(g_MetalDevice, g_MetalSurfaceRequestedSize[0],
                                                 g_MetalSurfaceRequestedSize[1]);
        g_MetalSurface = new DisplaySurfaceMTL();
        g_MetalSurface->device = g_MetalDevice;
        g_MetalSurface->layer = g_MetalLayer;
        g_MetalSurface->commandQueue = platform.NewCommandQueue(g_MetalDevice);
    }
    DisplaySurfaceMTL& surface = *g_MetalSurface;
    double width = 0, height = 0;
    platform.GetLayerDrawableSize(surface.layer, width, height);

    const bool systemSizeChanged = double(surface.systemWidth) != width || double(surface.systemHeight) != height;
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
    surface.sampleCount = params.sampleCount;
    surface.sRGB = params.sRGB;

    // Outside a frame no drawable texture is held, so this runs on almost every rebuild.
    const bool systemRebuilt = systemSizeChanged || surface.drawableTexture == 0;
    if (systemRebuilt)
        CreateSystemRenderingSurfaceMTL(surface);
    const bool renderingSurfaceChanged = samplesChanged || targetSizeChanged || systemSizeChanged;
    if (renderingSurfaceChanged)
        CreateRenderingSurfaceMTL(surface);
    if (renderingSurfaceChanged || depthFlagChanged)
        CreateSharedDepthbufferMTL(surface);
    if (renderingSurfaceChanged || systemRebuilt)
        CreateTavloRenderBuffersMTL(surface);
}

void RecreateSurface()
{
    MetalSurfaceParams params;
    params.sampleCount = TavloGetDesiredMSAASampleCount(0);
    params.targetWidth = int32_t(g_MetalSurfaceRequestedSize[0]);
    params.targetHeight = int32_t(g_MetalSurfaceRequestedSize[1]);
    params.sRGB = TavloGetSRGBRequested();
    params.disableDepthAndStencil = TavloDisableDepthAndStencilBuffers();
    RecreateSurface(params);
    // Handing the surfaces to the graphics device, its render targets and the Metal side's new
    // frame come with the Metal device.
}

int g_Renderer = kGfxRendererNull;

void TavloGfxInitedCallback()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    g_Renderer = device.GetRenderer();
    if (g_Renderer != kGfxRendererMetal)
        return;
    const bool borrowOwnership = !IsRealGfxDeviceThreadOwner();
    if (borrowOwnership)
        device.AcquireThreadOwnership();
    RecreateSurface();
    if (borrowOwnership)
        device.ReleaseThreadOwnership();
}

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
    Release(surface.drawable);
    surface.drawable = platform.NextDrawable(surface.layer);
    if (surface.drawable == 0)
        return;
    surface.drawableTexture = platform.GetDrawableTexture(surface.drawable);
    if (surface.drawableTexture == 0)
    {
        platform.DisableRenderBuffers(surface.engineColor, surface.engineDepth);
        return;
    }
    surface.systemColor =
        platform.CreateExternalSurface(surface.systemColor, true, surface.drawableTexture, 0, SystemDesc(surface));
    // With an intermediate target the engine keeps rendering there and the copy comes at present.
    if (surface.targetColor != 0)
        return;
    if (surface.sampleCount > 1)
        surface.engineColor = platform.CreateExternalSurface(surface.engineColor, true, surface.targetAAColor,
                                                             surface.drawableTexture, TargetDesc(surface));
    else
        surface.engineColor = platform.CreateExternalSurface(surface.engineColor, true, surface.drawableTexture, 0,
                                                             TargetDesc(surface));
}

void PreparePresentMTL(DisplaySurfaceMTL& surface)
{
    if (surface.targetColor != 0)
        Platform().BlitToBackbuffer(surface.engineColor, surface.systemColor, surface.systemDepth);
}

void PresentMTL(DisplaySurfaceMTL& surface)
{
    if (surface.drawable != 0)
        Platform().PresentDrawable(surface.drawable);
}

void EndFrameRenderingMTL(DisplaySurfaceMTL& surface)
{
    Release(surface.drawableTexture);
    Release(surface.drawable);
}

void DestroySurface()
{
    if (g_MetalSurface == nullptr)
        return;
    DisplaySurfaceMTL& surface = *g_MetalSurface;
    Release(surface.drawableTexture);
    Release(surface.targetColor);
    Release(surface.targetAAColor);
    Release(surface.depth);
    surface.stencil = 0;
    DestroySurfaceHandle(surface.engineColor);
    DestroySurfaceHandle(surface.systemColor);
    DestroySurfaceHandle(surface.engineDepth);
    DestroySurfaceHandle(surface.systemDepth);
    Release(surface.drawable);
    Release(surface.commandQueue);
    // The device and the layer stay in their globals.
    delete g_MetalSurface;
    g_MetalSurface = nullptr;
}
