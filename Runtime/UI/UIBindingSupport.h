#pragma once
// What the UI module's internal calls share: the native object behind a call's own managed object
// (a null or destroyed one, or one of another class, raises the managed null-reference exception,
// which unwinds past the caller: resolve before anything else is made), and object arguments,
// which become null natives when they are null, gone or of another class. Main thread.
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/BaseObject.h"

namespace UI
{
template<class T>
T* NativeArgument(MonoObject* object)
{
    return object != nullptr ? dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr;
}

template<class T>
T& NativeSelfOrRaise(MonoObject* self)
{
    T* native = NativeArgument<T>(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *native;
}
} // namespace UI

// The module's four groups of calls, in the order the module registers them.
void ExportCanvasGroupBindings();
void ExportCanvasRendererBindings();
void ExportUICanvasBindings();
void ExportRectTransformUtilBindings();
