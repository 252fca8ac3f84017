/*
 * Keeps the window's pending resolution request, its orientation and cursor state and the objects
 * for presenting through a blit, with neutral defaults for what a platform class overrides. A
 * request is only stored, with -1 for a value nobody asked for; SetRequestedResolution later fills
 * the gaps from the current state, passes the result to the virtual SetResolutionImmediate and
 * clears the fields. The blit texture and material are held by instance identifier and looked up
 * on each use, so one that was destroyed elsewhere is made again on demand. The single instance
 * comes from the registered factory, which therefore has to be set before InitScreenManager runs.
 */
#include "Runtime/Player/ScreenManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/LowerResBlitTexture.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

ScreenManager* g_ScreenManager = nullptr;

namespace
{
ScreenManagerFactory s_Factory = nullptr;

// Hide and do not save: the blit objects are the engine's own.
const int kBlitHideFlags = 61;
const AwakeFromLoadMode kInstantiateOrCreateFromCodeAwakeFromLoad = 4;
// Resolved once: the property every blit pass samples.
const char* const kMainTexProperty = "_MainTex";

// Null for identifier 0 and for an object no longer in the table. The cast checks nothing, so T
// must be the type the identifier was stored for.
template<class T>
T* Lookup(int instanceID)
{
    return instanceID != 0 ? static_cast<T*>(Object::IDToPointer(instanceID)) : nullptr;
}
} // namespace

ScreenManager::ScreenManager() = default;

ScreenManager::~ScreenManager()
{
    DestroySingleObject(Lookup<Material>(m_BlitMaterial));
    DestroySingleObject(Lookup<LowerResBlitTexture>(m_BlitTexture));
}

// A -1 passed here counts as not requested: (-1, -1, true, -1) changes the mode and keeps size and
// refresh rate. The full-screen field always becomes 0 or 1, so every call leaves a request
// pending.
void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::SetRequestedResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    // Example: after RequestSetFullscreen(true) alone in a 1280 x 720 window, the switch is to
    // 1280 x 720, full screen, at the current refresh rate.
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : IsFullScreen();
    const int refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    SetResolutionImmediate(width, height, fullscreen, refresh);
    // Cleared even after a failed switch, so a refused request is not tried again every frame.
    m_RequestedWidth = -1;
    m_RequestedHeight = -1;
    m_RequestedFullscreen = -1;
    m_RequestedRefreshRate = -1;
    return true;
}

// The base has no window to switch and reports failure; a platform class overrides this to make
// requests take effect.
bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

void ScreenManager::SetupDisplay(int)
{
}

ScreenManager::Resolutions ScreenManager::GetResolutions(int, bool)
{
    return Resolutions();
}

ScreenManager::Resolution ScreenManager::GetSystemResolution()
{
    return GetCurrentResolution();
}

ScreenManager::Resolution ScreenManager::GetCurrentResolution()
{
    Resolution current;
    current.width = GetWidth();
    current.height = GetHeight();
    current.refreshRate = 0;
    return current;
}

bool ScreenManager::GetShowCursor() const
{
    return true;
}

void ScreenManager::SetShowCursor(bool)
{
}

CursorLockMode ScreenManager::GetLockCursor() const
{
    return kCursorLockNone;
}

void ScreenManager::SetLockCursor(CursorLockMode)
{
}

bool ScreenManager::GetAllowLayeredRendering() const
{
    return true;
}

void ScreenManager::SetAllowLayeredRendering(bool)
{
}

int ScreenManager::GetScreenTimeout() const
{
    return -1;
}

void ScreenManager::SetScreenTimeout(int)
{
}

bool ScreenManager::GetIsFocused() const
{
    return true;
}

void ScreenManager::SetIsFocused(bool)
{
}

bool ScreenManager::GetCursorInsideWindow() const
{
    return m_CursorInWindow;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInWindow = inside;
    // An override of SetShowCursor may record its argument in m_ShowCursor. The value is put back
    // so that hiding the cursor because of a lock does not overwrite the visibility that was asked
    // for.
    const bool showCursor = m_ShowCursor;
    SetShowCursor(GetShowCursor() && GetLockCursor() != kCursorLocked);
    m_ShowCursor = showCursor;
}

// Values already requested win over the current ones, so a pending request is completed and not
// replaced. Afterwards all four fields are filled in.
void ScreenManager::ReapplyRequestedResolution()
{
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : IsFullScreen();
    const int refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    RequestResolution(width, height, fullscreen, refresh);
}

float ScreenManager::GetDPI() const
{
    return 0.0f;
}

// The base only reads this flag; a class that switches modes has to keep it up to date or override
// this method.
bool ScreenManager::IsFullScreen() const
{
    return m_IsFullscreen;
}

bool ScreenManager::IsStereoscopic() const
{
    return false;
}

bool ScreenManager::IsMultiDisplayEnabled() const
{
    return false;
}

void ScreenManager::RequestOrientation(int orientation)
{
    m_RequestedOrientation = orientation;
}

int ScreenManager::GetScreenOrientation() const
{
    return m_ScreenOrientation;
}

void ScreenManager::SetScreenOrientation(int orientation)
{
    m_ScreenOrientation = orientation;
}

void ScreenManager::SetIsOrientationEnabled(int orientations, bool enabled)
{
    if (enabled)
        m_EnabledOrientations |= orientations;
    else
        m_EnabledOrientations &= ~orientations;
}

void ScreenManager::OnWindowRegainedFocus()
{
}

// Touches only the full-screen field, so a size requested earlier stays pending and is carried out
// together with it.
void ScreenManager::RequestSetFullscreen(bool fullscreen)
{
    m_RequestedFullscreen = fullscreen ? 1 : 0;
}

// False both for no request (-1) and for a request to leave full screen (0).
bool ScreenManager::HasFullscreenRequested() const
{
    return m_RequestedFullscreen == 1;
}

// There is one slot: a new callback replaces the previous one, and null turns the notification
// off.
void ScreenManager::RegisterDidSwitchResolutions(DidSwitchResolutions callback)
{
    m_DidSwitchResolutions = callback;
}

void ScreenManager::NotifyBatchmodeSize(int width, int height)
{
    GetRenderManager().OnWindowSizeHasChanged();
    if (IsGfxDevice())
        GetGfxDevice().SetBackBufferSize(width, height, 4, 4, 4, 0);
    // Called last, so the callback runs when the render manager and the device already know the
    // new size.
    if (m_DidSwitchResolutions != nullptr)
        m_DidSwitchResolutions();
}

// Switches at once without going through the stored request, which stays pending if there is one.
void ScreenManager::SetIsFullScreenImmediate(bool fullscreen)
{
    if (IsFullScreen() != fullscreen)
        SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

// Withdrawing the permission shows the cursor immediately; granting it changes only the flag and
// hides nothing.
void ScreenManager::SetAllowCursorHide(bool allow)
{
    m_AllowCursorHide = allow;
    if (!allow)
        SetShowCursor(true);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(kCursorLockNone);
}

int ScreenManager::FindClosestResolution(const Resolutions& list, int width, int height)
{
    int best = -1;
    int64_t bestDistance = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Widened to 64 bits before subtracting, so extreme sizes cannot overflow.
        const int64_t distance =
            std::llabs(int64_t(list[i].width) - width) + std::llabs(int64_t(list[i].height) - height);
        // The strict comparison keeps the first of equals: for 1600 x 900, both 1280 x 720 and
        // 1920 x 1080 are 320 + 180 = 500 away, and the earlier entry wins.
        if (best == -1 || distance < bestDistance)
        {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

int ScreenManager::FindClosestResolution(const Resolutions& list, int width, int height, int& outWidth, int& outHeight)
{
    const int index = FindClosestResolution(list, width, height);
    outWidth = index >= 0 ? list[size_t(index)].width : 0;
    outHeight = index >= 0 ? list[size_t(index)].height : 0;
    return index;
}

bool ScreenManager::HasBlitTexture() const
{
    return Lookup<LowerResBlitTexture>(m_BlitTexture) != nullptr;
}

Material* ScreenManager::GetBlitMaterial() const
{
    return Lookup<Material>(m_BlitMaterial);
}

LowerResBlitTexture* ScreenManager::GetBlitTexture()
{
    LowerResBlitTexture* texture = Lookup<LowerResBlitTexture>(m_BlitTexture);
    if (texture != nullptr)
        return texture;
    texture = TAVLO_NEW(LowerResBlitTexture, kMemTexture)(kMemTexture, kCreateObjectDefault);
    // The identifier has to be assigned before it is stored below, since later calls find the
    // texture only through it.
    Object::AllocateAndAssignInstanceID(texture);
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kBlitHideFlags);
    m_BlitTexture = texture->GetInstanceID();
    return texture;
}

// The texture is resized on every call and so follows the window, while the material is built once
// and then reused. On failure no material identifier is stored, so the next call looks for the
// shader again.
const ChannelAssigns* ScreenManager::SetBlitMaterial()
{
    LowerResBlitTexture* texture = GetBlitTexture();
    const int width = GetWidth();
    const int height = GetHeight();
    texture->SetSize(width, height);
    texture->SetTexelSize(1.0f / float(width), 1.0f / float(height));
    Material* material = Lookup<Material>(m_BlitMaterial);
    if (material == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateMaterial(*shader, kBlitHideFlags);
        if (material == nullptr)
            return nullptr;
        material->SetTexture(kMainTexProperty, texture);
        m_BlitMaterial = material->GetInstanceID();
    }
    return material->SetPassSlow(0, GetDefaultPassContext());
}

// Each flag sets or clears its own bit, so bits left from earlier settings do not survive. Flags 2
// and 3 are right and left, the reverse of the bit order: allowing only 0 and 3 gives 1 + 4 = 5.
void ScreenManager::EnableOrientationsFromPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    SetIsOrientationEnabled(kAutorotateToPortrait, settings->GetAutoRotationAllowed(0));
    SetIsOrientationEnabled(kAutorotateToPortraitUpsideDown, settings->GetAutoRotationAllowed(1));
    SetIsOrientationEnabled(kAutorotateToLandscapeRight, settings->GetAutoRotationAllowed(2));
    SetIsOrientationEnabled(kAutorotateToLandscapeLeft, settings->GetAutoRotationAllowed(3));
}

namespace
{
// Player-settings orientation 0-3 to ours; 0 for anything else.
int ConcreteOrientation(int orientation)
{
    // Landscape is crossed over as well: 2 becomes kLandscapeRight (4) and 3 becomes
    // kLandscapeLeft (3). No entry is 0, which lets callers read 0 as "leave the orientation
    // alone".
    static const int kMap[4] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    return orientation >= 0 && orientation < 4 ? kMap[orientation] : 0;
}
} // namespace

void ScreenManager::SetConcreteOrientationFromPlayerSettings(int orientation)
{
    const int concrete = ConcreteOrientation(orientation);
    if (concrete != 0)
        SetScreenOrientation(concrete);
}

void ScreenManager::RequestConcreteOrientationFromPlayerSettings(int orientation)
{
    const int concrete = ConcreteOrientation(orientation);
    if (concrete != 0)
        RequestOrientation(concrete);
}

// Example with 1024 MB, 3840 x 2160, 4 bytes each for colour, depth and resolve, level 8: the
// limit is 262144 KB. Level 8 needs 550800 KB and level 4 needs 291600 KB, both too much; level 2
// needs 162000 KB and is returned.
int ScreenManager::ChooseSuitableFSAALevel(int width, int height, int colorBytesPerSample, int resolvedBytesPerPixel,
                                           int depthBytesPerSample, int requestedLevel)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMultiSample)
        return 0;
    const IVRDevice* vr = GetIVRDevice();
    if (vr != nullptr && vr->GetDisableBackBufferMSAA())
        return 0;
    // Kilobytes. 64-bit products: a 7680 x 4320 buffer at level 16 does not fit in 32 bits.
    const int64_t vram = int64_t(caps.videoMemoryMB * 1024.0f);
    // With 16 MB of video memory or less this is zero or negative, no level fits, and the answer
    // ends up 0.
    int64_t limit = std::min<int64_t>(vram - 16384, 262144);
    limit = std::min<int64_t>(limit, int64_t(double(vram) * 0.5));
    int level = requestedLevel;
    for (;;)
    {
        // Colour and depth are paid for once per sample, the resolved colour once per pixel.
        const int64_t perPixel =
            int64_t(std::max(level, 1)) * (int64_t(colorBytesPerSample) + depthBytesPerSample) + resolvedBytesPerPixel;
        const int64_t need = int64_t(width) * int64_t(height) * perPixel / 1024;
        if (need < limit)
            break;
        const int old = level;
        level /= 2;
        // From 3 or below, halving gives at most 1, which means no multisampling, so there is
        // nothing left to test. This also ends the loop for a requested level of 0, which halving
        // would never change.
        if (old <= 3)
            break;
    }
    return level == 1 ? 0 : level;
}

// Affects only the next InitScreenManager; an instance that already exists is kept.
void SetScreenManagerFactory(ScreenManagerFactory factory)
{
    s_Factory = factory;
}

ScreenManagerFactory GetScreenManagerFactory()
{
    return s_Factory;
}

// Does nothing when an instance exists, so repeated calls neither leak nor replace it.
void InitScreenManager()
{
    if (g_ScreenManager != nullptr || s_Factory == nullptr)
        return;
    g_ScreenManager = s_Factory();
}

// The pointer is cleared only after the destructor has run, so GetScreenManagerPtr still answers
// the object during destruction. The factory stays registered, so InitScreenManager can make a new
// instance afterwards.
void ReleaseScreenManager()
{
    delete g_ScreenManager;
    g_ScreenManager = nullptr;
}

ScreenManager& GetScreenManager()
{
    return *g_ScreenManager;
}
