/*
 * Opens the host's socket, reads datagrams from it and turns them into connection state changes
 * and queued events. Receive passes system packets to PresortSystemPacket, which picks the handler
 * for connects, disconnects, pings, relay replies or broadcasts, and user packets to
 * DeliverUserPacket, which checks the header and hands each message to DeliverMessage and, for
 * fragmented channels, AddFragment. Handlers work on the shared receive buffer, which the next
 * read overwrites, so whatever must outlive the call is copied into events or channel state.
 * CloseConnection resets the connection it is given, so its callers stop using channel references
 * afterwards.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/Socket.h"
#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/TransportPacket.h"
#include "Runtime/Transport/TransportRandom.h"
#include "Runtime/Transport/TransportTime.h"

namespace SKIV
{
Host::Host(const SKIVHostTopology& topology, const char* ip, int port, uint32_t now) : m_Topology(topology)
{
    // The spare byte makes an overlong datagram visible: with a largest packet of 1500 the buffer
    // holds 1501, and only a datagram longer than allowed can fill it.
    m_ReceiveBuffer.resize(std::max<size_t>(m_Topology.MaxPacketSize, MaxSystemPacketSize) + 1);
    m_Connections.resize(m_Topology.ConnectionSlotCount);
    for (uint16_t i = 0; i < m_Connections.size(); ++i)
    {
        Connection& c = m_Connections[i];
        c.slot = i;
        // Slot 1 uses SpecialConfigs[0], slot 2 the next, and so on. The pointers lead into this
        // host's own m_Topology, so the topology must stay in place as long as the connections do.
        c.config = (i >= 1 && i <= m_Topology.SpecialConfigCount) ? &m_Topology.SpecialConfigs[i - 1]
                                                                  : &m_Topology.DefaultConfig;
        ResetConnection(c, now);
    }

    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // A port past 16 bits would bind to what is left of it after the cut, a port the caller did not ask for.
    const bool addressOk =
        port >= 0 && port <= 65535 && (!ip || !*ip || inet_pton(AF_INET, ip, &address.sin_addr) == 1);
    // Open binds and makes the socket non-blocking; a bad address was refused above, so it logs
    // nothing of its own here.
    if (addressOk)
    {
        m_UdpSocket = std::make_unique<UdpSocket>(false);
        if (m_UdpSocket->Open(ip && *ip ? ip : nullptr, uint16_t(port)))
            m_Socket = m_UdpSocket->GetDescriptor();
        else
            m_UdpSocket.reset();
    }
    // Construction still completes without a socket; the caller finds out through IsOpen.
    if (m_Socket < 0)
    {
        ErrorString(Format("Cannot open socket on ip {%s} and port {%d}; check please your network, most probably "
                           "port has been already occupied",
                           ip && *ip ? ip : "*", port)
                        .c_str());
    }
}

Host::~Host()
{
    CloseSocket();
    // The reliable messages still waiting for their acknowledgement are the host's own.
    for (Connection& c : m_Connections)
        for (OutMessage*& m : c.window.items)
        {
            delete m;
            m = nullptr;
        }
    // Spares are raw pointers too, and no longer belong to a window or queue, so they are freed
    // separately.
    for (OutMessage* m : m_SpareMessages)
        delete m;
}

// Hands out a spare record if there is one, with its fields put back to their defaults. Clearing
// the vectors keeps their storage, which is what the reuse saves. The caller owns the result.
Host::OutMessage* Host::TakeMessage()
{
    if (m_SpareMessages.empty())
        return new OutMessage;
    OutMessage* m = m_SpareMessages.back();
    m_SpareMessages.pop_back();
    m->channel = 0;
    m->payload.clear();
    m->fragmentId = m->fragmentIndex = m->fragmentCount = 0;
    m->wire.clear();
    m->resendAt = 0;
    m->acknowledged = false;
    return m;
}

// Takes ownership of the record, which may be deleted here, so the caller must drop its own
// pointer. Null is accepted.
void Host::RecycleMessage(OutMessage* m)
{
    if (m == nullptr)
        return;
    if (m_SpareMessages.size() >= kMaxSpares)
    {
        delete m;
        return;
    }
    m_SpareMessages.push_back(m);
}

void Host::RecycleData(std::vector<uint8_t>& data)
{
    // A vector without storage would save nothing later, so it does not take up one of the limited
    // places.
    if (data.capacity() != 0 && m_SpareData.size() < kMaxSpares)
    {
        m_SpareData.push_back(std::move(data));
        m_SpareData.back().clear();
    }
    // The caller's vector ends up empty whether its storage was kept or not.
    data.clear();
}

void Host::CloseSocket()
{
    m_UdpSocket.reset();
    // The value -1 is what ends the loop in Receive and makes GetPort return 0 and WaitForData
    // return false.
    m_Socket = -1;
}

uint16_t Host::GetPort() const
{
    sockaddr_storage address;
    socklen_t length;
    // Zero stands for no port: the socket is closed or its address could not be read. For a host
    // opened on port 0, this is how the caller learns the port the system picked.
    if (m_Socket < 0 || !m_UdpSocket || !m_UdpSocket->GetLocalAddress(address, length))
        return 0;
    // IPv4 and IPv6 keep the port at the same place.
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

bool Host::WaitForData(uint32_t maxMilliseconds) const
{
    if (m_Socket < 0 || !m_UdpSocket)
        return false;
    return m_UdpSocket->WaitForReadable(int(maxMilliseconds));
}

// Returns a slot to its starting condition for a new use. It leaves slot, config, state and reason
// alone, so a caller sets the state itself, and sets peer and session fields after this call
// because they are wiped here.
void Host::ResetConnection(Connection& c, uint32_t now)
{
    const ConnectionConfig& config = *c.config;
    c.channels.clear();
    c.channels.resize(config.ChannelCount);
    // A channel type this build does not know becomes unreliable, which keeps later convert_qos
    // lookups within the known types.
    for (uint8_t i = 0; i < config.ChannelCount; ++i)
        c.channels[i].qos = config.ChannelTypes[i] < kQosTypeCount ? config.ChannelTypes[i] : uint8_t(kSKIVUnreliable);
    c.peer = {};
    c.peerSlot = 0;
    c.peerSession = 0;
    // A fresh session number separates this use of the slot from the last one: HandlePing ignores
    // pings that name another session.
    c.ownSession = GetSessionId();
    c.packetId = uint16_t(GetRand());
    // The last receive time is set 1500 ms into the past; accepting a request overwrites it with
    // the current time.
    c.lastReceive = now - 1500;
    c.stats.Reset(config.MinUpdateTimeout, now);
    c.replay.Reset();
    c.attemptsLeft = config.MaxConnectionAttempt;
    c.connectTimer = false;
    c.pingTimer = false;
    c.newestSent = 0;
    c.received = ReliableReceiveWindow();
    c.received.ackMode = uint8_t(config.AckMode);
    c.ackCounter = 0;
    c.lastAckSend = now;
    c.queue.clear();
    // The window holds plain pointers, unlike the queue cleared above, so its messages are given
    // back by hand before Init. Nulling each entry keeps a message from being released twice.
    for (OutMessage*& m : c.window.items)
    {
        RecycleMessage(m);
        m = nullptr;
    }
    for (Channel& ch : c.channels)
        ch.pendingState.reset();
    // Acknowledgement mode 2 gets a window of 64 messages, the other modes 32.
    c.window.Init(config.AckMode == 2 ? 64 : 32);
    c.headerSize = RegularHeaderSize(config.AckMode);
    c.relayState = kRelayNotRegistered;
    c.relayAttempts = config.MaxConnectionAttempt;
    c.ownRelaySlot = 0;
    c.peerRelaySlot = 0;
    c.relayNetworkId = ~0ull;
    c.relaySourceId = ~0ull;
    c.relayNodeId = 0;
    c.bandwidth.Reset();
}

// Copies the data into the event, so the pointer need only be valid during the call. With size 0
// the pointer is not read and may be null, as for connect and disconnect events.
void Host::PushEvent(HostEventKind kind, uint16_t slot, uint8_t channel, const uint8_t* data, size_t size)
{
    ReceivedEvent e{kind, slot, channel, {}, false};
    if (size)
    {
        if (!m_SpareData.empty())
        {
            // Swapping in a spare buffer lets assign reuse its storage instead of allocating.
            e.data.swap(m_SpareData.back());
            m_SpareData.pop_back();
        }
        e.data.assign(data, data + size);
    }
    m_Events.push_back(std::move(e));
}

namespace
{
void PutBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}
} // namespace

// Lays out the expected header from byte 5 on: the key at 0, 32 zero bytes, the version at 36 and
// the subversion at 40, 44 bytes in all. In the packet these stand at 5, 9, 41 and 45.
void Host::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    memset(m_BroadcastCredentials, 0, sizeof m_BroadcastCredentials);
    PutBigEndian(m_BroadcastCredentials, key);
    PutBigEndian(m_BroadcastCredentials + 36, version);
    PutBigEndian(m_BroadcastCredentials + 40, subversion);
}

void Host::HandleBroadcastPacket(const uint8_t* data, size_t size, const sockaddr_in& from)
{
    // A datagram that filled the whole receive buffer was longer than any packet and lost its end:
    // its payload is not the sender's.
    if (size < kBroadcastHeaderSize || size >= m_ReceiveBuffer.size())
        return;
    // One comparison covers key, reserved bytes, version and subversion, so a packet with a
    // reserved byte other than zero is refused too.
    if (memcmp(data + 5, m_BroadcastCredentials, sizeof m_BroadcastCredentials) != 0)
    {
        printf_console("Warning: incoming broadcast packet has wrong credentials\n");
        return;
    }
    ReceivedEvent e{kHostBroadcastEvent, 0, 255, {}, false, from};
    // The datagram's source port gives way to the port the sender named in bytes 3 and 4, high
    // byte first: 0x1F 0x90 becomes 8080.
    e.from.sin_port = htons(uint16_t((data[3] << 8) | data[4]));
    e.data.assign(data + kBroadcastHeaderSize, data + size);
    m_Events.push_back(std::move(e));
}

bool Host::GetBroadcastConnectionInfo(char* text, size_t textSize, uint16_t* port, uint8_t* error) const
{
    *error = kErrorNone;
    if (!m_HasCurrentBroadcast)
    {
        ErrorString("No diecovery message received");
        *error = kErrorInvalidOperation;
        return false;
    }
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &m_CurrentBroadcast.from.sin_addr, address, sizeof address);
    if (text == nullptr || strlen(address) + 1 > textSize)
    {
        *error = kErrorMessageTooLarge;
        return false;
    }
    memcpy(text, address, strlen(address) + 1);
    *port = ntohs(m_CurrentBroadcast.from.sin_port);
    return true;
}

bool Host::GetBroadcastConnectionMessage(void* buffer, size_t size, uint16_t* received, uint8_t* error) const
{
    *error = kErrorNone;
    *received = 0;
    if (!m_HasCurrentBroadcast)
    {
        ErrorString("No diecovery message received");
        *error = kErrorInvalidOperation;
        return false;
    }
    const std::vector<uint8_t>& payload = m_CurrentBroadcast.data;
    *received = uint16_t(payload.size());
    // At most the caller's buffer: a longer payload is reported by its length and not copied.
    if (payload.size() > size || (buffer == nullptr && !payload.empty()))
    {
        *error = kErrorMessageTooLarge;
        return false;
    }
    if (!payload.empty())
        memcpy(buffer, payload.data(), payload.size());
    return true;
}

void Host::UpdateReceive(uint32_t now, uint16_t& budget)
{
    Receive(now, budget);
}

// Reads until the budget is used up, the socket has nothing more to give or the socket is closed.
// A datagram costs one unit even when it is then dropped, so a flood of useless packets cannot
// hold the caller in this loop.
void Host::Receive(uint32_t now, uint16_t& budget)
{
    while (budget > 0 && m_Socket >= 0)
    {
        sockaddr_in from = {};
        socklen_t fromLength = sizeof(from);
        const int got = m_UdpSocket->Recv(m_ReceiveBuffer.data(), m_ReceiveBuffer.size(),
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0)
            return;
        --budget;
        // Larger than any packet of ours: the excess was cut off by the buffer; not well formed.
        const size_t size = std::min<size_t>(size_t(got), m_ReceiveBuffer.size());
        const uint8_t* data = m_ReceiveBuffer.data();
        uint8_t type = 0;
        const DatagramKind kind = ClassifyDatagram(data, size, &type);
        if (kind == DatagramKind::kTooShort)
            continue;
        if (kind == DatagramKind::kSystem)
        {
            PresortSystemPacket(data, size, from, now);
            continue;
        }
        // The slot number is big-endian: bytes 0x01 0x02 address slot 258.
        const uint16_t slot = uint16_t((data[0] << 8) | data[1]);
        if (slot >= m_Connections.size())
        {
            printf_console("Warning: wrong connectionId in received user packet\n");
            continue;
        }
        DeliverUserPacket(m_Connections[slot], data, size, now);
    }
}

void Host::PresortSystemPacket(const uint8_t* data, size_t size, const sockaddr_in& from, uint32_t now)
{
    const uint8_t type = data[2];
    // Broadcasts have a header of their own without session or destination, so they leave before
    // those fields are read.
    if (type == kBroadcast)
    {
        HandleBroadcastPacket(data, size, from);
        return;
    }
    if (!(size == 10 || (type == kRelayDisconnect && size == 11) || size >= 12))
    {
        printf_console("Warning: received system packet has size less than system message header, possible hack "
                       "attack\n");
        return;
    }
    if (type == kRelayDisconnect)
    {
        HandleRelayDisconnect(data, size);
        return;
    }
    if (type == kRelayConnect)
    {
        HandleRelayReply(data, size);
        return;
    }
    // The four fields after the first 3 bytes end at byte 11, so a 10-byte packet that passed the
    // size test above is refused by the reader's check below.
    PacketReader r(data + 3, size - 3);
    const uint16_t packetId = r.U16();
    const uint16_t session = r.U16();
    r.U16(); // source
    const uint16_t destination = r.U16();
    if (!r.Ok())
    {
        printf_console("Warning: received system packet has size less than system message header, possible hack "
                       "attack\n");
        return;
    }
    (void)packetId;
    if (destination >= m_Connections.size())
    {
        printf_console("Warning: received system packet has wrong connection id\n");
        return;
    }
    // Destination 0 means the sender does not know a slot here yet. A connect request goes on
    // without a connection, while a disconnect or ping is ignored.
    Connection* c = destination ? &m_Connections[destination] : nullptr;
    if (c)
    {
        // In these states the slot has no peer to hear from, so a late packet for an earlier
        // connection must not touch it.
        if (c->state == kSlotFree || c->state == kDisconnectRequested || c->state == kClosedUnreported ||
            c->state == kSlotClaimed)
            return;
        // A peerSession of 0 means the peer's session is not known yet, as on an outgoing
        // connection before its first answer, so any session is let through.
        if (c->peerSession && c->peerSession != session)
        {
            printf_console("Warning: received system packet belongs to wrong session\n");
            return;
        }
    }
    switch (type)
    {
    case kConnectRequest:
    case kConnectRequestRelay:
        HandleConnectionMessage(data, size, from, now);
        break;
    case kDisconnect:
        if (c)
            HandleDisconnection(*c, data, size);
        break;
    case kPing:
        if (c)
            HandlePing(*c, data, size, now);
        break;
    default:
        printf_console("Warning: received unknown type of system request\n");
        break;
    }
}

// Returns a free slot as a positive number, the slot already waiting for this peer as a negative
// one, or 0 when there is neither: -3 means slot 3 is already taken by the same address and port.
// The sign can carry this because slot 0 is never handed out. The whole table is searched for the
// peer first, or a repeated request could claim a second, lower slot. A null address skips that
// search.
int Host::FindFreeSlot(const sockaddr_in* incoming)
{
    for (uint16_t i = 1; i < m_Connections.size(); ++i)
    {
        Connection& c = m_Connections[i];
        // A repeated request of a peer already accepted finds its slot again.
        if (incoming && c.state == kAcceptedWaiting && c.peer.sin_port == incoming->sin_port &&
            c.peer.sin_addr.s_addr == incoming->sin_addr.s_addr)
            return -int(i);
    }
    for (uint16_t i = 1; i < m_Connections.size(); ++i)
        if (m_Connections[i].state == kSlotFree)
            return i;
    return 0;
}

void Host::HandleConnectionMessage(const uint8_t* data, size_t size, const sockaddr_in& from, uint32_t now)
{
    ConnectRequest request;
    if (!ParseConnectRequest(data, size, &request))
    {
        printf_console("Warning: received malformed connect request\n");
        return;
    }
    const int found = FindFreeSlot(&from);
    if (found < 0)
    {
        // The peer repeats its request because our answer has not reached it, so the ping is sent
        // again and the slot stays as it is.
        SendPing(m_Connections[-found], now);
        return;
    }
    uint8_t reason = 0;
    // The checksum must match the slot that would be used. Free slots are found from 1 upwards, so
    // special configurations are tried before the default one.
    const ConnectionConfig& config = found ? *m_Connections[found].config : m_Topology.DefaultConfig;
    const uint32_t crc = config.GetCRC();
    // The peer's checksum is accepted in either byte order: for 0x12345678 here, 0x78563412
    // matches as well.
    const uint32_t swapped = __builtin_bswap32(crc);
    if (!found)
    {
        printf_console("Warning: no free slot for incoming connection\n");
        reason = kErrorNoResources;
    }
    else if (!IsLibraryVersion(request.version))
        reason = kErrorVersionMismatch;
    else if (request.crc != crc && request.crc != swapped)
        reason = kErrorConfigMismatch;
    const bool relay = request.header.type == kConnectRequestRelay;
    if (reason)
    {
        // The refusal goes back the way the request came.
        Connection refusal;
        refusal.peer = from;
        if (relay)
        {
            refusal.relayState = kRelayRegistered;
            refusal.ownRelaySlot = request.peerRelaySlot;
            refusal.peerRelaySlot = request.ownRelaySlot;
        }
        SendDisconnect(refusal, 0, request.header.sourceId, 0, reason);
        return;
    }
    Connection& c = m_Connections[found];
    // The reset has to come before the assignments below, which it would otherwise undo.
    ResetConnection(c, now);
    c.lastReceive = now;
    c.peer = from;
    if (relay)
    {
        c.relayState = kRelayRegistered;
        c.ownRelaySlot = request.peerRelaySlot;
        c.peerRelaySlot = request.ownRelaySlot;
        c.relayNetworkId = request.relayNetworkId;
    }
    c.peerSlot = request.header.sourceId;
    c.peerSession = request.header.sessionId;
    // The slot is held but not yet announced. The connect event follows when the peer's ping or
    // first user packet shows that our ping arrived.
    c.state = kAcceptedWaiting;
    SendPing(c, now);
    c.pingTimer = true;
    c.pingAt = now + c.config->MinUpdateTimeout;
}

void Host::HandleDisconnection(Connection& c, const uint8_t* data, size_t size)
{
    DisconnectPacket p;
    if (!ParseDisconnect(data, size, &p))
    {
        printf_console("Error: Hack attack in disconnect packet\n");
        CloseConnection(c, kErrorMalformedMessage);
        return;
    }
    uint8_t reason = p.reason;
    switch (p.reason)
    {
    case 0:
        break;
    case kErrorNoResources:
        printf_console("Log: Connected peer has not got free resources\n");
        break;
    case kErrorVersionMismatch:
        printf_console("Log: Library version mismatch\n");
        break;
    case kErrorConfigMismatch:
        printf_console("Log: Channel configuration mismatch\n");
        break;
    // Only the reasons listed above are accepted from the wire. Any other, such as 6 for a
    // time-out, is reported to the caller as 5, a malformed message.
    default:
        printf_console("Error: Hack attack in disconnect packet\n");
        reason = kErrorMalformedMessage;
        break;
    }
    CloseConnection(c, reason);
}

// Checks for a replay, counts losses, finishes a pending handshake, updates the round-trip and
// clock figures, then adapts the send interval to the loss the peer reports. The closing step may
// reset the connection, so nothing may use it after that.
void Host::HandlePing(Connection& c, const uint8_t* data, size_t size, uint32_t now)
{
    PingPacket p;
    const uint16_t packetId = size >= 5 ? uint16_t((data[3] << 8) | data[4]) : 0;
    uint32_t lost = 0;
    if (c.replay.IsPacketReplayed(packetId, &lost))
    {
        printf_console("Warning: Packet has been already received, connection {%d}\n", int(c.slot));
        return;
    }
    // The packet itself counts as expected along with those missing before it: with 2 lost,
    // expected grows by 3 and lost by 2. The lost count therefore never overtakes the expected
    // one.
    c.stats.packetsExpected += lost + 1;
    c.stats.packetsLost += lost;
    c.lastReceive = now;
    if (!ParsePing(data, size, &p))
    {
        printf_console("Warning: malformed ping received\n");
        return;
    }
    // The peer must name the session we gave this use of the slot; a ping meant for an earlier
    // connection stops here.
    if (p.peerSession != c.ownSession)
        return;
    if (c.state == kConnecting || c.state == kAcceptedWaiting)
    {
        c.connectTimer = false;
        // An outgoing connection learns the peer's slot and session from this first ping; an
        // accepted one took them from the request.
        if (!c.peerSlot)
        {
            c.peerSlot = p.header.sourceId;
            c.peerSession = p.header.sessionId;
        }
        c.stats.peerPingSendTime = p.sendTime;
        c.stats.peerPingArrivalTime = now;
        SendPing(c, now);
        c.pingTimer = true;
        c.pingAt = now + c.config->ReducedPingTimeout;
        NotifyIncomingConnection(c, packetId);
    }
    c.stats.peerPingSendTime = p.sendTime;
    c.stats.peerPingArrivalTime = now;
    // An echo time of 0 means the peer has no ping of ours to answer yet, so there is nothing to
    // measure.
    if (p.echoTime)
    {
        const uint32_t elapsed = now - p.echoTime;
        // The time the peer held our ping is taken off: sent at 1000, answered at 1080 with a
        // delay of 30, the round trip is 50. A delay as long as the elapsed time or longer counts
        // as 0 instead of wrapping to a huge value.
        const uint32_t rtt = p.delay < elapsed ? elapsed - p.delay : 0;
        // A new sample weighs one eighth: an average of 40 and a sample of 80 give 45.
        c.stats.rtt = uint32_t(0.125 * double(float(rtt)) + 0.875 * double(float(c.stats.rtt)));
        // The clock offset is taken from the quickest round trip so far, where assuming half of it
        // for each direction errs least. With now 1080, a round trip of 50 and a peer time of 400
        // the offset is 655. An equal round trip refreshes it.
        if (rtt <= c.stats.minRtt)
        {
            c.stats.clockOffset = now - rtt / 2 - p.sendTime;
            c.stats.minRtt = rtt;
        }
    }
    c.stats.peerOverflowDropRate = p.overflowDropRate;
    c.stats.peerNetworkDropRate = p.networkDropRate;
    const ConnectionConfig& config = *c.config;
    uint32_t& interval = c.stats.sendInterval;
    if (p.overflowDropRate > config.OverflowDropThreshold || p.networkDropRate > config.NetworkDropThreshold)
    {
        const uint32_t grown = uint32_t(double(interval) * 1.125);
        // Below 8 the growth is lost in the cut to a whole number: 7 × 1.125 gives 7 again, so the
        // interval doubles to 14. An interval of 16 simply grows to 18.
        interval = grown == interval ? interval * 2 : grown;
    }
    else
        interval = std::max<uint32_t>(uint32_t(double(interval) * 0.875), config.MinUpdateTimeout);
    if (interval > config.DisconnectTimeout)
        CloseConnection(c, kErrorTimedOut);
}

void Host::NotifyIncomingConnection(Connection& c, uint16_t packetId)
{
    // Replay tracking starts over from this id, so packet ids the window saw during the handshake
    // no longer matter.
    c.replay.InitPacketId(packetId);
    // The fence keeps the writes before it ahead of the state change, so a thread that acts on the
    // state does not find the connection half prepared.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    c.state = kConnectedUnreported;
    PushEvent(kHostConnectEvent, c.slot, 255, nullptr, 0);
}

// Ends the connection on this side only; nothing is sent to the peer. The reset rebuilds the
// channels, so references to them are invalid afterwards and a caller must stop handling the
// current packet. The slot does not become free here: FindFreeSlot passes over kClosedUnreported.
void Host::CloseConnection(Connection& c, uint8_t reason)
{
    c.reason = reason;
    // No current time is passed in, so the time of the last packet serves for the reset.
    ResetConnection(c, c.lastReceive);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    c.state = kClosedUnreported;
    PushEvent(kHostDisconnectEvent, c.slot, 255, nullptr, 0);
}

void Host::DeliverUserPacket(Connection& c, const uint8_t* data, size_t size, uint32_t now)
{
    if (c.state != kConnectedUnreported && c.state != kConnected && c.state != kAcceptedWaiting)
        return;
    PacketReader r(data, size);
    RegularPacketHeader header;
    const uint32_t ackMode = c.config->AckMode;
    if (size - 6 > m_Topology.MaxPacketSize)
    {
        printf_console("Warning: received not well-formed packet, connection {%d} will be closed\n", int(c.slot));
        CloseConnection(c, kErrorMalformedMessage);
        return;
    }
    if (!ParseRegularHeader(r, &header, ackMode))
    {
        // The session and replay checks need only the first 6 bytes; a short header is hostile.
        if (c.peerSession && uint16_t((data[4] << 8) | data[5]) != c.peerSession)
        {
            printf_console("Warning: received user packet belongs to wrong session\n");
            return;
        }
        printf_console("Warning: received packet too short to hold regular acks, connection {%d} will be closed\n",
                       int(c.slot));
        CloseConnection(c, kErrorMalformedMessage);
        return;
    }
    // A user packet can arrive before the peer's ping and completes the handshake as well.
    // Tracking starts one id earlier, at 41 for packet 42, or the replay check below would take
    // this very packet for a repeat.
    if (c.state == kAcceptedWaiting)
        NotifyIncomingConnection(c, uint16_t(header.packetId - 1));
    if (header.sessionId != c.peerSession)
    {
        printf_console("Warning: received user packet belongs to wrong session\n");
        return;
    }
    uint32_t lost = 0;
    if (c.replay.IsPacketReplayed(header.packetId, &lost))
    {
        printf_console("Warning: Packet has been already received, connection {%d}\n", int(c.slot));
        return;
    }
    c.stats.packetsExpected += lost + 1;
    c.stats.packetsLost += lost;
    c.stats.packetsLostTotal += lost;
    c.lastReceive = now;
    ++c.stats.packetsReceivedSincePing;
    // In mode 0 the header carries no acknowledgements. The window owns plain pointers, so the
    // second callback returns a message to the spares instead of leaking it.
    if (ackMode)
    {
        update_connection_acks(
            c.window, c.newestSent, c.slot, header.ackId, header.ackMask, [](OutMessage* m) { m->acknowledged = true; },
            [this](OutMessage* m) { RecycleMessage(m); });
    }
    const uint8_t highest = uint8_t(c.channels.size() - 1);
    while (r.Remaining() > 0)
    {
        // The start is remembered so that the bytes consumed can be compared with the length the
        // message claims.
        const size_t start = r.Position();
        const uint8_t channel = r.U8();
        const uint16_t lengthField = r.U16();
        if (!r.Ok())
            break;
        if (c.channels.empty() || channel > highest)
        {
            printf_console("Warning: Received packet contains message for non-existing channel. Possible hack "
                           "attack, connection will be closed. Connection {%d}, channel {%d}\n",
                           int(c.slot), int(channel));
            CloseConnection(c, kErrorMalformedMessage);
            return;
        }
        // The top bit marks combined messages and the other 15 give the length, header included:
        // 0x8014 is a combined message of 20 bytes.
        const uint16_t length = lengthField & 0x7FFF;
        const uint8_t qos = c.channels[channel].qos;
        const QosEntry& entry = convert_qos(qos);
        // Channel and length, 3 bytes, are already read, so a length of 20 needs 17 more. Testing
        // against the header size first also keeps the payload size computed below from wrapping.
        if (length < entry.headerSize || size_t(length) - 3 > r.Remaining())
        {
            printf_console("Warning: this packet is not well formed. Possible hack attack, connection will be closed. "
                           "Connection {%d}\n",
                           int(c.slot));
            CloseConnection(c, kErrorMalformedMessage);
            return;
        }
        // The fields follow in a fixed order: the reliable id, then either three fragment bytes or
        // one sequence byte. A fragmented channel has no sequence byte of its own even when it is
        // sequenced.
        uint16_t reliableId = 0;
        uint8_t sequence = 0, fragmentId = 0, fragmentIndex = 0, fragmentCount = 0;
        if (entry.flags & kQosReliable)
            reliableId = r.U16();
        if (entry.flags & kQosFragmented)
        {
            fragmentId = r.U8();
            fragmentIndex = r.U8();
            fragmentCount = r.U8();
        }
        else if (entry.flags & (kQosSequenced | kQosStateUpdate))
            sequence = r.U8();
        const size_t payloadSize = length - entry.headerSize;
        const uint8_t* payload = r.Bytes(payloadSize);
        if (!r.Ok() || r.Position() - start != length)
            break;
        if ((lengthField & 0x8000) && qos != kSKIVReliable)
        {
            printf_console("Warning: this packet is not well formed. Possible hack attack, connection will be closed. "
                           "Connection {%d}\n",
                           int(c.slot));
            CloseConnection(c, kErrorMalformedMessage);
            return;
        }
        c.stats.bytesReceived += length;
        // Events the caller has not taken yet are bounded by the received pool: a message beyond
        // it is dropped unacknowledged (a reliable one comes again) and counts toward the overflow
        // rate that the peer learns from the next ping and slows down for.
        if (m_Events.size() >= m_Topology.ReceivedPoolSize)
        {
            c.stats.bytesDropped += length;
            continue;
        }
        const bool reliable = (entry.flags & kQosReliable) != 0;
        // A copy of a message taken already is acknowledged again (the first acknowledgement may
        // have been lost), so its sender stops resending.
        if (reliable)
            c.ackCounter = 3;
        // The id is recorded, with true, only after DeliverMessage has taken the message. One it
        // refuses stays unrecorded, so the peer sends it again; recording it earlier would lose
        // it.
        if (reliable && !update_connection_remote_acks(c.received, reliableId, false))
            continue;
        const bool taken = DeliverMessage(c, channel, payload, payloadSize, (lengthField & 0x8000) != 0, reliableId,
                                          sequence, fragmentId, fragmentIndex, fragmentCount);
        // DeliverMessage may have closed the connection over a malformed message. The channels and
        // counters are then new, and the rest of the packet must not be applied to them.
        if (c.state == kClosedUnreported)
            return;
        if (reliable && taken)
        {
            update_connection_remote_acks(c.received, reliableId, true);
        }
    }
    // Bytes left over, such as 2 trailing bytes that cannot hold a message's first 3, end up here
    // and cost the peer its connection.
    if (r.Remaining() != 0 || !r.Ok())
    {
        printf_console("Warning: not well formed packet received; connection. Possible hack attack, connection will "
                       "be closed. Connection {%d}\n",
                       int(c.slot));
        CloseConnection(c, kErrorMalformedMessage);
    }
}

// Returns true when the message is taken and, on a reliable channel, may be acknowledged. False
// leaves a reliable message unacknowledged, and it is also the result when the connection was
// closed here.
bool Host::DeliverMessage(Connection& c, uint8_t channel, const uint8_t* payload, size_t size, bool arrayEncoded,
                          uint16_t reliableId, uint8_t sequence, uint8_t fragmentId, uint8_t fragmentIndex,
                          uint8_t fragmentCount)
{
    (void)reliableId;
    Channel& ch = c.channels[channel];
    const QosEntry& entry = convert_qos(ch.qos);
    if (entry.flags & kQosFragmented)
        return AddFragment(c, channel, payload, size, fragmentId, fragmentIndex, fragmentCount);
    if ((entry.flags & kQosSequenced) && (entry.flags & kQosReliable))
    {
        // The distance wraps with the 8-bit sequence: base 250 and sequence 2 give 8. A sequence
        // just behind the base gives 255, which the range test refuses together with those too far
        // ahead.
        const uint8_t offset = uint8_t(sequence - ch.reorderBase);
        // The slots are allocated with the first message, so unused channels cost no memory for
        // them.
        if (ch.reorder.empty())
        {
            ch.reorder.resize(Channel::kReorderSlots);
            ch.reorderHeld.assign(Channel::kReorderSlots, 0);
        }
        // The slots form a ring: head 60 and offset 10 lead to slot 4 of 66.
        const uint8_t at = uint8_t((ch.reorderHead + offset) % Channel::kReorderSlots);
        // Too far ahead, or held already: left unacknowledged, the peer sends it again.
        if (offset >= Channel::kReorderSlots || ch.reorderHeld[at])
            return false;
        ch.reorder[at].assign(payload, payload + size);
        ch.reorderHeld[at] = 1;
        // Delivers the unbroken run at the head. With base 5 and messages 6 and 7 held, the
        // arrival of 5 queues all three in order and moves the base to 8; without 5 the loop does
        // nothing.
        while (ch.reorderHeld[ch.reorderHead])
        {
            std::vector<uint8_t>& next = ch.reorder[ch.reorderHead];
            PushEvent(kHostDataEvent, c.slot, channel, next.data(), next.size());
            next.clear();
            ch.reorderHeld[ch.reorderHead] = 0;
            ++ch.reorderBase;
            ch.reorderHead = uint8_t((ch.reorderHead + 1) % Channel::kReorderSlots);
        }
        return true;
    }
    if (entry.flags & (kQosSequenced | kQosStateUpdate))
    {
        // The first message is accepted whatever its number, since there is nothing yet to compare
        // it with.
        if (ch.receivedAny && !SkivGtrThen8(sequence, ch.receiveSequence))
            // A reliable stale message is taken (acknowledged) and discarded.
            return (entry.flags & kQosReliable) != 0 && (entry.flags & kQosStateUpdate) != 0;
        ch.receivedAny = true;
        ch.receiveSequence = sequence;
        if (entry.flags & kQosStateUpdate)
        {
            ch.receivedState.assign(payload, payload + size);
            // While an announced state is unread, a newer one just overwrites it and no second
            // event is queued, so the reader finds the latest.
            if (!ch.receivedStateHeld)
            {
                ch.receivedStateHeld = true;
                PushEvent(kHostDataEvent, c.slot, channel, nullptr, 0);
                m_Events.back().stateUpdate = true;
            }
            return true;
        }
    }
    if (arrayEncoded)
    {
        // A limit of 255 fits the part lengths into one byte; from 256 on they take two.
        const bool twoBytePrefix = c.config->MaxCombinedReliableMessageSize >= 256;
        const bool whole = ParseArrayParts(payload, size, twoBytePrefix,
                                           [&](const uint8_t* part, size_t partSize)
                                           { PushEvent(kHostDataEvent, c.slot, channel, part, partSize); });
        if (!whole)
        {
            printf_console("Warning: this packet is not well formed. Possible hack attack, connection will be closed. "
                           "Connection {%d}\n",
                           int(c.slot));
            CloseConnection(c, kErrorMalformedMessage);
            return false;
        }
        return true;
    }
    PushEvent(kHostDataEvent, c.slot, channel, payload, size);
    return true;
}

// Collects the fragments of one message at a time per channel and queues the whole once the last
// one arrives, in any order. A false result leaves a reliable fragment unacknowledged, so it comes
// again later.
bool Host::AddFragment(Connection& c, uint8_t channel, const uint8_t* payload, size_t size, uint8_t id, uint8_t index,
                       uint8_t count)
{
    Channel& ch = c.channels[channel];
    Fragments& f = ch.fragments;
    const bool reliable = (convert_qos(ch.qos).flags & kQosReliable) != 0;
    // Every fragment is checked, whatever the channel: a count outside 1..128, an index past it.
    if (count == 0 || count > kMaxFragments || index >= count)
    {
        ++m_DroppedFragments;
        return false;
    }
    if (reliable)
    {
        // A reliable channel finishes its current message before it starts another; fragments of
        // the next one are turned away until then.
        if (f.expected > 0 && id != f.id)
        {
            ++m_DroppedFragments;
            return false;
        }
        if (f.expected == 0)
        {
            // Ids run from 1 to 255 and then return to 1. A new channel holds id 0, so its first
            // message must have id 1.
            const uint8_t next = f.id == 255 ? 1 : uint8_t(f.id + 1);
            if (id != next)
            {
                ++m_DroppedFragments;
                return false;
            }
        }
    }
    // A count of 0 means no message is being collected. On an unreliable channel any other id
    // starts afresh here, and the parts gathered so far are discarded.
    if (f.count == 0 || id != f.id)
    {
        // A new message replaces one left incomplete (an unreliable channel lost a fragment).
        f.id = id;
        f.count = count;
        f.received = 0;
        f.expected = count;
        f.parts.assign(count, {});
        f.have.assign(count, 0);
    }
    else if (count != f.count)
    {
        ++m_DroppedFragments;
        return false;
    }
    if (f.have[index])
        // A second copy neither completes the message early nor replaces the first.
        return true;
    f.have[index] = 1;
    f.parts[index].assign(payload, payload + size);
    ++f.received;
    --f.expected;
    // The parts are joined by index, so arrival order does not matter: fragments received as 2, 0,
    // 1 still give 0, 1, 2.
    if (f.received == f.count)
    {
        std::vector<uint8_t> whole;
        for (const std::vector<uint8_t>& part : f.parts)
            whole.insert(whole.end(), part.begin(), part.end());
        PushEvent(kHostDataEvent, c.slot, channel, whole.data(), whole.size());
        // The id is kept, because a reliable channel derives the next expected one from it.
        f.count = 0;
        f.received = 0;
        f.expected = 0;
        f.parts.clear();
        f.have.clear();
    }
    return true;
}
} // namespace SKIV
