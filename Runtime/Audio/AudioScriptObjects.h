#pragma once
// The native objects behind the audio classes' managed wrappers, for their internal calls.
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/BaseObject.h"

namespace audio
{
// The receiver's native object, of the binding's own class; a null, destroyed or foreign one raises
// NullReferenceException (the call ends there).
template<class T>
T& ScriptReceiver(MonoObject* self)
{
    // Called from internal calls only: the started runtime's wrapper is read directly.
    Object* native = Scripting::GetCachedPtrFromWrapperInCall(self);
    if (native == nullptr || !native->Is<T>())
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

// An argument's native object of class T; null for a null wrapper, a destroyed object or one of
// another class (a script may pass any Object where the managed signature is loose).
template<class T>
T* ScriptArgumentOrNull(MonoObject* wrapper)
{
    Object* native = wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return native != nullptr && native->Is<T>() ? static_cast<T*>(native) : nullptr;
}
} // namespace audio
