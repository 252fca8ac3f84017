// Internal calls of TavloEngine.AsyncOperation: the script's view of a background operation
// through the native operation its handle holds.
#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Objects/AsyncOperation.h"

namespace
{
// Every call below goes through this check, so a handle without a native operation raises and none
// of them works on a null pointer.
AsyncOperation& NativeOperation(MonoObject* self)
{
    return ResolveNativeValueOrRaise<AsyncOperation>(self);
}

void AsyncOperation_CUSTOM_InternalDestroy(MonoObject* self)
{
    // Gives back the reference that the managed handle holds. The handle must not be used for the
    // native operation after this.
    NativeOperation(self).Release();
}

// Just asks for the state; the binding does not push the load forward, unlike the assetBundle
// getter of a bundle request.
bool AsyncOperation_Get_Custom_PropIsDone(MonoObject* self)
{
    return NativeOperation(self).IsDone();
}

float AsyncOperation_Get_Custom_PropProgress(MonoObject* self)
{
    return NativeOperation(self).GetProgress();
}

int AsyncOperation_Get_Custom_PropPriority(MonoObject* self)
{
    return NativeOperation(self).GetPriority();
}

// Negative values are reported and replaced, not refused: -5 logs an error and stores 0. With a
// dead handle the same call logs first and then raises.
void AsyncOperation_Set_Custom_PropPriority(MonoObject* self, int value)
{
    // Logged before the handle is checked, as scripts have always seen it.
    if (value < 0)
    {
        DebugStringToFile("Priority can't be set to negative value", 0, "", 71, kLogModeError);
        value = 0;
    }
    NativeOperation(self).SetPriority(value);
}

bool AsyncOperation_Get_Custom_PropAllowSceneActivation(MonoObject* self)
{
    return NativeOperation(self).GetAllowSceneActivation();
}

void AsyncOperation_Set_Custom_PropAllowSceneActivation(MonoObject* self, bool value)
{
    NativeOperation(self).SetAllowSceneActivation(value);
}

// Deduces the function's type so that the entries below need no cast of their own. The cast drops
// the signature, which must therefore match the managed declaration.
template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Each name stands beside its function, so the order of these lines does not matter.
void RegisterAsyncOperationInternalCalls()
{
    Add("TavloEngine.AsyncOperation::InternalDestroy", &AsyncOperation_CUSTOM_InternalDestroy);
    Add("TavloEngine.AsyncOperation::get_isDone", &AsyncOperation_Get_Custom_PropIsDone);
    Add("TavloEngine.AsyncOperation::get_progress", &AsyncOperation_Get_Custom_PropProgress);
    Add("TavloEngine.AsyncOperation::get_priority", &AsyncOperation_Get_Custom_PropPriority);
    Add("TavloEngine.AsyncOperation::set_priority", &AsyncOperation_Set_Custom_PropPriority);
    Add("TavloEngine.AsyncOperation::get_allowSceneActivation", &AsyncOperation_Get_Custom_PropAllowSceneActivation);
    Add("TavloEngine.AsyncOperation::set_allowSceneActivation", &AsyncOperation_Set_Custom_PropAllowSceneActivation);
}
