#pragma once
// The native object of the animation module's kind behind a managed wrapper, for its internal calls.
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// Null for a null or destroyed wrapper, or one whose object is of another kind.
template<class T>
T* WrappedNative(MonoObject* wrapper)
{
    return wrapper != nullptr ? dynamic_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// The same, where none raises NullReferenceException.
template<class T>
T& ResolvedWrappedNative(MonoObject* wrapper)
{
    T* native = WrappedNative<T>(wrapper);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(wrapper);
    return *native;
}
