#include "Platform/Linux/LibUdev.h"

#include <dlfcn.h>

#include "Runtime/Core/Logging/LogAssert.h"

LibUdevTable g_LibUdev;

namespace
{
const LibUdevLinker kSystemLinker = {dlopen, dlsym, dlclose};
const LibUdevLinker* s_Linker = &kSystemLinker;

const char* const kLibraryNames[] = {"libudev.so", "libudev.so.1", "libudev.so.0"};
} // namespace

void SetLibUdevLinker(const LibUdevLinker* linker)
{
    s_Linker = linker ? linker : &kSystemLinker;
}

bool IsLibUdevLoaded()
{
    return g_LibUdev.handle != nullptr;
}

bool LoadLibUdev()
{
    if (g_LibUdev.handle != nullptr)
        return true;
    void* handle = nullptr;
    for (const char* name : kLibraryNames)
    {
        handle = s_Linker->open(name, RTLD_LAZY);
        if (handle != nullptr)
            break;
    }
    if (handle == nullptr)
        return false;

    bool missing = false;
#define LIBUDEV_LOOKUP(name, result, parameters)                                                                       \
    g_LibUdev.name = reinterpret_cast<result(*) parameters>(s_Linker->lookup(handle, #name));                          \
    if (g_LibUdev.name == nullptr)                                                                                     \
    {                                                                                                                  \
        printf_console("udev: function " #name " not found\n");                                                        \
        missing = true;                                                                                                \
    }
    LIBUDEV_FUNCTIONS(LIBUDEV_LOOKUP)
#undef LIBUDEV_LOOKUP

    if (missing)
    {
        printf_console("udev: function lookup failed\n");
        s_Linker->close(handle);
        g_LibUdev = LibUdevTable();
        return false;
    }
    g_LibUdev.handle = handle;
    return true;
}
