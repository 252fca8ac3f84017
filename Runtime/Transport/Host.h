#pragma once
// A UDP host on the transport's wire (TransportPacket.h): connection slots that accept and open
// connections after comparing their configuration checksums, pings that measure the round trip
// and carry the loss each side sees (so that a lossy peer's sender slows down), time-outs of
// silent peers, reliable channels with acknowledgements and resends, combined small reliable
// messages, sequenced, state-update and fragmented channels.
//
// The host runs on whichever thread calls it (the poll model): UpdateReceive reads the socket,
// UpdateSend runs the timers and sends; both take the current time in milliseconds so that a
// caller (or a test) drives the clock. Peers are not trusted: every field is read by the bounded
// reader, and a connected peer that sends a malformed packet loses its connection (reason 5).
#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Runtime/Transport/AckWindow.h"
#include "Runtime/Transport/BandwidthRegulator.h"
#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/ConnectionConfigInternal.h"
#include "Runtime/Transport/ConnectionStats.h"
#include "Runtime/Transport/NetConnection.h"
#include "Runtime/Transport/RelayRecords.h"
#include "Runtime/Transport/ReplayProtector.h"

class UdpSocket;

namespace SKIV
{
enum HostError : uint8_t
{
    kErrorNone = 0,
    kErrorBadHost = 1,
    kErrorBadConnection = 2,
    kErrorBadChannel = 3,
    kErrorNoResources = 4,
    kErrorMalformedMessage = 5,
    kErrorTimedOut = 6,
    kErrorMessageTooLarge = 7,
    kErrorInvalidOperation = 8,
    kErrorVersionMismatch = 9,
    kErrorConfigMismatch = 10,
};

enum HostEventKind : uint8_t
{
    kHostDataEvent = 0,
    kHostConnectEvent = 1,
    kHostDisconnectEvent = 2,
    kHostNothing = 3,
    kHostBroadcastEvent = 4,
};

// The broadcast discovery packet: a 49-byte header (type 9, the sender's port, the credential key,
// 32 reserved zero bytes, version and subversion, all big-endian), then the payload.
constexpr size_t kBroadcastHeaderSize = 49;

class Host
{
public:
    static constexpr size_t MaxHeaderSize = 28;
    static constexpr size_t MaxSystemPacketSize = 31;
    static constexpr uint8_t kMaxFragments = 128;

    Host(const SKIVHostTopology& topology, const char* ip, int port, uint32_t now);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool IsOpen() const { return m_Socket >= 0; }
    // The socket a reactor waits on; -1 once closed.
    int GetSocket() const { return m_Socket; }
    // Closes the socket (a host leaving its reactor); nothing is read or sent afterwards.
    void CloseSocket();
    // Events waiting for PopData.
    size_t GetEventCount() const { return m_Events.size(); }
    uint16_t GetPort() const;
    uint16_t GetSlotCount() const { return uint16_t(m_Connections.size()); }

    // The slot of the new outgoing connection, 0 with an error byte when none is free or the
    // address is bad. The connect request leaves on the next UpdateSend.
    uint16_t Connect(const char* ip, int port, uint8_t* error);
    // The same to a caller-made socket address (IPv4, or IPv4 written as IPv6); another family or
    // a length short of its family's gives kErrorInvalidOperation.
    uint16_t ConnectSockAddr(const void* address, size_t length, uint8_t* error);
    bool Disconnect(uint16_t slot, uint8_t* error);
    // Queues a message; a fragmented channel splits one longer than its fragment size.
    bool Send(uint16_t slot, uint8_t channel, const void* data, size_t size, uint8_t* error);
    // One message to several connections: prepared once for a channel of the default
    // configuration, queued for each slot named, then released.
    bool StartSendMulticast(uint8_t channel, const void* data, size_t size, uint8_t* error);
    bool SendMulticast(uint16_t slot, uint8_t* error);
    bool FinishSendMulticast(uint8_t* error);
    // The next event. A message longer than size is kept (the next call delivers it) and its
    // length reported with kErrorMessageTooLarge.
    HostEventKind PopData(uint16_t* slot, uint8_t* channel, void* buffer, uint16_t size, uint16_t* received,
                          uint8_t* error);

    // Reads at most budget datagrams (the budget shrinks by those read), then handles the connect
    // requests, disconnects and pings among them.
    void UpdateReceive(uint32_t now, uint16_t& budget);
    // Timers (connect retries, pings, time-outs, resends), then one packet per connection whose
    // send interval has passed.
    void UpdateSend(uint32_t now);
    // Sends what the connection has queued now, whatever its send interval: a caller whose peers
    // must see its messages in the order of its calls across connections.
    void FlushConnection(uint16_t slot, uint32_t now);
    // Waits up to maxMilliseconds for a datagram.
    bool WaitForData(uint32_t maxMilliseconds) const;

    // Broadcasts are reported only when their key, version and subversion are these.
    void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
    // The sender ("a.b.c.d" into text, the port it listens on) and the payload of the broadcast
    // event PopData reported last; kErrorInvalidOperation without one, kErrorMessageTooLarge
    // (nothing copied, the length given) when the buffer is smaller than the payload.
    bool GetBroadcastConnectionInfo(char* text, size_t textSize, uint16_t* port, uint8_t* error) const;
    bool GetBroadcastConnectionMessage(void* buffer, size_t size, uint16_t* received, uint8_t* error) const;

    // Registration at a relay server: the request leaves on the next UpdateSend. A second
    // registration while one exists or is under way gives kErrorNoResources.
    bool ConnectAsNetworkHost(const char* ip, int port, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                              uint8_t* error);
    bool DisconnectNetworkHost(uint8_t* error);
    // A connection to a peer through the relay server at ip:port: the relay first assigns the
    // connection its relay slot, then the connect request travels through it to the peer's relay
    // slot. The connection's messages are held to bytesPerSecond (0: no limit) with a burst of
    // bytesPerSecond × bucketFactor (a factor below 1 counts as 1). The slot, or 0 with an error byte.
    uint16_t ConnectToNetworkPeer(const char* ip, int port, uint16_t peerRelaySlot, uint64_t networkId,
                                  uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond, float bucketFactor,
                                  uint8_t* error);
    // Connect once the relay accepted the registration, disconnect once it ended; else nothing.
    HostEventKind PopRelayHostData(uint8_t* error);
    uint32_t GetRelayState() const { return m_Relay.state; }
    uint16_t GetRelayNodeId() const { return m_Relay.nodeId; }

    uint32_t GetState(uint16_t slot) const;
    uint8_t GetDisconnectReason(uint16_t slot) const;
    uint32_t GetSendInterval(uint16_t slot) const;
    uint32_t GetRoundTripTime(uint16_t slot) const;
    // What a connected slot has measured and where its peer is, for the callers' statistics.
    struct ConnectionFigures
    {
        uint32_t minRtt = 0xFFFFFFFFu;
        uint32_t clockOffset = 0;
        uint32_t packetsLostTotal = 0;
        uint8_t packetsSentLastInterval = 0;
        uint8_t packetsReceivedLastInterval = 0;
        uint32_t pingTimeout = 0;
        sockaddr_in peer = {};
        uint64_t relayNetworkId = ~0ull;
        uint16_t peerRelaySlot = 0;
    };
    // False for a slot that is not connected.
    bool GetConnectionFigures(uint16_t slot, ConnectionFigures* figures) const;
    // Fragments released unread because they did not fit the message they claimed to belong to.
    uint32_t GetDroppedFragments() const { return m_DroppedFragments; }
    // Packets the system refused to send (each printed, none kept).
    uint32_t GetFailedSends() const { return m_FailedSends; }
    // Messages queued for sending on a slot, and messages awaiting acknowledgement.
    size_t GetQueuedMessages(uint16_t slot) const;
    size_t GetUnacknowledged(uint16_t slot) const;

    // Sees every datagram before the system send; false makes the send fail as a full socket
    // buffer would (for tests).
    using SendHook = bool (*)(void* user, const uint8_t* data, size_t size);
    void SetSendHook(SendHook hook, void* user)
    {
        m_SendHook = hook;
        m_SendHookUser = user;
    }

private:
    struct OutMessage
    {
        uint8_t channel = 0;
        // The whole message, header included; the header is written when it is placed.
        std::vector<uint8_t> payload;
        uint8_t fragmentId = 0, fragmentIndex = 0, fragmentCount = 0;
        // Set once placed in a packet (a resend copies them unchanged).
        std::vector<uint8_t> wire;
        uint32_t resendAt = 0;
        bool acknowledged = false;
    };
    struct Fragments
    {
        uint8_t id = 0;
        uint8_t count = 0;
        uint8_t received = 0;
        // Reliable channels: fragments still expected of the current message.
        uint8_t expected = 0;
        std::vector<std::vector<uint8_t>> parts;
        std::vector<uint8_t> have;
    };
    struct Channel
    {
        uint8_t qos = 0;
        uint8_t sendSequence = 0;
        uint8_t receiveSequence = 0;
        bool receivedAny = false;
        // Reliable sequenced channels hold messages that arrive ahead of a gap: slot (head + k)
        // holds sequence base + k.
        static constexpr uint8_t kReorderSlots = 66;
        uint8_t reorderBase = 1;
        uint8_t reorderHead = 0;
        std::vector<std::vector<uint8_t>> reorder;
        std::vector<uint8_t> reorderHeld;
        uint8_t fragmentSendId = 0;
        Fragments fragments;
        // State-update channels keep only the newest message each way: the newest not yet sent,
        // and the newest received and not yet read (one event announces it).
        std::unique_ptr<OutMessage> pendingState;
        std::vector<uint8_t> receivedState;
        bool receivedStateHeld = false;
    };
    struct ReceivedEvent
    {
        HostEventKind kind;
        uint16_t slot;
        uint8_t channel;
        std::vector<uint8_t> data;
        // The data waits in the channel's received-state slot.
        bool stateUpdate = false;
        // A broadcast's sender, with the port its packet named.
        sockaddr_in from = {};
    };
    struct Connection
    {
        uint16_t slot = 0;
        uint32_t state = kSlotFree;
        uint8_t reason = 0;
        const ConnectionConfig* config = nullptr;
        std::vector<Channel> channels;
        sockaddr_in peer = {};
        uint16_t peerSlot = 0;
        uint16_t peerSession = 0;
        uint16_t ownSession = 0;
        uint16_t packetId = 0;
        uint32_t lastReceive = 0;
        ConnectionStats stats;
        ReplayProtector replay;
        uint32_t attemptsLeft = 0;
        bool connectTimer = false;
        uint32_t connectAt = 0;
        bool pingTimer = false;
        uint32_t pingAt = 0;
        uint16_t newestSent = 0;
        ReliableReceiveWindow received;
        // Acknowledgement-only packets still owed after a reliable message arrived (three, each
        // at least AckDelay after the last acknowledgement sent), and when the last one left.
        uint8_t ackCounter = 0;
        uint32_t lastAckSend = 0;
        std::deque<std::unique_ptr<OutMessage>> queue;
        AckWindowArray<OutMessage> window;
        size_t headerSize = 6;
        // Through a relay: every packet then starts with own and peer relay slot.
        uint32_t relayState = kRelayNotRegistered;
        uint8_t relayAttempts = 0;
        uint16_t ownRelaySlot = 0;
        uint16_t peerRelaySlot = 0;
        uint64_t relayNetworkId = ~0ull;
        uint64_t relaySourceId = ~0ull;
        uint16_t relayNodeId = 0;
        // What a relayed connection may send; without a limit on every other connection.
        BandwidthRegulator bandwidth;
    };

    // Receive path.
    void Receive(uint32_t now, uint16_t& budget);
    void RelayHostUpdate(uint32_t now);
    void HandleRelayReply(const uint8_t* data, size_t size);
    void HandleRelayDisconnect(const uint8_t* data, size_t size);
    void HandleBroadcastPacket(const uint8_t* data, size_t size, const sockaddr_in& from);
    void PresortSystemPacket(const uint8_t* data, size_t size, const sockaddr_in& from, uint32_t now);
    void DeliverUserPacket(Connection& c, const uint8_t* data, size_t size, uint32_t now);
    bool DeliverMessage(Connection& c, uint8_t channel, const uint8_t* message, size_t length, bool arrayEncoded,
                        uint16_t reliableId, uint8_t sequence, uint8_t fragmentId, uint8_t fragmentIndex,
                        uint8_t fragmentCount);
    bool AddFragment(Connection& c, uint8_t channel, const uint8_t* payload, size_t size, uint8_t id, uint8_t index,
                     uint8_t count);
    void HandleConnectionMessage(const uint8_t* data, size_t size, const sockaddr_in& from, uint32_t now);
    void HandleDisconnection(Connection& c, const uint8_t* data, size_t size);
    void HandlePing(Connection& c, const uint8_t* data, size_t size, uint32_t now);
    void NotifyIncomingConnection(Connection& c, uint16_t packetId);
    void CloseConnection(Connection& c, uint8_t reason);
    void ResetConnection(Connection& c, uint32_t now);
    void PushEvent(HostEventKind kind, uint16_t slot, uint8_t channel, const uint8_t* data, size_t size);
    // Steady traffic reuses the records and buffers it let go of instead of allocating new ones:
    // at most kMaxSpares of each are kept.
    OutMessage* TakeMessage();
    void RecycleMessage(OutMessage* m);
    void RecycleData(std::vector<uint8_t>& data);

    // Send path.
    void HandleTimers(uint32_t now);
    void UpdateSendConnection(Connection& c, uint32_t now);
    bool PlaceMessage(Connection& c, std::vector<uint8_t>& packet, std::unique_ptr<OutMessage>& m, uint32_t now);
    void SendRegularPacket(Connection& c, std::vector<uint8_t>& packet);
    // An acknowledgement-only packet is due: one is owed and AckDelay has passed since the last.
    bool ShouldSendAck(Connection& c, uint32_t now);
    void SendPing(Connection& c, uint32_t now);
    void SendConnectToPeer(Connection& c, uint32_t now);
    void SendConnectToRelay(Connection& c, uint32_t now);
    // Sends to the connection's peer, behind the relay prefix when it runs through a relay.
    void SendToPeer(const Connection& c, const uint8_t* data, size_t size);
    void SendDisconnect(const Connection& through, uint16_t source, uint16_t destination, uint16_t session,
                        uint8_t reason);
    void SendDatagram(const sockaddr_in& to, const uint8_t* data, size_t size);
    uint32_t ResendTimeout(const Connection& c) const;

    int FindFreeSlot(const sockaddr_in* incoming);
    uint16_t ConnectTo(const sockaddr_in& address, uint8_t* error);

    HostTopology m_Topology;
    std::unique_ptr<UdpSocket> m_UdpSocket;
    // The socket's descriptor while it is open, else -1.
    int m_Socket = -1;
    // A deque: connections hold move-only queues and never move once made.
    std::deque<Connection> m_Connections;
    std::deque<ReceivedEvent> m_Events;
    uint16_t m_SendCursor = 0;
    uint32_t m_DroppedFragments = 0;
    uint32_t m_FailedSends = 0;
    SendHook m_SendHook = nullptr;
    void* m_SendHookUser = nullptr;
    std::vector<uint8_t> m_ReceiveBuffer;
    RelayNetworkHost m_Relay;
    uint8_t m_BroadcastCredentials[kBroadcastHeaderSize - 5] = {};
    bool m_HasCurrentBroadcast = false;
    ReceivedEvent m_CurrentBroadcast{kHostBroadcastEvent, 0, 255, {}, false, {}};
    bool m_MulticastPrepared = false;
    uint8_t m_MulticastChannel = 0;
    std::vector<uint8_t> m_Multicast;
    static constexpr size_t kMaxSpares = 1024;
    std::vector<OutMessage*> m_SpareMessages;
    std::vector<std::vector<uint8_t>> m_SpareData;
    // The send path's packet and message body under construction.
    std::vector<uint8_t> m_Packet;
    std::vector<uint8_t> m_Body;
    std::vector<uint8_t> m_Wire;
};
} // namespace SKIV
