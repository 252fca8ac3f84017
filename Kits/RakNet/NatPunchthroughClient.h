#pragma once
// NAT punch-through over a peer's connection to a facilitator: the client asks the facilitator to
// introduce it to a target peer named by its GUID (ID_NAT_PUNCHTHROUGH_REQUEST, then the u64 GUID,
// most significant byte first). The facilitator answers with the punch-through notifications of
// RakPeer.h as ordinary packets, which the caller reads (and checks: a peer may send anything).
// Main thread, like the peer it is attached to.
#include "Kits/RakNet/RakNetTypes.h"

class RakPeer;

class NatPunchthroughClient
{
public:
    // The peer is borrowed; null detaches it.
    void OnAttach(RakPeer* peer) { m_Peer = peer; }
    void OnDetach() { m_Peer = nullptr; }
    bool IsAttached() const { return m_Peer != nullptr; }
    // Sends the request to a facilitator the peer is connected to; false when detached or not connected.
    bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);

private:
    RakPeer* m_Peer = nullptr;
};
