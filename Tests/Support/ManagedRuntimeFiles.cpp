#include "Tests/Support/ManagedRuntimeFiles.h"

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace
{
bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool Place(const std::string& from, const std::string& to, bool link)
{
    unlink(to.c_str());
    if (link)
        return symlink(from.c_str(), to.c_str()) == 0;
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}
} // namespace

std::string GetBuiltMonoLibraryPath()
{
    return TAVLO_MONO_LIBRARY;
}

std::string GetExceptionFixtureAssemblyPath()
{
    return TAVLO_EXCEPTION_FIXTURE;
}

bool InstallManagedRuntime(const std::string& dataFolder, bool link)
{
    const std::string mono = dataFolder + "/Mono";
    const std::string managed = dataFolder + "/Managed";
    // The runtime's configuration names its native helper "$mono_libdir/libmono-native.so", which
    // the runtime resolves beside the assemblies' folder: "lib" of the data folder.
    const std::string lib = dataFolder + "/lib";
    return MakeFolders(mono + "/etc/mono") && MakeFolders(managed) && MakeFolders(lib) &&
           Place(TAVLO_MONO_LIBRARY, mono + "/libmono.so", link) &&
           Place(TAVLO_MONO_NATIVE_LIBRARY, lib + "/libmono-native.so", link) &&
           Place(TAVLO_MONO_CONFIG, mono + "/etc/mono/config", link) &&
           Place(TAVLO_MONO_CORLIB, managed + "/mscorlib.dll", link) &&
           Place(TAVLO_ENGINE_ASSEMBLY, managed + "/TavloEngine.dll", link);
}

namespace
{
// The script manager is an engine object: a test that has not brought the object model up gets it here.
void EnsureObjectModel()
{
    if (Tavlo::Type::FindTypeByName("MonoManager") != nullptr)
        return;
    RuntimeInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
    TypeManager::Get().CallInitializeTypes();
    TypeManager::Get().CallPostInitializeTypes();
}
} // namespace

bool StartManagedRuntime(const std::string& dataFolder)
{
    EnsureObjectModel();
    char name[] = "Lumbrel";
    char* argv[] = {name, nullptr};
    if (!LoadMonoLibrary({dataFolder + "/Managed", dataFolder + "/Mono"}, dataFolder + "/Mono/etc",
                         dataFolder + "/Mono", 1, argv, false))
        return false;
    // As the player's global managers are loaded: the script manager's awake loads the assemblies.
    return CreateMonoManagerIfMissing() != nullptr;
}

std::string GetScriptingFixtureAssemblyPath()
{
    return TAVLO_SCRIPTING_FIXTURE;
}

std::string GetPlayerScriptsFixtureAssemblyPath()
{
    return TAVLO_PLAYER_SCRIPTS_FIXTURE;
}

std::string GetCallSweepFixtureAssemblyPath()
{
    return TAVLO_CALL_SWEEP_FIXTURE;
}

std::string GetScriptMistakesFixtureAssemblyPath()
{
    return TAVLO_SCRIPT_MISTAKES_FIXTURE;
}
