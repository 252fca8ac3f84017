/*
 * Turns the target's GUID into a nine-byte request, identifier first, and passes it on only while
 * a connection to the facilitator exists.
 */
#include "Kits/RakNet/NatPunchthroughClient.h"

#include <cstdint>

#include "Kits/RakNet/RakPeer.h"

bool NatPunchthroughClient::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr || !m_Peer->IsConnected(facilitator))
        return false;
    uint8_t message[9] = {ID_NAT_PUNCHTHROUGH_REQUEST};
    for (int i = 0; i < 8; ++i)
        message[1 + i] = uint8_t(target.g >> (56 - 8 * i));
    return m_Peer->Send(message, sizeof(message), facilitator);
}
