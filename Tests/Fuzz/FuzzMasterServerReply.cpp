// What a master server may answer a host-list query with, and its own row identifier and text
// messages: each input is one packet from the master server's address to the master-server client,
// whose host list is then read by the engine's managed MasterServer.PollHostList and every field of
// every host read from script.
#include <cstring>

#include "Kits/RakNet/LightweightDatabaseClient.h"
#include "Kits/RakNet/RakPeer.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Tests/Fuzz/FuzzMasterServerReplySeeds.h"
#include "Tests/Fuzz/FuzzScripting.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const std::string& folder)
{
    for (const auto& [name, bytes] : fuzzmasterserver::Seeds())
        fuzz::WriteSeed(folder, name, bytes);
}

MonoObject* Call(MonoClass* klass, const char* name, MonoObject* target)
{
    const ScriptingMethodMono method = scripting_class_get_method_from_name(klass, name, 0);
    MonoObject* exception = nullptr;
    MonoObject* result = scripting_method_invoke(method, target, nullptr, &exception);
    if (exception != nullptr)
        abort();
    return result;
}

// The host list as a script sees it; the number of hosts.
size_t ReadHostListFromScript()
{
    MonoClass* master = scripting_class_from_name(GetEngineImage(), "TavloEngine", "MasterServer");
    MonoClass* hostClass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "HostData");
    MonoArray* hosts = reinterpret_cast<MonoArray*>(Call(master, "PollHostList", nullptr));
    const uint32_t count = scripting_array_length_safe(hosts);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* host = Scripting::GetScriptingArrayObjectElementNoRefImpl(hosts, int(i));
        for (const char* text : {"get_gameType", "get_gameName", "get_comment", "get_guid"})
            MonoStringToCpp(reinterpret_cast<MonoString*>(Call(hostClass, text, host)));
        for (const char* value :
             {"get_useNat", "get_connectedPlayers", "get_playerLimit", "get_port", "get_passwordProtected"})
            Call(hostClass, value, host);
        MonoArray* ips = reinterpret_cast<MonoArray*>(Call(hostClass, "get_ip", host));
        for (uint32_t j = 0; j < scripting_array_length_safe(ips); ++j)
            if (MonoStringToCpp(
                    reinterpret_cast<MonoString*>(Scripting::GetScriptingArrayObjectElementNoRefImpl(ips, int(j))))
                    .empty())
                abort();
    }
    return count;
}

const uint8_t kIdentifiers[fuzzmasterserver::kReplyKindCount] = {ID_DATABASE_QUERY_REPLY, kMasterServerRowIdentifier,
                                                                 kMasterServerText};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartScriptingWithFixture();
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t kind = input.Byte() % fuzzmasterserver::kReplyKindCount;
    MasterServerInterface master;
    SetMasterServerInterface(&master);
    master.SetHostList({HostData()});
    Packet packet;
    packet.systemAddress = master.GetMasterServerAddress();
    packet.data.push_back(kIdentifiers[kind]);
    const fuzz::Bytes rest = input.Rest();
    packet.data.insert(packet.data.end(), rest.begin(), rest.end());
    master.ProcessPacket(packet);
    // A reply replaces the list; nothing in a host may be longer than the packet that brought it.
    const std::vector<HostData> hosts = master.PollHostList();
    if (kind != 0 && hosts.size() != 1)
        abort();
    for (const HostData& host : hosts)
    {
        size_t bytes = host.gameName.size() + host.comment.size() + host.guid.size();
        for (const std::string& ip : host.IP)
        {
            if (ip.empty() || ip.size() > 16)
                abort();
            bytes += ip.size();
        }
        if (kind == 0 && bytes > packet.data.size())
            abort();
    }
    if (ReadHostListFromScript() != hosts.size())
        abort();
    SetMasterServerInterface(nullptr);
    return 0;
}
