// A NAT facilitator on loopback, a process of its own beside the network tests. Peers connect to
// it (no password); a connected peer names another by its GUID (ID_NAT_PUNCHTHROUGH_REQUEST, then
// the u64 GUID, most significant byte first) and the facilitator introduces the two:
//   TestFacilitator punch   the requester hears ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1 and the target's
//                           address (its IPv4 bytes inverted, then its port), the target hears
//                           ID_NAT_PUNCHTHROUGH_SUCCEEDED, 0
//   TestFacilitator fail    the requester hears ID_NAT_PUNCHTHROUGH_FAILED with the bit "this side
//                           initiated" set, the target the same with it clear
// A target that is not connected is answered with ID_NAT_TARGET_NOT_CONNECTED and its GUID either
// way. The facilitator prints "port N" once it listens, then a line for each event ("joined G",
// "left G", "introduced G to T", "failed G to T", "not connected G to T", "refused N bytes"); it
// ends when its standard input closes. Addresses are as the facilitator sees them, which on
// loopback are the peers' own.
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kits/RakNet/RakPeer.h"

namespace
{
bool InputClosed()
{
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0)
        return false;
    char byte;
    return read(0, &byte, 1) <= 0;
}

void Say(const std::string& line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

void PutU64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(value >> (56 - 8 * i)));
}

// How the layer above writes an address: the stored (network order) IPv4 bytes, each bit
// inverted, then the port, most significant byte first.
void PutAddress(std::vector<uint8_t>& out, const SystemAddress& address)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address.binaryAddress);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(~bytes[i]));
    out.push_back(uint8_t(address.port >> 8));
    out.push_back(uint8_t(address.port));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (strcmp(argv[1], "punch") != 0 && strcmp(argv[1], "fail") != 0))
        return 2;
    const bool punch = strcmp(argv[1], "punch") == 0;
    RakPeer peer;
    if (!peer.Startup(32, 0))
        return 1;
    peer.SetMaximumIncomingConnections(30);
    Say("port " + std::to_string(peer.GetInternalID().port));
    std::map<uint64_t, SystemAddress> joined;
    while (!InputClosed())
    {
        peer.WaitForDatagram(10);
        while (Packet* packet = peer.Receive())
        {
            const std::vector<uint8_t>& data = packet->data;
            const SystemAddress from = packet->systemAddress;
            const uint64_t guid = packet->guid.g;
            if (data.empty())
            {
            }
            else if (data[0] == ID_NEW_INCOMING_CONNECTION)
            {
                joined[guid] = from;
                Say("joined " + std::to_string(guid));
            }
            else if (data[0] == ID_DISCONNECTION_NOTIFICATION || data[0] == ID_CONNECTION_LOST)
            {
                joined.erase(guid);
                Say("left " + std::to_string(guid));
            }
            else if (data[0] == ID_NAT_PUNCHTHROUGH_REQUEST && data.size() == 9)
            {
                uint64_t target = 0;
                for (int i = 1; i < 9; ++i)
                    target = target << 8 | data[size_t(i)];
                const std::string pair = std::to_string(guid) + " to " + std::to_string(target);
                const auto found = joined.find(target);
                std::vector<uint8_t> toRequester, toTarget;
                if (found == joined.end() || target == guid)
                {
                    toRequester = {ID_NAT_TARGET_NOT_CONNECTED};
                    PutU64(toRequester, target);
                    Say("not connected " + pair);
                }
                else if (punch)
                {
                    toRequester = {ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1};
                    PutAddress(toRequester, found->second);
                    toTarget = {ID_NAT_PUNCHTHROUGH_SUCCEEDED, 0};
                    Say("introduced " + pair);
                }
                else
                {
                    toRequester = {ID_NAT_PUNCHTHROUGH_FAILED, 0x80};
                    toTarget = {ID_NAT_PUNCHTHROUGH_FAILED, 0x00};
                    Say("failed " + pair);
                }
                if (!toTarget.empty())
                    peer.Send(toTarget.data(), toTarget.size(), found->second);
                peer.Send(toRequester.data(), toRequester.size(), from);
            }
            else
                Say("refused " + std::to_string(data.size()) + " bytes");
            peer.DeallocatePacket(packet);
        }
    }
    peer.Shutdown(0);
    return 0;
}
