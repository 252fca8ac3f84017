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
// The bridge by instance identifier: the engine's clean-up of every object may destroy it before
// the module's clean-up runs.
int s_BridgeID = 0;

OvrinBridge* LiveBridge()
{
    Object* live = s_BridgeID != 0 ? Object::IDToPointer(s_BridgeID) : nullptr;
    return live != nullptr && live->Is<OvrinBridge>() ? static_cast<OvrinBridge*>(live) : nullptr;
}

void OvrinUpdate()
{
    if (OvrinBridge* bridge = LiveBridge(); bridge != nullptr)
        bridge->Update();
}

void OvrinQuit()
{
    if (OvrinBridge* bridge = LiveBridge(); bridge != nullptr)
        bridge->Shutdown();
}
} // namespace

OvrinBridge* GetOvrinBridge()
{
    return LiveBridge();
}

void RegisterModuleICalls_Ovrin()
{
}

void InitializeModule_Ovrin()
{
    if (!HasARGV("ovrinid") || LiveBridge() != nullptr)
        return;
    const std::string value = GetFirstValueForARGV("ovrinid");
    auto* bridge =
        static_cast<OvrinBridge*>(Object::Produce(TypeOf<OvrinBridge>(), 0, kMemBaseObject, kCreateObjectDefault));
    s_BridgeID = bridge->GetInstanceID();
    bridge->Reset();
    bridge->AwakeFromLoad(4);
    bridge->SetHideFlags(61);
    bridge->InitClient(StringToInt(value.c_str()));
    gPlayerLoopCallbacks.EarlyUpdateOvrinUpdate = &OvrinUpdate;
    if (!GlobalCallbacks::Get().playerQuit.Register(&OvrinQuit))
        ErrorString("Callback registration failed. Increase kMaxCallback.");
}

void CleanupModule_Ovrin()
{
    if (s_BridgeID == 0)
        return;
    GlobalCallbacks::Get().playerQuit.Unregister(&OvrinQuit);
    if (gPlayerLoopCallbacks.EarlyUpdateOvrinUpdate == &OvrinUpdate)
        gPlayerLoopCallbacks.EarlyUpdateOvrinUpdate = nullptr;
    if (OvrinBridge* bridge = LiveBridge(); bridge != nullptr)
    {
        bridge->Shutdown();
        DestroySingleObject(bridge);
    }
    s_BridgeID = 0;
}

void RegisterModule_Ovrin()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Ovrin, &InitializeModule_Ovrin, &CleanupModule_Ovrin);
}
