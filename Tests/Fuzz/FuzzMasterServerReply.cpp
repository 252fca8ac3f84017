// What a master server may answer a host-list query with, and its own row identifier and text
// messages: each input is one packet from the master server's address to the master-server client,
// whose host list is then read as a game reads it.
#include <cstring>

#include "Kits/RakNet/LightweightDatabaseClient.h"
#include "Kits/RakNet/RakPeer.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Tests/Fuzz/FuzzMasterServerReplySeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const std::string& folder)
{
    for (const auto& [name, bytes] : fuzzmasterserver::Seeds())
        fuzz::WriteSeed(folder, name, bytes);
}

const uint8_t kIdentifiers[fuzzmasterserver::kReplyKindCount] = {ID_DATABASE_QUERY_REPLY, kMasterServerRowIdentifier,
                                                                 kMasterServerText};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t kind = input.Byte() % fuzzmasterserver::kReplyKindCount;
    MasterServerInterface master;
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
    return 0;
}
