/*
 * Runs a head-mounted display through the callbacks of its definition and configuration, which are
 * tested for null before use. Player-loop hooks lead into the frame methods, which tell the device
 * of a phase twice: directly on the main thread, and through the graphics device's queue, which
 * comes back in SendVRDeviceEvent. Rendering starts and stops through StartRenderingToDevice and
 * StopRenderingToDevice, and m_Active, which they set, gates the frame work. EarlyUpdate restarts
 * or stops rendering as the connection changes, while ProcessFocus pauses the player or switches
 * the stereo cameras off as focus goes. Initialize must succeed before the hooks run, and Shutdown
 * undoes it in a fixed order.
 */
#include "Runtime/VR/VRDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VREyeTextureManager.h"
#include "Runtime/VR/VRInput.h"
#include "Runtime/VR/VRSplashScreen.h"

namespace
{
// Scales no further apart than this count as equal, so going from 1.0 to 1.0000005 sends no event
// and rebuilds no eye textures.
const float kScaleEpsilon = 1e-6f;

// The player loop's slots take plain functions: they reach the device that installed them.
VRDevice* s_HookedDevice = nullptr;

// The pointer is tested at each call because the slots are global and may outlast the device that
// filled them.
void HookUpdate()
{
    if (s_HookedDevice != nullptr)
        s_HookedDevice->Update();
}
void HookFixedUpdate()
{
    if (s_HookedDevice != nullptr)
        s_HookedDevice->FixedUpdate();
}
void HookBeginFrame()
{
    if (s_HookedDevice != nullptr)
        s_HookedDevice->BeforeRendering();
}
void HookEndFrame()
{
    if (s_HookedDevice != nullptr)
        s_HookedDevice->AfterRendering();
}
void HookPostPresent()
{
    if (s_HookedDevice != nullptr)
        s_HookedDevice->PostPresent();
}

// Fills or empties the five slots together. They are shared by all devices, so a caller must first
// check that s_HookedDevice is itself; otherwise it would unhook another device that has since
// taken over.
void SetHooks(bool installed)
{
    gPlayerLoopCallbacks.EarlyUpdateVRUpdate = installed ? &HookUpdate : nullptr;
    gPlayerLoopCallbacks.FixedUpdateVRFixedUpdate = installed ? &HookFixedUpdate : nullptr;
    gPlayerLoopCallbacks.FrameEventsVRBeginFrame = installed ? &HookBeginFrame : nullptr;
    gPlayerLoopCallbacks.FrameEventsVREndFrame = installed ? &HookEndFrame : nullptr;
    gPlayerLoopCallbacks.PostLateUpdateVRPostPresent = installed ? &HookPostPresent : nullptr;
}

// A scene that replaces the others puts tracked cameras back to their recorded poses; an additive
// one leaves them.
void ResetPosesOnSceneLoad(const void* device, int, AwakeFromLoadQueue&, int mode)
{
    // The registration passed a non-const VRDevice as its user pointer, so casting the const away
    // again is well defined.
    if (mode != RuntimeSceneManager::kLoadSceneAdditive)
        static_cast<VRDevice*>(const_cast<void*>(device))->InitializePoses();
}

// Event data is a 32-bit integer, so a float travels as its bit pattern: 1.0f arrives as
// 0x3F800000, not as 1. The copy by memcpy avoids reading a float through an integer pointer,
// which the language leaves undefined.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

// Keeps the definition by pointer, so it must outlive the device. The global settings are saved
// here, before Initialize lets the device run any code, and Shutdown puts them back.
VRDevice::VRDevice(const TavloVRDeviceDefinition* definition) : m_Definition(definition), m_Configuration()
{
    m_GlobalSettingsState.SaveGlobalState();
}

// Takes this object out of the global callbacks and slots so that none keeps a dangling pointer.
// It sends no stop or shutdown events and restores no settings; that is left to Shutdown.
VRDevice::~VRDevice()
{
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Unregister(&ResetPosesOnSceneLoad, this);
    if (s_HookedDevice == this)
    {
        SetHooks(false);
        s_HookedDevice = nullptr;
    }
}

bool VRDevice::Initialize(bool enabled)
{
    // A definition without an initialize function counts as accepted. A refusal returns before any
    // hook, input object or callback is set up, so there is nothing to undo.
    if (m_Definition->initialize != nullptr && !m_Definition->initialize(&m_Configuration))
        return false;
    // Stored directly and not through SetEnabled, which would start rendering at once. Starting is
    // a separate step after this call.
    m_Enabled = enabled;
    // Read after the device's initialize, which fills the configuration. Without tracking m_Input
    // stays null, and the methods that use it test for that.
    if (m_Configuration.hasTrackingInput)
    {
        m_Input = std::make_unique<VRInput>(&m_Configuration);
        auto& sceneLoaded = GlobalCallbacks::Get().sceneLoadedBeforeAwake;
        if (!sceneLoaded.IsRegistered(&ResetPosesOnSceneLoad, this))
            sceneLoaded.Register(&ResetPosesOnSceneLoad, this);
    }
    s_HookedDevice = this;
    SetHooks(true);
    m_HooksInstalled = true;
    OnAudioConfigurationChanged();
    // Head-mounted rendering wants the landscape orientation.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestOrientation(kLandscapeLeft);
    return true;
}

// Goes from the frame loop inwards: hooks first, then rendering, the render thread's side, the
// input and texture objects, and last the device's main-thread shutdown event and the saved
// settings. Changing the order could let a phase or a queued event reach something already
// released.
void VRDevice::Shutdown()
{
    if (m_HooksInstalled && s_HookedDevice == this)
    {
        SetHooks(false);
        s_HookedDevice = nullptr;
    }
    m_HooksInstalled = false;
    m_SplashScreen.reset();
    // Must come before m_Input is reset, because stopping uses it to put the cameras back to their
    // poses.
    StopRenderingToDevice();
    RenderBufferManager::GarbageCollect(0);
    if (IsGfxDevice())
    {
        if (m_Configuration.eventGfxThreadCallback != nullptr)
            QueueGfxThreadEvent(kTavloVRGfxEventShutdown, 0);
        // The render thread has finished its shutdown event once this returns, so the main-thread
        // one sent below cannot overtake it.
        WaitForRenderThread();
    }
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Unregister(&ResetPosesOnSceneLoad, this);
    m_Input.reset();
    m_EyeTextureManager.reset();
    SendEventCallback(kTavloVREventShutdown, 0);
    m_GlobalSettingsState.RestoreGlobalState();
    if (IAudio* audio = GetIAudio())
        audio->SetActiveOutputDriver(nullptr);
}

// Returns at once; the event runs later, in order with the other graphics commands. Without a
// graphics device it is dropped.
void VRDevice::QueueGfxThreadEvent(uint32_t type, uint32_t data) const
{
    if (IsGfxDevice())
        GetGfxDevice().SendVRDeviceEvent(type, data);
}

// Puts a fence behind everything queued so far and blocks until it is reached. Calling it after
// QueueGfxThreadEvent turns that event into a finished step before the main thread goes on.
void VRDevice::WaitForRenderThread() const
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.WaitOnCPUFence(device.InsertCPUFence());
}

// Runs the device's callback at once on the calling thread, unlike QueueGfxThreadEvent.
void VRDevice::SendEventCallback(uint32_t type, uint32_t data) const
{
    if (m_Configuration.eventCallback != nullptr)
        m_Configuration.eventCallback(int32_t(type), data);
}

// The far end of QueueGfxThreadEvent. The device's code may issue graphics calls of its own, so it
// runs between the before and after plugin calls on the real graphics device.
void VRDevice::SendVRDeviceEvent(uint32_t type, uint32_t data)
{
    GfxDevice& real = GetRealGfxDevice();
    real.BeforePluginRender();
    if (m_Configuration.eventGfxThreadCallback != nullptr)
        m_Configuration.eventGfxThreadCallback(int32_t(type), data);
    real.AfterPluginRender();
}

// A definition without the query never counts as connected, and so StartRenderingToDevice returns
// before it activates such a device.
void VRDevice::UpdateDeviceConnectedCached()
{
    m_DeviceConnected = m_Definition->getDeviceConnected != nullptr && m_Definition->getDeviceConnected();
}

// Resets poses, scales and the frame count even when the device is disabled or unplugged, then
// goes on only if it is both enabled and connected. In the other cases m_Active is left as it was
// and no start event is sent.
void VRDevice::StartRenderingToDevice()
{
    if (m_Input != nullptr)
        m_Input->ResetAllReferenceTransforms();
    UpdateDeviceConnectedCached();
    m_ShowDeviceView = true;
    SetRenderScale(1.0f);
    if (std::fabs(m_RenderViewportScale - 1.0f) > kScaleEpsilon)
    {
        m_RenderViewportScale = 1.0f;
        if (m_Active && m_Configuration.renderViewportScaleChanged != nullptr)
            m_Configuration.renderViewportScaleChanged(1.0f);
    }
    m_FrameCount = 0;
    if (!m_Enabled || !m_DeviceConnected)
        return;
    if (m_Definition->getGraphicsAdapterId != nullptr && m_AdapterIdMissing)
        WarningString("If your machine has multiple graphics adapters, Tavlo may have created a WindowContext on the "
                      "wrong adapter. If you experience a black screen when playing, please restart the Editor.");
    // The render thread finishes its start before the main thread is told. The device then gets to
    // refresh its configuration before CreateEyeTextures reads the eye texture settings from it.
    QueueGfxThreadEvent(kTavloVRGfxEventStartRendering, 0);
    WaitForRenderThread();
    if (m_Configuration.updateDeviceInfoCallback != nullptr)
        m_Configuration.updateDeviceInfoCallback(&m_Configuration);
    SendEventCallback(kTavloVREventStartRendering, 0);
    const bool created = CreateEyeTextures();
    // Set before the result is looked at, because StopRenderingToDevice sends its events only
    // while active. A failed creation is thus answered with the stop events that match the start
    // events already sent.
    m_Active = true;
    if (!created)
        StopRenderingToDevice();
}

// May be called while inactive: poses, textures and cameras are still put back, and just the stop
// events are left out. Shutdown and a failed start rely on this.
void VRDevice::StopRenderingToDevice()
{
    // Cameras go back to their poses from before tracking.
    if (m_Input != nullptr)
        m_Input->ResetAllReferenceTransforms();
    // Released while the device still counts as started, so it gets its textures back before it
    // hears the stop event.
    ReleaseEyeTextures();
    if (IsGfxDevice() && m_Active)
    {
        QueueGfxThreadEvent(kTavloVRGfxEventStopRendering, 0);
        WaitForRenderThread();
        SendEventCallback(kTavloVREventStopRendering, 0);
        m_Active = false;
    }
    // Cameras switched off while focus was lost would otherwise stay off after the device has
    // stopped.
    if (!m_StereoRenderingEnabled)
        EnableStereoRendering();
}

// Enabling an unplugged device renders nothing yet. EarlyUpdate then finds it enabled but
// disconnected, sets m_ReloadOnReconnect, and brings it up once it is plugged in.
void VRDevice::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (enabled)
        StartRenderingToDevice();
    else
        StopRenderingToDevice();
}

void VRDevice::SetShowDeviceView(bool show)
{
    if (show == m_ShowDeviceView)
        return;
    m_ShowDeviceView = show;
    // The clear waits for BeforeRendering, since this can be called at any point of a frame.
    m_ClearBackBufferPending = true;
    if (m_Active)
        SendEventCallback(kTavloVREventShowDeviceViewChanged, show ? 1u : 0u);
}

void VRDevice::EarlyUpdate()
{
    // Taken before the restart below, because StartRenderingToDevice refreshes m_DeviceConnected
    // and would hide a change from the comparison.
    const bool wasConnected = m_DeviceConnected;
    if (m_Configuration.shouldRestartDeviceRendering != nullptr && m_Configuration.shouldRestartDeviceRendering())
    {
        StopRenderingToDevice();
        StartRenderingToDevice();
    }
    UpdateDeviceConnectedCached();
    if (m_DeviceConnected != wasConnected || (m_Definition->getDeviceConnected == nullptr && wasConnected))
    {
        // With the name zeroed, GetDeviceModel answers an empty text while nothing is connected.
        if (!m_DeviceConnected)
            std::memset(m_Configuration.modelName, 0, sizeof(m_Configuration.modelName));
        else if (m_Configuration.updateDeviceInfoCallback != nullptr)
        {
            m_Configuration.updateDeviceInfoCallback(&m_Configuration);
            // Asked again because the callback above may take a while or change the device's
            // state; the steps below then act on the newest answer.
            UpdateDeviceConnectedCached();
        }
    }
    if (!m_DeviceConnected)
    {
        if (m_Active)
            StopRenderingToDevice();
        // Remembered just for an enabled device, so plugging in a disabled one does not cause a
        // reload.
        if (m_Enabled)
            m_ReloadOnReconnect = true;
    }
    else if (m_ReloadOnReconnect)
    {
        // The module makes this device afresh at its next step; without a module the same
        // object starts again.
        m_ReloadOnReconnect = false;
        if (!RequestReloadVRDevice({GetDeviceName()}, m_Enabled) && m_Enabled && !m_Active)
            StartRenderingToDevice();
    }
}

void VRDevice::Update()
{
    if (!m_Active)
        return;
    // The device hears of the update before its poses and controllers are read, which gives it the
    // chance to refresh them first.
    SendEventCallback(kTavloVREventUpdate, m_FrameCount);
    UpdateTrackedDevicesAndCameraTransforms();
    if (m_Input != nullptr)
        m_Input->UpdateControllerInput();
    if (HasAudioConfigurationChanged())
        OnAudioConfigurationChanged();
}

void VRDevice::FixedUpdate()
{
    if (m_Active)
        SendEventCallback(kTavloVREventFixedUpdate, 0);
}

void VRDevice::BeforeRendering()
{
    if (!m_Active)
        return;
    // Cameras switched on since stereo was turned off are caught here each frame and added to the
    // list that EnableStereoRendering brings back.
    if (!m_StereoRenderingEnabled)
        DisableStereoRendering(false);
    if (m_ClearBackBufferPending && IsGfxDevice())
    {
        const float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GetGfxDevice().Clear(VREyeTextureManager::kClearAllBuffers, color, 1.0f, 0);
        m_ClearBackBufferPending = false;
    }
    QueueGfxThreadEvent(kTavloVRGfxEventBeforeRendering, m_FrameCount);
    // In mode 2 the main thread waits here for the fence that PostPresent placed at the end of the
    // previous frame, so it cannot run further ahead than that. Zero means no fence is pending.
    if (m_Configuration.gpuSyncMode == 2 && m_PendingGpuFence != 0 && IsGfxDevice())
    {
        GetGfxDevice().WaitOnCPUFence(m_PendingGpuFence);
        m_PendingGpuFence = 0;
    }
    SendEventCallback(kTavloVREventBeforeRendering, m_FrameCount);
    // Changes of render scale or quality only raise this flag, so several in one frame cost a
    // single rebuild, done before the cameras draw into the textures.
    if (m_RecreateEyeTextures)
    {
        m_RecreateEyeTextures = false;
        // With stereo off the request is dropped without loss: ProcessFocus creates the textures
        // afresh, with the current scale and quality, when focus returns.
        if (m_StereoRenderingEnabled)
        {
            ReleaseEyeTextures();
            if (!CreateEyeTextures())
            {
                StopRenderingToDevice();
                return;
            }
        }
    }
    if (m_EyeTextureManager != nullptr)
        m_EyeTextureManager->UpdateFrameCount(m_FrameCount);
    // The cameras render with the pose read just before them.
    UpdateTrackedDevicesAndCameraTransforms();
    SendEventCallback(kTavloVREventTrackingUpdated, 0);
}

void VRDevice::AfterRendering()
{
    if (!m_Active)
        return;
    // Issued before the event below is queued, so the render thread meets the flush first and the
    // device's after-rendering work follows it.
    if (m_EyeTextureManager != nullptr)
        m_EyeTextureManager->FlushToDeviceTexture(m_RenderViewportScale);
    QueueGfxThreadEvent(kTavloVRGfxEventAfterRendering, m_FrameCount);
    // Mode 1 waits within the same frame, where mode 2 waits in the next one.
    if (m_Configuration.gpuSyncMode == 1)
        WaitForRenderThread();
    SendEventCallback(kTavloVREventAfterRendering, m_FrameCount);
}

void VRDevice::PostPresent()
{
    if (!m_Active)
        return;
    QueueGfxThreadEvent(kTavloVRGfxEventPostPresent, m_FrameCount);
    SendEventCallback(kTavloVREventPostPresent, m_FrameCount);
    if (m_Configuration.gpuSyncMode == 2 && IsGfxDevice())
        m_PendingGpuFence = GetGfxDevice().InsertCPUFence();
    // Counted up last, so that the numbered events from Update to PostPresent carry the same
    // number within a frame: 0 for the first frame after a start, then 1.
    ++m_FrameCount;
}

// Changes the size at which eye textures are created, which means a rebuild. A scale set while
// inactive lasts until the next StartRenderingToDevice, which puts it back to 1.
void VRDevice::SetRenderScale(float scale)
{
    // NaN fails every comparison, so it would pass the equality test below and be stored.
    if (std::isnan(scale))
        return;
    if (std::fabs(m_RenderScale - scale) <= kScaleEpsilon)
        return;
    // The left eye's texture serves as the model for the estimate, and a result of zero or less
    // means the size does not fit. The old scale is then kept. Before any texture exists there is
    // nothing to estimate from and the scale is taken as it is.
    if (m_EyeTextureManager != nullptr && m_EyeTextureManager->GetTavloRenderTexture(0) != nullptr &&
        m_EyeTextureManager->EstimateEyeTextureMemorySizeWithRenderScale(m_EyeTextureManager->GetTavloRenderTexture(0),
                                                                         scale) <= 0)
    {
        WarningString(Format("The Requested Render Scale: %f, is too large. Not enough memory to allocate Eye "
                             "Textures. VRSettings.renderScale reverted to %f.",
                             scale, m_RenderScale)
                          .c_str());
        return;
    }
    m_RenderScale = scale;
    if (m_Active)
    {
        SendEventCallback(kTavloVREventRenderScaleChanged, FloatBits(scale));
        // Textures may be in use in the middle of a frame, so BeforeRendering does the rebuild.
        m_RecreateEyeTextures = true;
    }
}

// Changes how much of the existing textures is used, without a rebuild, and takes effect when
// AfterRendering passes it to the flush. A value of 1.5 is clamped to 1, and does nothing if the
// scale is 1 already.
void VRDevice::SetRenderViewportScale(float scale)
{
    // Must come before the clamp, which passes NaN through unchanged.
    if (std::isnan(scale))
        return;
    scale = std::clamp(scale, 0.0f, 1.0f);
    if (std::fabs(scale - m_RenderViewportScale) <= kScaleEpsilon)
        return;
    m_RenderViewportScale = scale;
    if (m_Active && m_Configuration.renderViewportScaleChanged != nullptr)
        m_Configuration.renderViewportScaleChanged(scale);
}

// Zero stands for no adapter. The flag kept here lets StartRenderingToDevice warn about a possible
// wrong adapter, which it does just for definitions that have the query.
uint64_t VRDevice::GetAdapterId()
{
    m_AdapterIdMissing = false;
    if (m_Definition->getGraphicsAdapterId != nullptr)
        if (const uint64_t id = m_Definition->getGraphicsAdapterId())
            return id;
    m_AdapterIdMissing = true;
    return 0;
}

void VRDevice::CleanupGfxResources()
{
    if (m_Active)
        StopRenderingToDevice();
}

bool VRDevice::GetDisableBackBufferMSAA() const
{
    return m_Definition->disableBackBufferMSAA;
}

bool VRDevice::GetStereoscopicBackbuffer() const
{
    return m_Definition->stereoscopicBackbuffer;
}

// Falls back to the screen's width while no eye textures exist, and to 0 without a screen manager.
int VRDevice::GetEyeTextureWidth() const
{
    if (m_EyeTextureManager != nullptr)
        return m_EyeTextureManager->GetEyeTextureWidth();
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int VRDevice::GetEyeTextureHeight() const
{
    if (m_EyeTextureManager != nullptr)
        return m_EyeTextureManager->GetEyeTextureHeight();
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}

// Either pointer may be null when the caller wants one eye. Index 0 is the left eye and 1 the
// right.
void VRDevice::GetCurrentEyeTextures(RenderTexture** left, RenderTexture** right) const
{
    if (left != nullptr)
        *left = m_EyeTextureManager != nullptr ? m_EyeTextureManager->GetTavloRenderTexture(0) : nullptr;
    if (right != nullptr)
        *right = m_EyeTextureManager != nullptr ? m_EyeTextureManager->GetTavloRenderTexture(1) : nullptr;
}

// The name sits in a fixed array that may be full to its last byte without a terminator, so the
// length is bounded by the array's size.
std::string VRDevice::GetDeviceName() const
{
    return std::string(m_Definition->deviceName, strnlen(m_Definition->deviceName, sizeof(m_Definition->deviceName)));
}

std::string VRDevice::GetDeviceModel() const
{
    return std::string(m_Configuration.modelName,
                       strnlen(m_Configuration.modelName, sizeof(m_Configuration.modelName)));
}

// Puts the current eye back to none (-1) and the graphics device back to the left eye, so that
// later drawing does not inherit the right one. The device learns on the render thread which eye
// has ended, after that eye's commands.
void VRDevice::EndEye(const Camera*, int eye)
{
    if (!m_Active)
        return;
    m_CurrentEye = -1;
    if (IsGfxDevice())
        GetGfxDevice().SetStereoActiveEye(kStereoscopicEyeLeft);
    QueueGfxThreadEvent(kTavloVRGfxEventEndEye, uint32_t(eye));
}

void VRDevice::Recenter()
{
    if (m_Active)
        SendEventCallback(kTavloVREventRecenter, 0);
}

bool VRDevice::CreateEyeTextures()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const bool linear = player != nullptr && player->GetColorSpace() == 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Raised to at least 1, as a quality setting of 0 still means one sample per pixel.
    const int antiAliasing = std::max(quality != nullptr ? quality->GetCurrent().antiAliasing : 1, 1);
    // One image per eye until single-pass stereo is chosen by the cameras.
    const uint32_t layout = kTavloVRTextureLayoutSeparate;
    // A device that asks for no stages gets no eye textures. That is a success, and
    // m_EyeTextureManager stays null if it was.
    if (m_Configuration.eyeTextureConfiguration.stageCount <= 0)
        return true;
    if (m_EyeTextureManager == nullptr)
        m_EyeTextureManager = std::make_unique<VREyeTextureManager>();
    // Both formats must be set before CreateEyeTextures, which takes just the scale.
    m_EyeTextureManager->SetTavloTextureFormat(layout, linear, antiAliasing);
    m_EyeTextureManager->SetDeviceTextureFormat(m_Configuration.eyeTextureConfiguration);
    const bool created = m_EyeTextureManager->CreateEyeTextures(m_RenderScale);
    // Surfaces may be made on the render thread, through CreateEyeTextureResources. Waiting means
    // that work is done before the caller goes on.
    WaitForRenderThread();
    return created;
}

void VRDevice::ReleaseEyeTextures()
{
    if (m_EyeTextureManager != nullptr && m_EyeTextureManager->ReleaseEyeTextures())
    {
        // The manager must live until the render thread is through, because
        // ReleaseEyeTextureResources looks up the eye and stage of a surface in it.
        WaitForRenderThread();
        m_EyeTextureManager.reset();
    }
}

// Lets the device supply the memory behind an eye texture while the backend creates the surface.
// False means that the surface belongs to no eye, the device has no allocator, or the allocator
// refused.
bool VRDevice::CreateEyeTextureResources(void* nativeHandle, RenderSurfaceBase* surface, bool* outFlag,
                                         void** outNativeTexture)
{
    int eye = 0, stage = 0;
    bool requiresSeparate = false;
    if (m_EyeTextureManager == nullptr || !m_EyeTextureManager->SetRenderSurface(surface, eye, stage, requiresSeparate))
        return false;
    if (outFlag != nullptr)
        *outFlag = !requiresSeparate;
    if (m_Configuration.allocateEyeTexture == nullptr)
        return false;
    return m_Configuration.allocateEyeTexture(eye, stage, m_EyeTextureManager->GetDeviceTextureFormat(), nativeHandle,
                                              surface->width, surface->height, surface->samples,
                                              (surface->createFlags & 4u) != 0, nullptr, outNativeTexture);
}

// Finds the eye and stage recorded for the surface and has the device free them. The answer is
// false in every case, also after the device has freed its texture.
bool VRDevice::ReleaseEyeTextureResources(void*, RenderSurfaceBase* surface)
{
    int eye = 0, stage = 0;
    if (m_EyeTextureManager != nullptr && m_EyeTextureManager->TakeRenderSurface(surface, eye, stage) &&
        m_Configuration.freeEyeTexture != nullptr)
        m_Configuration.freeEyeTexture(eye, stage);
    return false;
}

namespace
{
void ClearCurrentTarget()
{
    if (!IsGfxDevice())
        return;
    const float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GetGfxDevice().Clear(VREyeTextureManager::kClearAllBuffers, color, 1.0f, 0);
}

// Compares all 16 raw bytes, so the identifier must not be null; callers test that first.
bool SameIdentifier(const uint8_t* id, const uint8_t (&known)[16])
{
    return std::memcmp(id, known, 16) == 0;
}

void CopyIdentifier(const uint8_t* id, uint8_t (&into)[16])
{
    if (id != nullptr)
        std::memcpy(into, id, 16);
    else
        std::memset(into, 0, 16);
}
} // namespace

// The device takes over pausing just while it is active and able to report focus. Otherwise
// ProcessFocus does nothing.
bool VRDevice::GetOverrideApplicationPause() const
{
    return m_Active && m_Configuration.applicationFocusLostCheck != nullptr;
}

bool VRDevice::GetApplicationHasLostFocus() const
{
    return m_Configuration.applicationFocusLostCheck != nullptr && m_Configuration.applicationFocusLostCheck();
}

void VRDevice::FocusLost() const
{
    // ProcessFocus comes here on every pass while paused, so without an idle callback the sleep
    // keeps the loop from spinning.
    if (m_Configuration.focusLostIdle != nullptr)
        m_Configuration.focusLostIdle();
    else
        Thread::Sleep(0.1);
}

void VRDevice::ProcessFocus()
{
    if (!GetOverrideApplicationPause())
        return;
    const bool lost = GetApplicationHasLostFocus();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool runInBackground = settings != nullptr && settings->runInBackground;
    // Here losing focus pauses the whole player. A first pass with focus lost sets
    // m_DidPauseApplication, pauses and idles; later passes just idle; the first pass with focus
    // back resumes and clears the flag. A pause made by someone else leaves the flag false and is
    // not lifted.
    if (!runInBackground || m_Configuration.pauseWhenFocusLost)
    {
        if (!m_DidPauseApplication && lost)
        {
            m_DidPauseApplication = true;
            SetPlayerPause(kPlayerPausing, true);
        }
        if (m_DidPauseApplication)
        {
            if (lost)
            {
                FocusLost();
                return;
            }
            SetPlayerPause(kPlayerRunning, true);
            m_DidPauseApplication = false;
        }
        return;
    }
    // The game runs on without focus, so just the stereo cameras and eye textures are given up.
    // m_StereoRenderingEnabled records which side it is on, so each change is handled once.
    if (lost && m_StereoRenderingEnabled)
    {
        DisableStereoRendering(true);
        ReleaseEyeTextures();
    }
    else if (!lost && !m_StereoRenderingEnabled)
    {
        // Comes before the cameras are switched on, so that they find textures to draw into.
        CreateEyeTextures();
        EnableStereoRendering();
    }
}

// Refuses a single case: a request to run while the device's own pause is in force and focus is
// still lost. ProcessFocus can resume because focus is back by then, even though its flag is still
// set.
bool VRDevice::CanSetPlayerPauseValue(int pause)
{
    return !(m_Active && GetOverrideApplicationPause() && pause == kPlayerRunning && m_DidPauseApplication &&
             GetApplicationHasLostFocus());
}

void VRDevice::SetPause(bool paused)
{
    if (!m_Active)
        return;
    // Resuming first lets the graphics device recover from a lost state. A failure is logged and
    // the event below is still queued.
    if (!paused && IsGfxDevice() && !GetGfxDevice().HandleInvalidState())
        LogString("Could not recreate Oculus VR window because GfxDevice is in an invalid state (device lost)");
    QueueGfxThreadEvent(kTavloVRGfxEventPause, paused ? 1u : 0u);
}

bool VRDevice::ShouldQuit() const
{
    return m_Active && m_Configuration.applicationShouldQuit != nullptr && m_Configuration.applicationShouldQuit();
}

void VRDevice::DisableStereoRendering(bool clear)
{
    if (clear)
        ClearCurrentTarget();
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        for (const RenderManager::CameraContainer* list :
             {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        {
            // Disabling a camera takes it out of the list: step past it first.
            for (auto it = list->begin(); it != list->end();)
            {
                Camera* camera = *it;
                ++it;
                if (camera != nullptr && camera->GetStereoEnabled())
                {
                    // Kept as a PPtr, not a raw pointer, since the camera may be destroyed before
                    // EnableStereoRendering runs.
                    m_DisabledCameras.push_back(PPtr<Camera>(camera));
                    camera->SetEnabled(false);
                }
            }
        }
    }
    m_StereoRenderingEnabled = false;
}

// Switches on just the cameras that DisableStereoRendering switched off; those the game had off
// itself are not in the list. A reference that no longer resolves is skipped.
void VRDevice::EnableStereoRendering()
{
    m_StereoRenderingEnabled = true;
    for (const PPtr<Camera>& reference : m_DisabledCameras)
        if (Camera* camera = reference)
            camera->SetEnabled(true);
    m_DisabledCameras.clear();
}

// Applies the device's sound output and microphone. An output is recorded as applied only when the
// audio system accepts it, so HasAudioConfigurationChanged goes on reporting a refused one.
void VRDevice::OnAudioConfigurationChanged()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr || audio->IsAudioDisabled())
        return;
    if (m_Definition->getAudioOutputId != nullptr)
    {
        const uint8_t* output = m_Definition->getAudioOutputId();
        if (audio->SetActiveOutputDriver(const_cast<uint8_t*>(output)))
        {
            CopyIdentifier(output, m_AudioOutputId);
            m_AudioOutputRefused = false;
        }
        else if (!m_AudioOutputRefused || output == nullptr || !SameIdentifier(output, m_RefusedAudioOutputId))
        {
            // The refused driver stays unapplied and is tried again each frame: said once for it.
            WarningString("VR: Error setting active audio output driver.  Falling back to default.");
            CopyIdentifier(output, m_RefusedAudioOutputId);
            // A null has no identifier to compare with next time, so it is not remembered as
            // refused.
            m_AudioOutputRefused = output != nullptr;
        }
    }
    if (m_Definition->getAudioInputId != nullptr)
    {
        const uint8_t* input = m_Definition->getAudioInputId();
        audio->SetDefaultMicrophoneDriver(const_cast<uint8_t*>(input));
        CopyIdentifier(input, m_AudioInputId);
    }
}

// Needs both queries; a device with one of them gets its audio set at Initialize and is not
// followed afterwards. A null answer is not a change, so the last applied driver stays.
bool VRDevice::HasAudioConfigurationChanged() const
{
    if (m_Definition->getAudioOutputId == nullptr || m_Definition->getAudioInputId == nullptr)
        return false;
    const uint8_t* output = m_Definition->getAudioOutputId();
    const uint8_t* input = m_Definition->getAudioInputId();
    return (output != nullptr && !SameIdentifier(output, m_AudioOutputId)) ||
           (input != nullptr && !SameIdentifier(input, m_AudioInputId));
}

bool VRDevice::GetShowVRSplashScreen() const
{
    return GetShouldShowSplashScreen() || GetCustomVRSplashTexture() != nullptr;
}

void VRDevice::CreateVRSplashScreen()
{
    if (m_CustomSplashScreenCreationCallback != nullptr)
    {
        // The splash takes ownership of what the callback returns. A null result means no splash
        // at all, with no fall back to the default one.
        m_SplashScreen.reset(m_CustomSplashScreenCreationCallback());
        return;
    }
    // The colour is an opaque dark grey, 77 of 255 in each channel (77 / 255 = 0.3019608).
    m_SplashScreen = std::make_unique<VRSplashScreen>(true, VRSplashScreen::kDefaultDuration,
                                                      ColorRGBAf(0.3019608f, 0.3019608f, 0.3019608f, 1.0f), 1, 1.0f,
                                                      Vector3f(0.0f, 0.0f, 0.0f));
}

void VRDevice::UpdateVRSplashScreen()
{
    // Update answers false once the splash is over, and it is released at that point.
    if (m_SplashScreen != nullptr && !m_SplashScreen->Update(m_CustomSplashUpdateLoopCallback))
        m_SplashScreen.reset();
}

bool VRDevice::SetCompositorLayer(Texture* texture, const Vector3f& position, const Vector3f& scale)
{
    if (!m_Active || m_Configuration.setCompositorLayer == nullptr || texture == nullptr)
        return false;
    // Copied into the plugin interface's own vector type. The device gets pointers to these
    // locals, so they are valid for the length of the call and no longer.
    TavloVRVector3f layerPosition = {position.x, position.y, position.z};
    TavloVRVector3f layerScale = {scale.x, scale.y, scale.z};
    return m_Configuration.setCompositorLayer(reinterpret_cast<void*>(texture->GetNativeTexturePtr()), &layerPosition,
                                              &layerScale);
}

void VRDevice::ResetCompositorLayer()
{
    if (m_Active && m_Configuration.resetCompositorLayer != nullptr)
        m_Configuration.resetCompositorLayer();
}
