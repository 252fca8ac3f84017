#pragma once
// Managed classes that own a native value which is not an engine object (curves, gradients, GUI
// styles and offsets) keep its address in their first field, right after the object header. The
// class's Init call allocates the value and its Cleanup call frees it; a wrapper whose constructor
// never ran (or threw first) has none.
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

template<class Native>
Native* GetNativeValue(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return *reinterpret_cast<Native**>(reinterpret_cast<char*>(wrapper) + GeneralMonoObject::kObjectHeaderSize);
}

template<class Native>
void SetNativeValue(MonoObject* wrapper, Native* value)
{
    *reinterpret_cast<Native**>(reinterpret_cast<char*>(wrapper) + GeneralMonoObject::kObjectHeaderSize) = value;
}

// The Init and Cleanup calls of such a class.
template<class Native>
void InitNativeValue(MonoObject* self)
{
    delete GetNativeValue<Native>(self);
    SetNativeValue(self, new Native());
}

template<class Native>
void CleanupNativeValue(MonoObject* self)
{
    delete GetNativeValue<Native>(self);
    SetNativeValue<Native>(self, nullptr);
}

// A new managed object of an engine class whose first field holds a copy of value, which it owns
// (constructor not run); null when the class is unknown.
template<class Native>
MonoObject* NewNativeValueWrapper(const char* className, const Native& value)
{
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", className);
    if (klass == nullptr)
        return nullptr;
    MonoObject* wrapper = scripting_object_new(klass);
    if (wrapper != nullptr)
        SetNativeValue(wrapper, new Native(value));
    return wrapper;
}
