#pragma once
// A host's registration at a relay server: what the host asked for (network, source and node
// identifiers), where the server is, and how far the registration got. The caller's side writes it
// only while it is unregistered and hands it over by storing the registering state; the host's
// update then drives it (requests, keep-alives, the leave packet) and the server's replies move it.
#include <netinet/in.h>

#include <cstdint>

namespace SKIV
{
enum RelayHostState : uint32_t
{
    kRelayLeaveRequested = 2,
    kRelayLeftUnreported = 3,
    kRelayNotRegistered = 1,
    kRelayRegistering = 4,
    kRelayRegisteredUnreported = 8,
    kRelayRegistered = 12,
};

struct RelayNetworkHost
{
    uint64_t networkId = ~0ull;
    uint64_t sourceId = ~0ull;
    uint16_t nodeId = 0;
    uint32_t state = kRelayNotRegistered;
    uint8_t attempts = 0;
    sockaddr_in server = {};
    bool hasServer = false;
    // The first request leaves on the next update, whatever the clock says.
    bool attemptDue = false;
    uint32_t lastAttempt = 0;
    uint32_t lastKeepAlive = 0;

    void Reset(uint8_t attemptCount)
    {
        networkId = ~0ull;
        sourceId = ~0ull;
        nodeId = 0;
        attempts = attemptCount;
        state = kRelayNotRegistered;
        hasServer = false;
        attemptDue = false;
    }
};

constexpr size_t kRelayConnectRequestSize = 27;
constexpr size_t kRelayConnectReplySize = 10;
constexpr size_t kRelayHostLeaveSize = 5;
constexpr size_t kRelayServerDisconnectSize = 11;

// The registration request (slot 0: the host itself) and the host's leave and keep-alive packets.
size_t WriteRelayConnectRequest(uint8_t* out, size_t capacity, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                uint16_t slot);
size_t WriteRelayHostPacket(uint8_t* out, size_t capacity, uint8_t type, uint16_t nodeId);

struct RelayConnectReply
{
    uint8_t error = 0;
    uint16_t slot = 0;
    uint16_t a = 0;
    uint16_t b = 0;
};
// False unless the datagram is exactly a reply.
bool ParseRelayConnectReply(const uint8_t* data, size_t size, RelayConnectReply* reply);
} // namespace SKIV
