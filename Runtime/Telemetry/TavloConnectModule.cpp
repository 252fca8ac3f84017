// The TavloConnect module: the connect settings class (registered by its own source) and the
// remote settings' internal calls.
#include "Runtime/Core/Modules/ModuleRegistration.h"

void ExportRemoteSettingsBindings();

void RegisterModuleICalls_TavloConnect()
{
    ExportRemoteSettingsBindings();
}

void InitializeModule_TavloConnect()
{
}

void CleanupModule_TavloConnect()
{
}

void RegisterModule_TavloConnect()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_TavloConnect, &InitializeModule_TavloConnect,
                              &CleanupModule_TavloConnect);
}
