/*
 * Sends both halves of the detection exchange through a borrowed peer: a one-byte request to a
 * connected server, and a two-byte answer to the address the request packet came from.
 */
#include "Kits/RakNet/NatTypeDetection.h"

#include "Kits/RakNet/RakPeer.h"

bool NatTypeDetectionClient::DetectNATType(const SystemAddress& server)
{
    if (m_Peer == nullptr || !m_Peer->IsConnected(server))
        return false;
    const uint8_t request = ID_NAT_TYPE_DETECTION_REQUEST;
    return m_Peer->Send(&request, 1, server);
}

bool NatTypeDetectionServer::Answer(const Packet& packet, uint8_t result)
{
    if (m_Peer == nullptr || packet.data.empty() || packet.data[0] != ID_NAT_TYPE_DETECTION_REQUEST)
        return false;
    const uint8_t answer[2] = {ID_NAT_TYPE_DETECTION_RESULT, result};
    return m_Peer->Send(answer, sizeof(answer), packet.systemAddress);
}
