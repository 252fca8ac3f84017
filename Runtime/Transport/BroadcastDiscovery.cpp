/*
 * Opens a UDP socket allowed to broadcast, lays out the announcement packet and sends that same
 * packet to a list of addresses. Open has to succeed before Send, which uses the socket unchecked.
 * The packet is built separately, so one buffer serves each send until it is rewritten.
 */
#include "Runtime/Transport/BroadcastDiscovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetwork/Socket.h"

namespace SKIV
{
// Defined here because destroying the unique_ptr needs the complete UdpSocket, which the header
// only declares.
LocalBroadcastDiscoveryHost::~LocalBroadcastDiscoveryHost() = default;

bool LocalBroadcastDiscoveryHost::Open()
{
    socket = std::make_unique<UdpSocket>();
    if (socket->GetDescriptor() < 0)
    {
        socket.reset();
        ErrorString("Cannot open broadcasting socket");
        return false;
    }
    if (!socket->SetBroadcast())
    {
        ErrorString("Cannot set broadcast option for socket");
        return false;
    }
    return true;
}

void LocalBroadcastDiscoveryHost::Send(const uint32_t* addresses, int count) const
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    // The port is held in host order and converted here, whereas the addresses arrive already in
    // network order.
    to.sin_port = htons(port);
    for (int i = 0; i < count; ++i)
    {
        to.sin_addr.s_addr = addresses[i];
        // A refused send is tried again at the next interval.
        socket->Send(packet.data(), packet.size(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

void WriteBroadcastPacket(std::vector<uint8_t>& packet, uint16_t ownPort, uint32_t key, uint32_t version,
                          uint32_t subversion, const void* payload, size_t size)
{
    // Discards the old contents and zeroes the header, so payload must not point into packet
    // itself.
    packet.assign(49, 0);
    packet[2] = 9;
    packet[3] = uint8_t(ownPort >> 8);
    packet[4] = uint8_t(ownPort);
    const uint32_t words[3] = {key, version, subversion};
    const size_t at[3] = {5, 41, 45};
    // Highest byte first: the key fills bytes 5 to 8, version 41 to 44 and subversion 45 to 48.
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            packet[at[i] + size_t(b)] = uint8_t(words[i] >> (24 - 8 * b));
    if (payload != nullptr && size > 0)
        packet.insert(packet.end(), static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + size);
}

} // namespace SKIV
