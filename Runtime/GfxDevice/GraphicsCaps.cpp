/*
 * Keeps the capability record and draws conclusions from it. The constructor sets cautious or
 * permissive starting values, which the backend then overwrites; SharedCapsPostInitialize must run
 * after that, since it derives the deferred flags from those values and then notifies listeners.
 * CheckGPUSupported reads the same record and returns the first reason to refuse the device.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GlobalCallbacks.h"

namespace
{
// Made on first use rather than at start-up: programs that never start a device keep no block.
RuntimeStatic<GraphicsCaps> gGraphicsCaps(kMemGfxDevice, 16, "GfxDevice", "GraphicsCaps",
                                          kRuntimeStaticCreateOnFirstUse);
const int kDepthRenderTextureFormat = 1; // the render-texture format of a depth-only target
} // namespace

GraphicsCaps::GraphicsCaps()
{
    // Formats 7 and 9 are the render-texture formats every device renders to.
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    for (bool& supported : supportsRandomWriteFormat)
        supported = true;
    // This table and the sample masks below have no initialiser in the class, so they would hold
    // indeterminate values without these loops.
    for (int32_t& entry : backendTable)
        entry = -1;
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        // With all bits set, no sample count is ruled out until a mask is narrowed.
        renderTextureSampleMask[format] = ~0u;
        renderTextureSampleMaskSRGB[format] = ~0u;
    }
}

core::string GraphicsCaps::CheckGPUSupported(int renderer, int colorSpace) const
{
    const char* name = rendererString.c_str();
    if (!hasSRGBReadWrite && renderer != kGfxRendererNull && colorSpace == 1)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", name);
    const int major = gles.majorVersion;
    const int minor = gles.minorVersion;
    // One comparable number, so ES 3.1 becomes 31; the ordering holds while the minor version
    // stays below 10.
    const int version = major * 10 + minor;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        switch (gles.featureLevel)
        {
        case 3: // ES 3.1
        case 4: // ES 3.1 with the extension pack
            if (version < 31)
                return FormatString(
                    "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name,
                    major, minor);
            break;
        case 1: // ES 2.0
            if (version < 20)
                return FormatString(
                    "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name,
                    major, minor);
            break;
        case 2: // ES 3.0
            // An unreported version, 0.0, gets its own message, so this test has to precede the
            // one below, which would also match.
            if (version == 0)
                return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
            if (version < 30)
                return FormatString(
                    "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name,
                    major, minor);
            break;
        default:
            break;
        }
    }
    // OpenGL 3.1 gives 31 and is refused; 3.2 gives 32 and passes.
    if (renderer == kGfxRendererOpenGLCore && version < 32)
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name,
                            major, minor);
    return core::string();
}

core::string GraphicsCaps::CheckGPUSupported() const
{
    // Without a device, -1 matches no renderer: the version checks are skipped, but the linear
    // rendering check still applies.
    const int renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : -1;
    return CheckGPUSupported(renderer, GetActiveColorSpace());
}

void GraphicsCaps::SharedCapsPostInitialize(int physicalMemoryMB)
{
    // Cleared first so that a repeated call cannot keep a result from earlier values.
    hasDeferredLighting = false;
    hasDeferredShading = false;
    if (shaderCaps > 29 && supportsRenderTextureFormat[kDepthRenderTextureFormat])
    {
        // 449 MB fails and 450 MB passes; an unknown size, 0, counts as enough.
        hasDeferredLighting = physicalMemoryMB > 449 || physicalMemoryMB == 0;
        hasDeferredShading = hasDeferredLighting && maxMRTs >= 4;
    }
    // Invoked last, so listeners read the final flags.
    GlobalCallbacks::Get().graphicsCapsChanged.Invoke();
}

void GraphicsCaps::SharedCapsPostInitialize()
{
    SharedCapsPostInitialize(systeminfo::GetPhysicalMemoryMB());
}

void GraphicsCaps::CleanupGraphicsCapsMemory()
{
    rendererString = core::string();
    vendorString = core::string();
    fixedVersionString = core::string();
    deviceVersionString = core::string();
    driverVersionString = core::string();
    driverLibraryString = core::string();
}

GraphicsCaps& GetGraphicsCaps()
{
    return *gGraphicsCaps;
}
