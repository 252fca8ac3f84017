#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/TimeManager.h"

void (*g_PresentCallback)(bool beforePresent) = nullptr;

namespace
{
bool s_InsidePlayerLoop = false;
bool s_IsWorldPlayingThisFrame = false;
bool s_IsFirstFrame = true;
bool s_HasFrameToPresent = true;
bool s_NeedToPerformRendering = true;

using Callback = PlayerLoopCallbacks::Callback;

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
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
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
    if (device.GetPresentMode() != 0 || !HasFrameToPresent())
        return;
    PresentWithCallback(device);
}

void ResetFrameStatsAfterPresent()
{
    if (IsGfxDevice() && GetGfxDevice().GetPresentMode() == 0)
        GetGfxDevice().ResetFrameStats();
}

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

void ScriptRunDelayedDynamicFrameRate()
{
    RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
}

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

void InitPlayerLoopCallbacks()
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    slots.InitializationPlayerUpdateTime = PlayerUpdateTime;
    slots.EarlyUpdateGpuTimestamp = Nothing;
    slots.EarlyUpdateExecuteMainThreadJobs = ExecuteMainThreadJobs;
    slots.EarlyUpdateClearLines = Nothing;
    slots.EarlyUpdatePresentBeforeUpdate = PresentBeforeUpdate;
    slots.EarlyUpdateResetFrameStatsAfterPresent = ResetFrameStatsAfterPresent;
    slots.EarlyUpdateUpdatePreloading = UpdatePreloading;
    slots.EarlyUpdateScriptRunDelayedStartupFrame = ScriptRunDelayedStartupFrame;
    slots.FixedUpdateClearLines = Nothing;
    slots.FixedUpdateScriptRunBehaviourFixedUpdate = ScriptRunBehaviourFixedUpdate;
    slots.FixedUpdateScriptRunDelayedFixedFrameRate = ScriptRunDelayedFixedFrameRate;
    slots.UpdateScriptRunBehaviourUpdate = ScriptRunBehaviourUpdate;
    slots.UpdateScriptRunDelayedDynamicFrameRate = ScriptRunDelayedDynamicFrameRate;
    slots.PreLateUpdateScriptRunBehaviourLateUpdate = ScriptRunBehaviourLateUpdate;
    slots.PostLateUpdatePlayerSendFrameStarted = SendFrameStarted;
    slots.PostLateUpdateScriptRunDelayedDynamicFrameRate = ScriptRunDelayedDynamicFrameRate;
    slots.PostLateUpdatePlayerUpdateCanvases = PlayerUpdateCanvases;
    slots.PostLateUpdatePlayerEmitCanvasGeometry = PlayerEmitCanvasGeometry;
    slots.PostLateUpdatePlayerSendFrameComplete = SendFrameComplete;
    slots.PostLateUpdatePlayerSendFramePostPresent = SendFramePostPresent;
    slots.PostLateUpdatePresentAfterDraw = PresentAfterDrawSlot;
    slots.PostLateUpdateMemoryFrameMaintenance = MemoryFrameMaintenance;
    slots.PostLateUpdateProfilerEndFrame = ProfilerEndFrame;
}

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

void PlayerUpdateCanvases()
{
    Call(gPlayerLoopCallbacks.UIEventsAlignCanvasRectTransformWithCamera);
    Call(gPlayerLoopCallbacks.UIEventsWillRenderCanvases);
}

void PlayerEmitCanvasGeometry()
{
    Call(gPlayerLoopCallbacks.UIEventsCanvasManagerEmitOffScreenGeometry);
    Call(gPlayerLoopCallbacks.UIEventsCanvasManagerEmitScreenGeometry);
}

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
    SetIsFirstFrame(false);
}
