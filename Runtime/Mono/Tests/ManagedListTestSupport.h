#pragma once
// Managed generic lists for binding tests: a List<T> of the core library made through the
// runtime's type parser.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A new List<elementType> of the core library holding the given elements (the element type named
// with its assembly when it is not the core library's).
inline MonoObject* NewManagedList(const char* elementType, int elementSize, const void* elements, int count)
{
    Dl_info library{};
    if (dladdr(GetMonoFunctionAddress("mono_jit_init"), &library) == 0)
        return nullptr;
    void* handle = dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    auto typeFromName = reinterpret_cast<void* (*)(char*, MonoImage*)>(dlsym(handle, "mono_reflection_type_from_name"));
    auto classFromType = reinterpret_cast<MonoClass* (*)(void*)>(dlsym(handle, "mono_class_from_mono_type"));
    dlclose(handle);
    std::string name = std::string("System.Collections.Generic.List`1[[") + elementType + "]]";
    void* type = typeFromName(&name[0], scripting_get_corlib());
    MonoClass* listClass = type != nullptr ? classFromType(type) : nullptr;
    if (listClass == nullptr)
        return nullptr;
    MonoObject* list = Scripting::RuntimeCreateAndInitObjectLogException(listClass);
    MonoArray* items = Scripting::PrepareListForFill(list, elementSize, count);
    if (count > 0)
        memcpy(scripting_array_element_ptr(items, 0, elementSize), elements, size_t(count) * size_t(elementSize));
    Scripting::FinishListFill(list, count, false);
    return list;
}
