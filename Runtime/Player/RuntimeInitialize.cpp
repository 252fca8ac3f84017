#include "Runtime/Player/RuntimeInitialize.h"

#include <pthread.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"

namespace
{
bool s_RuntimeInitialized = false;
}

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    Thread::mainThreadId = pthread_self();
    s_RuntimeInitialized = true;
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

void RuntimeInitialize(int argc, const char** argv)
{
    if (s_RuntimeInitialized)
        return;
    SetupArgv(argc, argv);
    RuntimeInitialize();
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    GetMemoryManager().FrameMaintenance(true);
    ReleaseLogHandlers();
    MemoryManager::StaticDestroy();
    s_RuntimeInitialized = false;
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}
