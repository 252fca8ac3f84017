// The SKIV module: its script-call callback registers the transport's internal calls; its cleanup
// ends the scripts' transport library if they did not shut it down themselves.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Transport/SKIVManager.h"
#include "Runtime/Transport/TransportBindings.h"

void RegisterModuleICalls_SKIV()
{
    ExportSKIVworkingBindings();
}

void InitializeModule_SKIV()
{
}

void CleanupModule_SKIV()
{
    SKIV::SKIVManager::Cleanup();
}

void RegisterModule_SKIV()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_SKIV, &InitializeModule_SKIV, &CleanupModule_SKIV);
}
