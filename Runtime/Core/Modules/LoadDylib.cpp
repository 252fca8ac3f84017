#include "Runtime/Core/Modules/LoadDylib.h"

#include <dlfcn.h>

#include <cstdarg>
#include <map>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace
{
using LibraryCache =
    std::map<TavloStr, void*, std::less<TavloStr>, stl_allocator<std::pair<const TavloStr, void*>, kMemManager, 16>>;

// Made at runtime initialisation, or by the first load when that comes earlier.
RuntimeStatic<LibraryCache> s_LoadedLibraries(kMemManager, 16, nullptr, nullptr, kRuntimeStaticCreateAtInitialization,
                                              0);

TavloStr ToKey(const core::string& path)
{
    return TavloStr(path.c_str(), path.size());
}

void* OpenAndCache(const core::string& path, int extraFlags)
{
    LibraryCache* cache = s_LoadedLibraries.EnsureInitialized();
    if (cache == nullptr)
        return nullptr;
    const TavloStr key = ToKey(path);
    const auto found = cache->find(key);
    if (found != cache->end())
        return found->second;
    void* handle = dlopen(path.c_str(), RTLD_NOW | extraFlags);
    if (handle != nullptr)
        (*cache)[key] = handle;
    return handle;
}
} // namespace

core::string GetPathWithPlatformSpecificDllExtension(const core::string& path)
{
    core::string result(path);
    result += ".so";
    return result;
}

void* LoadDynamicLibrary(const core::string& path)
{
    return OpenAndCache(path, 0);
}

void* GetLoadedLibrary(const core::string& path)
{
    return OpenAndCache(path, RTLD_NOLOAD);
}

void* LookupSymbol(void* libraryHandle, const char* name)
{
    dlerror(); // forget an older error, so the text below is this lookup's
    void* address = dlsym(libraryHandle, name);
    if (address == nullptr)
    {
        const char* error = dlerror();
        const std::string message = Format("Could not load symbol %s : %s\n", name, error != nullptr ? error : "");
        DebugStringToFile(message.c_str(), 0, "", __LINE__, kLogModeError);
    }
    return address;
}

void* LoadAndLookupSymbol(const char* path, const char* name)
{
    void* handle = LoadDynamicLibrary(core::string(path));
    if (handle == nullptr)
        return nullptr;
    return LookupSymbol(handle, name);
}

bool LoadAndLookupSymbols(const char* path, ...)
{
    va_list args;
    va_start(args, path);
    bool allFound = true;
    for (const char* name = va_arg(args, const char*); name != nullptr; name = va_arg(args, const char*))
    {
        void** address = va_arg(args, void**);
        *address = LoadAndLookupSymbol(path, name);
        if (*address == nullptr)
        {
            allFound = false;
            break;
        }
    }
    va_end(args);
    return allFound;
}

void UnloadDynamicLibrary(void* libraryHandle)
{
    LibraryCache* cache = s_LoadedLibraries.Get();
    if (cache == nullptr)
        return;
    for (auto it = cache->begin(); it != cache->end(); ++it)
    {
        if (it->second == libraryHandle)
        {
            dlclose(libraryHandle);
            cache->erase(it);
            return;
        }
    }
}

void UnloadDynamicLibrary(const core::string& path)
{
    LibraryCache* cache = s_LoadedLibraries.Get();
    if (cache == nullptr)
        return;
    const auto found = cache->find(ToKey(path));
    if (found == cache->end())
        return;
    if (found->second != nullptr)
        dlclose(found->second);
    cache->erase(found);
}
