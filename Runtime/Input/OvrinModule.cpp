// The Ovrin module: with "-ovrinid N" on the command line, a bridge to the companion screen of that
// number, updated in the early update and shut down when the player quits.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Input/OvrinBridge.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
OvrinBridge* s_Bridge = nullptr;

void OvrinUpdate()
{
    if (s_Bridge != nullptr)
        s_Bridge->Update();
}

void OvrinQuit()
{
    if (s_Bridge != nullptr)
        s_Bridge->Shutdown();
}
} // namespace

OvrinBridge* GetOvrinBridge()
{
    return s_Bridge;
}

void RegisterModuleICalls_Ovrin()
{
}

void InitializeModule_Ovrin()
{
    if (!HasARGV("ovrinid") || s_Bridge != nullptr)
        return;
    const std::string value = GetFirstValueForARGV("ovrinid");
    s_Bridge =
        static_cast<OvrinBridge*>(Object::Produce(TypeOf<OvrinBridge>(), 0, kMemBaseObject, kCreateObjectDefault));
    s_Bridge->Reset();
    s_Bridge->AwakeFromLoad(4);
    s_Bridge->SetHideFlags(61);
    s_Bridge->InitClient(StringToInt(value.c_str()));
    gPlayerLoopCallbacks.EarlyUpdateOvrinUpdate = &OvrinUpdate;
    if (!GlobalCallbacks::Get().playerQuit.Register(&OvrinQuit))
        ErrorString("Callback registration failed. Increase kMaxCallback.");
}

void CleanupModule_Ovrin()
{
    if (s_Bridge == nullptr)
        return;
    s_Bridge->Shutdown();
    GlobalCallbacks::Get().playerQuit.Unregister(&OvrinQuit);
    if (gPlayerLoopCallbacks.EarlyUpdateOvrinUpdate == &OvrinUpdate)
        gPlayerLoopCallbacks.EarlyUpdateOvrinUpdate = nullptr;
    DestroySingleObject(s_Bridge);
    s_Bridge = nullptr;
}

void RegisterModule_Ovrin()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Ovrin, &InitializeModule_Ovrin, &CleanupModule_Ovrin);
}
