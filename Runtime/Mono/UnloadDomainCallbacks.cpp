/*
 * Hands the function on to the engine-wide callback list and keeps no state here.
 */
#include "Runtime/Mono/UnloadDomainCallbacks.h"

#include "Runtime/Objects/GlobalCallbacks.h"

void RegisterUnloadDomainCallback(UnloadDomainCallback fn)
{
    GlobalCallbacks::Get().beforeUnloadDomain.Register(fn);
}
