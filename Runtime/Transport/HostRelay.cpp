/*
 * Drives a host's registration with a relay server, and the relay setup of single peer
 * connections, as small state machines. The public calls only check arguments, fill in fields and
 * change a state; RelayHostUpdate later sends the host's packets according to that state.
 * HandleRelayReply and HandleRelayDisconnect move the states on from incoming packets, and
 * PopRelayHostData turns the two unreported states into events for the caller. Fields are written
 * before the state that announces them, with a full fence in between.
 */
#include <arpa/inet.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/TransportPacket.h"

namespace SKIV
{
// True means only that registration has been queued. The outcome arrives later through
// PopRelayHostData, where a failed registration shows up as kHostDisconnectEvent.
bool Host::ConnectAsNetworkHost(const char* ip, int port, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                uint8_t* error)
{
    *error = kErrorNone;
    if (m_Relay.state != kRelayNotRegistered)
    {
        WarningString(Format("Network host has been already existed state={%d}", int(m_Relay.state)).c_str());
        *error = kErrorNoResources;
        return false;
    }
    const uint8_t attempts = m_Topology.DefaultConfig.MaxConnectionAttempt;
    m_Relay.Reset(attempts);
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    // The null test comes first because inet_pton would read through the pointer. The range test
    // uses the original int, so port 65537, which narrows to 1 in the cast above, is still
    // rejected.
    if (!ip || inet_pton(AF_INET, ip, &server.sin_addr) != 1 || port <= 0 || port > 65535)
    {
        *error = kErrorInvalidOperation;
        return false;
    }
    m_Relay.server = server;
    m_Relay.hasServer = true;
    m_Relay.networkId = networkId;
    m_Relay.sourceId = sourceId;
    m_Relay.nodeId = nodeId;
    // Makes the first request go out on the next update instead of waiting for
    // RelayConnectTimeout.
    m_Relay.attemptDue = true;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    m_Relay.state = kRelayRegistering;
    return true;
}

// Requires kRelayRegistered, so the connect event must have been popped first; a registration that
// is pending or not yet reported is refused.
bool Host::DisconnectNetworkHost(uint8_t* error)
{
    *error = kErrorNone;
    if (m_Relay.state != kRelayRegistered)
    {
        WarningString(Format("Host in the wrong state {%d}", int(m_Relay.state)).c_str());
        *error = kErrorInvalidOperation;
        return false;
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    m_Relay.state = kRelayLeaveRequested;
    return true;
}

uint16_t Host::ConnectToNetworkPeer(const char* ip, int port, uint16_t peerRelaySlot, uint64_t networkId,
                                    uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond, float bucketFactor,
                                    uint8_t* error)
{
    *error = kErrorNone;
    const int slot = FindFreeSlot(nullptr);
    // Slot 0 is refused because 0 is this method's failure value, and HandleRelayReply takes slot
    // 0 to mean the host itself.
    if (slot <= 0)
    {
        WarningString("No free connection");
        *error = kErrorNoResources;
        return 0;
    }
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    if (!ip || inet_pton(AF_INET, ip, &server.sin_addr) != 1 || port <= 0 || port > 65535)
    {
        ErrorString(Format("Wrong ip address {%s} or port {%d}", ip ? ip : "(null)", port).c_str());
        *error = kErrorInvalidOperation;
        return 0;
    }
    Connection& c = m_Connections[slot];
    const uint32_t now = c.lastReceive + 1500;
    ResetConnection(c, now);
    c.reason = 0;
    c.peer = server;
    // The bucket starts full and refills from now on, capped at its capacity.
    c.bandwidth.Set(now, bytesPerSecond, bucketFactor);
    c.peerRelaySlot = peerRelaySlot;
    c.relayNetworkId = networkId;
    c.relaySourceId = sourceId;
    c.relayNodeId = nodeId;
    c.relayState = kRelayRegistering;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    // Set last, once address, bandwidth and relay fields are in place. HandleRelayReply accepts a
    // first successful reply only with both kConnecting and kRelayRegistering set.
    c.state = kConnecting;
    return uint16_t(slot);
}

// Yields at most one event per call and leaves error at kErrorNone even when registration failed.
// If the relay drops the host before the connect event is popped, the state is overwritten and
// only the disconnect event is seen.
HostEventKind Host::PopRelayHostData(uint8_t* error)
{
    *error = kErrorNone;
    if (m_Relay.state == kRelayRegisteredUnreported)
    {
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        m_Relay.state = kRelayRegistered;
        return kHostConnectEvent;
    }
    if (m_Relay.state == kRelayLeftUnreported)
    {
        m_Relay.Reset(m_Topology.DefaultConfig.MaxConnectionAttempt);
        return kHostDisconnectEvent;
    }
    return kHostNothing;
}

void Host::RelayHostUpdate(uint32_t now)
{
    const ConnectionConfig& config = m_Topology.DefaultConfig;
    uint8_t out[kRelayConnectRequestSize];
    switch (m_Relay.state)
    {
    case kRelayRegistering:
    {
        // The signed difference survives wraparound of the millisecond counter: now = 5 and
        // lastAttempt = 0xFFFFFFFB give 10, not a huge value.
        if (!m_Relay.attemptDue && int32_t(now - m_Relay.lastAttempt) <= int32_t(config.RelayConnectTimeout))
            return;
        m_Relay.attemptDue = false;
        // The last count is spent on giving up rather than sending. Starting from 3, requests go
        // out at 3 and 2, and when the next one falls due at 1 the registration ends.
        if (m_Relay.attempts <= 1)
        {
            WarningString(
                Format("Cannot connect to relay server after {%d} attempt", int(config.MaxConnectionAttempt)).c_str());
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
            m_Relay.state = kRelayLeftUnreported;
            return;
        }
        --m_Relay.attempts;
        m_Relay.lastAttempt = now;
        const size_t n =
            WriteRelayConnectRequest(out, sizeof(out), m_Relay.networkId, m_Relay.sourceId, m_Relay.nodeId, 0);
        SendDatagram(m_Relay.server, out, n);
        break;
    }
    case kRelayLeaveRequested:
        // The packet is sent once with no wait for an answer; with node id 0 nothing is sent, yet
        // the host still moves on to the disconnect event.
        if (m_Relay.nodeId)
            SendDatagram(m_Relay.server, out, WriteRelayHostPacket(out, sizeof(out), kRelayDisconnect, m_Relay.nodeId));
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        m_Relay.state = kRelayLeftUnreported;
        break;
    // Keep-alives start as soon as the relay has accepted the host, even if the caller has not yet
    // popped the connect event.
    case kRelayRegisteredUnreported:
    case kRelayRegistered:
        if (int32_t(now - m_Relay.lastKeepAlive) > int32_t(config.RelayPingTimeout))
        {
            m_Relay.lastKeepAlive = now;
            SendDatagram(m_Relay.server, out, WriteRelayHostPacket(out, sizeof(out), kRelayKeepAlive, m_Relay.nodeId));
        }
        break;
    default:
        break;
    }
}

void Host::HandleRelayReply(const uint8_t* data, size_t size)
{
    RelayConnectReply reply;
    if (!ParseRelayConnectReply(data, size, &reply))
    {
        printf_console("Log: malformed connection packet from relay come in\n");
        return;
    }
    // A nonzero slot addresses one peer connection; slot 0 falls through to the host registration
    // below.
    if (reply.slot != 0)
    {
        if (reply.slot >= m_Connections.size())
        {
            printf_console("Log: malformed connection packet from relay come in, connection id is not in the allowed "
                           "range\n");
            return;
        }
        Connection& c = m_Connections[reply.slot];
        if (reply.error != 0)
        {
            printf_console("Error: relay connection request for connection {%d} failed with error code {%d}\n",
                           int(c.slot), int(reply.error));
            CloseConnection(c, kErrorTimedOut);
            return;
        }
        // A repeated reply is dropped quietly, so it can't restart the connect timer or refill the
        // attempts.
        if (c.relayState == kRelayRegistered)
            return;
        if (c.relayState != kRelayRegistering || c.state != kConnecting)
        {
            printf_console("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n",
                           int(c.slot), int(c.relayState));
            return;
        }
        c.ownRelaySlot = reply.b;
        // A peer slot given to ConnectToNetworkPeer wins; the relay's value is used only when that
        // was 0.
        if (!c.peerRelaySlot)
            c.peerRelaySlot = reply.a;
        c.relayState = kRelayRegistered;
        // The connect request follows on the next send step, through the relay.
        c.connectTimer = false;
        c.attemptsLeft = c.config->MaxConnectionAttempt;
        return;
    }
    // Late or duplicate replies stop here. Otherwise one could push a registered host back to the
    // unreported state and produce a second connect event.
    if (m_Relay.state != kRelayRegistering)
        return;
    if (reply.error != 0)
    {
        printf_console("Error: host connection request failed with error code {%d}\n", int(reply.error));
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        m_Relay.state = kRelayLeftUnreported;
        return;
    }
    // A host reply must carry the same node id in both fields: 5 and 5 is accepted, 5 and 6 ends
    // the registration.
    if (reply.a != reply.b)
    {
        printf_console("Error: host connection request failed host nodeid assignment\n");
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        m_Relay.state = kRelayLeftUnreported;
        return;
    }
    m_Relay.nodeId = reply.a;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    m_Relay.state = kRelayRegisteredUnreported;
}

void Host::HandleRelayDisconnect(const uint8_t* data, size_t size)
{
    if (size != kRelayServerDisconnectSize)
    {
        printf_console("Log: malformed disconnection packet from relay come in\n");
        return;
    }
    if (m_Relay.state != kRelayRegisteredUnreported && m_Relay.state != kRelayRegistered)
    {
        printf_console("Log: host has been already disconnected\n");
        return;
    }
    // The network id follows three leading bytes. It must match the current registration, so a
    // notice for another network leaves this host registered.
    PacketReader r(data + 3, size - 3);
    const uint64_t networkId = r.U64LittleEndian();
    if (networkId != m_Relay.networkId)
    {
        printf_console("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n",
                       (unsigned long long)networkId, (unsigned long long)m_Relay.networkId);
        return;
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    m_Relay.state = kRelayLeftUnreported;
}
} // namespace SKIV
