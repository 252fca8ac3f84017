/*
 * Holds the one process-wide platform pointer, without locking or ownership.
 */
#include "Platform/MacOS/Shell/MacPlatform.h"

namespace
{
MacPlatform* s_Platform = nullptr;
}

void SetMacPlatform(MacPlatform* platform)
{
    s_Platform = platform;
}

MacPlatform* GetMacPlatform()
{
    return s_Platform;
}
