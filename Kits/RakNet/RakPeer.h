#pragma once
// The peer of the legacy multiplayer layer: one UDP socket that either accepts incoming
// connections (a server) or opens them (a client), and carries messages between connected peers
// reliably and in order.
//
// Everything runs on the caller's thread: Receive() reads the socket, answers hand-shakes, sends
// acknowledgements, resends what was not acknowledged in time and notices lost connections, so a
// peer must be pumped (once per frame) for its traffic to move.
//
// Connection hand-shake (one datagram each way per step, repeated by the client up to 12 times,
// 500 ms apart, until answered):
//   client → server  request:   client GUID, client nonce
//   server → client  challenge: server nonce (a keyed hash of the client's address and nonce, so the
//                               server keeps no state for strangers)
//   client → server  proof:     HMAC-SHA256 over both nonces and the GUID, keyed with the password
//   server → client  accepted (server GUID, the client's address as seen) or refused (reason)
// The password never travels; the server compares proofs in constant time.
//
// Messages travel as records of a messages datagram: each reliable one with a 32-bit sequence
// number, each unreliable one with a number of its own, and acknowledgements as runs of sequence
// numbers. Outside a send pass every Send leaves at once in a datagram of its own; inside one (and
// inside every pump) the records queued for a connection are packed into as few datagrams of at most
// kPackedDatagramSize bytes as they fit (a larger message goes alone). The receiver acknowledges each
// reliable message and delivers them in sequence order, holding early ones back. Unacknowledged
// messages are sent again with a growing delay; a message unacknowledged, or a peer unheard, for the
// time-out loses the connection. Datagrams from addresses without a connection are dropped, except the
// hand-shake's own. A messages datagram is read whole before any record counts: one whose records do
// not tile it exactly (a length past the end, a zero length, an unknown record) is dropped entire.
//
// Clocks: each side of a connection pings the other as soon as it is made (again every 250 ms, up to
// 12 times, until one is answered, and then every few seconds while occasional pings are on). The answer carries the
// answerer's clock, so each connection keeps how far the other peer's clock is ahead of this one's,
// taken at the middle of the round trip; of the last kClockSamples answers the one with the shortest
// round trip counts, so the error is at most half that round trip. A message handed out by Receive()
// that carries a time stamp (ID_TIMESTAMP and the 8 bytes after it, or a remote call's stamp) has it
// turned into this peer's clock first. Until the first answer stamps are handed out as sent.
//
// Received datagrams are read into one fixed buffer; every field is checked against the bytes
// received, and no length supplied by a peer sizes anything.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Kits/RakNet/RakNetTypes.h"

class UdpSocket;

// Identifiers of the notifications that Receive() hands out, as the first byte of a packet.
enum DefaultMessageIDTypes : uint8_t
{
    ID_PING = 1,
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    // NAT punch-through, from the facilitator: the target is not connected to it (u64 target GUID
    // follows), the connection to the target was lost (u64 target GUID), the punch failed (one bit:
    // this side initiated), the punch succeeded (second byte non-zero: this side initiated; then the
    // punched target's address may follow: its IPv4 bytes inverted and its port).
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_PUNCHTHROUGH_REQUEST = 70,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    // NAT type detection: the client's request and the server's answer (second byte: NATTypeDetectionResult).
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    // The first identifier free for the layer above.
    ID_USER_PACKET_ENUM = 127,
};

struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    std::vector<uint8_t> data;
};

// How a message travels: reliable ones are acknowledged, resent and delivered in order; unreliable
// sequenced ones are sent once, and one that arrives after a newer one is dropped.
enum PacketReliability : uint8_t
{
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE_ORDERED = 3,
};

// What a peer counts for one connection since it was made.
struct RakNetStatistics
{
    uint64_t messagesSent = 0;         // messages handed to Send, both kinds
    uint64_t reliableMessagesSent = 0;
    uint64_t messagesReceived = 0;     // messages delivered to the caller
    uint64_t messagesResent = 0;       // resends of reliable messages
    uint64_t messagesWaitingForAck = 0;
    uint64_t bytesSent = 0;            // datagram bytes leaving for the connection, every kind
    uint64_t bytesResent = 0;
    uint64_t bytesReceived = 0;        // datagram bytes arriving from the connection
    uint64_t datagramsSent = 0;
    uint64_t datagramsReceived = 0;
    uint64_t datagramsLostBySimulator = 0;
    uint64_t connectionStartTime = 0;  // GetRakTime when the connection was made
    int lastPing = -1;
};
// The statistics as text, one counter a line: verbosity 0 the message and byte totals, 1 or more every
// counter. Writes at most size bytes (with the ending zero); nothing when size is 0.
void StatisticsToString(const RakNetStatistics& statistics, char* buffer, size_t size, int verbosity);

// What a remote procedure call hands its handler: the call's data block, its sender and time stamp.
struct RPCParameters
{
    const uint8_t* input = nullptr;
    size_t numberOfBytes = 0;
    SystemAddress sender;
    uint64_t remoteTimestamp = 0;
    const char* functionName = "";
};
using RPCFunction = void (*)(RPCParameters* parameters, void* context);

// The process's clock, in milliseconds since an arbitrary start; monotonic.
class RakPeer;
class PluginInterface;
uint64_t GetRakTime();
// Sleeps the calling thread for the milliseconds (0 yields).
void RakSleep(unsigned ms);

// Makes and destroys peers for callers that hold them by pointer.
struct RakNetworkFactory
{
    static RakPeer* GetRakPeerInterface();
    static void DestroyRakPeerInterface(RakPeer* peer);
};

class RakPeer
{
public:
    RakPeer();
    ~RakPeer();
    RakPeer(const RakPeer&) = delete;
    RakPeer& operator=(const RakPeer&) = delete;

    // Binds any local address on the port (0: one the system picks). False when the socket cannot
    // be made or bound; an active peer is shut down first.
    bool Startup(unsigned short maxConnections, unsigned short port);
    // Tells every connected peer that the connection ends (when the time-out is not 0), then closes
    // the socket and forgets every connection and pending packet.
    void Shutdown(unsigned timeoutMs);
    bool IsActive() const { return m_Socket >= 0; }

    void SetMaximumIncomingConnections(unsigned short count) { m_MaxIncoming = count; }
    unsigned short GetMaximumIncomingConnections() const { return m_MaxIncoming; }
    // The password incoming connections must prove they know; empty for none. The old bytes are wiped.
    void SetIncomingPassword(const char* password, size_t length);
    size_t GetIncomingPasswordLength() const { return m_IncomingPassword.size(); }
    const std::string& GetIncomingPassword() const { return m_IncomingPassword; }

    // Starts a connection attempt to a dotted IPv4 address (or "localhost"). False when the peer is
    // not active, the address does not parse or is 0.0.0.0, or it is already connected or being
    // connected to.
    // The outcome arrives as a packet: ID_CONNECTION_REQUEST_ACCEPTED, ID_INVALID_PASSWORD,
    // ID_NO_FREE_INCOMING_CONNECTIONS or ID_CONNECTION_ATTEMPT_FAILED.
    bool Connect(const char* host, unsigned short port, const char* password, size_t passwordLength);
    // Ends one connection; the other side hears of it when notify is set, else it times out.
    void CloseConnection(const SystemAddress& target, bool notify);
    bool IsConnected(const SystemAddress& target) const;
    unsigned GetConnectionCount() const { return unsigned(m_Connections.size()); }

    // Queues a message for reliable, ordered delivery to one connected peer (or every one with
    // broadcast, skipping target). False when there is no such connection or the message is empty
    // or larger than kMaxMessageSize.
    bool Send(const uint8_t* data, size_t length, const SystemAddress& target, bool broadcast = false,
              PacketReliability reliability = RELIABLE_ORDERED);
    static constexpr size_t kMaxMessageSize = 60000;
    // The most bytes a datagram of packed messages holds (one larger message travels alone).
    static constexpr size_t kPackedDatagramSize = 1400;

    // A send pass: what is sent while one is open is packed per connection and leaves when a datagram
    // is full or the outermost pass ends. Passes nest; Shutdown and CloseConnection send what is queued
    // first.
    // The clock is read once per pass: what is sent in it counts as sent when the outermost pass began
    // (so a pass is kept short, a frame's sending at most).
    void BeginSendPass();
    void EndSendPass();
    class SendPass
    {
    public:
        explicit SendPass(RakPeer& peer) : m_Peer(peer) { peer.BeginSendPass(); }
        ~SendPass() { m_Peer.EndSendPass(); }
        SendPass(const SendPass&) = delete;
        SendPass& operator=(const SendPass&) = delete;

    private:
        RakPeer& m_Peer;
    };

    // One record of a messages datagram, pointing into it: a reliable or unreliable message (its
    // number and bytes) or an acknowledgement of count sequence numbers from sequence on.
    struct MessageRecord
    {
        enum Type : uint8_t
        {
            kReliable = 1,
            kUnreliable = 2,
            kAcknowledgement = 3,
        };
        Type type = kReliable;
        uint32_t sequence = 0;
        uint16_t count = 0;
        const uint8_t* message = nullptr;
        size_t length = 0;
    };
    // Splits a messages datagram into its records; false (and out empty) when it is not one, or when
    // any record is cut short, empty or of an unknown type.
    static bool ReadMessageRecords(const uint8_t* datagram, size_t size, std::vector<MessageRecord>& out);

    // Sends an unconnected ping; an active peer that accepts connections answers with ID_PONG.
    // Only an address pinged (among the last kPingedKept) is heard to answer.
    bool Ping(const char* host, unsigned short port);
    static constexpr size_t kPingedKept = 64;

    // Pumps the socket and timers and returns the next packet, or null. Packets are owned by the
    // caller until DeallocatePacket.
    Packet* Receive();
    // The same: calls arrive as packets (ID_RPC) for the caller to run with HandleRPCPacket.
    Packet* ReceiveIgnoreRPC() { return Receive(); }
    void DeallocatePacket(Packet* packet);
    // Connections are kept alive and timed by this peer's own acknowledgements. Occasional pings keep
    // each connection's clock differential fresh (one every interval, 5 s unless set); without them
    // the differential is measured once, when the connection is made.
    void SetOccasionalPing(bool enabled) { m_OccasionalPing = enabled; }
    bool GetOccasionalPing() const { return m_OccasionalPing; }
    void SetOccasionalPingInterval(unsigned ms) { m_OccasionalPingMs = ms != 0 ? ms : 1; }

    // This peer's clock in ms: the process's GetRakTime moved by the offset set (0 unless a test pins
    // two peers' clocks apart). Time stamps handed out are in this clock; stamps sent should be too.
    uint64_t GetLocalTime() const { return GetRakTime() + uint64_t(m_ClockOffsetMs); }
    void SetClockOffset(int64_t ms) { m_ClockOffsetMs = ms; }
    // How far the connected peer's clock is ahead of this one's (its time minus ours, in ms, modulo
    // 2^64), with the round trip of the ping it was taken from; false while no ping of this side has
    // been answered, or when there is no such connection.
    bool GetClockDifferential(const SystemAddress& address, int64_t& differential,
                              uint64_t* roundTripMs = nullptr) const;
    static constexpr size_t kClockSamples = 5;
    // Adds the amount (modulo 2^64) to the time stamp of the message, if it carries one: the u64
    // after ID_TIMESTAMP, or that of an ID_RPC message whose flags say it has one. For a message
    // that travels inside another peer's wrapper, whose stamp is in that peer's clock. Whether the
    // message had a stamp (one cut short has none).
    static bool MoveTimestamp(uint8_t* message, size_t size, uint64_t amount);
    // Pumps the socket and timers and keeps what arrived for Receive (acknowledging it).
    void Update() { Pump(); }
    // Waits until a datagram is readable or the time has passed (whichever is first); for loops that
    // pump peers until something has arrived.
    bool WaitForDatagram(int timeoutMs) const;

    // The bound address: 127.0.0.1 with the bound port when bound to every address.
    SystemAddress GetInternalID() const;
    // This peer's address as the last accepting server saw it; unassigned before.
    SystemAddress GetExternalID() const { return m_ExternalAddress; }
    RakNetGUID GetMyGUID() const { return m_Guid; }
    // The connected peer's GUID; unassigned for others (and this peer's own for the unassigned address).
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
    // The last measured round trip in ms, -1 when none is known.
    int GetLastPing(const SystemAddress& address) const;

    // Remote procedure calls by name: a call travels as an ID_RPC message and runs the handler
    // registered under its name when HandleRPCPacket is given the packet.
    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function, void* context);
    // Runs calls whose name has no handler of its own (null: such calls are refused).
    void SetDefaultRemoteProcedureCall(RPCFunction function, void* context) { m_DefaultRPC = {function, context}; }
    bool IsRemoteProcedureCallRegistered(const std::string& name) const { return m_RPCs.count(name) != 0; }
    bool RPC(const char* name, const uint8_t* data, size_t length, const SystemAddress& target,
             const uint64_t* timestamp);
    // Runs the call in an ID_RPC packet; an empty text on success, else what was wrong.
    std::string HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender);
    // Builds the ID_RPC message of a call.
    static std::vector<uint8_t> MakeRPCMessage(const char* name, const uint8_t* data, size_t length,
                                               const uint64_t* timestamp);

    // Time-outs, for tests: the resend delay starts at initialMs and doubles up to 1 s; a connection
    // is lost after lostMs without acknowledgement or any datagram.
    void SetTimeouts(unsigned initialResendMs, unsigned lostMs);
    // At most this many bytes of messages that arrived early are held back per connection (4 MiB);
    // more are dropped unacknowledged and come again.
    void SetMaxHeldBackBytes(size_t bytes) { m_MaxEarlyBytes = bytes; }
    // Test seam: sees each outgoing datagram (and may change it) and says how many copies leave
    // (0 drops it).
    using SendFilter = std::function<int(std::vector<uint8_t>& datagram)>;
    void SetSendFilter(SendFilter filter) { m_SendFilter = std::move(filter); }
    // Datagrams dropped because they were malformed or came from an unknown peer.
    uint64_t GetDroppedDatagramCount() const { return m_Dropped; }

    // Hands the plug-in this peer to send through, or takes it back (the plug-in is not owned).
    void AttachPlugin(PluginInterface* plugin);
    void DetachPlugin(PluginInterface* plugin);

    // The connection's counters; false (and nothing written) when there is no such connection.
    bool GetStatistics(const SystemAddress& address, RakNetStatistics& out) const;

    // Network simulator: every datagram this peer sends leaves through a link of at most maxSendBPS
    // bits per second (0: unlimited) and arrives minExtraPingMs plus up to extraPingVarianceMs later
    // (uniform), or is lost with the given probability. All zero switches it off (what is on the way
    // still leaves at its time). The random source is the simulator's own and can be seeded, so that
    // a run can be repeated.
    struct NetworkSimulator
    {
        double maxSendBPS = 0;
        unsigned minExtraPingMs = 0;
        unsigned extraPingVarianceMs = 0;
        double lossFraction = 0;
    };
    void ApplyNetworkSimulator(double maxSendBPS, unsigned minExtraPingMs, unsigned extraPingVarianceMs);
    void SetSimulatedLoss(double fraction);
    void SeedNetworkSimulator(uint64_t seed) { m_SimulatorRandom.seed(seed); }
    bool IsNetworkSimulatorActive() const;
    const NetworkSimulator& GetNetworkSimulator() const { return m_Simulator; }
    // Datagrams the simulator is holding back; at most kMaxSimulatedBytes are held, more are lost.
    size_t GetSimulatedInFlightCount() const { return m_Delayed.size(); }
    static constexpr size_t kMaxSimulatedBytes = size_t(16) << 20;

private:
    static constexpr size_t kNoPendingAck = ~size_t(0);
    struct Outgoing
    {
        std::vector<uint8_t> message;
        uint64_t firstSent = 0;
        uint64_t lastSent = 0;
        uint64_t delay = 0;
        bool resent = false;
        bool acknowledged = false;
    };
    struct Connection
    {
        SystemAddress address;
        RakNetGUID guid;
        uint32_t nextSendSequence = 0;
        uint32_t nextReceiveSequence = 0;
        // Reliable messages from sequence number firstUnacknowledged on, in order; acknowledged ones
        // stay as holes until the front moves past them. Their buffers are used again.
        std::deque<Outgoing> unacknowledged;
        uint32_t firstUnacknowledged = 0;
        size_t unacknowledgedCount = 0;
        std::vector<std::vector<uint8_t>> spareMessages;
        std::map<uint32_t, std::vector<uint8_t>> early;
        size_t earlyBytes = 0;
        uint64_t lastHeard = 0;
        uint64_t lastSent = 0;
        int lastPing = -1;
        // The delay before a new reliable message is first resent: it follows the measured round
        // trip, and backs off while acknowledgements take longer than it (0: the initial delay).
        uint64_t resendDelay = 0;
        uint32_t nextUnreliableSequence = 0;
        uint32_t lastUnreliableReceived = 0;
        bool receivedUnreliable = false;
        // The messages datagram being filled (empty when none), and where its last record starts
        // while that is an acknowledgement that a following sequence number can extend.
        std::vector<uint8_t> pending;
        size_t pendingAck = kNoPendingAck;
        // Clock pings: the local times of the last few sent (an answer must echo one still awaited),
        // when the last left (GetRakTime), and the answers kept, newest at nextClockSample - 1.
        struct ClockPing
        {
            uint64_t sentAt = 0;
            bool awaited = false;
        };
        ClockPing clockPings[4];
        size_t clockPingCount = 0;
        bool clockPinged = false;
        uint64_t lastClockPing = 0;
        struct ClockSample
        {
            uint64_t roundTrip = 0;
            uint64_t differential = 0; // their clock minus ours, modulo 2^64
        };
        ClockSample clockSamples[kClockSamples];
        size_t clockSampleCount = 0;
        size_t nextClockSample = 0;
        RakNetStatistics statistics;
    };
    struct Delayed
    {
        SystemAddress to;
        std::vector<uint8_t> datagram;
    };
    struct Attempt
    {
        SystemAddress address;
        uint8_t clientNonce[16] = {};
        uint8_t serverNonce[16] = {};
        bool challenged = false;
        std::string password;
        int triesLeft = 0;
        uint64_t nextTry = 0;
    };
    struct RPCHandler
    {
        RPCFunction function = nullptr;
        void* context = nullptr;
    };

    void Pump();
    void ReadDatagrams();
    void HandleDatagram(const uint8_t* data, size_t size, const SystemAddress& from);
    void HandleRequest(const uint8_t* body, const SystemAddress& from);
    void HandleProof(const uint8_t* body, const SystemAddress& from);
    void HandleAttemptAnswer(uint8_t kind, const uint8_t* body, size_t size, const SystemAddress& from);
    // Runs the records of a messages datagram that ReadMessageRecords left in m_Records.
    void HandleMessages(Connection& connection, uint64_t now);
    void HandleData(Connection& connection, uint32_t sequence, const uint8_t* message, size_t length);
    void HandleUnreliable(Connection& connection, uint32_t sequence, const uint8_t* message, size_t length);
    void HandleAck(Connection& connection, uint32_t first, uint16_t count, uint64_t now);
    void Acknowledge(Connection& connection, Outgoing& outgoing, uint64_t now);
    // Adds a record to the connection's messages datagram (sending the datagram first when the record
    // does not fit, and at once outside a send pass).
    void QueueRecord(Connection& connection, MessageRecord::Type type, uint32_t sequence, const uint8_t* message,
                     size_t length);
    void QueueAck(Connection& connection, uint32_t sequence);
    // Room for a record of recordSize bytes at the end of the connection's pending datagram (sent
    // first when the record would not fit; begun when empty); the record's offset in it.
    size_t AppendRecordSpace(Connection& connection, size_t recordSize);
    void FlushPending(Connection& connection);
    void FlushAllPending();
    void SendClockPing(Connection& connection, uint64_t now);
    void HandleClockPong(Connection& connection, const uint8_t* body);
    // The kept answer of the shortest round trip (the newest of equals); null while none is kept.
    static const Connection::ClockSample* BestClockSample(const Connection& connection);
    // Turns a message's time stamp, if it has one, from the sender's clock into this peer's.
    static void ShiftIncomingTimestamp(const Connection& connection, std::vector<uint8_t>& message);
    void RunTimers(uint64_t now);
    void SendAttemptStep(Attempt& attempt, uint64_t now);
    void SendRaw(const uint8_t* data, size_t size, const SystemAddress& to);
    // Hands a datagram to the socket (through the test filter), past the simulator.
    void Transmit(const uint8_t* data, size_t size, const SystemAddress& to);
    void ReleaseDelayed(uint64_t now);
    Connection MakeConnection(const SystemAddress& address, uint64_t guid) const;
    void Deliver(Connection& connection, const uint8_t* bytes, size_t count);
    void Notify(uint8_t id, const SystemAddress& from, const RakNetGUID& guid);
    void MakeServerNonce(const SystemAddress& from, const uint8_t* clientNonce, uint8_t* out) const;
    Connection* FindConnection(const SystemAddress& address);
    const Connection* FindConnection(const SystemAddress& address) const;
    Attempt* FindAttempt(const SystemAddress& address);
    void DropConnection(const SystemAddress& address, uint8_t notification);
    static void WipeText(std::string& text);

    std::unique_ptr<UdpSocket> m_UdpSocket;
    // The socket's descriptor while it is open, else -1.
    int m_Socket = -1;
    unsigned short m_MaxIncoming = 0;
    unsigned short m_MaxConnections = 0;
    std::string m_IncomingPassword;
    RakNetGUID m_Guid;
    SystemAddress m_ExternalAddress;
    uint8_t m_ServerKey[32] = {};
    std::vector<Connection> m_Connections;
    std::vector<Attempt> m_Attempts;
    std::deque<SystemAddress> m_Pinged;
    std::deque<Packet*> m_Inbox;
    std::map<std::string, RPCHandler> m_RPCs;
    RPCHandler m_DefaultRPC;
    unsigned m_InitialResendMs = 100;
    unsigned m_LostMs = 10000;
    size_t m_MaxEarlyBytes = size_t(4) << 20;
    bool m_OccasionalPing = false;
    unsigned m_OccasionalPingMs = 5000;
    int64_t m_ClockOffsetMs = 0;
    SendFilter m_SendFilter;
    uint64_t m_Dropped = 0;
    unsigned m_SendPassDepth = 0;
    uint64_t m_SendPassTime = 0;
    std::vector<uint8_t> m_ReceiveBuffer;
    std::vector<MessageRecord> m_Records;
    NetworkSimulator m_Simulator;
    std::mt19937_64 m_SimulatorRandom{std::random_device{}()};
    double m_LinkFreeAtMs = 0;
    std::multimap<uint64_t, Delayed> m_Delayed;
    size_t m_DelayedBytes = 0;
};
