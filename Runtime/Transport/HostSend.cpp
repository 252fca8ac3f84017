/*
 * Turns callers' requests into connection state and queued messages, and those into datagrams.
 * Connect, Disconnect and Send only record what is wanted in a slot; packets leave later, when
 * UpdateSend runs the timers and then serves each connection by its state, or when FlushConnection
 * forces one out. PlaceMessage packs queued messages into a shared packet buffer,
 * SendRegularPacket fills in its header, and SendToPeer sends it directly or behind a relay
 * prefix. PopData hands received events to the caller and completes the connect and disconnect
 * transitions, so it must be polled. Slot 0 is not usable as a connection and doubles as the
 * failure value.
 */
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/Socket.h"
#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/TransportPacket.h"
#include "Runtime/Transport/TransportTime.h"

namespace SKIV
{
namespace
{
// Compares through a signed difference so that the 32-bit clock may wrap. With when = 0xFFFFFFF0
// and now = 0x10 the difference is 32, so the time is reached; swapped, it is -32 and is not. This
// holds while the two times lie less than 2^31 ticks apart.
bool Reached(uint32_t now, uint32_t when)
{
    return int32_t(now - when) >= 0;
}

std::string AddressText(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
    return Format("%s:%d", text, int(ntohs(a.sin_port)));
}
} // namespace

// Takes a numeric dotted address only, since inet_pton looks up no names. Returns the new slot, or
// 0 with *error set.
uint16_t Host::Connect(const char* ip, int port, uint8_t* error)
{
    *error = kErrorNone;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // The range test uses the original int: after the cast to 16 bits, port 65537 would already
    // look like port 1.
    if (!ip || inet_pton(AF_INET, ip, &address.sin_addr) != 1 || port <= 0 || port > 65535)
    {
        ErrorString(Format("Cannot connect to ip {%s} and port {%d}", ip ? ip : "(null)", port).c_str());
        *error = kErrorInvalidOperation;
        return 0;
    }
    return ConnectTo(address, error);
}

// Accepts a raw socket address of either family and reduces it to the IPv4 form that ConnectTo
// needs.
uint16_t Host::ConnectSockAddr(const void* address, size_t length, uint8_t* error)
{
    *error = kErrorNone;
    sockaddr_in peer = {};
    sa_family_t family = AF_UNSPEC;
    // The family is copied out only if the buffer is long enough to hold it. Otherwise it stays
    // AF_UNSPEC and ends in the invalid branch, as does a null address. Copying also avoids any
    // demand on the caller's alignment.
    if (address != nullptr && length >= sizeof(sa_family_t))
        std::memcpy(&family, address, sizeof family);
    if (family == AF_INET && length >= sizeof(sockaddr_in))
        std::memcpy(&peer, address, sizeof peer);
    else if (family == AF_INET6 && length >= sizeof(sockaddr_in6))
    {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        // The host's socket is IPv4: only an IPv4 address written as IPv6 can be reached.
        if (!IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
        {
            ErrorString("Cannot connect to an IPv6 address from an IPv4 host");
            *error = kErrorInvalidOperation;
            return 0;
        }
        peer.sin_family = AF_INET;
        peer.sin_port = v6.sin6_port;
        // A mapped address keeps its IPv4 part in the last 4 of its 16 bytes. Address and port are
        // already in network byte order, so neither is swapped.
        std::memcpy(&peer.sin_addr, v6.sin6_addr.s6_addr + 12, 4);
    }
    else
    {
        WarningString("Invalid sockaddr object");
        *error = kErrorInvalidOperation;
        return 0;
    }
    return ConnectTo(peer, error);
}

// Claims a slot and marks it for UpdateSend, which sends the first request. Success here says
// nothing yet about whether the peer answers.
uint16_t Host::ConnectTo(const sockaddr_in& address, uint8_t* error)
{
    const int slot = FindFreeSlot(nullptr);
    if (slot <= 0)
    {
        *error = kErrorNoResources;
        return 0;
    }
    Connection& c = m_Connections[slot];
    ResetConnection(c, c.lastReceive + 1500);
    c.reason = 0;
    c.peer = address;
    // The state is written last, behind the fence, so that whoever sees kConnecting also finds the
    // peer and the cleared reason in place.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    c.state = kConnecting;
    return uint16_t(slot);
}

// Only flags the slot: UpdateSend sends the disconnect packet and closes the connection on its
// next pass. A slot that is free, or closed but not yet reported by PopData, is refused with
// kErrorBadConnection.
bool Host::Disconnect(uint16_t slot, uint8_t* error)
{
    *error = kErrorNone;
    if (slot == 0 || slot >= m_Connections.size() || m_Connections[slot].state == kSlotFree ||
        m_Connections[slot].state == kClosedUnreported)
    {
        *error = kErrorBadConnection;
        return false;
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    m_Connections[slot].state = kDisconnectRequested;
    return true;
}

// Copies the message into the connection's queue, so the caller's buffer is free again on return.
// A connection not yet reported by PopData accepts messages too, but UpdateSend drains the queue
// only once the state is kConnected.
bool Host::Send(uint16_t slot, uint8_t channel, const void* data, size_t size, uint8_t* error)
{
    *error = kErrorNone;
    if (slot == 0 || slot >= m_Connections.size() ||
        (m_Connections[slot].state != kConnected && m_Connections[slot].state != kConnectedUnreported))
    {
        *error = kErrorBadConnection;
        return false;
    }
    Connection& c = m_Connections[slot];
    if (channel >= c.channels.size())
    {
        *error = kErrorBadChannel;
        return false;
    }
    if (!data || size == 0)
    {
        ErrorString("Cannot send message of 0 bytes length");
        *error = kErrorMalformedMessage;
        return false;
    }
    const ConnectionConfig& config = *c.config;
    Channel& ch = c.channels[channel];
    const QosEntry& entry = convert_qos(ch.qos);
    const size_t limit = config.PacketSize - MaxHeaderSize;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!(entry.flags & kQosFragmented))
    {
        // The wire length shares its 16 bits with the 0x8000 flag that PlaceMessage sets on
        // combined messages, so a size must stay below 32768 whatever the packet size.
        if (size > limit || size >= 32768)
        {
            WarningString(Format("Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, "
                                 "message length: {%d}, max length {%d} ",
                                 int(channel), int(slot), int(config.PacketSize), int(size), int(limit))
                              .c_str());
            *error = kErrorMessageTooLarge;
            return false;
        }
        if (c.queue.size() >= config.MaxSentMessageQueueSize)
        {
            *error = kErrorNoResources;
            return false;
        }
        std::unique_ptr<OutMessage> m(TakeMessage());
        m->channel = channel;
        m->payload.assign(bytes, bytes + size);
        if (entry.flags & kQosStateUpdate)
        {
            // Only the newest update waits; an older one still queued is replaced.
            if (ch.pendingState)
            {
                ch.pendingState = std::move(m);
                return true;
            }
            // The payload waits in the channel while a placeholder holding just the channel number
            // takes its place in the queue. Updates A, B and C sent before the next packet thus
            // use one queue entry, and C is what goes out.
            ch.pendingState = std::move(m);
            m.reset(new OutMessage);
            m->channel = channel;
        }
        c.queue.push_back(std::move(m));
        return true;
    }
    // Past the largest message the fragment count below would wrap to nothing queued.
    if (size > 65527)
    {
        ErrorString(Format("Max message size cannot be greater than %d", 65527).c_str());
        *error = kErrorMessageTooLarge;
        return false;
    }
    // PlaceMessage writes three extra bytes for each fragment (id, index and count), which the
    // limit - 3 bound leaves room for.
    const size_t fragmentSize = std::min<size_t>(config.FragmentSize, limit - 3);
    // Rounds up: 1200 bytes in fragments of 500 give (1200 + 499) / 500 = 3, carrying 500, 500 and
    // 200 bytes.
    const size_t count = (size + fragmentSize - 1) / fragmentSize;
    // Room for all fragments is checked before the first is queued, so a refused message leaves
    // none of its pieces behind.
    if (count > kMaxFragments || c.queue.size() + count > config.MaxSentMessageQueueSize)
    {
        WarningString("no free memory for long message");
        *error = kErrorNoResources;
        return false;
    }
    // The id runs from 1 to 255 and then returns to 1; 0 is never given to a message. All
    // fragments of one message share it.
    ch.fragmentSendId = ch.fragmentSendId == 255 ? 1 : uint8_t(ch.fragmentSendId + 1);
    for (size_t k = 0; k < count; ++k)
    {
        std::unique_ptr<OutMessage> m(TakeMessage());
        m->channel = channel;
        const size_t at = k * fragmentSize;
        m->payload.assign(bytes + at, bytes + std::min(size, at + fragmentSize));
        m->fragmentId = ch.fragmentSendId;
        m->fragmentIndex = uint8_t(k);
        m->fragmentCount = uint8_t(count);
        c.queue.push_back(std::move(m));
    }
    return true;
}

// Returns the next event, or kHostNothing. Events that no longer fit their connection's state are
// dropped on the way, which is why this loops. When a buffer is too small, *received still tells
// the size needed.
HostEventKind Host::PopData(uint16_t* slot, uint8_t* channel, void* buffer, uint16_t size, uint16_t* received,
                            uint8_t* error)
{
    // A caller that passes the last call's error back unread may have missed what it said.
    if (*error != kErrorNone)
        WarningString("Before call Receive function, error should be set to OK");
    *error = kErrorNone;
    *received = 0;
    // A broadcast stays current for its getters until the next call.
    m_HasCurrentBroadcast = false;
    while (!m_Events.empty())
    {
        ReceivedEvent& e = m_Events.front();
        if (e.kind == kHostBroadcastEvent)
        {
            // The event is moved out before it is popped, because e refers to the queue's front
            // element.
            m_CurrentBroadcast = std::move(e);
            m_HasCurrentBroadcast = true;
            m_Events.pop_front();
            *slot = 0;
            *channel = 0;
            *received = uint16_t(m_CurrentBroadcast.data.size());
            return kHostBroadcastEvent;
        }
        *slot = e.slot;
        *channel = e.kind == kHostDataEvent ? e.channel : 0;
        if (e.kind == kHostDataEvent && e.stateUpdate)
        {
            // A state-update event carries no payload of its own: the bytes are read from the
            // channel, and the event only says that some are there.
            Channel& ch = m_Connections[e.slot].channels[e.channel];
            if (!ch.receivedStateHeld)
            {
                // The connection closed since.
                m_Events.pop_front();
                continue;
            }
            *received = uint16_t(ch.receivedState.size());
            // The event and the held state both stay, so the same update can be fetched again with
            // a larger buffer.
            if (ch.receivedState.size() > size || !buffer)
            {
                *error = kErrorMessageTooLarge;
                return kHostDataEvent;
            }
            if (!ch.receivedState.empty())
                memcpy(buffer, ch.receivedState.data(), ch.receivedState.size());
            // Clearing the flag marks the update as consumed; a further event for this channel is
            // skipped unless the flag has been set again.
            ch.receivedStateHeld = false;
            m_Events.pop_front();
            return kHostDataEvent;
        }
        if (e.kind == kHostDataEvent)
        {
            *received = uint16_t(e.data.size());
            if (e.data.size() > size || !buffer)
            {
                // Kept: a larger buffer receives it on the next call.
                *error = kErrorMessageTooLarge;
                return kHostDataEvent;
            }
            // A message may be empty (a header alone); its data pointer is null then.
            if (!e.data.empty())
                memcpy(buffer, e.data.data(), e.data.size());
            // The data buffer is given up for reuse before its event is popped, since popping
            // destroys the event.
            RecycleData(e.data);
            m_Events.pop_front();
            return kHostDataEvent;
        }
        // The kind is copied because the pop below ends the life of e. The slot was already saved
        // in *slot.
        const HostEventKind kind = e.kind;
        m_Events.pop_front();
        Connection& c = m_Connections[*slot];
        // This is where a new connection becomes kConnected. Until the caller has fetched the
        // event, UpdateSend leaves its queue alone.
        if (kind == kHostConnectEvent && c.state == kConnectedUnreported)
        {
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
            c.state = kConnected;
            return kHostConnectEvent;
        }
        if (kind == kHostDisconnectEvent && c.state == kClosedUnreported)
        {
            *error = c.reason;
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
            // The slot is freed only after the reason has been read, as a new connection in the
            // same slot resets it.
            c.state = kSlotFree;
            return kHostDisconnectEvent;
        }
    }
    // Callers must go by the return value: *slot and *channel may still hold those of a dropped
    // event.
    return kHostNothing;
}

// An index past the table reads as a free slot; the getters below answer 0 in the same case
// instead of failing.
uint32_t Host::GetState(uint16_t slot) const
{
    return slot < m_Connections.size() ? m_Connections[slot].state : kSlotFree;
}

uint8_t Host::GetDisconnectReason(uint16_t slot) const
{
    return slot < m_Connections.size() ? m_Connections[slot].reason : 0;
}

uint32_t Host::GetSendInterval(uint16_t slot) const
{
    return slot < m_Connections.size() ? m_Connections[slot].stats.sendInterval : 0;
}

uint32_t Host::GetRoundTripTime(uint16_t slot) const
{
    return slot < m_Connections.size() ? m_Connections[slot].stats.rtt : 0;
}

// Stricter than the single getters: it needs a kConnected slot other than 0, and leaves figures
// untouched when it returns false.
bool Host::GetConnectionFigures(uint16_t slot, ConnectionFigures* figures) const
{
    if (slot == 0 || slot >= m_Connections.size() || m_Connections[slot].state != kConnected)
        return false;
    const Connection& c = m_Connections[slot];
    figures->minRtt = c.stats.minRtt;
    figures->clockOffset = c.stats.clockOffset;
    figures->packetsLostTotal = c.stats.packetsLostTotal;
    figures->packetsSentLastInterval = c.stats.packetsSentLastInterval;
    figures->packetsReceivedLastInterval = c.stats.packetsReceivedLastInterval;
    figures->pingTimeout = c.config != nullptr ? c.config->PingTimeout : 0;
    figures->peer = c.peer;
    figures->relayNetworkId = c.relayNetworkId;
    figures->peerRelaySlot = c.peerRelaySlot;
    return true;
}

size_t Host::GetQueuedMessages(uint16_t slot) const
{
    return slot < m_Connections.size() ? m_Connections[slot].queue.size() : 0;
}

size_t Host::GetUnacknowledged(uint16_t slot) const
{
    return slot < m_Connections.size() ? m_Connections[slot].window.count : 0;
}

// Every datagram of this code leaves here. The hook sees the final bytes, including a relay
// prefix, and may refuse them; a refusal or a missing socket counts as a failed send just like a
// socket error.
void Host::SendDatagram(const sockaddr_in& to, const uint8_t* data, size_t size)
{
    const bool allowed = !m_SendHook || m_SendHook(m_SendHookUser, data, size);
    const long sent = allowed && m_UdpSocket
                          ? long(m_UdpSocket->Send(data, size, reinterpret_cast<const sockaddr*>(&to), sizeof(to)))
                          : -1;
    if (sent < 0)
    {
        // The packet is not kept: a full socket buffer loses it like the network would.
        printf_console("Error: sent failed\n");
        ++m_FailedSends;
    }
}

// The connection passed as through supplies only the route, that is the address and the relay
// prefix. The ids and session in the packet come from the other arguments, so they need not be its
// own.
void Host::SendDisconnect(const Connection& through, uint16_t source, uint16_t destination, uint16_t session,
                          uint8_t reason)
{
    DisconnectPacket p;
    p.header.type = kDisconnect;
    p.header.sessionId = session;
    p.header.sourceId = source;
    p.header.destinationId = destination;
    p.reason = reason;
    uint8_t out[kDisconnectSize];
    const size_t n = WriteDisconnect(out, sizeof(out), p);
    if (n >= 7)
        SendToPeer(through, out, n);
}

// Also closes a statistics interval: an interval is the time between two pings.
void Host::SendPing(Connection& c, uint32_t now)
{
    PingPacket p;
    p.header.type = kPing;
    p.header.packetId = ++c.packetId;
    p.header.sessionId = c.ownSession;
    p.header.sourceId = c.slot;
    p.header.destinationId = c.peerSlot;
    p.sendTime = now;
    p.echoTime = c.stats.peerPingSendTime;
    // The time the peer's last ping has been held here: arrived at 500 and answered at 530, it
    // gives 30. While no peer send time is stored, the delay is 0.
    p.delay = c.stats.peerPingSendTime ? now - c.stats.peerPingArrivalTime : 0;
    c.stats.CalculateDropRate();
    p.overflowDropRate = c.stats.overflowDropRate;
    p.networkDropRate = c.stats.networkDropRate;
    p.peerSession = c.peerSession;
    // The running counters are saved before they are zeroed; GetConnectionFigures reports the
    // saved pair, which stays stable until the next ping.
    c.stats.packetsSentLastInterval = c.stats.packetsSentSincePing;
    c.stats.packetsSentSincePing = 0;
    c.stats.packetsReceivedLastInterval = c.stats.packetsReceivedSincePing;
    c.stats.packetsReceivedSincePing = 0;
    uint8_t out[kPingSize];
    const size_t n = WritePing(out, sizeof(out), p);
    if (n >= 7)
        SendToPeer(c, out, n);
}

void Host::SendConnectToPeer(Connection& c, uint32_t now)
{
    const ConnectionConfig& config = *c.config;
    // A MaxConnectionAttempt of 0 means no limit, and the short circuit then leaves attemptsLeft
    // alone. Otherwise the count drops first: starting from 3, two calls send a request and the
    // third closes the connection.
    if (config.MaxConnectionAttempt != 0 && --c.attemptsLeft == 0)
    {
        printf_console("Log: cannot connect after %d attempt address {%s}\n", int(config.MaxConnectionAttempt),
                       AddressText(c.peer).c_str());
        CloseConnection(c, kErrorTimedOut);
        return;
    }
    ConnectRequest p;
    // Once registered with a relay, the request takes its relay form, and SendToPeer adds the
    // relay prefix to it.
    const bool relay = c.relayState == kRelayRegistered;
    p.header.type = relay ? kConnectRequestRelay : kConnectRequest;
    p.header.packetId = ++c.packetId;
    p.header.sessionId = c.ownSession;
    p.header.sourceId = c.slot;
    p.header.destinationId = c.peerSlot;
    p.crc = config.GetCRC();
    p.ownRelaySlot = c.ownRelaySlot;
    p.peerRelaySlot = c.peerRelaySlot;
    p.relayNetworkId = c.relayNetworkId;
    uint8_t out[kConnectRequestRelaySize];
    const size_t n = WriteConnectRequest(out, sizeof(out), p);
    if (n >= 7)
        SendToPeer(c, out, n);
    // Arming the timer makes HandleTimers call this again after ConnectTimeout, for as long as the
    // state is still kConnecting.
    c.connectTimer = true;
    c.connectAt = now + config.ConnectTimeout;
}

// The registration step that comes before SendConnectToPeer on a relayed connection. It uses its
// own attempt counter and timeout, and sends straight to c.peer without a prefix, as the relay
// slots are not in use yet.
void Host::SendConnectToRelay(Connection& c, uint32_t now)
{
    const ConnectionConfig& config = *c.config;
    if (c.relayAttempts <= 1)
    {
        printf_console("Log: cannot connect to relay server after %d attempt to address {%s}\n",
                       int(config.MaxConnectionAttempt), AddressText(c.peer).c_str());
        CloseConnection(c, kErrorTimedOut);
        return;
    }
    --c.relayAttempts;
    uint8_t out[kRelayConnectRequestSize];
    const size_t n =
        WriteRelayConnectRequest(out, sizeof(out), c.relayNetworkId, c.relaySourceId, c.relayNodeId, c.slot);
    SendDatagram(c.peer, out, n);
    c.connectTimer = true;
    c.connectAt = now + config.RelayConnectTimeout;
}

// On a relayed connection c.peer is the relay's address, and four bytes in front name the two
// ends.
void Host::SendToPeer(const Connection& c, const uint8_t* data, size_t size)
{
    if (c.relayState != kRelayRegistered)
    {
        SendDatagram(c.peer, data, size);
        return;
    }
    uint8_t out[4 + 2048];
    // A packet too large for the local buffer is dropped silently.
    if (size > sizeof(out) - 4)
        return;
    // Both slots are written high byte first: own slot 258 and peer slot 3 give the bytes 1, 2, 0,
    // 3.
    out[0] = uint8_t(c.ownRelaySlot >> 8);
    out[1] = uint8_t(c.ownRelaySlot);
    out[2] = uint8_t(c.peerRelaySlot >> 8);
    out[3] = uint8_t(c.peerRelaySlot);
    memcpy(out + 4, data, size);
    SendDatagram(c.peer, out, size + 4);
}

// Grows with the send interval, the acknowledgement delay and the round trip, capped by the
// configured ResendTimeout. With 10, 33 and 50 it is 20 + 49.5 + 57 = 126.5, cut to 126.
uint32_t Host::ResendTimeout(const Connection& c) const
{
    const ConnectionConfig& config = *c.config;
    const uint32_t computed = uint32_t(2.0 * c.stats.sendInterval + 1.5 * config.AckDelay + 1.14 * double(c.stats.rtt));
    return std::min<uint32_t>(config.ResendTimeout, computed);
}

// Runs connect retries, pings with the timeout check, and resends, in that order, for every slot.
void Host::HandleTimers(uint32_t now)
{
    for (Connection& c : m_Connections)
    {
        const ConnectionConfig& config = *c.config;
        if (c.connectTimer && c.state == kConnecting && Reached(now, c.connectAt))
        {
            // Cleared before the call, because the send functions arm it again unless they give up
            // and close the connection.
            c.connectTimer = false;
            if (c.relayState == kRelayRegistering)
                SendConnectToRelay(c, now);
            else
                SendConnectToPeer(c, now);
        }
        if (c.pingTimer && Reached(now, c.pingAt))
        {
            c.pingTimer = false;
            // In any other state the ping timer simply lapses: it was cleared above and is not
            // armed again here.
            if (c.state != kConnecting && c.state != kConnectedUnreported && c.state != kConnected &&
                c.state != kAcceptedWaiting)
                continue;
            // Silence is judged only when a ping is due, so a timeout can be noticed up to one
            // ping period late. With lastReceive 1000 and a timeout of 2000, time 3000 still
            // passes and 3001 closes. A round trip longer than the timeout closes as well.
            if (int32_t(now - (c.lastReceive + config.DisconnectTimeout)) > 0 || c.stats.rtt > config.DisconnectTimeout)
            {
                printf_console("Log: connection {%d} has been disconnected by timeout; address {%s}\n", int(c.slot),
                               AddressText(c.peer).c_str());
                CloseConnection(c, kErrorTimedOut);
                continue;
            }
            SendPing(c, now);
            c.pingTimer = true;
            const bool reduced = c.state == kAcceptedWaiting || c.stats.IsPingTimeoutReduced();
            c.pingAt = now + (reduced ? config.ReducedPingTimeout : config.PingTimeout);
        }
        if (c.state != kConnected && c.state != kConnectedUnreported)
            continue;
        // Resends go out byte for byte, each in a packet of its own with fresh acknowledgements.
        for (uint8_t i = 0; i < c.window.size; ++i)
        {
            OutMessage* m = c.window.items[i];
            if (!m || m->acknowledged || c.window.acknowledged[i] || !Reached(now, m->resendAt))
                continue;
            std::vector<uint8_t>& packet = m_Packet;
            // Leaves zeroed room for the header, which SendRegularPacket fills in place.
            packet.assign(c.headerSize, 0);
            packet.insert(packet.end(), m->wire.begin(), m->wire.end());
            m->resendAt = now + ResendTimeout(c);
            SendRegularPacket(c, packet);
        }
    }
}

// The periodic driver of all sending. Timers run first, so a connection that has just timed out is
// not served below, and resends leave ahead of new messages.
void Host::UpdateSend(uint32_t now)
{
    HandleTimers(now);
    RelayHostUpdate(now);
    const uint16_t count = uint16_t(m_Connections.size());
    for (uint16_t visited = 0; visited < count; ++visited)
    {
        // Each slot is visited once, starting one past the cursor. With an empty table the loop
        // does not run, so the modulo never divides by zero.
        m_SendCursor = uint16_t((m_SendCursor + 1) % count);
        Connection& c = m_Connections[m_SendCursor];
        switch (c.state)
        {
        case kConnected:
            UpdateSendConnection(c, now);
            break;
        case kConnecting:
            // No running timer means that no request is pending: this sends the first one and arms
            // the timer, after which HandleTimers does the repeating. The queue is cleared so that
            // the connection starts without old messages.
            if (!c.connectTimer)
            {
                c.queue.clear();
                if (c.relayState == kRelayRegistering)
                    SendConnectToRelay(c, now);
                else
                    SendConnectToPeer(c, now);
            }
            break;
        case kDisconnectRequested:
            // The packet must go out before CloseConnection, while the connection's ids and route
            // still stand.
            SendDisconnect(c, c.slot, c.peerSlot, c.ownSession, 0);
            CloseConnection(c, 0);
            break;
        default:
            break;
        }
    }
}

void Host::FlushConnection(uint16_t slot, uint32_t now)
{
    if (slot == 0 || slot >= m_Connections.size() || m_Connections[slot].state != kConnected ||
        m_Connections[slot].queue.empty())
        return;
    Connection& c = m_Connections[slot];
    // Makes the pacing check pass at once. The next regular send then falls one interval after
    // now; the bandwidth check in PlaceMessage still applies.
    c.stats.nextSendTime = now;
    UpdateSendConnection(c, now);
}

// Builds at most one packet per send interval from the front of the queue, or one with only a
// header when an acknowledgement is due.
void Host::UpdateSendConnection(Connection& c, uint32_t now)
{
    if (!Reached(now, c.stats.nextSendTime))
        return;
    // Keeps a steady beat unless a whole interval was missed. With nextSendTime 100 and an
    // interval of 10, a call at 104 sets 110, while a call at 125 sets 135 and does not try to
    // catch up.
    c.stats.nextSendTime = Reached(now, c.stats.nextSendTime + c.stats.sendInterval)
                               ? now + c.stats.sendInterval
                               : c.stats.nextSendTime + c.stats.sendInterval;
    std::vector<uint8_t>& packet = m_Packet;
    packet.assign(c.headerSize, 0);
    while (!c.queue.empty())
    {
        const bool reliable = (convert_qos(c.channels[c.queue.front()->channel].qos).flags & kQosReliable) != 0;
        // A full window stops the whole loop, not just this message: those behind it wait too, so
        // the queue's order is kept.
        if (reliable && c.window.IsFull())
            break;
        // Taken out first: combining takes the messages behind it out of the queue as well.
        std::unique_ptr<OutMessage> m = std::move(c.queue.front());
        c.queue.pop_front();
        if (!PlaceMessage(c, packet, m, now))
        {
            c.queue.push_front(std::move(m));
            break;
        }
        // Placed and not kept for a resend: the record serves a later message.
        RecycleMessage(m.release());
    }
    // ShouldSendAck uses up a pending acknowledgement, so it is asked only when no message was
    // placed; a packet with messages carries the acknowledgements in its header anyway.
    if (packet.size() > c.headerSize || ShouldSendAck(c, now))
        SendRegularPacket(c, packet);
}

// Appends one message to the packet. On true, m is either left for the caller to recycle or null
// because the window now owns it. On false, the caller puts m back at the front of the queue. For
// a reliable message the caller must have checked that the window has room.
bool Host::PlaceMessage(Connection& c, std::vector<uint8_t>& packet, std::unique_ptr<OutMessage>& m, uint32_t now)
{
    const ConnectionConfig& config = *c.config;
    Channel& ch = c.channels[m->channel];
    const QosEntry& entry = convert_qos(ch.qos);
    // A state-update placeholder stands for the newest update, which waits in its slot until it
    // is placed.
    const bool stateUpdate = (entry.flags & kQosStateUpdate) != 0;
    if (stateUpdate && !ch.pendingState)
        return true; // Already sent with a newer placeholder.
    const OutMessage& placing = stateUpdate ? *ch.pendingState : *m;
    const bool reliable = (entry.flags & kQosReliable) != 0;
    size_t free = config.PacketSize > packet.size() ? config.PacketSize - packet.size() : 0;
    // Room is checked before the bandwidth is spent: a message that waits for the next packet is
    // charged once, when it leaves. What waits stays where it was (the update in its slot).
    const size_t alone = entry.headerSize + placing.payload.size();
    if (alone > free || !c.bandwidth.CanSend(now, uint32_t(alone)))
        return false;
    if (stateUpdate)
        m = std::move(ch.pendingState);
    std::vector<uint8_t>& body = m_Body;
    body.assign(m->payload.begin(), m->payload.end());
    bool arrayEncoded = false;
    if (ch.qos == kSKIVReliable && body.size() <= config.MaxCombinedReliableMessageSize && !c.queue.empty())
    {
        // Every combined part is at most MaxCombinedReliableMessageSize long, so one length byte
        // is enough when that is below 256.
        const size_t w = config.MaxCombinedReliableMessageSize < 256 ? 1 : 2;
        size_t appended = 0;
        for (size_t i = 0; i < c.queue.size() && appended < config.MaxCombinedReliableMessageCount; ++i)
        {
            const OutMessage& next = *c.queue[i];
            // With one-byte lengths, a first message of 10 bytes and a next of 20 need (10 + 1) +
            // 1 + 20 = 32 bytes. The first message's own prefix is counted only until it has been
            // inserted.
            const size_t bodyAfter = (arrayEncoded ? body.size() : body.size() + w) + w + next.payload.size();
            // Stops at the first message that does not qualify instead of looking past it, since
            // taking a later one would overtake it.
            if (next.channel != m->channel || next.payload.size() > config.MaxCombinedReliableMessageSize ||
                bodyAfter + entry.headerSize > free)
                break;
            if (!arrayEncoded)
            {
                // The first message's length goes in front of it.
                const uint8_t prefix[2] = {uint8_t(body.size() >> 8), uint8_t(body.size())};
                body.insert(body.begin(), prefix + (w == 2 ? 0 : 1), prefix + 2);
                arrayEncoded = true;
            }
            if (w == 2)
                body.push_back(uint8_t(next.payload.size() >> 8));
            body.push_back(uint8_t(next.payload.size()));
            body.insert(body.end(), next.payload.begin(), next.payload.end());
            ++appended;
        }
        // Erased only after the loop, so that the index and the reference to the next message stay
        // valid while their bytes are copied.
        c.queue.erase(c.queue.begin(), c.queue.begin() + long(appended));
    }
    const size_t length = entry.headerSize + body.size();
    if (length > free)
        return false;
    // A reliable message keeps its bytes for resends; another's are only copied into the packet.
    std::vector<uint8_t>& wire = reliable ? m->wire : m_Wire;
    wire.resize(length);
    PacketWriter w(wire.data(), wire.size());
    w.U8(m->channel);
    // The length covers header and body, and the top bit marks a combined body: a combined message
    // of 37 bytes is written as 0x8025.
    w.U16(uint16_t(length | (arrayEncoded ? 0x8000 : 0)));
    if (reliable)
        w.U16(uint16_t(c.newestSent + 1));
    if (entry.flags & kQosFragmented)
    {
        w.U8(m->fragmentId);
        w.U8(m->fragmentIndex);
        w.U8(m->fragmentCount);
    }
    else if (entry.flags & (kQosSequenced | kQosStateUpdate))
        w.U8(++ch.sendSequence);
    w.Bytes(body.data(), body.size());
    packet.insert(packet.end(), wire.begin(), wire.end());
    if (reliable)
    {
        // The number advances only now that the message is in the packet, so a message that had to
        // wait leaves no gap.
        ++c.newestSent;
        // The header of this packet carries acknowledgements, so the wait for a separate one
        // starts over.
        c.lastAckSend = now;
        OutMessage* kept = m.release();
        // This sets the first resend; HandleTimers spaces later ones by ResendTimeout for every
        // channel type.
        kept->resendAt = now + (ch.qos == kSKIVAllCost ? config.AllCostTimeout : ResendTimeout(c));
        c.window.Push(kept);
    }
    return true;
}

bool Host::ShouldSendAck(Connection& c, uint32_t now)
{
    // The delay must be exceeded, not just met: with AckDelay 33 and the last acknowledgement at
    // 1000, time 1033 waits and 1034 sends.
    if (c.ackCounter == 0 || int32_t(now - c.lastAckSend) <= int32_t(c.config->AckDelay))
        return false;
    --c.ackCounter;
    c.lastAckSend = now;
    return true;
}

// Expects c.headerSize bytes reserved at the front of packet and overwrites them. The
// acknowledgement state is read here, so a resent message also carries the latest.
void Host::SendRegularPacket(Connection& c, std::vector<uint8_t>& packet)
{
    const uint32_t ackMode = c.config->AckMode;
    const size_t prefix = c.relayState == kRelayRegistered ? 4 : 0;
    // The header (and the relay prefix) counts against the connection's bandwidth as well.
    c.bandwidth.AddPacketOverhead(uint32_t(c.headerSize + prefix));
    RegularPacketHeader h;
    h.connectionId = c.peerSlot;
    h.packetId = ++c.packetId;
    h.sessionId = c.ownSession;
    h.ackId = c.received.newest;
    // In mode 1 only the upper 32 bits of the mask are passed on, shifted down; other modes pass
    // the full mask.
    h.ackMask = ackMode == 1 ? (c.received.mask >> 32) : c.received.mask;
    PacketWriter w(packet.data(), c.headerSize);
    WriteRegularHeader(w, h, ackMode);
    ++c.stats.packetsSentSincePing;
    // The smallest datagram is 7 bytes as it leaves: a header alone without acknowledgements (6)
    // stays, the same behind a relay prefix (10) goes.
    if (packet.size() + prefix >= 7)
        SendToPeer(c, packet.data(), packet.size());
}
} // namespace SKIV
