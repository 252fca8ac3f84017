#include "Platform/MacOS/Shell/ScreenManagerOSX.h"

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Player/PlayerPrefs.h"

void ScreenManagerOSX::DidChangeScreenMode(int width, int height, bool fullScreen)
{
    m_IsFullscreen = fullScreen;
    m_Width = width;
    m_Height = height;
    GetRenderManager().OnWindowSizeHasChanged();
    if (IsGfxDevice())
        GetGfxDevice().SetBackBufferSize(width, height, 4, 4, 4, 0);
    SetShowCursor(GetShowCursor());
    if (m_DidSwitchResolutions != nullptr)
        m_DidSwitchResolutions();
}

ScreenManager::Resolution ScreenManagerOSX::GetCurrentResolution()
{
    Resolution resolution;
    double rate = 0.0;
    if (GetMacPlatform() == nullptr || !GetMacPlatform()->GetMainDisplayMode(resolution.width, resolution.height, rate))
    {
        resolution.width = 640;
        resolution.height = 480;
        rate = 60.0;
    }
    // A display that reports no rate keeps 0 until the display link answers for it.
    resolution.refreshRate = int(rate);
    return resolution;
}

bool ScreenManagerOSX::SwitchToBatchmode()
{
    m_IsFullscreen = false;
    m_Width = 640;
    m_Height = 480;
    NotifyBatchmodeSize(640, 480);
    return true;
}

bool ScreenManagerOSXStandalone::SetResolutionImmediate(int width, int height, bool fullScreen, int)
{
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    if (IsBatchmode())
        return false;
    // The OpenGL contexts and the downscaled full screen come with the Cocoa build's contexts.
    int contentWidth = width, contentHeight = height;
    if (!GetMacPlatform()->CreateAndShowPlayerWindow(width, height, fullScreen, contentWidth, contentHeight))
        return false;
    if (!fullScreen)
    {
        width = contentWidth;
        height = contentHeight;
    }
    if (g_Renderer == kGfxRendererMetal)
    {
        g_MetalSurfaceRequestedSize[0] = width;
        g_MetalSurfaceRequestedSize[1] = height;
        RecreateSurface();
    }
    m_IsFullscreen = fullScreen;
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullScreen ? 1 : 0);
    DidChangeScreenMode(width, height, fullScreen);
    return true;
}

ScreenManager* CreateScreenManagerOSX()
{
    return new ScreenManagerOSXStandalone();
}
