#include "Platform/Linux/LocalFileSystemLinux.h"

#include "Platform/Linux/SelectDataFolder.h"
#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace
{
// Written only by the probe; read on every bound path.
std::atomic<bool> s_ResolvePathCase{false};

LocalFileSystemPosix* CreateLocalFileSystemLinux()
{
    return TAVLO_NEW(LocalFileSystemLinux, kMemFile)();
}

// Registered before main, so the file system that RuntimeInitialize starts uses it.
struct LocalFileSystemLinuxRegistration
{
    LocalFileSystemLinuxRegistration() { SetLocalFileSystemFactory(CreateLocalFileSystemLinux); }
} s_Registration;

bool PathExists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// The first entry of folder, in listing order, of the component's length matching it ignoring case.
bool FindEntryIgnoringCase(const std::string& folder, const char* component, size_t length, std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(dir))
    {
        if (strlen(entry->d_name) == length && StrNICmp(entry->d_name, component, length) == 0)
        {
            name = entry->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}
} // namespace

std::string ResolvePathCase(const std::string& path)
{
    if (path.empty() || !s_ResolvePathCase.load(std::memory_order_relaxed) || PathExists(path.c_str()))
        return path;

    const size_t size = path.size();
    size_t i = 0;
    std::string result;
    while (i < size && path[i] == '/')
        ++i;
    if (i > 0)
        result = "/";
    bool first = true;
    std::string name;
    while (i < size)
    {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = size;
        const char* separator = first ? "" : "/";
        if (!FindEntryIgnoringCase(result, path.c_str() + i, end - i, name))
        {
            // The rest stays as written.
            result.append(separator).append(path, i, std::string::npos);
            break;
        }
        result.append(separator).append(name);
        first = false;
        i = end;
        while (i < size && path[i] == '/')
            ++i;
    }
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

std::string ResolveAbsolutePathCase(const std::string& path)
{
    return ResolvePathCase(GetFileSystem().ToAbsolute(path.c_str()));
}

void ProbeCaseSensitiveAssetsFolder()
{
    s_ResolvePathCase.store(!PathExists("aSSeTs") && PathExists("Assets"), std::memory_order_relaxed);
}

bool IsPathCaseResolutionOn()
{
    return s_ResolvePathCase.load(std::memory_order_relaxed);
}

LocalFileSystemLinux::LocalFileSystemLinux()
{
    SetFileEntryRewriteSwitch(&s_ResolvePathCase);
}

void LocalFileSystemLinux::InitializeFileEntry(char* path, size_t capacity)
{
    if (!s_ResolvePathCase.load(std::memory_order_relaxed) || path[0] == '\0' || capacity == 0)
        return;
    const std::string resolved = ResolvePathCase(path);
    const size_t length = std::min(resolved.size(), capacity - 1);
    memcpy(path, resolved.data(), length);
    path[length] = '\0';
}

std::string LocalFileSystemLinux::GetApplicationContentsPath() const
{
    return SelectDataFolder();
}

std::string LocalFileSystemLinux::GetUserAppCacheFolder() const
{
    return Linux::GetUserAppCacheFolder();
}

std::string LocalFileSystemLinux::GetUserAppDataFolder() const
{
    return Linux::GetUserAppDataFolder();
}

std::string LocalFileSystemLinux::GetUserConfigFolder() const
{
    return Linux::GetUserConfigFolder();
}

void PublishLocalFileSystemFolders()
{
    FileSystem& fileSystem = GetFileSystem();
    // FileSystem::Start makes every local handler through the factory: a LocalFileSystemPosix.
    const auto& local = static_cast<const LocalFileSystemHandler&>(fileSystem.LocalFileSystem());
    fileSystem.SetApplicationContentsPath(local.GetApplicationContentsPath());
    fileSystem.SetUserConfigFolder(local.GetUserConfigFolder());
    fileSystem.SetUserAppCacheFolder(local.GetUserAppCacheFolder());
    fileSystem.SetUserAppDataFolder(local.GetUserAppDataFolder());
}
