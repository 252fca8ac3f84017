#pragma once
// Announcing a game on the local network: a broadcasting socket and a ready-made broadcast packet
// that the reactor sends to every local broadcast address once per interval while the state is
// running. The caller's thread fills the packet while the state is idle and then sets it running;
// a stop request is turned idle by the reactor's next pass.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class UdpSocket;

namespace SKIV
{
enum BroadcastState : uint32_t
{
    kBroadcastIdle = 0,
    kBroadcastRunning = 1,
    kBroadcastStopRequested = 2,
};

struct LocalBroadcastDiscoveryHost
{
    LocalBroadcastDiscoveryHost() = default;
    ~LocalBroadcastDiscoveryHost();
    LocalBroadcastDiscoveryHost(const LocalBroadcastDiscoveryHost&) = delete;
    LocalBroadcastDiscoveryHost& operator=(const LocalBroadcastDiscoveryHost&) = delete;

    // False (logged) when the socket cannot be had or cannot broadcast.
    bool Open();
    // Sends the packet to each address (IPv4, network order) on the broadcast port.
    void Send(const uint32_t* addresses, int count) const;

    uint32_t lastSend = 0;
    uint32_t interval = 0;
    uint16_t port = 0;
    std::unique_ptr<UdpSocket> socket;
    std::atomic<uint32_t> state{kBroadcastIdle};
    std::vector<uint8_t> packet;
};

// The broadcast packet: the 49-byte header (type 9, the sender's own port, key, 32 zero bytes,
// version and subversion, big-endian) and the payload.
void WriteBroadcastPacket(std::vector<uint8_t>& packet, uint16_t ownPort, uint32_t key, uint32_t version,
                          uint32_t subversion, const void* payload, size_t size);
} // namespace SKIV
