/*
 * Runs a connection protocol over one non-blocking UDP socket, with no thread of its own. Receive
 * drives it through Pump, which reads datagrams, runs the timers and leaves finished packets in
 * m_Inbox. A connection starts with a handshake of request, challenge, proof and acceptance, in
 * which the password itself is not sent. After that, messages travel as records packed into
 * datagrams, with acknowledgement, resending and ordering kept per connection. Startup must
 * succeed before anything can be sent, and without regular pumping nothing is acknowledged, resent
 * or timed out.
 */
#include "Kits/RakNet/RakPeer.h"

#include "Kits/RakNet/PluginInterface.h"
#include "Runtime/LegacyNetwork/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
// Datagram kinds of the peer's own wire form; each datagram starts with kPeerMagic and its kind.
enum PeerDatagram : uint8_t
{
    kPeerRequest = 1,    // guid u64, client nonce [16]
    kPeerChallenge = 2,  // client nonce [16], server nonce [16]
    kPeerProof = 3,      // guid u64, client nonce [16], server nonce [16], mac [32]
    kPeerAccepted = 4,   // server guid u64, the client's address u32 (as stored) and port u16
    kPeerRefused = 5,    // reason u8 (a notification identifier)
    kPeerMessages = 6,   // records up to the end of the datagram (see MessageRecord):
                         //   type u8, sequence u32, then for a message its length u16 and its bytes,
                         //   for an acknowledgement the count u16 of sequence numbers it covers
    kPeerDisconnect = 8, // nothing
    kPeerKeepAlive = 9,  // nothing
    kPeerPing = 10,      // sender's time u64
    kPeerPong = 11,      // the pinger's time u64, echoed
    kPeerClockPing = 13, // the sender's clock u64 (connected peers only)
    kPeerClockPong = 14, // the ping's clock u64 (echoed), then the answerer's clock u64
};
const uint8_t kPeerMagic = 0xA7;
// MakeServerNonce also cuts its 32-byte HMAC down to this many bytes.
const size_t kNonceSize = 16;
const size_t kMacSize = 32;
const size_t kHeaderSize = 2;
const size_t kRequestSize = kHeaderSize + 8 + kNonceSize;
const size_t kChallengeSize = kHeaderSize + 2 * kNonceSize;
// The handlers index into the body without further checks, so a handshake datagram must have
// exactly its size: for the proof 2 + 8 + 2 * 16 + 32 = 74 bytes.
const size_t kProofSize = kHeaderSize + 8 + 2 * kNonceSize + kMacSize;
const size_t kAcceptedSize = kHeaderSize + 8 + 4 + 2;
const size_t kRefusedSize = kHeaderSize + 1;
// Type, sequence, then a length or a count. A 100-byte message alone in its datagram takes 2 + 7 +
// 100 = 109 bytes.
const size_t kRecordHeaderSize = 1 + 4 + 2;
const size_t kPingSize = kHeaderSize + 8;
const size_t kClockPingSize = kHeaderSize + 8;
const size_t kClockPongSize = kHeaderSize + 16;
// A clock ping that was not answered is sent again after this long, until one is.
const uint64_t kClockRetryMs = 250;
// More than a UDP datagram over IPv4 can carry, so the receive buffer does not cut one short.
const size_t kDatagramLimit = 65536;
// Granted afresh when the challenge arrives, so a handshake may send twelve requests and then
// twelve proofs. RunTimers also stops its quick clock pings at this count.
const int kConnectTries = 12;
// Sequence numbers further ahead than this are dropped unacknowledged: the sender resends them
// once the gap has been filled, and no peer can make this side hold back more than this many.
const uint32_t kReceiveWindow = 4096;
const uint64_t kMaxResendDelayMs = 1000;
// Counted per connection in RunTimers. The check comes before the addition, so the message that
// crosses the limit still goes out.
const size_t kResendBytesPerPump = 64 * 1024;
const uint64_t kKeepAliveMs = 1000;
// sizeof includes the terminating zero, so that byte is part of what both sides hash.
const char kProofLabel[] = "peer-connect-v1";

// Integers go out most significant byte first whatever the host's order: 0x1234 becomes 0x12,
// 0x34. The IPv4 addresses in the handshake are the exception; they are copied as stored, being in
// network order already. Callers provide the space.
void PutU16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}
void PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (24 - 8 * i));
}
void PutU64(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (56 - 8 * i));
}
uint16_t GetU16(const uint8_t* in)
{
    return uint16_t((in[0] << 8) | in[1]);
}
uint32_t GetU32(const uint8_t* in)
{
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
}
uint64_t GetU64(const uint8_t* in)
{
    return (uint64_t(GetU32(in)) << 32) | GetU32(in + 4);
}

// The unspecified address (0.0.0.0, what an endpoint that could not be resolved holds) names no
// peer: the system would deliver to this machine instead of failing.
bool ParseAddress(const char* host, unsigned short port, SystemAddress& out)
{
    out.SetBinaryAddress(host);
    // Stored after the text is parsed, so the caller's port wins: "host:7000" with port 9000 gives
    // 9000.
    out.port = port;
    return out.binaryAddress != UNASSIGNED_SYSTEM_ADDRESS.binaryAddress && out.binaryAddress != 0 && port != 0;
}

sockaddr_in ToSockaddr(const SystemAddress& address)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    // Only the port needs swapping; binaryAddress is held in network order.
    out.sin_addr.s_addr = address.binaryAddress;
    out.sin_port = htons(address.port);
    return out;
}

// Computes the HMAC-SHA-256, keyed with the password, of the label, both nonces and the client's
// GUID: 16 + 16 + 16 + 8 = 56 bytes. A proof made for one challenge or GUID therefore does not
// match another. Client and server must build the same bytes, so a change here has to reach both
// ends. out needs room for 32 bytes.
void Proof(const std::string& password, const uint8_t* clientNonce, const uint8_t* serverNonce, uint64_t guid,
           uint8_t* out)
{
    uint8_t message[sizeof(kProofLabel) + 2 * kNonceSize + 8];
    memcpy(message, kProofLabel, sizeof(kProofLabel));
    memcpy(message + sizeof(kProofLabel), clientNonce, kNonceSize);
    memcpy(message + sizeof(kProofLabel) + kNonceSize, serverNonce, kNonceSize);
    PutU64(message + sizeof(kProofLabel) + 2 * kNonceSize, guid);
    // Gives HMAC a valid pointer for an empty password; the key length is then 0, so this byte
    // does not enter the result.
    static const uint8_t kNoKey = 0;
    unsigned length = 0;
    HMAC(EVP_sha256(), password.empty() ? static_cast<const void*>(&kNoKey) : password.data(), int(password.size()),
         message, sizeof(message), out, &length);
}
// The notifications this peer makes itself (Notify, DropConnection): a remote peer's message that
// begins with one would be taken for a connection event of ours, so none is handed out.
bool IsOwnNotification(uint8_t first)
{
    // An identifier newly given to Notify must be added here too, or a remote peer could raise
    // that event with the first byte of a message.
    switch (first)
    {
    case ID_CONNECTION_REQUEST_ACCEPTED:
    case ID_CONNECTION_ATTEMPT_FAILED:
    case ID_ALREADY_CONNECTED:
    case ID_NEW_INCOMING_CONNECTION:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
    case ID_RSA_PUBLIC_KEY_MISMATCH:
    case ID_CONNECTION_BANNED:
    case ID_INVALID_PASSWORD:
    case ID_MODIFIED_PACKET:
    case ID_PONG:
        return true;
    default:
        return false;
    }
}
} // namespace

// Milliseconds since the first call in this process. The clock is steady, so setting the system
// time moves no timer. The clock exchange between peers reads GetLocalTime instead.
uint64_t GetRakTime()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return uint64_t(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

RakPeer::RakPeer() : m_ReceiveBuffer(kDatagramLimit)
{
    // Stays 0 until Startup draws an identifier.
    m_Guid.g = 0;
}

RakPeer::~RakPeer()
{
    // A timeout of 0 sends no goodbye, so the other peers notice through their own timeouts.
    Shutdown(0);
    WipeText(m_IncomingPassword);
}

// Overwrites the whole capacity, because a longer earlier value may have left characters behind
// the current end. OPENSSL_cleanse is used since a compiler may drop a plain memset of memory that
// is not read again.
void RakPeer::WipeText(std::string& text)
{
    if (text.capacity() != 0)
        OPENSSL_cleanse(text.data(), text.capacity());
    text.clear();
}

// An earlier session is shut down first, so a failed start leaves the peer stopped and not on its
// old socket. The new socket belongs to a local variable until the last step that can fail has
// passed; an early return destroys it and m_Socket stays -1.
bool RakPeer::Startup(unsigned short maxConnections, unsigned short port)
{
    Shutdown(0);
    // Open binds to any IPv4 address and makes the socket non-blocking.
    auto socket = std::make_unique<UdpSocket>(false);
    if (!socket->Open(nullptr, port))
        return false;
    // A child the game starts must not inherit the peer's port.
    fcntl(socket->GetDescriptor(), F_SETFD, FD_CLOEXEC);
    uint64_t guid = 0;
    // The server key is drawn anew for each start, so a proof built on an earlier session's
    // challenge no longer matches.
    if (RAND_bytes(reinterpret_cast<uint8_t*>(&guid), sizeof(guid)) != 1 ||
        RAND_bytes(m_ServerKey, sizeof(m_ServerKey)) != 1)
        return false;
    // 0 and all ones read as "no GUID" to the layer above.
    m_Guid.g = guid == 0 || guid == ~uint64_t(0) ? 1 : guid;
    m_Guid.systemIndex = 0;
    // From here m_Socket >= 0 is the test for a running peer. It is only a copy of the descriptor:
    // m_UdpSocket owns the socket, and both must be reset together.
    m_Socket = socket->GetDescriptor();
    m_UdpSocket = std::move(socket);
    m_MaxConnections = maxConnections;
    return true;
}

// May be called repeatedly or before Startup. The timeout is not waited for; a value other than 0
// only means that pending records and a goodbye to each connection are sent before the socket
// goes.
void RakPeer::Shutdown(unsigned timeoutMs)
{
    if (m_Socket >= 0 && timeoutMs != 0)
    {
        // Must precede the goodbyes, or the other side would drop the connection before reading
        // the last messages.
        FlushAllPending();
        const uint8_t bye[kHeaderSize] = {kPeerMagic, kPeerDisconnect};
        // Transmit goes past the simulator, whose delayed datagrams are discarded below without
        // being sent.
        for (const Connection& connection : m_Connections)
            Transmit(bye, sizeof(bye), connection.address);
    }
    m_UdpSocket.reset();
    m_Delayed.clear();
    m_DelayedBytes = 0;
    m_LinkFreeAtMs = 0;
    m_Socket = -1;
    m_Connections.clear();
    for (Attempt& attempt : m_Attempts)
        WipeText(attempt.password);
    m_Attempts.clear();
    m_Pinged.clear();
    // Packets still queued belong to the peer. Those that Receive has handed out belong to the
    // caller and are not touched.
    for (Packet* packet : m_Inbox)
        delete packet;
    m_Inbox.clear();
    m_ExternalAddress = UNASSIGNED_SYSTEM_ADDRESS;
    OPENSSL_cleanse(m_ServerKey, sizeof(m_ServerKey));
}

void RakPeer::SetIncomingPassword(const char* password, size_t length)
{
    // Null or a zero length sets an empty password. It is not a wildcard: HandleProof still
    // compares the client's proof with one made from it.
    WipeText(m_IncomingPassword);
    if (password != nullptr && length != 0)
        m_IncomingPassword.assign(password, length);
}

void RakPeer::SetTimeouts(unsigned initialResendMs, unsigned lostMs)
{
    m_InitialResendMs = std::max(1u, initialResendMs);
    // At least 1, because with 0 the test now - lastHeard >= m_LostMs would hold at once and
    // RunTimers would drop every connection.
    m_LostMs = std::max(1u, lostMs);
}

// Address and port together are the key, so two peers behind one router are told apart by their
// ports. The pointer leads into m_Connections and must not be used after a connection has been
// added or removed.
RakPeer::Connection* RakPeer::FindConnection(const SystemAddress& address)
{
    for (Connection& connection : m_Connections)
        if (connection.address == address)
            return &connection;
    return nullptr;
}

const RakPeer::Connection* RakPeer::FindConnection(const SystemAddress& address) const
{
    for (const Connection& connection : m_Connections)
        if (connection.address == address)
            return &connection;
    return nullptr;
}

RakPeer::Attempt* RakPeer::FindAttempt(const SystemAddress& address)
{
    for (Attempt& attempt : m_Attempts)
        if (attempt.address == address)
            return &attempt;
    return nullptr;
}

// An attempt still in its handshake does not count as connected.
bool RakPeer::IsConnected(const SystemAddress& target) const
{
    return FindConnection(target) != nullptr;
}

// The unassigned address stands for this peer itself. An address without a connection gives a
// default GUID, whose g is all ones.
RakNetGUID RakPeer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    if (address == UNASSIGNED_SYSTEM_ADDRESS)
        return m_Guid;
    const Connection* connection = FindConnection(address);
    return connection != nullptr ? connection->guid : RakNetGUID();
}

int RakPeer::GetLastPing(const SystemAddress& address) const
{
    const Connection* connection = FindConnection(address);
    return connection != nullptr ? connection->lastPing : -1;
}

SystemAddress RakPeer::GetInternalID() const
{
    sockaddr_storage bound;
    socklen_t length;
    if (m_Socket < 0 || !m_UdpSocket || !m_UdpSocket->GetLocalAddress(bound, length))
        return UNASSIGNED_SYSTEM_ADDRESS;
    const sockaddr_in& local = reinterpret_cast<const sockaddr_in&>(bound);
    // A socket bound to all interfaces reports the any-address, which names no host to connect to,
    // so the loopback address takes its place beside the real port.
    const uint32_t address =
        local.sin_addr.s_addr == htonl(INADDR_ANY) ? htonl(INADDR_LOOPBACK) : local.sin_addr.s_addr;
    return SystemAddress(address, ntohs(local.sin_port));
}

// True means only that an attempt has begun; its outcome arrives later as a notification packet.
// An address that already has an attempt or a connection is refused, so there is at most one
// attempt per address, which HandleAttemptAnswer relies on.
bool RakPeer::Connect(const char* host, unsigned short port, const char* password, size_t passwordLength)
{
    SystemAddress target;
    if (m_Socket < 0 || !ParseAddress(host, port, target) || FindConnection(target) != nullptr ||
        FindAttempt(target) != nullptr || m_Connections.size() >= m_MaxConnections)
        return false;
    Attempt attempt;
    attempt.address = target;
    // The challenge must echo this nonce, which ties it to this attempt and not to an earlier one.
    if (RAND_bytes(attempt.clientNonce, kNonceSize) != 1)
        return false;
    if (password != nullptr && passwordLength != 0)
        attempt.password.assign(password, passwordLength);
    attempt.triesLeft = kConnectTries;
    m_Attempts.push_back(std::move(attempt));
    SendAttemptStep(m_Attempts.back(), GetRakTime());
    return true;
}

// Sends the request until a challenge has come, and the proof from then on; RunTimers calls it
// again whenever nextTry has passed. With an initial resend delay of 100 ms the tries are 500 ms
// apart, so twelve unanswered requests end the attempt after about 6000 ms.
void RakPeer::SendAttemptStep(Attempt& attempt, uint64_t now)
{
    --attempt.triesLeft;
    attempt.nextTry = now + 5 * uint64_t(m_InitialResendMs);
    if (!attempt.challenged)
    {
        uint8_t request[kRequestSize] = {kPeerMagic, kPeerRequest};
        PutU64(request + kHeaderSize, m_Guid.g);
        memcpy(request + kHeaderSize + 8, attempt.clientNonce, kNonceSize);
        SendRaw(request, sizeof(request), attempt.address);
        return;
    }
    uint8_t proof[kProofSize] = {kPeerMagic, kPeerProof};
    uint8_t* at = proof + kHeaderSize;
    PutU64(at, m_Guid.g);
    memcpy(at + 8, attempt.clientNonce, kNonceSize);
    memcpy(at + 8 + kNonceSize, attempt.serverNonce, kNonceSize);
    Proof(attempt.password, attempt.clientNonce, attempt.serverNonce, m_Guid.g, at + 8 + 2 * kNonceSize);
    SendRaw(proof, sizeof(proof), attempt.address);
}

// Queues no notification, since the caller asked for the close. Reliable messages not yet
// acknowledged are given up with the connection. Without notify, the other side notices only
// through its own timeout.
void RakPeer::CloseConnection(const SystemAddress& target, bool notify)
{
    Connection* connection = FindConnection(target);
    if (connection == nullptr)
        return;
    // What was sent before the close leaves before it, as it would outside a send pass.
    FlushPending(*connection);
    if (notify)
    {
        const uint8_t bye[kHeaderSize] = {kPeerMagic, kPeerDisconnect};
        SendRaw(bye, sizeof(bye), target);
    }
    m_Connections.erase(std::remove_if(m_Connections.begin(), m_Connections.end(),
                                       [&target](const Connection& c) { return c.address == target; }),
                        m_Connections.end());
}

// Queues one message for each chosen connection and returns whether there was one; that says
// nothing about arrival. A reliable message is kept in unacknowledged until the other side
// confirms it, while an UNRELIABLE_SEQUENCED one is written once and not kept. Outside a send pass
// it leaves at once.
bool RakPeer::Send(const uint8_t* data, size_t length, const SystemAddress& target, bool broadcast,
                   PacketReliability reliability)
{
    if (m_Socket < 0 || data == nullptr || length == 0 || length > kMaxMessageSize)
        return false;
    bool sent = false;
    const uint64_t now = m_SendPassDepth != 0 ? m_SendPassTime : GetRakTime();
    for (Connection& connection : m_Connections)
    {
        // With broadcast, target is the one connection left out, such as the origin of a message
        // being relayed.
        if (broadcast ? connection.address == target : connection.address != target)
            continue;
        ++connection.statistics.messagesSent;
        connection.lastSent = now;
        sent = true;
        if (reliability == UNRELIABLE_SEQUENCED)
        {
            QueueRecord(connection, MessageRecord::kUnreliable, connection.nextUnreliableSequence++, data, length);
            continue;
        }
        ++connection.statistics.reliableMessagesSent;
        const uint32_t sequence = connection.nextSendSequence++;
        // Element i of the deque carries the sequence firstUnacknowledged + i. HandleAck and
        // RunTimers compute positions from that, so messages must be appended without gaps.
        if (connection.unacknowledged.empty())
            connection.firstUnacknowledged = sequence;
        Outgoing& outgoing = connection.unacknowledged.emplace_back();
        ++connection.unacknowledgedCount;
        if (!connection.spareMessages.empty())
        {
            // Takes over a buffer that Acknowledge put aside, which saves an allocation for most
            // small messages.
            outgoing.message.swap(connection.spareMessages.back());
            connection.spareMessages.pop_back();
        }
        outgoing.message.assign(data, data + length);
        outgoing.firstSent = outgoing.lastSent = now;
        outgoing.delay = std::max<uint64_t>(connection.resendDelay, m_InitialResendMs);
        QueueRecord(connection, MessageRecord::kReliable, sequence, data, length);
    }
    return sent;
}

// Passes may nest: the outermost one reads the clock, and its end flushes. In between, records
// gather in each connection's pending buffer, so many small messages share a few datagrams.
void RakPeer::BeginSendPass()
{
    if (m_SendPassDepth++ == 0)
        m_SendPassTime = GetRakTime();
}

void RakPeer::EndSendPass()
{
    // The depth test makes a surplus call harmless, where a bare decrement would take the counter
    // below zero.
    if (m_SendPassDepth != 0 && --m_SendPassDepth == 0)
        FlushAllPending();
}

// Makes room for one record and returns its offset in pending. Records already waiting are sent
// first if the new one would not fit beside them; one larger than kPackedDatagramSize then travels
// alone in a bigger datagram. The result is an offset and not a pointer because the buffer may
// move when it grows.
size_t RakPeer::AppendRecordSpace(Connection& connection, size_t recordSize)
{
    std::vector<uint8_t>& pending = connection.pending;
    if (pending.size() + recordSize > kPackedDatagramSize)
        FlushPending(connection);
    if (pending.empty())
    {
        pending.reserve(kPackedDatagramSize);
        pending.push_back(kPeerMagic);
        pending.push_back(kPeerMessages);
    }
    const size_t at = pending.size();
    pending.resize(at + recordSize);
    return at;
}

void RakPeer::QueueRecord(Connection& connection, MessageRecord::Type type, uint32_t sequence, const uint8_t* message,
                          size_t length)
{
    const size_t at = AppendRecordSpace(connection, kRecordHeaderSize + length);
    uint8_t* record = connection.pending.data() + at;
    record[0] = type;
    PutU32(record + 1, sequence);
    PutU16(record + 5, uint16_t(length));
    memcpy(record + kRecordHeaderSize, message, length);
    // pendingAck may only name the last record. A message now stands there, so the next
    // acknowledgement opens a record of its own.
    connection.pendingAck = kNoPendingAck;
    if (m_SendPassDepth == 0)
        FlushPending(connection);
}

// Merges consecutive acknowledgements. If 7, 8 and 9 arrive within one pass, they become a single
// record with sequence 7 and count 3; a following 11 starts a second record.
void RakPeer::QueueAck(Connection& connection, uint32_t sequence)
{
    std::vector<uint8_t>& pending = connection.pending;
    // The run the last record acknowledges grows while the numbers follow on.
    if (connection.pendingAck != kNoPendingAck)
    {
        uint8_t* record = pending.data() + connection.pendingAck;
        const uint16_t count = GetU16(record + 5);
        // 0xFFFF is the most the count can hold. One more would wrap to 0, which
        // ReadMessageRecords rejects.
        if (count != 0xFFFF && GetU32(record + 1) + count == sequence)
            return PutU16(record + 5, uint16_t(count + 1));
    }
    const size_t at = AppendRecordSpace(connection, kRecordHeaderSize);
    pending[at] = MessageRecord::kAcknowledgement;
    PutU32(pending.data() + at + 1, sequence);
    PutU16(pending.data() + at + 5, 1);
    // Set only after AppendRecordSpace, because a flush in there resets it.
    connection.pendingAck = at;
    if (m_SendPassDepth == 0)
        FlushPending(connection);
}

void RakPeer::FlushPending(Connection& connection)
{
    // Reset on each path, since the offset points into the buffer that is emptied below.
    connection.pendingAck = kNoPendingAck;
    if (connection.pending.size() <= kHeaderSize)
        return connection.pending.clear();
    SendRaw(connection.pending.data(), connection.pending.size(), connection.address);
    connection.pending.clear();
}

void RakPeer::FlushAllPending()
{
    for (Connection& connection : m_Connections)
        FlushPending(connection);
}

// Splits a datagram into records, or rejects it whole: after any bad length, type or zero value,
// out is empty, so no part of a damaged datagram is acted on. The records point into the datagram
// and must be used before the receive buffer is filled again.
bool RakPeer::ReadMessageRecords(const uint8_t* datagram, size_t size, std::vector<MessageRecord>& out)
{
    out.clear();
    if (datagram == nullptr || size <= kHeaderSize || datagram[0] != kPeerMagic || datagram[1] != kPeerMessages)
        return false;
    // Every record must fit in what is left, and the last must end with the datagram.
    for (size_t at = kHeaderSize; at < size;)
    {
        if (size - at < kRecordHeaderSize)
            return out.clear(), false;
        MessageRecord record;
        const uint8_t type = datagram[at];
        record.sequence = GetU32(datagram + at + 1);
        const uint16_t value = GetU16(datagram + at + 5);
        at += kRecordHeaderSize;
        // An empty message and an acknowledgement of nothing are both invalid. Deliver and
        // HandleUnreliable read message[0] without a check and depend on this.
        if (value == 0)
            return out.clear(), false;
        if (type == MessageRecord::kAcknowledgement)
        {
            record.type = MessageRecord::kAcknowledgement;
            record.count = value;
        }
        else if (type == MessageRecord::kReliable || type == MessageRecord::kUnreliable)
        {
            if (value > size - at)
                return out.clear(), false;
            record.type = MessageRecord::Type(type);
            record.message = datagram + at;
            record.length = value;
            at += value;
        }
        else
            return out.clear(), false;
        out.push_back(record);
    }
    return true;
}

// Needs no connection, and true does not mean that anyone answered. The address is remembered so
// that HandleDatagram accepts the pong. Only the latest kPingedKept addresses are held, and a pong
// from one pushed out is dropped.
bool RakPeer::Ping(const char* host, unsigned short port)
{
    SystemAddress target;
    if (m_Socket < 0 || !ParseAddress(host, port, target))
        return false;
    uint8_t ping[kPingSize] = {kPeerMagic, kPeerPing};
    PutU64(ping + kHeaderSize, GetRakTime());
    SendRaw(ping, sizeof(ping), target);
    if (std::find(m_Pinged.begin(), m_Pinged.end(), target) == m_Pinged.end())
    {
        if (m_Pinged.size() == kPingedKept)
            m_Pinged.pop_front();
        m_Pinged.push_back(target);
    }
    return true;
}

// The way out for all datagrams except Shutdown's goodbyes. They go straight to the socket unless
// the simulator is active or delayed datagrams remain; then they enter m_Delayed under their
// arrival time. The statistics count a datagram as sent even if the simulator loses it.
void RakPeer::SendRaw(const uint8_t* data, size_t size, const SystemAddress& to)
{
    if (m_Socket < 0)
        return;
    Connection* connection = FindConnection(to);
    if (connection != nullptr)
    {
        ++connection->statistics.datagramsSent;
        connection->statistics.bytesSent += size;
    }
    if (!IsNetworkSimulatorActive() && m_Delayed.empty())
        return Transmit(data, size, to);
    const uint64_t now = GetRakTime();
    const bool lost = m_Simulator.lossFraction > 0 &&
                      std::uniform_real_distribution<double>(0.0, 1.0)(m_SimulatorRandom) < m_Simulator.lossFraction;
    // A full queue counts as loss too, so a very slow simulated link cannot use memory without
    // limit.
    if (lost || m_DelayedBytes + size > kMaxSimulatedBytes)
    {
        if (connection != nullptr)
            ++connection->statistics.datagramsLostBySimulator;
        return;
    }
    // The link sends one datagram after another at its rate; each then travels the extra time.
    double leavesAtMs = double(now);
    if (m_Simulator.maxSendBPS > 0)
    {
        // Adds the time the datagram occupies the link: 1000 bytes at 80000 bits per second take
        // 100 ms. Taking the later of the two times first keeps an idle link from saving up
        // capacity.
        m_LinkFreeAtMs = std::max(m_LinkFreeAtMs, double(now)) + double(size) * 8.0 * 1000.0 / m_Simulator.maxSendBPS;
        leavesAtMs = m_LinkFreeAtMs;
    }
    uint64_t travel = m_Simulator.minExtraPingMs;
    // The extra time is drawn per datagram, so a later one can overtake an earlier one, which the
    // sequence numbers then have to sort out.
    if (m_Simulator.extraPingVarianceMs != 0)
        travel += std::uniform_int_distribution<unsigned>(0, m_Simulator.extraPingVarianceMs)(m_SimulatorRandom);
    const uint64_t arrives = uint64_t(std::ceil(leavesAtMs)) + travel;
    m_Delayed.emplace(arrives, Delayed{to, std::vector<uint8_t>(data, data + size)});
    m_DelayedBytes += size;
    // A datagram that is due already leaves now and does not wait for the next pump.
    ReleaseDelayed(now);
}

void RakPeer::ReleaseDelayed(uint64_t now)
{
    while (!m_Delayed.empty() && m_Delayed.begin()->first <= now)
    {
        // Moved out before the erase, which destroys the stored element.
        const Delayed delayed = std::move(m_Delayed.begin()->second);
        m_Delayed.erase(m_Delayed.begin());
        m_DelayedBytes -= delayed.datagram.size();
        Transmit(delayed.datagram.data(), delayed.datagram.size(), delayed.to);
    }
}

// A rate that is not finite or not above 0 means no limit, and each extra time is capped at one
// minute.
void RakPeer::ApplyNetworkSimulator(double maxSendBPS, unsigned minExtraPingMs, unsigned extraPingVarianceMs)
{
    m_Simulator.maxSendBPS = std::isfinite(maxSendBPS) && maxSendBPS > 0 ? maxSendBPS : 0;
    m_Simulator.minExtraPingMs = std::min(minExtraPingMs, 60000u);
    m_Simulator.extraPingVarianceMs = std::min(extraPingVarianceMs, 60000u);
}

void RakPeer::SetSimulatedLoss(double fraction)
{
    // A fraction that is not finite turns the loss off; 1.5 is taken as 1, which loses every
    // datagram.
    m_Simulator.lossFraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
}

bool RakPeer::IsNetworkSimulatorActive() const
{
    return m_Simulator.maxSendBPS > 0 || m_Simulator.minExtraPingMs != 0 || m_Simulator.extraPingVarianceMs != 0 ||
           m_Simulator.lossFraction > 0;
}

void RakPeer::Transmit(const uint8_t* data, size_t size, const SystemAddress& to)
{
    if (m_Socket < 0)
        return;
    const sockaddr_in address = ToSockaddr(to);
    if (!m_SendFilter)
    {
        // The result is not looked at: a reliable message that did not get out is covered by the
        // resend timer like one lost on the way.
        m_UdpSocket->Send(data, size, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        return;
    }
    std::vector<uint8_t> datagram(data, data + size);
    // The filter works on a copy that it may change, and returns how often to send it: 0 drops the
    // datagram, 2 duplicates it.
    const int copies = m_SendFilter(datagram);
    for (int i = 0; i < copies; ++i)
        m_UdpSocket->Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&address),
                          sizeof(address));
}

// Queues a packet whose only byte is the event identifier. It shares the inbox with ordinary
// messages, so the caller sees events and messages in the order they happened.
void RakPeer::Notify(uint8_t id, const SystemAddress& from, const RakNetGUID& guid)
{
    Packet* packet = new Packet;
    packet->systemAddress = from;
    packet->guid = guid;
    packet->data.assign(1, id);
    m_Inbox.push_back(packet);
}

// Pumps, then hands out at most one packet, so the caller repeats the call until it gets null. The
// packet then belongs to the caller, who gives it back through DeallocatePacket.
Packet* RakPeer::Receive()
{
    Pump();
    if (m_Inbox.empty())
        return nullptr;
    Packet* packet = m_Inbox.front();
    m_Inbox.pop_front();
    return packet;
}

void RakPeer::DeallocatePacket(Packet* packet)
{
    delete packet;
}

// Only waits. Nothing is read and no timer runs meanwhile, so a long timeout holds up resends and
// keep-alives.
bool RakPeer::WaitForDatagram(int timeoutMs) const
{
    if (m_Socket < 0 || !m_UdpSocket)
        return false;
    return m_UdpSocket->WaitForReadable(timeoutMs);
}

void RakPeer::Pump()
{
    if (m_Socket < 0)
        return;
    // Acknowledgements and resends pack as a send pass's messages do.
    BeginSendPass();
    ReleaseDelayed(GetRakTime());
    // Reading comes before the timers, so that acknowledgements and signs of life already waiting
    // in the socket count before RunTimers decides what to resend or give up.
    ReadDatagrams();
    // The clock is read again because reading sets lastHeard. With an older value, the unsigned
    // now - lastHeard would wrap to a huge age and the connection would be dropped.
    RunTimers(GetRakTime());
    EndSendPass();
}

void RakPeer::ReadDatagrams()
{
    // A bounded number per pump, so a flood cannot keep the caller here.
    for (int i = 0; i < 4096 && m_Socket >= 0; ++i)
    {
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const int size = m_UdpSocket->Recv(m_ReceiveBuffer.data(), m_ReceiveBuffer.size(),
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A negative result ends the loop. A size of 0 is passed on, and HandleDatagram drops it
        // as too short.
        if (size < 0)
            return;
        if (fromLength != sizeof(from) || from.sin_family != AF_INET)
        {
            ++m_Dropped;
            continue;
        }
        HandleDatagram(m_ReceiveBuffer.data(), size_t(size), SystemAddress(from.sin_addr.s_addr, ntohs(from.sin_port)));
    }
}

// Dispatches on the kind byte. A handled datagram returns from its case; whatever falls out of the
// switch is counted in m_Dropped. Requests, proofs and pings are taken from any address, handshake
// answers only where an attempt is running, and the remaining kinds only from a connected peer.
void RakPeer::HandleDatagram(const uint8_t* data, size_t size, const SystemAddress& from)
{
    if (size < kHeaderSize || data[0] != kPeerMagic)
    {
        ++m_Dropped;
        return;
    }
    const uint8_t kind = data[1];
    const uint8_t* body = data + kHeaderSize;
    const uint64_t now = GetRakTime();
    switch (kind)
    {
    case kPeerRequest:
        // With m_MaxIncoming at 0 the peer takes no clients, and requests and proofs get no answer
        // at all.
        if (size == kRequestSize && m_MaxIncoming != 0)
            return HandleRequest(body, from);
        break;
    case kPeerProof:
        if (size == kProofSize && m_MaxIncoming != 0)
            return HandleProof(body, from);
        break;
    case kPeerChallenge:
    case kPeerAccepted:
    case kPeerRefused:
        if (FindAttempt(from) != nullptr)
            return HandleAttemptAnswer(kind, body, size, from);
        break;
    case kPeerPing:
        if (size == kPingSize)
        {
            // A peer that takes no clients stays silent, so a ping does not present it as a host
            // that can be joined.
            if (m_MaxIncoming != 0)
            {
                uint8_t pong[kPingSize] = {kPeerMagic, kPeerPong};
                memcpy(pong + kHeaderSize, body, 8);
                SendRaw(pong, sizeof(pong), from);
            }
            return;
        }
        break;
    case kPeerPong:
        // A pong nobody here asked for (a stranger's) would pick the host a ping-connect joins.
        if (size == kPingSize && std::find(m_Pinged.begin(), m_Pinged.end(), from) != m_Pinged.end())
            return Notify(ID_PONG, from, RakNetGUID());
        break;
    default:
    {
        // The kinds below need a connection. lastHeard moves only for a well-formed datagram, so
        // malformed traffic does not keep a connection alive.
        Connection* connection = FindConnection(from);
        if (connection == nullptr)
            break;
        ++connection->statistics.datagramsReceived;
        connection->statistics.bytesReceived += size;
        if (kind == kPeerMessages && ReadMessageRecords(data, size, m_Records))
            return HandleMessages(*connection, now);
        if (kind == kPeerKeepAlive && size == kHeaderSize)
        {
            connection->lastHeard = now;
            return;
        }
        if (kind == kPeerClockPing && size == kClockPingSize)
        {
            connection->lastHeard = now;
            uint8_t pong[kClockPongSize] = {kPeerMagic, kPeerClockPong};
            memcpy(pong + kHeaderSize, body, 8);
            PutU64(pong + kHeaderSize + 8, GetLocalTime());
            SendRaw(pong, sizeof(pong), connection->address);
            connection->lastSent = now;
            return;
        }
        if (kind == kPeerClockPong && size == kClockPongSize)
        {
            connection->lastHeard = now;
            return HandleClockPong(*connection, body);
        }
        // DropConnection erases the connection, so the pointer must not be used afterwards.
        if (kind == kPeerDisconnect && size == kHeaderSize)
            return DropConnection(from, ID_DISCONNECTION_NOTIFICATION);
        break;
    }
    }
    ++m_Dropped;
}

// Derives the challenge from the client's address, port and nonce under m_ServerKey and does not
// store it. HandleProof computes it again, so no memory is held for a client before its proof is
// accepted. A proof sent from a different address or port gives another nonce and fails.
void RakPeer::MakeServerNonce(const SystemAddress& from, const uint8_t* clientNonce, uint8_t* out) const
{
    uint8_t message[4 + 2 + kNonceSize];
    memcpy(message, &from.binaryAddress, 4);
    PutU16(message + 4, from.port);
    memcpy(message + 6, clientNonce, kNonceSize);
    uint8_t mac[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(EVP_sha256(), m_ServerKey, sizeof(m_ServerKey), message, sizeof(message), mac, &length);
    memcpy(out, mac, kNonceSize);
}

void RakPeer::HandleRequest(const uint8_t* body, const SystemAddress& from)
{
    uint8_t challenge[kChallengeSize] = {kPeerMagic, kPeerChallenge};
    // The body starts with the 8-byte GUID, which is skipped here; the GUID that counts is the one
    // in the proof.
    memcpy(challenge + kHeaderSize, body + 8, kNonceSize);
    MakeServerNonce(from, body + 8, challenge + kHeaderSize + kNonceSize);
    SendRaw(challenge, sizeof(challenge), from);
}

// The order of the checks matters. The nonce comes first, then the password, and only then the
// existing connection and the free places, so only a client with the right password is told about
// the latter two.
void RakPeer::HandleProof(const uint8_t* body, const SystemAddress& from)
{
    const uint64_t guid = GetU64(body);
    const uint8_t* clientNonce = body + 8;
    const uint8_t* serverNonce = clientNonce + kNonceSize;
    const uint8_t* mac = serverNonce + kNonceSize;
    uint8_t expectedNonce[kNonceSize];
    MakeServerNonce(from, clientNonce, expectedNonce);
    // A proof for a challenge this peer did not make (a stranger's or a replayed one) is not answered.
    if (CRYPTO_memcmp(expectedNonce, serverNonce, kNonceSize) != 0)
    {
        ++m_Dropped;
        return;
    }
    // The reason starts as a wrong password; the later checks overwrite the byte at index 2.
    uint8_t refused[kRefusedSize] = {kPeerMagic, kPeerRefused, ID_INVALID_PASSWORD};
    uint8_t expectedMac[EVP_MAX_MD_SIZE];
    Proof(m_IncomingPassword, clientNonce, serverNonce, guid, expectedMac);
    // CRYPTO_memcmp takes equally long wherever the bytes differ, so the timing does not show how
    // much of a guess was right.
    if (CRYPTO_memcmp(expectedMac, mac, kMacSize) != 0)
        return SendRaw(refused, sizeof(refused), from);

    uint8_t accepted[kAcceptedSize] = {kPeerMagic, kPeerAccepted};
    PutU64(accepted + kHeaderSize, m_Guid.g);
    // Tells the client which address and port it was seen under; the client keeps them as
    // m_ExternalAddress.
    memcpy(accepted + kHeaderSize + 8, &from.binaryAddress, 4);
    PutU16(accepted + kHeaderSize + 12, from.port);
    if (const Connection* existing = FindConnection(from))
    {
        // The client did not hear the acceptance; a different peer on the same address is refused.
        if (existing->guid.g == guid)
            return SendRaw(accepted, sizeof(accepted), from);
        refused[2] = ID_ALREADY_CONNECTED;
        return SendRaw(refused, sizeof(refused), from);
    }
    // Outgoing connections are in m_Connections as well and so count towards both limits.
    if (m_Connections.size() >= m_MaxIncoming || m_Connections.size() >= m_MaxConnections)
    {
        refused[2] = ID_NO_FREE_INCOMING_CONNECTIONS;
        return SendRaw(refused, sizeof(refused), from);
    }
    m_Connections.push_back(MakeConnection(from, guid));
    SendRaw(accepted, sizeof(accepted), from);
    Notify(ID_NEW_INCOMING_CONNECTION, from, m_Connections.back().guid);
}

void RakPeer::HandleAttemptAnswer(uint8_t kind, const uint8_t* body, size_t size, const SystemAddress& from)
{
    // HandleDatagram calls this only after finding an attempt for the address, so the pointer is
    // not null.
    Attempt& attempt = *FindAttempt(from);
    // Ends the attempt: wipes its password, removes it and queues the outcome. The reference
    // attempt is invalid afterwards, so each use returns directly.
    const auto finish = [this, &from](uint8_t notification, const RakNetGUID& guid)
    {
        for (Attempt& a : m_Attempts)
            if (a.address == from)
                WipeText(a.password);
        m_Attempts.erase(std::remove_if(m_Attempts.begin(), m_Attempts.end(),
                                        [&from](const Attempt& a) { return a.address == from; }),
                         m_Attempts.end());
        Notify(notification, from, guid);
    };
    if (kind == kPeerChallenge && size == kChallengeSize)
    {
        if (memcmp(body, attempt.clientNonce, kNonceSize) != 0)
        {
            ++m_Dropped;
            return;
        }
        memcpy(attempt.serverNonce, body + kNonceSize, kNonceSize);
        // Only the first challenge starts the proof and its own twelve tries. A repeated one just
        // stores its nonce, and the next proof leaves on the timer.
        if (!attempt.challenged)
        {
            attempt.challenged = true;
            attempt.triesLeft = kConnectTries;
            SendAttemptStep(attempt, GetRakTime());
        }
        return;
    }
    // Acceptance and refusal count only after a challenge, because before that no proof has been
    // sent that they could answer.
    if (kind == kPeerAccepted && size == kAcceptedSize && attempt.challenged)
    {
        // Incoming clients may have taken the last place since Connect checked.
        if (m_Connections.size() >= m_MaxConnections)
            return finish(ID_CONNECTION_ATTEMPT_FAILED, RakNetGUID());
        const Connection connection = MakeConnection(from, GetU64(body));
        // Behind address translation this differs from what GetInternalID gives.
        memcpy(&m_ExternalAddress.binaryAddress, body + 8, 4);
        m_ExternalAddress.port = GetU16(body + 12);
        m_Connections.push_back(connection);
        return finish(ID_CONNECTION_REQUEST_ACCEPTED, connection.guid);
    }
    // The reason byte comes from the other side and becomes a notification here, so only the three
    // reasons HandleProof uses are let through.
    if (kind == kPeerRefused && size == kRefusedSize && attempt.challenged &&
        (body[0] == ID_INVALID_PASSWORD || body[0] == ID_NO_FREE_INCOMING_CONNECTIONS ||
         body[0] == ID_ALREADY_CONNECTED))
        return finish(body[0], RakNetGUID());
    ++m_Dropped;
}

// Works through m_Records in datagram order. The handlers it calls neither add nor remove
// connections, and must not, because the reference leads into m_Connections.
void RakPeer::HandleMessages(Connection& connection, uint64_t now)
{
    connection.lastHeard = now;
    for (const MessageRecord& record : m_Records)
    {
        if (record.type == MessageRecord::kReliable)
            HandleData(connection, record.sequence, record.message, record.length);
        else if (record.type == MessageRecord::kUnreliable)
            HandleUnreliable(connection, record.sequence, record.message, record.length);
        else
            HandleAck(connection, record.sequence, record.count, now);
    }
}

// Delivers only what is newer than the last one taken; gaps are accepted and nothing is
// acknowledged. The signed difference copes with wrapping: after 0xFFFFFFFF, sequence 0 is ahead
// by 1 and is taken. The flag is needed because no number can mean "none received yet".
void RakPeer::HandleUnreliable(Connection& connection, uint32_t sequence, const uint8_t* message, size_t length)
{
    // Sequenced: one older than the newest delivered is dropped.
    if (connection.receivedUnreliable && int32_t(sequence - connection.lastUnreliableReceived) <= 0)
        return;
    connection.receivedUnreliable = true;
    connection.lastUnreliableReceived = sequence;
    if (IsOwnNotification(message[0]))
    {
        ++m_Dropped;
        return;
    }
    Packet* packet = new Packet;
    packet->systemAddress = connection.address;
    packet->guid = connection.guid;
    packet->data.assign(message, message + length);
    ShiftIncomingTimestamp(connection, packet->data);
    m_Inbox.push_back(packet);
    ++connection.statistics.messagesReceived;
}

void RakPeer::HandleData(Connection& connection, uint32_t sequence, const uint8_t* message, size_t length)
{
    // Distance from the next expected number, modulo 2^32. With 10 expected, 10 gives 0, 12 gives
    // 2, and 9 gives 0xFFFFFFFF, which is negative as int32_t and so marks an old message.
    const uint32_t ahead = sequence - connection.nextReceiveSequence;
    if (ahead >= kReceiveWindow && int32_t(ahead) >= 0)
    {
        ++m_Dropped;
        return;
    }
    const bool known = int32_t(ahead) < 0 || connection.early.count(sequence) != 0;
    // The message that is due is taken however much is held, since it lets the held ones go. An
    // early one beyond the limit is dropped without acknowledgement, so the sender tries it again.
    if (!known && ahead != 0 && connection.earlyBytes + length > m_MaxEarlyBytes)
    {
        ++m_Dropped;
        return;
    }
    // Duplicates are acknowledged as well: the first acknowledgement may have been lost, and
    // without another the sender would resend until it gave up the connection.
    QueueAck(connection, sequence);
    connection.lastSent = GetRakTime();
    if (known)
        return; // already delivered or already held
    if (ahead != 0)
    {
        connection.early.emplace(sequence, std::vector<uint8_t>(message, message + length));
        connection.earlyBytes += length;
        return;
    }
    Deliver(connection, message, length);
    // Deliver advances nextReceiveSequence, so the lookup is repeated each time. If 5 arrives
    // while 6, 7 and 9 are held, then 5, 6 and 7 are delivered and 9 goes on waiting for 8.
    for (auto next = connection.early.find(connection.nextReceiveSequence); next != connection.early.end();
         next = connection.early.find(connection.nextReceiveSequence))
    {
        Deliver(connection, next->second.data(), next->second.size());
        connection.earlyBytes -= next->second.size();
        connection.early.erase(next);
    }
}

void RakPeer::Deliver(Connection& connection, const uint8_t* bytes, size_t count)
{
    // A forged notification takes its place in the order and goes no further.
    if (IsOwnNotification(bytes[0]))
    {
        // The number must advance here too, or the messages after it would wait for one that is
        // not coming.
        ++connection.nextReceiveSequence;
        ++m_Dropped;
        return;
    }
    Packet* packet = new Packet;
    packet->systemAddress = connection.address;
    packet->guid = connection.guid;
    packet->data.assign(bytes, bytes + count);
    ShiftIncomingTimestamp(connection, packet->data);
    m_Inbox.push_back(packet);
    ++connection.nextReceiveSequence;
    ++connection.statistics.messagesReceived;
}

// Call this before adding the result to m_Connections, because systemIndex is taken from the
// current count: the first connection gets 0.
RakPeer::Connection RakPeer::MakeConnection(const SystemAddress& address, uint64_t guid) const
{
    Connection connection;
    connection.address = address;
    connection.guid.g = guid;
    connection.guid.systemIndex = uint16_t(m_Connections.size());
    // The timeouts run from this moment; left at 0, lastHeard could make a new connection look
    // lost at the next pump.
    connection.lastHeard = connection.lastSent = GetRakTime();
    connection.statistics.connectionStartTime = connection.lastHeard;
    return connection;
}

void RakPeer::HandleAck(Connection& connection, uint32_t first, uint16_t count, uint64_t now)
{
    // Only the part of the run that overlaps the messages still held is visited (sequence numbers
    // wrap, so offsets are taken modulo 2^32).
    std::deque<Outgoing>& held = connection.unacknowledged;
    // With 10 to 14 held, first 12 and count 2 give offset 2 and mark positions 2 and 3. With
    // first 8 and count 4 the offset wraps to 0xFFFFFFFE: two of the numbers lie before the held
    // ones, and the remaining 4 - 2 = 2 mark 10 and 11.
    const uint32_t offset = first - connection.firstUnacknowledged;
    size_t from = 0, to = 0;
    if (offset < held.size())
    {
        from = offset;
        to = std::min<size_t>(held.size(), size_t(offset) + count);
    }
    else if (uint32_t(0) - offset < count)
        to = std::min<size_t>(held.size(), count - (uint32_t(0) - offset));
    for (size_t i = from; i < to; ++i)
        if (!held[i].acknowledged)
            Acknowledge(connection, held[i], now);
    // Only the front may be removed. Acknowledged messages behind an open one stay as
    // placeholders, so that position and sequence keep matching.
    while (!held.empty() && held.front().acknowledged)
    {
        held.pop_front();
        ++connection.firstUnacknowledged;
    }
}

void RakPeer::Acknowledge(Connection& connection, Outgoing& outgoing, uint64_t now)
{
    // Only a message sent once measures the round trip: the acknowledgement of a resent one could
    // answer either copy.
    if (!outgoing.resent)
    {
        connection.lastPing = int(std::min<uint64_t>(now - outgoing.firstSent, 1u << 30));
        // Twice the round trip plus 10 ms: a measured 40 ms gives 90 ms before the bounds are
        // applied.
        connection.resendDelay =
            std::clamp<uint64_t>(2 * uint64_t(connection.lastPing) + 10, m_InitialResendMs, kMaxResendDelayMs);
    }
    outgoing.acknowledged = true;
    // Counted apart from the deque's size, which still includes acknowledged placeholders.
    --connection.unacknowledgedCount;
    // Small buffers are kept for the next messages; a few suffice for a frame's worth in flight.
    if (outgoing.message.capacity() <= kPackedDatagramSize && connection.spareMessages.size() < 1024)
        connection.spareMessages.push_back(std::move(outgoing.message));
    outgoing.message = std::vector<uint8_t>();
}

void RakPeer::SendClockPing(Connection& connection, uint64_t now)
{
    const uint64_t local = GetLocalTime();
    uint8_t ping[kClockPingSize] = {kPeerMagic, kPeerClockPing};
    PutU64(ping + kHeaderSize, local);
    const size_t kept = sizeof(connection.clockPings) / sizeof(connection.clockPings[0]);
    // The array is a ring, so a new ping overwrites the oldest. An answer to the overwritten one
    // then finds no match and is dropped.
    connection.clockPings[connection.clockPingCount++ % kept] = {local, true};
    connection.clockPinged = true;
    connection.lastClockPing = connection.lastSent = now;
    SendRaw(ping, sizeof(ping), connection.address);
}

void RakPeer::HandleClockPong(Connection& connection, const uint8_t* body)
{
    const uint64_t echoed = GetU64(body);
    const uint64_t theirs = GetU64(body + 8);
    // Only the answer to a ping of this side's that is still awaited measures anything (a copy
    // that arrives twice, or one made up, does not). Clocks are read modulo 2^64.
    Connection::ClockPing* ping = nullptr;
    for (Connection::ClockPing& sent : connection.clockPings)
        if (sent.awaited && sent.sentAt == echoed)
            ping = &sent;
    // A made-up echo that lies in the future wraps to a huge round trip and fails the limit below.
    const uint64_t roundTrip = GetLocalTime() - echoed;
    if (ping == nullptr || roundTrip >= m_LostMs)
    {
        ++m_Dropped;
        return;
    }
    ping->awaited = false;
    // A ping sent at 1000, answered with 5030 and back at 1060 has a round trip of 60 and its
    // middle at 1030, so the differential is 5030 - 1030 = 4000.
    Connection::ClockSample& sample = connection.clockSamples[connection.nextClockSample];
    sample.roundTrip = roundTrip;
    // Their clock read at the middle of the round trip, as far as this side can tell.
    sample.differential = theirs - (echoed + roundTrip / 2);
    connection.nextClockSample = (connection.nextClockSample + 1) % kClockSamples;
    connection.clockSampleCount = std::min(connection.clockSampleCount + 1, kClockSamples);
}

// Picks the sample with the shortest round trip, or null when there is none. The true moment of
// the answer can be off from the assumed middle by at most half the round trip, so the shortest is
// the most exact.
const RakPeer::Connection::ClockSample* RakPeer::BestClockSample(const Connection& connection)
{
    const Connection::ClockSample* best = nullptr;
    // Newest first, so that of equal round trips the newest counts.
    for (size_t back = 1; back <= connection.clockSampleCount; ++back)
    {
        // nextClockSample is one past the newest, so back = 1 reads the newest. Adding
        // kClockSamples before the modulo keeps the unsigned subtraction from wrapping.
        const Connection::ClockSample& sample =
            connection.clockSamples[(connection.nextClockSample + kClockSamples - back) % kClockSamples];
        if (best == nullptr || sample.roundTrip < best->roundTrip)
            best = &sample;
    }
    return best;
}

// Gives how far the other clock is ahead of this one. Returns false and leaves both outputs alone
// when there is no connection or no ping has been answered yet.
bool RakPeer::GetClockDifferential(const SystemAddress& address, int64_t& differential, uint64_t* roundTripMs) const
{
    const Connection* connection = FindConnection(address);
    const Connection::ClockSample* best = connection != nullptr ? BestClockSample(*connection) : nullptr;
    if (best == nullptr)
        return false;
    // Read as signed, so a clock that is behind gives a negative number.
    differential = int64_t(best->differential);
    if (roundTripMs != nullptr)
        *roundTripMs = best->roundTrip;
    return true;
}

// Adds amount to the time stamp inside a message, if it has one: right after the identifier for
// ID_TIMESTAMP, or after the flags byte for ID_RPC when bit 0 is set. Other or too short messages
// are left unchanged and give false. The addition wraps, so a caller subtracts by passing 0 minus
// the value.
bool RakPeer::MoveTimestamp(uint8_t* message, size_t size, uint64_t amount)
{
    uint8_t* stamp = nullptr;
    if (message == nullptr || size == 0)
        return false;
    if (message[0] == ID_TIMESTAMP && size >= 1 + 8)
        stamp = message + 1;
    else if (message[0] == ID_RPC && size >= 2 + 8 && (message[1] & 1) != 0)
        stamp = message + 2;
    if (stamp == nullptr)
        return false;
    PutU64(stamp, GetU64(stamp) + amount);
    return true;
}

// Converts the sender's stamp to this side's clock before the caller sees the packet: with a
// differential of 4000, 5030 becomes 1030. Until a clock sample exists, the stamp stays in the
// sender's time.
void RakPeer::ShiftIncomingTimestamp(const Connection& connection, std::vector<uint8_t>& message)
{
    if (const Connection::ClockSample* best = BestClockSample(connection))
        MoveTimestamp(message.data(), message.size(), uint64_t(0) - best->differential);
}

void RakPeer::DropConnection(const SystemAddress& address, uint8_t notification)
{
    const Connection* connection = FindConnection(address);
    if (connection == nullptr)
        return;
    // Copied first, because the erase below destroys the connection and the notification still
    // needs its GUID.
    const RakNetGUID guid = connection->guid;
    m_Connections.erase(std::remove_if(m_Connections.begin(), m_Connections.end(),
                                       [&address](const Connection& c) { return c.address == address; }),
                        m_Connections.end());
    Notify(notification, address, guid);
}

void RakPeer::RunTimers(uint64_t now)
{
    // The index advances only when the attempt stays; after an erase the next one has moved into
    // position i.
    for (size_t i = 0; i < m_Attempts.size();)
    {
        Attempt& attempt = m_Attempts[i];
        if (now < attempt.nextTry)
        {
            ++i;
            continue;
        }
        if (attempt.triesLeft > 0)
        {
            SendAttemptStep(attempt, now);
            ++i;
            continue;
        }
        const SystemAddress address = attempt.address;
        WipeText(attempt.password);
        m_Attempts.erase(m_Attempts.begin() + ptrdiff_t(i));
        Notify(ID_CONNECTION_ATTEMPT_FAILED, address, RakNetGUID());
    }

    // Lost connections are gathered and dropped after the loop, because DropConnection erases from
    // the container the loop walks over.
    std::vector<SystemAddress> lost;
    for (Connection& connection : m_Connections)
    {
        bool isLost = now - connection.lastHeard >= m_LostMs;
        size_t resentBytes = 0;
        for (size_t i = 0; i < connection.unacknowledged.size(); ++i)
        {
            Outgoing& outgoing = connection.unacknowledged[i];
            const uint32_t sequence = connection.firstUnacknowledged + uint32_t(i);
            if (outgoing.acknowledged)
                continue;
            // One reliable message unconfirmed for m_LostMs ends the connection even if the other
            // side is still heard, since later messages cannot be delivered without it.
            if (now - outgoing.firstSent >= m_LostMs)
            {
                isLost = true;
                break;
            }
            // Oldest first, and only so much per pump: a burst of resends would overflow the
            // receiver's socket buffer and be lost again.
            if (now - outgoing.lastSent < outgoing.delay || resentBytes >= kResendBytesPerPump)
                continue;
            const size_t recordSize = kRecordHeaderSize + outgoing.message.size();
            resentBytes += recordSize;
            ++connection.statistics.messagesResent;
            connection.statistics.bytesResent += recordSize;
            // The resend carries its first sequence number, by which the receiver recognises a
            // copy it already has.
            QueueRecord(connection, MessageRecord::kReliable, sequence, outgoing.message.data(),
                        outgoing.message.size());
            outgoing.lastSent = connection.lastSent = now;
            // From 100 ms the delays run 200, 400, 800 and then stay at 1000.
            outgoing.delay = std::min(outgoing.delay * 2, kMaxResendDelayMs);
            outgoing.resent = true;
            // Later messages start from the backed-off delay until a round trip is measured again.
            connection.resendDelay = std::max(connection.resendDelay, outgoing.delay);
        }
        if (isLost)
        {
            lost.push_back(connection.address);
            continue;
        }
        // Until a clock ping is answered it is sent again (a peer that answers none is not asked
        // for ever); then only occasionally, when asked for.
        uint64_t clockInterval = m_OccasionalPing ? m_OccasionalPingMs : 0;
        // A silent peer thus gets twelve pings about 250 ms apart, and further ones only if
        // occasional pings are switched on.
        if (connection.clockSampleCount == 0 && connection.clockPingCount < size_t(kConnectTries))
            clockInterval = kClockRetryMs;
        if (!connection.clockPinged || (clockInterval != 0 && now - connection.lastClockPing >= clockInterval))
            SendClockPing(connection, now);
        // Comes last, because resends and clock pings also set lastSent; a connection that sent
        // something within the interval needs no keep-alive.
        if (now - connection.lastSent >= kKeepAliveMs)
        {
            const uint8_t alive[kHeaderSize] = {kPeerMagic, kPeerKeepAlive};
            SendRaw(alive, sizeof(alive), connection.address);
            connection.lastSent = now;
        }
    }
    for (const SystemAddress& address : lost)
        DropConnection(address, ID_CONNECTION_LOST);
}

// A known name gets the new function, and a null function removes the name. The context is stored
// as a plain pointer and handed back at each call, so it must live as long as the registration.
void RakPeer::RegisterAsRemoteProcedureCall(const char* name, RPCFunction function, void* context)
{
    if (name == nullptr)
        return;
    if (function == nullptr)
        m_RPCs.erase(name);
    else
        m_RPCs[name] = RPCHandler{function, context};
}

// An RPC message: ID_RPC, a flags byte (bit 0: a time stamp follows), the u64 time stamp, the name's
// length (u8) and the name, then the call's data up to the end of the message.
std::vector<uint8_t> RakPeer::MakeRPCMessage(const char* name, const uint8_t* data, size_t length,
                                             const uint64_t* timestamp)
{
    // The length travels in one byte, hence the cut at 255.
    const size_t nameLength = std::min<size_t>(strlen(name), 255);
    std::vector<uint8_t> message;
    message.reserve(2 + 8 + 1 + nameLength + length);
    message.push_back(ID_RPC);
    message.push_back(timestamp != nullptr ? 1 : 0);
    if (timestamp != nullptr)
    {
        uint8_t stamp[8];
        PutU64(stamp, *timestamp);
        message.insert(message.end(), stamp, stamp + 8);
    }
    message.push_back(uint8_t(nameLength));
    message.insert(message.end(), name, name + nameLength);
    if (length != 0)
        message.insert(message.end(), data, data + length);
    return message;
}

bool RakPeer::RPC(const char* name, const uint8_t* data, size_t length, const SystemAddress& target,
                  const uint64_t* timestamp)
{
    // Refused here because MakeRPCMessage would shorten the name and the other side would look up
    // a different one.
    if (name == nullptr || strlen(name) > 255)
        return false;
    const std::vector<uint8_t> message = MakeRPCMessage(name, data, length, timestamp);
    return Send(message.data(), message.size(), target);
}

// Checks the message, looks up its name and calls the function before returning. The result is
// empty on success; otherwise it says what was wrong and nothing has been called. The peer does
// not call this itself: an ID_RPC packet comes out of Receive like any other, and the caller
// passes it in.
std::string RakPeer::HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender)
{
    if (data == nullptr || length < 3 || data[0] != ID_RPC)
        return "RPC message too short";
    size_t at = 1;
    const uint8_t flags = data[at++];
    uint64_t timestamp = 0;
    if ((flags & 1) != 0)
    {
        // The extra byte is the name's length, which is read right after the stamp without another
        // check.
        if (length - at < 8 + 1)
            return "RPC message too short";
        timestamp = GetU64(data + at);
        at += 8;
    }
    const size_t nameLength = data[at++];
    if (nameLength == 0 || nameLength > length - at)
        return "RPC name runs past the end of the message";
    const std::string name(reinterpret_cast<const char*>(data + at), nameLength);
    at += nameLength;
    // Names reach the log: only printable ASCII is taken.
    for (const char c : name)
        if (c < 0x20 || c > 0x7E)
            return "RPC name holds a character that a function name cannot hold";
    const auto found = m_RPCs.find(name);
    // Copied out of the map, so the function may register or remove names, even its own, while it
    // runs. Unregistered names go to the default handler if one is set.
    const RPCHandler handler = found != m_RPCs.end() ? found->second : m_DefaultRPC;
    if (handler.function == nullptr)
        return "No function registered for RPC '" + name + "'";
    RPCParameters parameters;
    // input points into the caller's message and functionName into a local string, so both are
    // valid only during the call.
    parameters.input = data + at;
    parameters.numberOfBytes = length - at;
    parameters.sender = sender;
    parameters.remoteTimestamp = timestamp;
    parameters.functionName = name.c_str();
    handler.function(&parameters, handler.context);
    return "";
}

bool RakPeer::GetStatistics(const SystemAddress& address, RakNetStatistics& out) const
{
    const Connection* connection = FindConnection(address);
    if (connection == nullptr)
        return false;
    out = connection->statistics;
    // The waiting count and the ping are filled in at the time of the call; the other values are
    // running counters.
    out.messagesWaitingForAck = connection->unacknowledgedCount;
    out.lastPing = connection->lastPing;
    return true;
}

void StatisticsToString(const RakNetStatistics& s, char* buffer, size_t size, int verbosity)
{
    if (buffer == nullptr || size == 0)
        return;
    int written = snprintf(buffer, size,
                           "Messages sent: %" PRIu64 "\n"
                           "Messages received: %" PRIu64 "\n"
                           "Bytes sent: %" PRIu64 "\n"
                           "Bytes received: %" PRIu64 "\n"
                           "Last ping: %d\n",
                           s.messagesSent, s.messagesReceived, s.bytesSent, s.bytesReceived, s.lastPing);
    // snprintf returns the length it wanted to write. If that reaches size, the text was cut, and
    // size - written would wrap.
    if (verbosity < 1 || written < 0 || size_t(written) >= size)
        return;
    snprintf(buffer + written, size - size_t(written),
             "Reliable messages sent: %" PRIu64 "\n"
             "Messages resent: %" PRIu64 "\n"
             "Bytes resent: %" PRIu64 "\n"
             "Messages waiting for acknowledgement: %" PRIu64 "\n"
             "Datagrams sent: %" PRIu64 "\n"
             "Datagrams received: %" PRIu64 "\n"
             "Datagrams lost by the simulator: %" PRIu64 "\n"
             "Connected for: %" PRIu64 " ms\n",
             s.reliableMessagesSent, s.messagesResent, s.bytesResent, s.messagesWaitingForAck, s.datagramsSent,
             s.datagramsReceived, s.datagramsLostBySimulator, GetRakTime() - s.connectionStartTime);
}

void RakSleep(unsigned ms)
{
    // Zero only gives up the rest of the time slice.
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

RakPeer* RakNetworkFactory::GetRakPeerInterface()
{
    return new RakPeer;
}

void RakNetworkFactory::DestroyRakPeerInterface(RakPeer* peer)
{
    delete peer;
}

// The peer keeps no list of its plug-ins. The plug-in holds a plain pointer, so it must be
// detached before the peer is destroyed.
void RakPeer::AttachPlugin(PluginInterface* plugin)
{
    if (plugin != nullptr)
        plugin->OnAttach(this);
}

void RakPeer::DetachPlugin(PluginInterface* plugin)
{
    // A plug-in that has since been attached to another peer is left alone.
    if (plugin != nullptr && plugin->GetPeer() == this)
        plugin->OnDetach();
}
