#pragma once
// NAT type detection over a peer's connection: the client asks a detection server it is connected
// to (ID_NAT_TYPE_DETECTION_REQUEST), and the server answers with one ID_NAT_TYPE_DETECTION_RESULT
// message whose second byte is the type it found. The answer arrives as an ordinary packet from the
// client's peer; the caller reads it (and checks the byte: a peer may send anything). Main thread,
// like the peer it is attached to.
#include <cstddef>
#include <cstdint>

#include "Kits/RakNet/RakNetTypes.h"

class RakPeer;
struct Packet;

enum NATTypeDetectionResult : uint8_t
{
    NAT_TYPE_NONE = 0,
    NAT_TYPE_FULL_CONE = 1,
    NAT_TYPE_ADDRESS_RESTRICTED = 2,
    NAT_TYPE_PORT_RESTRICTED = 3,
    NAT_TYPE_SYMMETRIC = 4,
    NAT_TYPE_COUNT = 5,
};

class NatTypeDetectionClient
{
public:
    // The peer is borrowed; null detaches it.
    void OnAttach(RakPeer* peer) { m_Peer = peer; }
    void OnDetach() { m_Peer = nullptr; }
    // Sends the request to a server the peer is connected to; false when detached or not connected.
    bool DetectNATType(const SystemAddress& server);

private:
    RakPeer* m_Peer = nullptr;
};

class NatTypeDetectionServer
{
public:
    void OnAttach(RakPeer* peer) { m_Peer = peer; }
    void OnDetach() { m_Peer = nullptr; }
    // Answers a request packet with the given result byte; false (nothing sent) for any other packet.
    bool Answer(const Packet& packet, uint8_t result);

private:
    RakPeer* m_Peer = nullptr;
};
