#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
// Made on first use rather than at start-up: programs that never start a device keep no block.
RuntimeStatic<GraphicsCaps> gGraphicsCaps(kMemGfxDevice, 16, "GfxDevice", "GraphicsCaps",
                                          kRuntimeStaticCreateOnFirstUse);
const int kRTFormatDepth = 1;
} // namespace

GraphicsCaps::GraphicsCaps()
{
    // Formats 7 and 9 are the render-texture formats every device renders to.
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
}

core::string GraphicsCaps::CheckGPUSupported(int renderer, int colorSpace) const
{
    if (!hasSRGBReadWrite && renderer != kGfxRendererNull && colorSpace == 1)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", rendererString.c_str());
    return core::string();
}

core::string GraphicsCaps::CheckGPUSupported() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : -1;
    return CheckGPUSupported(renderer, settings != nullptr ? settings->GetColorSpace() : -1);
}

void GraphicsCaps::SharedCapsPostInitialize(int physicalMemoryMB)
{
    hasDeferredLighting = false;
    hasDeferredShading = false;
    if (shaderCaps > 29 && supportsRenderTextureFormat[kRTFormatDepth])
    {
        hasDeferredLighting = physicalMemoryMB > 449 || physicalMemoryMB == 0;
        hasDeferredShading = hasDeferredLighting && maxMRTs >= 4;
    }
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
