#pragma once
// Functions run when the managed domain is unloaded, in registration order. Main thread.
using UnloadDomainCallback = void (*)();

// Appends fn to the engine's before-unload list; a full list logs the failure and keeps fn out.
void RegisterUnloadDomainCallback(UnloadDomainCallback fn);
