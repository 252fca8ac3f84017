/*
 * Holds a plain struct of function pointers and one global instance of it, which lets the frame
 * code call into modules without naming them. PlayerLoop reads the phase slots straight from the
 * instance, while helpers such as PlayerUpdateCanvases and PlayerRender reach the event slots at
 * the end. The order of the fields is not the order of the calls, which is set by the body of
 * PlayerLoop alone. A new slot therefore needs a field, a call at the right place in the frame and
 * a new count in the size check.
 */
#pragma once
// The player loop's table of frame slots: optional functions that the modules fill when they
// initialise and clear when they clean up. The player loop calls them in a fixed order and skips
// empty ones. Main thread only, no lock. Each slot is named after its phase and its call.
struct PlayerLoopCallbacks
{
    using Callback = void (*)();
    using DisplayCallback = void (*)(int displayIndex);

    // All slots empty.
    constexpr PlayerLoopCallbacks() = default;

    // Initialization
    Callback InitializationPlayerUpdateTime = nullptr;
    Callback InitializationAsyncUploadTimeSlicedUpdate = nullptr;
    // Declared before SynchronizeInputs but called after it.
    Callback InitializationSynchronizeState = nullptr;
    Callback InitializationSynchronizeInputs = nullptr;
    Callback InitializationVREarlyUpdate = nullptr;
    // The reserved fields take up a place in the table and nothing more: PlayerLoop has no call
    // for them, so a function stored in one would not run.
    Callback reserved0 = nullptr; // never filled in this player
    Callback reserved1 = nullptr; // never filled in this player
    // EarlyUpdate
    Callback EarlyUpdateGpuTimestamp = nullptr;
    Callback EarlyUpdateCloudWebServicesUpdate = nullptr;
    Callback EarlyUpdateOvrinUpdate = nullptr;
    Callback EarlyUpdateTavloWebRequestUpdate = nullptr;
    Callback EarlyUpdateExecuteMainThreadJobs = nullptr;
    Callback EarlyUpdateProcessMouseInWindow = nullptr;
    Callback reserved2 = nullptr; // never filled in this player
    Callback EarlyUpdateClearLines = nullptr;
    // Acts in present mode 0, where the previous frame is shown at this point, before this frame's
    // input and scripts.
    Callback EarlyUpdatePresentBeforeUpdate = nullptr;
    Callback EarlyUpdateResetFrameStatsAfterPresent = nullptr;
    Callback EarlyUpdateUpdateAllTavloWebStreams = nullptr;
    Callback EarlyUpdateUpdatePreloading = nullptr;
    Callback EarlyUpdateRendererNotifyInvisible = nullptr;
    Callback EarlyUpdatePlayerCleanupCachedData = nullptr;
    Callback reserved3 = nullptr; // never filled in this player
    Callback EarlyUpdateUpdateCanvasRectTransform = nullptr;
    Callback EarlyUpdateUpdateInputManager = nullptr;
    Callback reserved4 = nullptr; // never filled in this player
    Callback EarlyUpdateVRUpdate = nullptr;
    Callback EarlyUpdateScriptRunDelayedStartupFrame = nullptr;
    Callback reserved5 = nullptr; // never filled in this player
    Callback reserved6 = nullptr; // never filled in this player
    Callback reserved7 = nullptr; // never filled in this player
    Callback EarlyUpdateDirectorAdvanceTime = nullptr;
    // FixedUpdate
    Callback FixedUpdateClearLines = nullptr;
    // The slots of this phase are called once per fixed step, so a function stored here may run
    // several times in a frame or not at all.
    Callback FixedUpdateDirectorFixedAdvanceTime = nullptr;
    Callback FixedUpdateAudioFixedUpdate = nullptr;
    Callback FixedUpdateScriptRunBehaviourFixedUpdate = nullptr;
    Callback FixedUpdateDirectorFixedUpdate = nullptr;
    Callback FixedUpdateLegacyFixedAnimationUpdate = nullptr;
    Callback FixedUpdateVRFixedUpdate = nullptr;
    Callback FixedUpdatePhysicsFixedUpdate = nullptr;
    Callback FixedUpdatePhysics2DFixedUpdate = nullptr;
    Callback FixedUpdateDirectorFixedUpdatePostPhysics = nullptr;
    Callback FixedUpdateScriptRunDelayedFixedFrameRate = nullptr;
    // PreUpdate
    Callback PreUpdatePhysicsUpdate = nullptr;
    Callback PreUpdatePhysics2DUpdate = nullptr;
    // Works together with PostLateUpdateResetInputAxis, which compares the text-field flag with
    // the value recorded here.
    Callback PreUpdateCheckTexFieldInput = nullptr;
    Callback PreUpdateIMGUISendQueuedEvents = nullptr;
    Callback PreUpdateSendMouseEvents = nullptr;
    Callback PreUpdateAIUpdate = nullptr;
    Callback PreUpdateWindUpdate = nullptr;
    // Update
    Callback UpdateScriptRunBehaviourUpdate = nullptr;
    Callback UpdateDirectorUpdate = nullptr;
    // Gets the same forwarder as PostLateUpdateScriptRunDelayedDynamicFrameRate, so its delayed
    // calls have two passes per frame.
    Callback UpdateScriptRunDelayedDynamicFrameRate = nullptr;
    // PreLateUpdate
    Callback PreLateUpdateAIUpdatePostScript = nullptr;
    Callback PreLateUpdateDirectorUpdateAnimationBegin = nullptr;
    Callback PreLateUpdateLegacyAnimationUpdate = nullptr;
    Callback PreLateUpdateDirectorUpdateAnimationEnd = nullptr;
    Callback PreLateUpdateUpdateNetwortManager = nullptr;
    Callback PreLateUpdateUpdateMasterServerInterface = nullptr;
    Callback PreLateUpdateSkivUpdate = nullptr;
    Callback PreLateUpdateEndGraphicsJobsLate = nullptr;
    Callback PreLateUpdateParticleSystemBeginUpdateAll = nullptr;
    Callback PreLateUpdateScriptRunBehaviourLateUpdate = nullptr;
    // PostLateUpdate
    Callback PostLateUpdatePlayerSendFrameStarted = nullptr;
    // Called after PostLateUpdateDirectorLateUpdate and the second pass of delayed calls, although
    // both are declared further down.
    Callback PostLateUpdateUpdateCanvasRectTransform = nullptr;
    Callback PostLateUpdatePlayerUpdateCanvases = nullptr;
    Callback PostLateUpdateUpdateAudio = nullptr;
    Callback PostLateUpdateDirectorLateUpdate = nullptr;
    Callback PostLateUpdateScriptRunDelayedDynamicFrameRate = nullptr;
    Callback PostLateUpdateParticlesLegacyUpdateAllParticleSystems = nullptr;
    Callback PostLateUpdatePhysicsSkinnedClothUpdate = nullptr;
    Callback PostLateUpdateParticleSystemEndUpdateAll = nullptr;
    Callback PostLateUpdateUpdateSubstance = nullptr;
    Callback PostLateUpdateUpdateAllRenderers = nullptr;
    Callback PostLateUpdateEnlightenRuntimeUpdate = nullptr;
    Callback PostLateUpdateUpdateAllSkinnedMeshes = nullptr;
    Callback reserved8 = nullptr; // never filled in this player
    Callback PostLateUpdateUpdateVideoTextures = nullptr;
    Callback PostLateUpdateDirectorRenderImage = nullptr;
    Callback PostLateUpdateExecuteOneJobInMainThread = nullptr;
    Callback PostLateUpdatePlayerEmitCanvasGeometry = nullptr;
    // Acts outside batch mode; in batch mode the next slot does the work instead.
    Callback PostLateUpdateFinishFrameRendering = nullptr;
    Callback PostLateUpdateBatchModeUpdate = nullptr;
    Callback PostLateUpdatePlayerSendFrameComplete = nullptr;
    Callback PostLateUpdateUpdateCaptureScreenshot = nullptr;
    Callback PostLateUpdatePresentAfterDraw = nullptr;
    Callback PostLateUpdateClearImmediateRenderers = nullptr;
    // PlayerLoop does not call this one directly. It is reached through
    // PlayerSendFramePostPresent, and only when that function's flag is true.
    Callback PostLateUpdateVRPostPresent = nullptr;
    // Comes after the present, so a new resolution first applies to the frame that follows.
    Callback PostLateUpdateUpdateResolution = nullptr;
    Callback PostLateUpdateInputEndFrame = nullptr;
    Callback PostLateUpdateGUIClearEvents = nullptr;
    Callback PostLateUpdateShaderHandleErrors = nullptr;
    Callback PostLateUpdateResetInputAxis = nullptr;
    Callback reserved9 = nullptr;  // never filled in this player
    Callback reserved10 = nullptr; // never filled in this player
    Callback PostLateUpdateMemoryFrameMaintenance = nullptr;
    Callback PostLateUpdateExecuteGameCenterCallbacks = nullptr;
    Callback PostLateUpdateSwapDynamicVBOBuffers = nullptr;
    Callback PostLateUpdateProfilerEndFrame = nullptr;
    // Declared last in its phase but called between ClearImmediateRenderers and UpdateResolution.
    Callback PostLateUpdatePlayerSendFramePostPresent = nullptr;
    // Event slots, called by the frame-level operations only
    Callback UIEventsAlignCanvasRectTransformWithCamera = nullptr;
    Callback UIEventsWillRenderCanvases = nullptr;
    Callback UIEventsCanvasManagerEmitScreenGeometry = nullptr;
    // Called before the screen geometry slot declared above it.
    Callback UIEventsCanvasManagerEmitOffScreenGeometry = nullptr;
    // The two display slots receive the index of the display being drawn, and run once for each
    // active display. In stereo the IMGUI slot runs twice per display, once for each target.
    DisplayCallback UIEventsCanvasManagerRenderOverlays = nullptr;
    DisplayCallback UIEventsIMGUIRenderOverlays = nullptr;
    Callback FrameEventsVRBeginFrame = nullptr;
    Callback FrameEventsVREndFrame = nullptr;
    // Called from PlayerCleanupCachedData in the EarlyUpdate phase, after the unused render
    // buffers are collected.
    Callback CleanUpTextRenderingGarbageCollect = nullptr;
};

// Each field is one pointer, so there is no padding and the size gives the count: 97 named slots
// and 11 reserved ones, or 864 bytes with 8-byte pointers. It catches an added or removed field,
// but not two fields that change places.
static_assert(sizeof(PlayerLoopCallbacks) == 108 * sizeof(void*), "the player loop has 108 slots");

extern PlayerLoopCallbacks gPlayerLoopCallbacks;
