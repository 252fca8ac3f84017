#include "Runtime/Mono/MonoLibrary.h"

#include <dlfcn.h>
#include <string.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

#define DO_API(ret, name, params) ret(*name) params = nullptr;
#include "Runtime/Mono/MonoFunctions.h"
#undef DO_API

namespace
{
void* s_MonoLibrary = nullptr;
// Once the runtime has started, its own threads (the finalizer, the thread pool) run code of the
// library until the process ends: the library must then stay mapped.
bool s_MonoRuntimeStarted = false;

struct MonoFunctionSlot
{
    const char* name;
    void** slot;
};

const MonoFunctionSlot kMonoFunctions[] = {
#define DO_API(ret, name, params) {#name, reinterpret_cast<void**>(&name)},
#include "Runtime/Mono/MonoFunctions.h"
#undef DO_API
};
constexpr int kMonoFunctionCount = sizeof(kMonoFunctions) / sizeof(kMonoFunctions[0]);

void ClearMonoFunctions()
{
    for (const MonoFunctionSlot& function : kMonoFunctions)
        *function.slot = nullptr;
}

// Every failure path goes through here: entries resolved before the failure would otherwise
// point into the closed library.
void CloseMonoLibrary()
{
    ClearMonoFunctions();
    if (s_MonoLibrary != nullptr && !s_MonoRuntimeStarted)
        dlclose(s_MonoLibrary);
    s_MonoLibrary = nullptr;
}

// Opened into the global scope: the runtime's native helper library (number, string and date
// formatting, file calls of the core library), which the runtime opens itself, binds to the
// runtime's own entry points by name and cannot bind to a library opened locally.
void* OpenMonoLibrary(const std::string& monoDir)
{
    const int mode = RTLD_NOW | RTLD_GLOBAL;
    const std::string architectureDir = AppendPathName(monoDir, "x86_64");
    if (IsDirectoryCreated(architectureDir))
    {
        const std::string path = AppendPathName(architectureDir, "libmono.so");
        if (IsFileCreated(path))
        {
            if (void* handle = dlopen(path.c_str(), mode))
                return handle;
        }
    }
    return dlopen(AppendPathName(monoDir, "libmono.so").c_str(), mode);
}
} // namespace

bool LoadMonoLibrary(const std::vector<std::string>& monoPaths, const std::string& monoConfigDir,
                     const std::string& monoDir, int argc, char** argv, bool enableDebugger)
{
    CloseMonoLibrary();
    s_MonoLibrary = OpenMonoLibrary(monoDir);
    if (s_MonoLibrary == nullptr)
    {
        // The loader's reason is not reported: the second value names the folder tried first.
        printf_console("Unable to load mono library from %s (%s)\n", monoDir.c_str(), "x86_64");
        return false;
    }

    bool allFound = true;
    for (const MonoFunctionSlot& function : kMonoFunctions)
    {
        *function.slot = dlsym(s_MonoLibrary, function.name);
        if (*function.slot == nullptr)
        {
            printf_console("mono: function %s not found\n", function.name);
            allFound = false;
        }
    }
    if (!allFound)
    {
        printf_console("mono: function lookup failed\n");
        CloseMonoLibrary();
        return false;
    }

    if (!InitializeMonoFromMain(monoPaths, monoConfigDir, argc, argv, enableDebugger))
    {
        printf_console("mono: initialization failed\n");
        CloseMonoLibrary();
        return false;
    }
    s_MonoRuntimeStarted = true;
    // The script assemblies are loaded later, into the running runtime, from the data folder that
    // holds this runtime's folder.
    MonoManager::SetDefaultDataFolder(DeleteLastPathNameComponent(monoDir));
    return true;
}

void UnloadMonoLibrary()
{
    CloseMonoLibrary();
}

bool IsMonoLibraryLoaded()
{
    return s_MonoLibrary != nullptr;
}

int GetMonoFunctionCount()
{
    return kMonoFunctionCount;
}

const char* GetMonoFunctionName(int index)
{
    return index >= 0 && index < kMonoFunctionCount ? kMonoFunctions[index].name : nullptr;
}

bool IsMonoFunctionResolved(int index)
{
    return index >= 0 && index < kMonoFunctionCount && *kMonoFunctions[index].slot != nullptr;
}

void* LookUpOptionalMonoFunction(const char* name)
{
    return s_MonoLibrary != nullptr && name != nullptr ? dlsym(s_MonoLibrary, name) : nullptr;
}

void* GetMonoFunctionAddress(const char* name)
{
    for (const MonoFunctionSlot& function : kMonoFunctions)
    {
        if (strcmp(function.name, name) == 0)
            return *function.slot;
    }
    return nullptr;
}
