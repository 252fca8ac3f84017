#include "Runtime/Core/Modules/MonoRuntime.h"

#include <cstdint>
#include <string>

#include "Runtime/Core/Logging/Stacktrace.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"

namespace
{
// The runtime's compiled code at the address, with the domain it was looked up in; null for any
// address the runtime did not compile (or while it is not running).
MonoJitInfo* FindCompiledCode(void* address, MonoDomain*& domain)
{
    if (!IsMonoInitialized() || !IsMonoLibraryLoaded() || address == nullptr)
        return nullptr;
    domain = mono_domain_get();
    return domain != nullptr ? mono_jit_info_table_find(domain, address) : nullptr;
}
} // namespace

bool TryGetManagedStackFrameDetails(void* address, ManagedStackFrame& frame)
{
    MonoDomain* domain = nullptr;
    MonoJitInfo* info = FindCompiledCode(address, domain);
    if (info == nullptr)
        return false;
    // Not in the runtime table: a library without it only gives no details.
    using GetMethodFunction = MonoMethod* (*)(MonoJitInfo*);
    static const auto s_GetMethod =
        reinterpret_cast<GetMethodFunction>(LookUpOptionalMonoFunction("mono_jit_info_get_method"));
    if (s_GetMethod == nullptr)
        return false;
    MonoMethod* method = s_GetMethod(info);
    if (method == nullptr)
        return false;
    frame.methodName = core::string(mono_method_get_name(method));
    if (char* fullName = mono_method_full_name(method, 1))
    {
        frame.fullMethodName = core::string(fullName);
        g_free(fullName);
    }
    MonoClass* klass = mono_method_get_class(method);
    MonoImage* image = klass != nullptr ? mono_class_get_image(klass) : nullptr;
    if (image != nullptr)
        frame.assemblyImageName = core::string(mono_image_get_name(image));
    const uintptr_t start = reinterpret_cast<uintptr_t>(mono_jit_info_get_code_start(info));
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - start;
    if (MonoDebugSourceLocation* location = mono_debug_lookup_source_location(method, uint32_t(offset), domain))
    {
        if (location->sourceFile != nullptr)
            frame.sourceFilePath = core::string(location->sourceFile);
        frame.lineNumber = int(location->row);
        mono_debug_free_source_location(location);
    }
    return true;
}

const char* DescribeManagedCodeAddress(void* address)
{
    MonoDomain* domain = nullptr;
    if (FindCompiledCode(address, domain) == nullptr)
        return nullptr;
    char* description = mono_pmip(address);
    if (description == nullptr)
        return nullptr;
    // Crash reports print the text right away on this thread.
    thread_local std::string s_Description;
    s_Description = description;
    g_free(description);
    return s_Description.c_str();
}
