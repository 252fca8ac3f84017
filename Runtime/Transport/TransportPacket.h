#pragma once
// The transport's datagrams, written and parsed in one place. Peers are not trusted: every length
// and count is checked against the bytes received by one bounded reader, and a parse that runs
// past the end fails instead of reading on. Integers are big-endian except the long acknowledgement
// mask, the configuration checksum of a connect request and the echoed session of a ping.
#include <cstddef>
#include <cstdint>

#include "Runtime/Transport/ConnectionConfig.h"

namespace SKIV
{
class PacketReader
{
public:
    PacketReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Ok() const { return m_Ok; }
    size_t Position() const { return m_Position; }
    size_t Remaining() const { return m_Ok ? m_Size - m_Position : 0; }
    const uint8_t* Here() const { return m_Data + m_Position; }

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint32_t U32LittleEndian();
    uint64_t U64LittleEndian();
    // Steps over count bytes and returns where they start; null (and failed) past the end.
    const uint8_t* Bytes(size_t count);

private:
    bool Take(size_t count);

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Ok = true;
};

class PacketWriter
{
public:
    PacketWriter(uint8_t* data, size_t capacity) : m_Data(data), m_Capacity(capacity) {}

    bool Ok() const { return m_Ok; }
    size_t Position() const { return m_Position; }

    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U32LittleEndian(uint32_t v);
    void U64LittleEndian(uint64_t v);
    void Bytes(const void* data, size_t count);
    // Rewrites a 16-bit field written earlier.
    void PatchU16(size_t at, uint16_t v);

private:
    bool Take(size_t count);

    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Position = 0;
    bool m_Ok = true;
};

constexpr size_t kMinDatagramSize = 6;
constexpr size_t kMaxHeaderSize = 28;
constexpr uint8_t kLibraryVersion[4] = {1, 0, 1, 0};

size_t RegularHeaderSize(uint32_t ackMode);

struct RegularPacketHeader
{
    uint16_t connectionId = 0;
    uint16_t packetId = 0;
    uint16_t sessionId = 0;
    uint16_t ackId = 0;
    uint64_t ackMask = 0; // AckMode 1 uses the low 32 bits
};

bool WriteRegularHeader(PacketWriter& w, const RegularPacketHeader& h, uint32_t ackMode);
bool ParseRegularHeader(PacketReader& r, RegularPacketHeader* h, uint32_t ackMode);

struct MessageHeader
{
    uint8_t channel = 0;
    bool arrayEncoded = false;
    uint16_t length = 0; // header included
    uint16_t reliableId = 0;
    uint8_t fragmentedId = 0;
    uint8_t fragmentIndex = 0;
    uint8_t fragmentCount = 0;
    uint8_t sequence = 0;
};

// Header size of a message of that quality-of-service type.
size_t MessageHeaderSize(uint8_t qosType);
// Writes header and payload; the length field is set from them.
bool WriteMessage(PacketWriter& w, MessageHeader h, uint8_t qosType, const uint8_t* payload, size_t size);
// One part of an array-encoded message; the caller writes the header with arrayEncoded set through
// BeginArrayMessage, each part, then FinishArrayMessage.
bool BeginArrayMessage(PacketWriter& w, const MessageHeader& h, size_t* start);
bool WriteArrayPart(PacketWriter& w, const uint8_t* data, size_t size, bool twoBytePrefix);
bool FinishArrayMessage(PacketWriter& w, size_t start);
// The next message of a packet: qosOfChannel(channel) gives the type, or -1 for no such channel.
// False for a length shorter than its header or longer than what is left.
template<class QosOfChannel>
bool ParseMessage(PacketReader& r, QosOfChannel qosOfChannel, MessageHeader* h, const uint8_t** payload,
                  size_t* payloadSize);
// Calls part(data, size) for each part of an array-encoded payload; false when a prefix claims
// more than is left (the parts before it were handed out).
template<class Part>
bool ParseArrayParts(const uint8_t* payload, size_t size, bool twoBytePrefix, Part part);

enum SystemPacketType : uint8_t
{
    kConnectRequest = 1,
    kConnectRequestRelay = 2,
    kDisconnect = 3,
    kPing = 4,
    kRelayConnect = 5,
    kRelayDisconnect = 6,
    kRelayKeepAlive = 7,
    kBroadcast = 9,
};

struct SystemPacketHeader
{
    uint8_t type = 0;
    uint16_t packetId = 0;
    uint16_t sessionId = 0;
    uint16_t sourceId = 0;
    uint16_t destinationId = 0;
};

struct ConnectRequest
{
    SystemPacketHeader header;
    uint8_t version[4] = {0, 1, 0, 1};
    uint32_t crc = 0;
    // Through a relay only.
    uint16_t ownRelaySlot = 0;
    uint16_t peerRelaySlot = 0;
    uint64_t relayNetworkId = 0;
};

struct DisconnectPacket
{
    SystemPacketHeader header;
    uint8_t version[4] = {1, 0, 1, 0};
    uint8_t reason = 0;
};

struct PingPacket
{
    SystemPacketHeader header;
    uint32_t sendTime = 0;
    uint32_t echoTime = 0;
    uint32_t delay = 0;
    uint8_t overflowDropRate = 0;
    uint8_t networkDropRate = 0;
    // The peer's session as read at offset 5 of its packets; carried byte-swapped.
    uint16_t peerSession = 0;
};

constexpr size_t kConnectRequestSize = 19;
constexpr size_t kConnectRequestRelaySize = 31;
constexpr size_t kDisconnectSize = 16;
constexpr size_t kPingSize = 27;

size_t WriteConnectRequest(uint8_t* out, size_t capacity, const ConnectRequest& p);
size_t WriteDisconnect(uint8_t* out, size_t capacity, const DisconnectPacket& p);
size_t WritePing(uint8_t* out, size_t capacity, const PingPacket& p);
// Each false unless the datagram is exactly its packet's size and of its type.
bool ParseConnectRequest(const uint8_t* data, size_t size, ConnectRequest* p);
bool ParseDisconnect(const uint8_t* data, size_t size, DisconnectPacket* p);
bool ParsePing(const uint8_t* data, size_t size, PingPacket* p);
// Both orders of the library version are accepted.
bool IsLibraryVersion(const uint8_t version[4]);

enum class DatagramKind
{
    kTooShort,
    kSystem,
    kRegular,
};
// Sorts a datagram by its first bytes; a short one is reported (console) and dropped.
DatagramKind ClassifyDatagram(const uint8_t* data, size_t size, uint8_t* systemType);

template<class QosOfChannel>
bool ParseMessage(PacketReader& r, QosOfChannel qosOfChannel, MessageHeader* h, const uint8_t** payload,
                  size_t* payloadSize)
{
    const size_t start = r.Position();
    h->channel = r.U8();
    const uint16_t lengthField = r.U16();
    if (!r.Ok())
        return false;
    const int qos = qosOfChannel(h->channel);
    if (qos < 0)
        return false;
    h->arrayEncoded = (lengthField & 0x8000) != 0;
    h->length = lengthField & 0x7FFF;
    // A type byte outside the table acts as Unreliable (it was reported when the channel was added).
    const QosEntry& entry = convert_qos(qos < kQosTypeCount ? uint8_t(qos) : uint8_t(0));
    const size_t headerSize = entry.headerSize;
    if (h->length < headerSize || h->length - 3u > r.Remaining())
        return false;
    if (entry.flags & kQosReliable)
        h->reliableId = r.U16();
    if (entry.flags & kQosFragmented)
    {
        h->fragmentedId = r.U8();
        h->fragmentIndex = r.U8();
        h->fragmentCount = r.U8();
    }
    else if (entry.flags & (kQosSequenced | kQosStateUpdate))
        h->sequence = r.U8();
    // Only plain reliable channels combine messages.
    if (h->arrayEncoded && qos != kSKIVReliable)
        return false;
    *payloadSize = h->length - headerSize;
    *payload = r.Bytes(*payloadSize);
    return r.Ok() && r.Position() - start == h->length;
}

template<class Part>
bool ParseArrayParts(const uint8_t* payload, size_t size, bool twoBytePrefix, Part part)
{
    PacketReader r(payload, size);
    if (size == 0)
        return false;
    while (r.Remaining() > 0)
    {
        const size_t length = twoBytePrefix ? r.U16() : r.U8();
        const uint8_t* data = r.Bytes(length);
        if (!r.Ok())
            return false;
        part(data, length);
    }
    return true;
}
} // namespace SKIV
