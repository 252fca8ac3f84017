#pragma once
// What the 2D physics bindings share: the component behind a wrapper (its class tested, since a
// wrapper may stand for another native class; a destroyed or missing one raises the null-reference
// exception), a table entry of a call, and entries for properties read and written through the
// component's own getter and setter.
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"

template<class T>
T& Binding2DSelf(MonoObject* self)
{
    T* component = dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (component == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *component;
}

struct Binding2DCall
{
    const char* name;
    const void* function;
};

template<class Function>
const void* Binding2DIcall(Function function)
{
    return reinterpret_cast<const void*>(function);
}

// A property of type T read by getter and written by setter on klass.
#define BINDING2D_PROPERTY(klass, name, T, getter, setter)                                                             \
    {"TavloEngine." #klass "::get_" #name,                                                                             \
     Binding2DIcall(+[](MonoObject* self) -> T { return Binding2DSelf<klass>(self).getter(); })},                      \
    {                                                                                                                  \
        "TavloEngine." #klass "::set_" #name,                                                                          \
            Binding2DIcall(+[](MonoObject* self, T value) { Binding2DSelf<klass>(self).setter(value); })               \
    }
#define BINDING2D_GETTER(klass, name, T, getter)                                                                       \
    {                                                                                                                  \
        "TavloEngine." #klass "::get_" #name,                                                                          \
            Binding2DIcall(+[](MonoObject* self) -> T { return Binding2DSelf<klass>(self).getter(); })                 \
    }
// A value struct (or vector) crossing by reference.
#define BINDING2D_STRUCT(klass, name, T, getter, setter)                                                               \
    {"TavloEngine." #klass "::INTERNAL_get_" #name,                                                                    \
     Binding2DIcall(+[](MonoObject* self, T* out) { *out = Binding2DSelf<klass>(self).getter(); })},                   \
    {                                                                                                                  \
        "TavloEngine." #klass "::INTERNAL_set_" #name,                                                                 \
            Binding2DIcall(+[](MonoObject* self, const T* value) { Binding2DSelf<klass>(self).setter(*value); })       \
    }
