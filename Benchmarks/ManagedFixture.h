#pragma once
// The managed runtime started for a benchmark: installed into a new temporary data folder, started
// with the engine assembly, and the scripting fixture assembly loaded and known to the mono manager.

#include <string>

#include "Benchmarks/ProgramFolder.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/ManagedRuntimeFiles.h"

// The fixture's image; null when the runtime or an assembly cannot be started or opened.
inline MonoImage* StartManagedRuntimeWithFixture()
{
    const std::string folder = MakeProgramFolder("/tmp/ManagedBenchXXXXXX");
    if (folder.empty())
        return nullptr;
    const std::string data = folder + "/Data";
    if (!InstallManagedRuntime(data, true) || !StartManagedRuntime(data))
        return nullptr;
    using Open = MonoAssembly* (*)(MonoDomain*, const char*);
    using Image = MonoImage* (*)(MonoAssembly*);
    const Open open = reinterpret_cast<Open>(GetMonoFunctionAddress("mono_domain_assembly_open"));
    const Image image = reinterpret_cast<Image>(GetMonoFunctionAddress("mono_assembly_get_image"));
    MonoAssembly* fixture = open(scripting_domain_get(), GetScriptingFixtureAssemblyPath().c_str());
    if (GetEngineImage() == nullptr || fixture == nullptr)
        return nullptr;
    MonoImage* fixtureImage = image(fixture);
    GetMonoManager().AddAssemblyImage(fixtureImage);
    return fixtureImage;
}

// The engine's runtime and every class started, then the managed runtime with the fixture, once per
// program; the fixture's image, null when any step failed.
inline MonoImage* StartEngineWithManagedFixture()
{
    static MonoImage* const fixture = []() -> MonoImage*
    {
        RuntimeInitialize();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        if (!TypeManager::Get().InitializeAllTypes())
            return nullptr;
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        return StartManagedRuntimeWithFixture();
    }();
    return fixture;
}
