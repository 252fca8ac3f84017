#pragma once
// For harnesses whose readers run scripts: the managed runtime started once per process from the
// private folder, with the scripting fixture's assembly loaded beside the engine's, and game
// objects wrapped by the engine's class as the bindings register it. The harness links
// Tests/Support/ManagedRuntimeFiles.cpp (see CMakeLists.txt).
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/ManagedRuntimeFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <utility>
#include <vector>

namespace fuzz
{
// The fixture's image; ends the process when the runtime does not start.
inline MonoImage* StartScriptingWithFixture()
{
    static MonoImage* s_Fixture = nullptr;
    if (s_Fixture != nullptr)
        return s_Fixture;
    StartRuntime();
    const std::string data = TemporaryFolder() + "/Data";
    if (!InstallManagedRuntime(data, true) || !StartManagedRuntime(data))
    {
        fprintf(stderr, "fuzz: the managed runtime does not start from %s\n", data.c_str());
        abort();
    }
    auto open = reinterpret_cast<MonoAssembly* (*)(MonoDomain*, const char*)>(
        GetMonoFunctionAddress("mono_domain_assembly_open"));
    auto image = reinterpret_cast<MonoImage* (*)(MonoAssembly*)>(GetMonoFunctionAddress("mono_assembly_get_image"));
    MonoAssembly* fixture = open(scripting_domain_get(), GetScriptingFixtureAssemblyPath().c_str());
    if (fixture == nullptr)
    {
        fprintf(stderr, "fuzz: the scripting fixture does not load\n");
        abort();
    }
    s_Fixture = image(fixture);
    GetMonoManager().AddAssemblyImage(s_Fixture);
    Scripting::RegisterScriptingClassForType(TypeOf<GameObject>(),
                                             scripting_class_from_name(GetEngineImage(), "TavloEngine", "GameObject"));
    return s_Fixture;
}

// A function of the managed runtime: from the engine's table, or, for the few reflection entry
// points the table lacks, from the runtime library that the table's functions live in.
inline void* RuntimeSymbol(const char* name)
{
    if (void* function = GetMonoFunctionAddress(name))
        return function;
    Dl_info info{};
    if (dladdr(GetMonoFunctionAddress("mono_type_get_type"), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    void* function = library != nullptr ? dlsym(library, name) : nullptr;
    if (library != nullptr)
        dlclose(library);
    return function;
}

// The internal calls of a class with their signatures, in the runtime's order.
inline std::vector<std::pair<MonoMethod*, MonoMethodSignature*>> InternalCallsOf(MonoClass* klass)
{
    using Methods = MonoMethod* (*)(MonoClass*, void**);
    using Flags = uint32_t (*)(MonoMethod*, uint32_t*);
    using Signature = MonoMethodSignature* (*)(MonoMethod*);
    static const auto methods = reinterpret_cast<Methods>(RuntimeSymbol("mono_class_get_methods"));
    static const auto flags = reinterpret_cast<Flags>(RuntimeSymbol("mono_method_get_flags"));
    static const auto signatureOf = reinterpret_cast<Signature>(RuntimeSymbol("mono_method_signature"));
    if (methods == nullptr || flags == nullptr || signatureOf == nullptr)
    {
        fprintf(stderr, "fuzz: the runtime cannot list a class's methods\n");
        abort();
    }
    constexpr uint32_t kInternalCall = 0x1000;
    std::vector<std::pair<MonoMethod*, MonoMethodSignature*>> calls;
    void* iterator = nullptr;
    while (MonoMethod* method = methods(klass, &iterator))
    {
        uint32_t implementation = 0;
        flags(method, &implementation);
        MonoMethodSignature* signature = signatureOf(method);
        if ((implementation & kInternalCall) != 0 && signature != nullptr)
            calls.emplace_back(method, signature);
    }
    return calls;
}

// A class of the image by namespace and name (nested classes as "Outer/Inner"); ends the process
// when there is none.
inline MonoClass* ClassOrExit(MonoImage* image, const char* space, const char* name)
{
    MonoClass* klass = scripting_class_from_name(image, space, name);
    if (klass == nullptr)
    {
        fprintf(stderr, "fuzz: no class %s%s%s\n", space, *space != 0 ? "." : "", name);
        abort();
    }
    return klass;
}

// A class of the engine's assembly.
inline MonoClass* EngineClassOrExit(const char* name)
{
    return ClassOrExit(GetEngineImage(), "TavloEngine", name);
}

// A class of the fixture.
inline MonoClass* FixtureClass(const char* name)
{
    return ClassOrExit(StartScriptingWithFixture(), "", name);
}
} // namespace fuzz
