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

#include <cstdio>
#include <cstdlib>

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

// A class of the fixture; ends the process when there is none of that name.
inline MonoClass* FixtureClass(const char* name)
{
    MonoClass* klass = scripting_class_from_name(StartScriptingWithFixture(), "", name);
    if (klass == nullptr)
    {
        fprintf(stderr, "fuzz: the fixture has no class %s\n", name);
        abort();
    }
    return klass;
}
} // namespace fuzz
