#pragma once
// The native object behind the managed object of an internal call. An engine object's wrapper
// without a native object (never made, or destroyed) raises a NullReferenceException with an empty
// message; a native-backed class (not an engine object) without its native value raises one with
// "GetRef" ("CHECK_PTR" for bit streams). Raising unwinds past the caller's frame: resolve before
// anything that needs destroying is made, and write out arguments only after this returned.
#include <cstring>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/BaseObject.h"

class Object;

template<class T>
T& ResolveEngineObjectOrRaise(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // The binding's own class: the wrapper's class stands for it, no type test is made.
    return *static_cast<T*>(native);
}

// The native value a native-backed managed object holds in its first field.
template<class T>
T* NativeValueOf(MonoObject* self)
{
    if (self == nullptr)
        return nullptr;
    T* native = nullptr;
    memcpy(&native, reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize, sizeof(native));
    return native;
}

template<class T>
T& ResolveNativeValueOrRaise(MonoObject* self, const char* message = "GetRef")
{
    T* native = NativeValueOf<T>(self);
    if (native == nullptr)
        Scripting::RaiseNullException("%s", message);
    return *native;
}

template<class T>
T& ResolveBitStreamOrRaise(MonoObject* self)
{
    return ResolveNativeValueOrRaise<T>(self, "CHECK_PTR");
}
