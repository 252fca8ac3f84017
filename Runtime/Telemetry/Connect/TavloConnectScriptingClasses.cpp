#include "Runtime/Telemetry/Connect/TavloConnectScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

namespace
{
TavloConnectScriptingClasses* s_TavloConnectScriptingClasses = nullptr;
// The runtime keeps module callbacks for the process's life: one pair, handed over once.
bool s_TavloConnectScriptingClassesRegistered = false;
} // namespace

void InitializeTavloConnectScriptingClasses()
{
    CleanupTavloConnectScriptingClasses();
    TavloConnectScriptingClasses* table = TAVLO_NEW(TavloConnectScriptingClasses, kMemScriptManager)();
    table->callOnUpdate = RequireMethod("TavloEngine.dll", "TavloEngine", "RemoteSettings", "CallOnUpdate");
    s_TavloConnectScriptingClasses = table;
    if (!s_TavloConnectScriptingClassesRegistered)
        s_TavloConnectScriptingClassesRegistered =
            SetupModuleScriptingClasses(&InitializeTavloConnectScriptingClasses, &CleanupTavloConnectScriptingClasses);
}

void CleanupTavloConnectScriptingClasses()
{
    if (s_TavloConnectScriptingClasses != nullptr)
        TAVLO_DELETE(s_TavloConnectScriptingClasses, kMemScriptManager);
    s_TavloConnectScriptingClasses = nullptr;
}

TavloConnectScriptingClasses& GetTavloConnectScriptingClasses()
{
    if (s_TavloConnectScriptingClasses == nullptr)
        InitializeTavloConnectScriptingClasses();
    return *s_TavloConnectScriptingClasses;
}

TavloConnectScriptingClasses* GetTavloConnectScriptingClassesPtr()
{
    return s_TavloConnectScriptingClasses;
}
