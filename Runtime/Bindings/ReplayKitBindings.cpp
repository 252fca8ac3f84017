// The screen-recording entry points of the managed screen-recording class: plain C functions under
// fixed names, which this player does not export for lookup, so nothing reaches them here. Each
// answers that nothing can be recorded; the broadcast ones tell their callback so once.
#include <cstdint>

#include "Runtime/Bindings/ReplayKitBindings.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
const char kUnsupported[] = "ReplayKit unsupported on this platform.";

// Calls the delegate's Invoke (flag, text), drops whatever it throws, then frees the handle.
void AnswerBroadcastCallback(ScriptingGCHandle handle, bool flag, const char* text)
{
    if (handle == 0)
        return;
    if (MonoObject* callback = scripting_gchandle_get_target(handle))
    {
        ScriptingInvocation invocation(callback, "Invoke");
        invocation.AddBoolean(flag);
        invocation.AddString(text != nullptr ? text : "");
        invocation.SetLogException(false);
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
    }
    scripting_gchandle_free(handle);
}
} // namespace

extern "C"
{
    bool TavloReplayKitAPIAvailable()
    {
        return false;
    }
    bool TavloReplayKitRecordingAvailable()
    {
        return false;
    }
    bool TavloReplayKitBroadcastingAPIAvailable()
    {
        return false;
    }
    bool TavloReplayKitIsRecording()
    {
        return false;
    }
    bool TavloReplayKitIsBroadcasting()
    {
        return false;
    }
    bool TavloReplayKitIsCameraEnabled()
    {
        return false;
    }
    bool TavloReplayKitIsMicrophoneEnabled()
    {
        return false;
    }
    bool TavloReplayKitStartRecording(bool, bool)
    {
        return false;
    }
    bool TavloReplayKitStopRecording()
    {
        return false;
    }
    bool TavloReplayKitDiscard()
    {
        return false;
    }
    bool TavloReplayKitPreview()
    {
        return false;
    }
    bool TavloReplayKitSetCameraEnabled(bool)
    {
        return false;
    }
    bool TavloReplayKitSetMicrophoneEnabled(bool)
    {
        return false;
    }
    bool TavloReplayKitShowCameraPreviewAt(float, float)
    {
        return false;
    }
    const char* TavloReplayKitLastError()
    {
        return nullptr;
    }
    const char* TavloReplayKitGetBroadcastURL()
    {
        return nullptr;
    }
    void TavloReplayKitHideCameraPreview()
    {
    }
    void TavloReplayKitStopBroadcasting()
    {
    }
    void TavloReplayKitStartBroadcasting(ScriptingGCHandle callback)
    {
        AnswerBroadcastCallback(callback, false, kUnsupported);
    }
    void TavloReplayKitTriggerBroadcastStatusCallback(ScriptingGCHandle callback, bool hasStarted,
                                                      const char* errorMessage)
    {
        AnswerBroadcastCallback(callback, hasStarted, errorMessage);
    }
}
