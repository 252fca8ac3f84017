/*
 * Chooses the managed method for the given camera event and invokes it with the camera's wrapper,
 * doing nothing when the scripting manager is absent or there is neither a method nor a handler to
 * receive the call.
 */
#include "Runtime/Cameras/CameraManagedCallbacks.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ManagerContext.h"

void FireManagedCameraCallback(Camera& camera, ManagedCameraCallback which)
{
    if (GetManagerPtrFromContext(ManagerContext::kMonoManager) == nullptr)
        return;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    const ScriptingMethodMono& method = which == ManagedCameraCallback::kPreCull     ? classes.camera_FireOnPreCull
                                        : which == ManagedCameraCallback::kPreRender ? classes.camera_FireOnPreRender
                                                                                     : classes.camera_FireOnPostRender;
    // Without the runtime's classes (a recording handler may stand in for it) there is nothing to call.
    if (method.method == nullptr && !ScriptingInvocation::HasHandler())
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(Scripting::ScriptingWrapperFor(&camera));
    invocation.SetContextInstanceID(camera.GetInstanceID());
    // The exception is received in this local and not passed on, so the caller carries on; the
    // instance ID set above ties the call to its camera.
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}
