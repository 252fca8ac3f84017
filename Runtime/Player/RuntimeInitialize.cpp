#include "Runtime/Player/RuntimeInitialize.h"

#include <pthread.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

namespace
{
bool s_RuntimeInitialized = false;
}

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    // Started again after a clean-up, the engine may still have threads (job workers) that read
    // this: it is written only when the main thread really is another one.
    if (!Thread::CurrentThreadIsMainThread())
        Thread::mainThreadId = pthread_self();
    s_RuntimeInitialized = true;
    MemoryManager::StaticInitialize();
    // Every ordered initialiser may reach files.
    FileSystem::Start();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    InitializeAsyncReadManager();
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
    // Objects handed to the batch-delete thread are still being freed into the memory manager that
    // goes last: the thread finishes them and ends first. The engine's clean-up has stopped it
    // already; a program that started the engine without it has not.
    CleanupBatchDelete();
    // The read thread goes next: it still opens files.
    CleanupAsyncReadManager();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    // Before the file system goes: asked afterwards, it would start a new one.
    File::CleanupClass();
    FileSystem::Shutdown();
    GetMemoryManager().FrameMaintenance(true);
    ReleaseLogHandlers();
    MemoryManager::StaticDestroy();
    s_RuntimeInitialized = false;
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}
