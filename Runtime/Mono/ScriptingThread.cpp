/*
 * Answers the domain query from the runtime once its library is loaded and initialized; attaching
 * and asking for the current thread give null, and detaching does nothing.
 */
#include "Runtime/Mono/ScriptingThread.h"

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoRuntime.h"

ScriptingDomainPtr scripting_domain_get()
{
    if (!IsMonoLibraryLoaded() || !IsMonoInitialized())
        return nullptr;
    return mono_domain_get();
}

ScriptingThreadPtr scripting_thread_attach(ScriptingDomainPtr)
{
    return nullptr;
}

ScriptingThreadPtr scripting_thread_current()
{
    return nullptr;
}

void scripting_thread_detach(ScriptingThreadPtr)
{
}
