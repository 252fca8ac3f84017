/*
 * Runs one frame by walking the slot table in a fixed order, and supplies the functions for many
 * of those slots: input, scripts, delayed calls, networking, rendering and presenting. The steps
 * hand state on through the flags at the top: PlayerRender marks a frame as ready, and a present
 * step shows it and clears the mark. The device's present mode decides when, mode 1 at the end of
 * the same frame and mode 0 at the start of the next. InitPlayerLoopCallbacks has to run before
 * PlayerLoop, or the slots it fills are skipped as empty.
 */
#include "Runtime/Player/PlayerLoop.h"

#include <ctime>

#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Input/Cursors.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/CaptureScreenshot.h"
#include "Runtime/Player/GameCenter.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/ScreenManagerCalls.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Web/TavloWebStream.h"

void (*g_PresentCallback)(bool beforePresent) = nullptr;

namespace
{
bool s_InsidePlayerLoop = false;
// Sampled once at the top of PlayerLoop, so the slots of a frame agree even if a script starts or
// stops play midway. Between frames it keeps the last frame's value.
bool s_IsWorldPlayingThisFrame = false;
// Makes mode 0 present right after drawing instead of at the start of the next frame.
// PresentAfterDraw clears it and UpdateResolution sets it again.
bool s_IsFirstFrame = true;
// Starts true, so in mode 0 the first PresentBeforeUpdate presents even if PlayerRender has not
// run, unless something clears the flag first.
bool s_HasFrameToPresent = true;
// When false, a frame skips skinning, camera rendering, the screenshot step, the present and the
// VR end and post-present events. Input, scripts and delayed calls still run.
bool s_NeedToPerformRendering = true;
bool s_ProfilerEnabled = false;
// The text-field flag as it stood at the frame's text-field check, for the axis reset at its end.
bool s_TextFieldInputAtFrameStart = false;

using Callback = PlayerLoopCallbacks::Callback;

// The pointer is copied into the parameter, so a function that clears its own slot while it runs
// does not disturb the call.
void Call(Callback callback)
{
    if (callback != nullptr)
        callback();
}

void Nothing()
{
}

void ExecuteMainThreadJobs()
{
    // Main-thread jobs come only from a running background queue: a frame does not start the
    // queue's threads to find none.
    if (BackgroundJobQueue* background = GetBackgroundJobQueuePtr())
        background->ExecuteMainThreadJobs();
}

void AsyncUploadTimeSlicedUpdate()
{
    AsyncUploadManager::TimeSlicedUpdate();
}

void UpdatePreloading()
{
    GetPreloadManager().UpdatePreloading();
}

void MemoryFrameMaintenance()
{
    GetMemoryManager().FrameMaintenance(false);
}

// The present steps shared by both present paths; no lower-resolution blit without a screen
// manager.
void PresentWithCallback(GfxDevice& device)
{
    if (g_PresentCallback != nullptr)
        g_PresentCallback(true);
    device.SetInvertProjectionMatrix(false);
    device.PresentFrame();
    // Cleared before the second callback, so that callback already sees no frame waiting, and
    // PresentBeforeUpdate will not show the same frame again.
    SetHasFrameToPresent(false);
    if (g_PresentCallback != nullptr)
        g_PresentCallback(false);
}

// Present mode 0 shows the previous frame here, at the start of the next one.
void PresentBeforeUpdate()
{
    if (IsBatchmode() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The mark is false after a resolution change, or when PresentAfterDraw has already shown the
    // frame, and then nothing is presented here.
    if (device.GetPresentMode() != 0 || !HasFrameToPresent())
        return;
    PresentWithCallback(device);
}

// Statistics are cleared after the frame they describe has had its chance to be presented. For
// mode 0 that is here, in the slot after PresentBeforeUpdate; for mode 1 ProfilerEndFrame does it
// in the frame's last slot. Neither touches them in another mode.
void ResetFrameStatsAfterPresent()
{
    if (IsGfxDevice() && GetGfxDevice().GetPresentMode() == 0)
        GetGfxDevice().ResetFrameStats();
}

// Closes the device frame that PlayerRender(false) left open, then lets PresentAfterDraw decide
// whether to show it. EndFrame runs in mode 0 too, so a frame held back for the next
// PresentBeforeUpdate is already ended. With rendering off it returns before PresentAfterDraw, so
// the first-frame flag is kept for a later frame.
void PresentAfterDrawSlot()
{
    if (!NeedToPerformRendering() || IsBatchmode() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const int mode = device.GetPresentMode();
    device.EndFrame();
    PresentAfterDraw(mode);
}

void ProfilerEndFrame()
{
    if (IsGfxDevice() && GetGfxDevice().GetPresentMode() == 1)
        GetGfxDevice().ResetFrameStats();
}

// The delayed calls of the modes in mask, once the manager exists.
void RunDelayedCalls(int mask)
{
    if (Object* manager = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager))
        static_cast<DelayedCallManager*>(manager)->Update(mask);
}

void ScriptRunDelayedStartupFrame()
{
    RunDelayedCalls(DelayedCallManager::kRunStartupFrame);
}

void ScriptRunDelayedFixedFrameRate()
{
    if (IsWorldPlayingThisFrame())
        RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
}

// Stored in two slots, one after the behaviours' Update and one after their LateUpdate, so these
// delayed calls are pumped twice per frame.
void ScriptRunDelayedDynamicFrameRate()
{
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
}

// Tests the playing flag, unlike the Update and LateUpdate forwarders below, which run whenever
// their manager exists.
void ScriptRunBehaviourFixedUpdate()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (BaseBehaviourManager* manager = GetFixedBehaviourManager())
        manager->Update();
}

void ScriptRunBehaviourUpdate()
{
    if (BaseBehaviourManager* manager = GetBehaviourManager())
        manager->Update();
}

void ScriptRunBehaviourLateUpdate()
{
    if (BaseBehaviourManager* manager = GetLateBehaviourManager())
        manager->Update();
}

void UpdateAllTavloWebStreams()
{
    TavloWebStream::UpdateAllTavloWebStreams();
}

void RendererNotifyInvisible()
{
    if (NeedToPerformRendering())
        RendererScene::NotifyInvisible();
}

// The slot says immediate, but the call empties the scene's intermediate renderers. It comes after
// rendering, so they last for each display PlayerRender draws, and it also runs on frames without
// rendering, so they do not pile up.
void ClearImmediateRenderers()
{
    RendererScene::ClearIntermediateRenderers();
}

// The cursor is inside the window exactly when it lies within the window's size, both edges
// included.
void ProcessMouseInWindow()
{
    if (IsBatchmode())
        return;
    const InputManager& input = GetInputManager();
    const float x = input.m_MousePosition.x;
    const float y = input.m_MousePosition.y;
    // With a window of 800 by 600 the point (800, 600) counts as inside, while (801, 600) and (-1,
    // 0) do not.
    const bool inside = x >= 0 && x <= float(ScreenManagerGetWidth()) && y >= 0 && y <= float(ScreenManagerGetHeight());
    ScreenManagerSetCursorInsideWindow(inside);
}

void UpdateInputManager()
{
    if (IsWorldPlayingThisFrame())
        GetInputManager().ProcessInput();
}

// First half of a before-and-after pair with ResetInputAxis. It runs ahead of the queued GUI
// events and the script updates, so a text field that turns on during those steps shows up as a
// change.
void CheckTexFieldInput()
{
    s_TextFieldInputAtFrameStart = GetInputManager().GetTextFieldInput();
}

// A text field that took the keyboard during the frame leaves no axis held.
void ResetInputAxis()
{
    InputManager& input = GetInputManager();
    // Only a change from off to on resets the axes. If text input was already on at the check,
    // both flags are true and nothing happens, so a long edit does not reset them each frame.
    if (input.GetTextFieldInput() && !s_TextFieldInputAtFrameStart)
        input.ResetInputAxes();
}

void InputEndFrame()
{
    GetInputManager().InputEndFrame();
}

void GUIClearEvents()
{
    GetGUIEventManager().ClearEvents();
}

void NetworkUpdate(int slot)
{
    if (!IsWorldPlayingThisFrame())
        return;
    // Only managers are ever stored in a manager slot.
    if (Object* manager = GetManagerPtrFromContext(slot))
        static_cast<GameManager*>(manager)->NetworkUpdate();
}

void UpdateNetwortManager()
{
    // Without a stored network manager the legacy layer's own manager is pumped.
    if (GetManagerPtrFromContext(ManagerContext::kNetworkManager) == nullptr)
    {
        // The fallback needs its own playing test because it bypasses NetworkUpdate(slot), which
        // makes that test for stored managers.
        if (IsWorldPlayingThisFrame())
            GetNetworkManager().NetworkUpdate();
        return;
    }
    NetworkUpdate(ManagerContext::kNetworkManager);
}

void UpdateMasterServerInterface()
{
    // Without a stored interface the legacy layer's own is pumped.
    if (GetManagerPtrFromContext(ManagerContext::kMasterServerInterface) == nullptr)
    {
        if (IsWorldPlayingThisFrame())
            GetMasterServerInterface().NetworkUpdate();
        return;
    }
    NetworkUpdate(ManagerContext::kMasterServerInterface);
}

// The managed mouse-event dispatch, looked up again whenever the engine assembly changes.
void SendMouseEvents()
{
    if (!IsWorldPlayingThisFrame())
        return;
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr || !settings->usesOnMouseEvents)
        return;
    // The cache is keyed by the engine image, since a method handle belongs to the image it was
    // found in. A failed lookup is remembered too, and is not repeated until the image changes.
    static MonoImage* s_Image = nullptr;
    static ScriptingMethodMono s_Method;
    MonoImage* const image = GetEngineImage();
    if (image != s_Image)
    {
        s_Image = image;
        MonoClass* klass = scripting_class_from_name(image, "TavloEngine", "SendMouseEvents");
        s_Method = klass != nullptr ? scripting_class_get_method_from_name(klass, "DoSendMouseEvents", 1)
                                    : ScriptingMethodMono();
    }
    if (s_Method.method == nullptr)
        return;
    int mode = 1;
    // Mono takes a value-type argument as a pointer to its storage, hence the address of mode. The
    // single entry matches the argument count of 1 used in the lookup.
    void* arguments[] = {&mode};
    MonoObject* exception = nullptr;
    // The null stands for the instance, as for a static method. A managed exception comes back
    // through the last argument and is logged, so the rest of the frame still runs.
    scripting_method_invoke(s_Method, nullptr, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}

void UpdateSubstance()
{
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->Update(false);
}

void UpdateAllRenderers()
{
    GetRenderManager().UpdateAllRenderers();
}

// A device in an invalid state is skipped, not restored; the recovery loop is in PlayerRender,
// which runs later in the frame.
void UpdateAllSkinnedMeshes()
{
    if (NeedToPerformRendering() && IsGfxDevice() && GetGfxDevice().IsValidState())
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
}

void ExecuteOneJobInMainThreadSlot()
{
    ExecuteOneJobInMainThread();
}

// Shares the work with BatchModeUpdate: when rendering is on, one of the two acts, depending on
// batch mode. Passing false leaves ending the device frame and presenting it to
// PresentAfterDrawSlot.
void FinishFrameRendering()
{
    if (NeedToPerformRendering() && !IsBatchmode())
        PlayerRender(false);
}

void BatchModeUpdate()
{
    if (NeedToPerformRendering() && IsBatchmode())
        GetRenderManager().BatchModeUpdate();
}

void UpdateCaptureScreenshotSlot()
{
    if (NeedToPerformRendering())
        UpdateCaptureScreenshot();
}

// A changed resolution leaves no stale frame to present and shows the next one at once.
void UpdateResolution()
{
    // Has to run after PresentAfterDraw, which would otherwise use up the first-frame flag on the
    // frame drawn before the change. In mode 0 the next frame then presents nothing at its start,
    // renders, and is shown as soon as it is drawn.
    if (ScreenManagerSetRequestedResolution())
    {
        SetHasFrameToPresent(false);
        SetIsFirstFrame(true);
    }
}

void ShaderHandleErrors()
{
    Shader::HandleShadersWithErrors();
}

void ExecuteGameCenterCallbacks()
{
    GameCenter::ExecuteGameCenterCallbacks();
}

void SwapDynamicVBOBuffers()
{
    // The frame number advances even without a device, so it keeps step with the player's frames.
    const uint32_t frame = DynamicVBO::NextFrame();
    if (IsGfxDevice())
        GetGfxDevice().SwapDynamicVBOBuffers(frame);
}

// The overlays drawn over a display's cameras and canvases, with sRGB writing off: the
// immediate-mode GUI, the splash screen's fade, and on the first display the software cursor on top.
void RenderOverlays(GfxDevice& device, int displayIndex)
{
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    PlayerRenderTavloGUI(displayIndex);
    DrawSplashScreenFadeOverFrame(displayIndex);
    if (displayIndex == 0)
        Cursors::RenderSoftwareCursor();
    device.SetSRGBWrite(srgb);
}

void SendFrameStarted()
{
    PlayerSendFrameStarted(true);
}

void SendFrameComplete()
{
    PlayerSendFrameComplete(NeedToPerformRendering());
}

void SendFramePostPresent()
{
    PlayerSendFramePostPresent(NeedToPerformRendering());
}
} // namespace

// Writes its own slots and no others, so functions that modules stored elsewhere in the table
// stay. A function already in one of the slots listed here is overwritten, so a replacement for it
// must be stored after this call.
void InitPlayerLoopCallbacks()
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    slots.InitializationPlayerUpdateTime = PlayerUpdateTime;
    slots.InitializationAsyncUploadTimeSlicedUpdate = AsyncUploadTimeSlicedUpdate;
    slots.EarlyUpdateGpuTimestamp = Nothing;
    slots.EarlyUpdateExecuteMainThreadJobs = ExecuteMainThreadJobs;
    slots.EarlyUpdateProcessMouseInWindow = ProcessMouseInWindow;
    slots.EarlyUpdateClearLines = Nothing;
    slots.EarlyUpdatePresentBeforeUpdate = PresentBeforeUpdate;
    slots.EarlyUpdateResetFrameStatsAfterPresent = ResetFrameStatsAfterPresent;
    slots.EarlyUpdateUpdateAllTavloWebStreams = UpdateAllTavloWebStreams;
    slots.EarlyUpdateUpdatePreloading = UpdatePreloading;
    slots.EarlyUpdateRendererNotifyInvisible = RendererNotifyInvisible;
    slots.EarlyUpdatePlayerCleanupCachedData = PlayerCleanupCachedData;
    slots.EarlyUpdateUpdateInputManager = UpdateInputManager;
    slots.EarlyUpdateScriptRunDelayedStartupFrame = ScriptRunDelayedStartupFrame;
    slots.FixedUpdateClearLines = Nothing;
    slots.FixedUpdateScriptRunBehaviourFixedUpdate = ScriptRunBehaviourFixedUpdate;
    slots.FixedUpdateScriptRunDelayedFixedFrameRate = ScriptRunDelayedFixedFrameRate;
    slots.PreUpdateCheckTexFieldInput = CheckTexFieldInput;
    slots.PreUpdateSendMouseEvents = SendMouseEvents;
    slots.UpdateScriptRunBehaviourUpdate = ScriptRunBehaviourUpdate;
    slots.UpdateScriptRunDelayedDynamicFrameRate = ScriptRunDelayedDynamicFrameRate;
    slots.PreLateUpdateUpdateNetwortManager = UpdateNetwortManager;
    slots.PreLateUpdateUpdateMasterServerInterface = UpdateMasterServerInterface;
    slots.PreLateUpdateScriptRunBehaviourLateUpdate = ScriptRunBehaviourLateUpdate;
    slots.PostLateUpdatePlayerSendFrameStarted = SendFrameStarted;
    slots.PostLateUpdateScriptRunDelayedDynamicFrameRate = ScriptRunDelayedDynamicFrameRate;
    slots.PostLateUpdatePlayerUpdateCanvases = PlayerUpdateCanvases;
    slots.PostLateUpdateUpdateSubstance = UpdateSubstance;
    slots.PostLateUpdateUpdateAllRenderers = UpdateAllRenderers;
    slots.PostLateUpdateUpdateAllSkinnedMeshes = UpdateAllSkinnedMeshes;
    slots.PostLateUpdateExecuteOneJobInMainThread = ExecuteOneJobInMainThreadSlot;
    slots.PostLateUpdatePlayerEmitCanvasGeometry = PlayerEmitCanvasGeometry;
    slots.PostLateUpdateFinishFrameRendering = FinishFrameRendering;
    slots.PostLateUpdateBatchModeUpdate = BatchModeUpdate;
    slots.PostLateUpdatePlayerSendFrameComplete = SendFrameComplete;
    slots.PostLateUpdateUpdateCaptureScreenshot = UpdateCaptureScreenshotSlot;
    slots.PostLateUpdatePresentAfterDraw = PresentAfterDrawSlot;
    slots.PostLateUpdateClearImmediateRenderers = ClearImmediateRenderers;
    slots.PostLateUpdatePlayerSendFramePostPresent = SendFramePostPresent;
    slots.PostLateUpdateUpdateResolution = UpdateResolution;
    slots.PostLateUpdateInputEndFrame = InputEndFrame;
    slots.PostLateUpdateGUIClearEvents = GUIClearEvents;
    slots.PostLateUpdateShaderHandleErrors = ShaderHandleErrors;
    slots.PostLateUpdateResetInputAxis = ResetInputAxis;
    slots.PostLateUpdateMemoryFrameMaintenance = MemoryFrameMaintenance;
    slots.PostLateUpdateExecuteGameCenterCallbacks = ExecuteGameCenterCallbacks;
    slots.PostLateUpdateSwapDynamicVBOBuffers = SwapDynamicVBOBuffers;
    slots.PostLateUpdateProfilerEndFrame = ProfilerEndFrame;
}

// Calls no slot, so main-thread jobs and preloading do not advance through this function while the
// caller waits.
void SceneLoadingLoop()
{
    Thread::Sleep(0.01);
}

void PlayerLoop()
{
    if (s_InsidePlayerLoop)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                    "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                    "troubleshoot it.");
        return;
    }
    s_InsidePlayerLoop = true;
    s_IsWorldPlayingThisFrame = IsWorldPlaying();
    // A reference and not a copy: a slot filled or cleared during the frame takes effect for the
    // calls still to come.
    const PlayerLoopCallbacks& s = gPlayerLoopCallbacks;

    // Initialization
    Call(s.InitializationPlayerUpdateTime);
    Call(s.InitializationAsyncUploadTimeSlicedUpdate);
    Call(s.InitializationSynchronizeInputs);
    Call(s.InitializationSynchronizeState);
    Call(s.InitializationVREarlyUpdate);
    // EarlyUpdate
    Call(s.EarlyUpdateGpuTimestamp);
    Call(s.EarlyUpdateCloudWebServicesUpdate);
    Call(s.EarlyUpdateOvrinUpdate);
    Call(s.EarlyUpdateTavloWebRequestUpdate);
    Call(s.EarlyUpdateExecuteMainThreadJobs);
    Call(s.EarlyUpdateProcessMouseInWindow);
    Call(s.EarlyUpdateClearLines);
    Call(s.EarlyUpdatePresentBeforeUpdate);
    Call(s.EarlyUpdateResetFrameStatsAfterPresent);
    Call(s.EarlyUpdateUpdateAllTavloWebStreams);
    Call(s.EarlyUpdateUpdatePreloading);
    Call(s.EarlyUpdateRendererNotifyInvisible);
    Call(s.EarlyUpdatePlayerCleanupCachedData);
    Call(s.EarlyUpdateUpdateCanvasRectTransform);
    Call(s.EarlyUpdateUpdateInputManager);
    Call(s.EarlyUpdateVRUpdate);
    Call(s.EarlyUpdateScriptRunDelayedStartupFrame);
    Call(s.EarlyUpdateDirectorAdvanceTime);
    // Fixed steps while the time manager says one is due; none before it exists. The manager is
    // looked up again each step since a slot may destroy it.
    for (;;)
    {
        TimeManager* time = GetTimeManagerPtr();
        if (time == nullptr || !time->StepFixedTime())
            break;
        // Within a step, behaviours run before both physics slots and the delayed calls after
        // them, so a delayed fixed-rate call sees that step's physics done. A frame may run this
        // block several times or not at all; the phases outside it run once.
        Call(s.FixedUpdateClearLines);
        Call(s.FixedUpdateDirectorFixedAdvanceTime);
        Call(s.FixedUpdateAudioFixedUpdate);
        Call(s.FixedUpdateScriptRunBehaviourFixedUpdate);
        Call(s.FixedUpdateDirectorFixedUpdate);
        Call(s.FixedUpdateLegacyFixedAnimationUpdate);
        Call(s.FixedUpdateVRFixedUpdate);
        Call(s.FixedUpdatePhysicsFixedUpdate);
        Call(s.FixedUpdatePhysics2DFixedUpdate);
        Call(s.FixedUpdateDirectorFixedUpdatePostPhysics);
        Call(s.FixedUpdateScriptRunDelayedFixedFrameRate);
    }
    // PreUpdate
    Call(s.PreUpdatePhysicsUpdate);
    Call(s.PreUpdatePhysics2DUpdate);
    Call(s.PreUpdateCheckTexFieldInput);
    Call(s.PreUpdateIMGUISendQueuedEvents);
    Call(s.PreUpdateSendMouseEvents);
    Call(s.PreUpdateAIUpdate);
    Call(s.PreUpdateWindUpdate);
    // Update
    Call(s.UpdateScriptRunBehaviourUpdate);
    Call(s.UpdateDirectorUpdate);
    Call(s.UpdateScriptRunDelayedDynamicFrameRate);
    // PreLateUpdate
    Call(s.PreLateUpdateAIUpdatePostScript);
    Call(s.PreLateUpdateDirectorUpdateAnimationBegin);
    Call(s.PreLateUpdateLegacyAnimationUpdate);
    Call(s.PreLateUpdateDirectorUpdateAnimationEnd);
    Call(s.PreLateUpdateUpdateNetwortManager);
    Call(s.PreLateUpdateUpdateMasterServerInterface);
    Call(s.PreLateUpdateSkivUpdate);
    Call(s.PreLateUpdateEndGraphicsJobsLate);
    Call(s.PreLateUpdateParticleSystemBeginUpdateAll);
    Call(s.PreLateUpdateScriptRunBehaviourLateUpdate);
    // PostLateUpdate
    Call(s.PostLateUpdatePlayerSendFrameStarted);
    Call(s.PostLateUpdateDirectorLateUpdate);
    Call(s.PostLateUpdateScriptRunDelayedDynamicFrameRate);
    Call(s.PostLateUpdateUpdateCanvasRectTransform);
    Call(s.PostLateUpdatePlayerUpdateCanvases);
    Call(s.PostLateUpdateUpdateAudio);
    Call(s.PostLateUpdateParticlesLegacyUpdateAllParticleSystems);
    Call(s.PostLateUpdatePhysicsSkinnedClothUpdate);
    Call(s.PostLateUpdateParticleSystemEndUpdateAll);
    Call(s.PostLateUpdateUpdateSubstance);
    Call(s.PostLateUpdateUpdateAllRenderers);
    Call(s.PostLateUpdateEnlightenRuntimeUpdate);
    Call(s.PostLateUpdateUpdateAllSkinnedMeshes);
    Call(s.PostLateUpdateUpdateVideoTextures);
    Call(s.PostLateUpdateDirectorRenderImage);
    Call(s.PostLateUpdateExecuteOneJobInMainThread);
    Call(s.PostLateUpdatePlayerEmitCanvasGeometry);
    Call(s.PostLateUpdateFinishFrameRendering);
    Call(s.PostLateUpdateBatchModeUpdate);
    // The end-of-frame delayed calls run in this step, after the cameras are drawn but before the
    // screenshot and the present.
    Call(s.PostLateUpdatePlayerSendFrameComplete);
    Call(s.PostLateUpdateUpdateCaptureScreenshot);
    Call(s.PostLateUpdatePresentAfterDraw);
    Call(s.PostLateUpdateClearImmediateRenderers);
    Call(s.PostLateUpdatePlayerSendFramePostPresent);
    Call(s.PostLateUpdateUpdateResolution);
    Call(s.PostLateUpdateInputEndFrame);
    Call(s.PostLateUpdateGUIClearEvents);
    Call(s.PostLateUpdateShaderHandleErrors);
    Call(s.PostLateUpdateResetInputAxis);
    Call(s.PostLateUpdateMemoryFrameMaintenance);
    Call(s.PostLateUpdateExecuteGameCenterCallbacks);
    Call(s.PostLateUpdateSwapDynamicVBOBuffers);
    Call(s.PostLateUpdateProfilerEndFrame);

    // Cleared only at this point, so slots have to return normally. An exception that left the
    // frame would keep the flag set, and later calls would be turned away as recursive.
    s_InsidePlayerLoop = false;
}

bool IsInsidePlayerLoop()
{
    return s_InsidePlayerLoop;
}

bool IsWorldPlayingThisFrame()
{
    return s_IsWorldPlayingThisFrame;
}

bool IsFirstFrame()
{
    return s_IsFirstFrame;
}

void SetIsFirstFrame(bool first)
{
    s_IsFirstFrame = first;
}

bool HasFrameToPresent()
{
    return s_HasFrameToPresent;
}

void SetHasFrameToPresent(bool present)
{
    s_HasFrameToPresent = present;
}

bool NeedToPerformRendering()
{
    return s_NeedToPerformRendering;
}

void SetNeedToPerformRendering(bool perform)
{
    s_NeedToPerformRendering = perform;
}

bool IsProfilerEnabledThisFrame()
{
    return s_ProfilerEnabled;
}

void SetProfilerEnabledThisFrame(bool enabled)
{
    s_ProfilerEnabled = enabled;
}

uint64_t GetTimestamp()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    // Seconds are widened to 64 bits before the multiplication, so it cannot wrap in a narrower
    // type. With tv_sec 2 and tv_nsec 500 the result is 2000000500. If the clock call fails, the
    // zeroed struct gives 0.
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

void PlayerSendFrameStarted(bool flag)
{
    if (flag)
        Call(gPlayerLoopCallbacks.FrameEventsVRBeginFrame);
}

void PlayerSendFrameComplete(bool flag)
{
    RunDelayedCalls(DelayedCallManager::kRunEndOfFrame);
    if (flag)
        Call(gPlayerLoopCallbacks.FrameEventsVREndFrame);
}

void PlayerSendFramePostPresent(bool flag)
{
    if (flag)
        Call(gPlayerLoopCallbacks.PostLateUpdateVRPostPresent);
}

// Canvases are aligned with their cameras before the will-render event goes out, so its listeners
// work with the aligned rectangles.
void PlayerUpdateCanvases()
{
    Call(gPlayerLoopCallbacks.UIEventsAlignCanvasRectTransformWithCamera);
    Call(gPlayerLoopCallbacks.UIEventsWillRenderCanvases);
}

// Runs ahead of FinishFrameRendering, so the geometry has been emitted by the time cameras and
// overlays are drawn.
void PlayerEmitCanvasGeometry()
{
    Call(gPlayerLoopCallbacks.UIEventsCanvasManagerEmitOffScreenGeometry);
    Call(gPlayerLoopCallbacks.UIEventsCanvasManagerEmitScreenGeometry);
}

// Tests the slot itself because Call accepts only functions without arguments.
void PlayerRenderCanvasOverlays(int displayIndex)
{
    if (gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays != nullptr)
        gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays(displayIndex);
}

void PlayerRenderTavloGUI(int displayIndex)
{
    if (gPlayerLoopCallbacks.UIEventsIMGUIRenderOverlays != nullptr)
        gPlayerLoopCallbacks.UIEventsIMGUIRenderOverlays(displayIndex);
}

void PresentAfterDraw(int mode)
{
    // Mode 0 presents at once only the first frame after start-up or a resolution change.
    if (IsGfxDevice() && (mode == 1 || (mode == 0 && IsFirstFrame())))
        PresentWithCallback(GetGfxDevice());
    // Cleared even when nothing was presented, for example without a device or in a mode other
    // than 0 and 1.
    SetIsFirstFrame(false);
}

void PlayerCleanupCachedData()
{
    RenderBufferManager::GarbageCollect(15);
    Call(gPlayerLoopCallbacks.CleanUpTextRenderingGarbageCollect);
}

void PlayerRender(bool present)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // A true result from HandleInvalidState means the state is tested again, so the loop ends with
    // a valid device or by giving up. Giving up returns before any drawing and leaves the ready
    // mark as it was.
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    RenderManager& renderManager = GetRenderManager();
    // Offscreen cameras are rendered once per call and ahead of the displays, so their results are
    // there for each display that uses them.
    renderManager.RenderOffscreenCameras();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // Display 0 is the player window and always active, even when no display was listed.
    for (int display = 0; display < kMaxDisplayDevices; ++display)
    {
        // An inactive display is skipped and does not end the loop, so displays 0 and 2 can be
        // drawn while 1 is off.
        if (!TavloDisplayManager_DisplayActive(display))
            continue;
        // The screen manager and the device are both switched before the cameras run, so that
        // sizes and output refer to the same display.
        ScreenManagerSetupDisplay(display);
        device.SetDisplayTarget(display);
        renderManager.RenderCameras(display, nullptr);
        PlayerRenderCanvasOverlays(display);
        RenderOverlays(device, display);
        // In stereo the overlays are drawn a second time, into target 1; the cameras and canvas
        // overlays are not repeated here. Going back to 0 lets the next display start on that
        // target.
        if (ScreenManagerExists() && ScreenManagerIsStereoscopic())
        {
            device.SetStereoTarget(1);
            RenderOverlays(device, display);
            device.SetStereoTarget(0);
        }
    }
    device.EndGeometryJobFrame();
    // Closes the asynchronous job work of a pure-threaded device, unless the device allows that
    // work to run on into the next frame.
    if (device.IsPureThreaded() && !device.PureThreadedWorkMayRunIntoNextFrame())
        device.EndAsyncJobFrame();
    // With present false this mark is the hand-over to PresentWithCallback, reached from
    // PresentAfterDraw or from the next frame's PresentBeforeUpdate.
    SetHasFrameToPresent(true);
    // This direct path does not touch the first-frame flag, so in mode 0 a following
    // PresentAfterDraw can still present at once.
    if (present)
    {
        device.EndFrame();
        device.SetInvertProjectionMatrix(false);
        device.PresentFrame();
        SetHasFrameToPresent(false);
    }
    // The loop leaves the screen manager on the last active display, which is 2 if 0 and 2 are
    // active. Going back to 0 makes later size queries, such as the one in ProcessMouseInWindow,
    // refer to the player window.
    ScreenManagerSetupDisplay(0);
}
