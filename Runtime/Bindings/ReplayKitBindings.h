#pragma once
// The screen-recording entry points (see ReplayKitBindings.cpp): plain C functions, nothing in this
// player calls them.
#include <cstdint>

#include "Runtime/Mono/ScriptingHandles.h"

extern "C"
{
    bool TavloReplayKitAPIAvailable();
    bool TavloReplayKitRecordingAvailable();
    bool TavloReplayKitBroadcastingAPIAvailable();
    bool TavloReplayKitIsRecording();
    bool TavloReplayKitIsBroadcasting();
    bool TavloReplayKitIsCameraEnabled();
    bool TavloReplayKitIsMicrophoneEnabled();
    bool TavloReplayKitStartRecording(bool enableMicrophone, bool enableCamera);
    bool TavloReplayKitStopRecording();
    bool TavloReplayKitDiscard();
    bool TavloReplayKitPreview();
    bool TavloReplayKitSetCameraEnabled(bool enabled);
    bool TavloReplayKitSetMicrophoneEnabled(bool enabled);
    bool TavloReplayKitShowCameraPreviewAt(float x, float y);
    const char* TavloReplayKitLastError();
    const char* TavloReplayKitGetBroadcastURL();
    void TavloReplayKitHideCameraPreview();
    void TavloReplayKitStopBroadcasting();
    // Calls the delegate behind the handle once with false and the unsupported message, then frees the
    // handle; a zero handle does nothing.
    void TavloReplayKitStartBroadcasting(ScriptingGCHandle callback);
    // Calls the delegate with the flag and the text ("" for null), then frees the handle.
    void TavloReplayKitTriggerBroadcastStatusCallback(ScriptingGCHandle callback, bool hasStarted,
                                                      const char* errorMessage);
}
