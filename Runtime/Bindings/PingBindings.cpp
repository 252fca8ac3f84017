// Internal calls of TavloEngine.Ping: a managed ping holds one reference to its native record in its
// first field; the measuring thread holds another while it runs, so a ping destroyed by its script
// mid-measurement is freed only when the measurement ends.
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/Ping.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"

namespace
{
void StoreNative(MonoObject* self, Ping* ping)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &ping, sizeof(ping));
}

void Ping_CUSTOM_DestroyPing(MonoObject* self)
{
    Ping* ping = NativeValueOf<Ping>(self);
    if (ping == nullptr)
        return;
    // Cleared before the release: a second destroy, or a call after it, finds no record.
    StoreNative(self, nullptr);
    ping->Release();
}

void Ping_CUSTOM_Ping(MonoObject* self, MonoString* address)
{
    Scripting::RaiseIfNull(self);
    // A constructor run again on a live ping (by reflection) replaces it: the old one is released.
    Ping_CUSTOM_DestroyPing(self);
    Ping* ping = new Ping(MonoStringToCpp(address));
    StoreNative(self, ping);
    GetNetworkManager().PingWrapper(ping);
}

bool Ping_Get_Custom_PropIsDone(MonoObject* self)
{
    Ping* ping = NativeValueOf<Ping>(self);
    return ping != nullptr && ping->GetIsDone();
}

int Ping_Get_Custom_PropTime(MonoObject* self)
{
    return ResolveNativeValueOrRaise<Ping>(self).GetTime();
}

MonoString* Ping_Get_Custom_PropIp(MonoObject* self)
{
    return MonoStringNew(ResolveNativeValueOrRaise<Ping>(self).GetIP());
}
} // namespace

void ExportPingBindings()
{
    scripting_add_internal_call("TavloEngine.Ping::.ctor", reinterpret_cast<const void*>(&Ping_CUSTOM_Ping));
    scripting_add_internal_call("TavloEngine.Ping::DestroyPing",
                                reinterpret_cast<const void*>(&Ping_CUSTOM_DestroyPing));
    scripting_add_internal_call("TavloEngine.Ping::get_isDone",
                                reinterpret_cast<const void*>(&Ping_Get_Custom_PropIsDone));
    scripting_add_internal_call("TavloEngine.Ping::get_time", reinterpret_cast<const void*>(&Ping_Get_Custom_PropTime));
    scripting_add_internal_call("TavloEngine.Ping::get_ip", reinterpret_cast<const void*>(&Ping_Get_Custom_PropIp));
}
