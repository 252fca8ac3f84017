#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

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

void MemoryFrameMaintenance()
{
    GetMemoryManager().FrameMaintenance(false);
}
} // namespace

void InitPlayerLoopCallbacks()
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    slots.EarlyUpdateGpuTimestamp = Nothing;
    slots.EarlyUpdateExecuteMainThreadJobs = ExecuteMainThreadJobs;
    slots.EarlyUpdateClearLines = Nothing;
    slots.FixedUpdateClearLines = Nothing;
    slots.PostLateUpdateMemoryFrameMaintenance = MemoryFrameMaintenance;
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
    // The fixed steps run as often as the time manager's StepFixedTime allows; until the time
    // manager exists no fixed step runs.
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
