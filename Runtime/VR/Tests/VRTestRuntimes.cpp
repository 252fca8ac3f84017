#include "Runtime/VR/Tests/VRTestRuntimes.h"

#include <unistd.h>

#include "Runtime/Player/Plugins.h"

namespace
{
std::string s_PluginsFolder;
}

std::string VRRuntimeFolder(const char* variant)
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string program(path, length > 0 ? static_cast<size_t>(length) : 0);
    return program.substr(0, program.rfind('/')) + "/VRPlugins/" + variant + "/Plugins";
}

void SetVRPluginsFolder(const std::string& folder)
{
    s_PluginsFolder = folder;
}

// The shell's search, as the Linux shell does it: lib<name>.so in the plug-in folder, else the
// bare name (which the loader does not open).
std::string FindPluginExecutable(const std::string& name)
{
    if (s_PluginsFolder.empty())
        return name;
    const std::string path = s_PluginsFolder + "/lib" + name + ".so";
    return access(path.c_str(), F_OK) == 0 ? path : name;
}
