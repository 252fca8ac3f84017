#include "Platform/Linux/LocalFileSystemLinux.h"

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
LocalFileSystemPosix* CreateLocalFileSystemLinux()
{
    return TAVLO_NEW(LocalFileSystemLinux, kMemFile)();
}

// Registered before main, so the file system that RuntimeInitialize starts uses it.
struct LocalFileSystemLinuxRegistration
{
    LocalFileSystemLinuxRegistration() { SetLocalFileSystemFactory(CreateLocalFileSystemLinux); }
} s_Registration;
} // namespace
