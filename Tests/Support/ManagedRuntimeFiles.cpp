#include "Tests/Support/ManagedRuntimeFiles.h"

#include "Runtime/Mono/MonoLibrary.h"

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
    return MakeFolders(mono + "/etc/mono") && MakeFolders(managed) &&
           Place(TAVLO_MONO_LIBRARY, mono + "/libmono.so", link) &&
           Place(TAVLO_MONO_CONFIG, mono + "/etc/mono/config", link) &&
           Place(TAVLO_MONO_CORLIB, managed + "/mscorlib.dll", link) &&
           Place(TAVLO_ENGINE_ASSEMBLY, managed + "/TavloEngine.dll", link);
}

bool StartManagedRuntime(const std::string& dataFolder)
{
    char name[] = "Lumbrel";
    char* argv[] = {name, nullptr};
    return LoadMonoLibrary({dataFolder + "/Managed", dataFolder + "/Mono"}, dataFolder + "/Mono/etc",
                           dataFolder + "/Mono", 1, argv, false);
}

std::string GetScriptingFixtureAssemblyPath()
{
    return TAVLO_SCRIPTING_FIXTURE;
}
