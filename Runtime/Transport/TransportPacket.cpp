/*
 * Encodes and decodes datagrams through a cursor over a buffer the caller owns. A failed read or
 * write latches the cursor's error flag, so the functions string many fields together and test Ok
 * once at the end. A regular packet starts with its header, and messages are written after it; an
 * array message goes through BeginArrayMessage, its parts, then FinishArrayMessage with the start
 * offset the first call gave. System packets share a header that opens with a zero word, and their
 * writers return the byte count, or 0 on failure.
 */
#include "Runtime/Transport/TransportPacket.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

namespace SKIV
{
bool PacketReader::Take(size_t count)
{
    // The position never passes the size, so the subtraction cannot wrap, whereas position + count
    // could for a huge count. With 6 bytes and position 4, a count of 3 exceeds the 2 left and
    // fails.
    if (!m_Ok || count > m_Size - m_Position)
    {
        m_Ok = false;
        return false;
    }
    return true;
}

uint8_t PacketReader::U8()
{
    if (!Take(1))
        return 0;
    return m_Data[m_Position++];
}

uint16_t PacketReader::U16()
{
    if (!Take(2))
        return 0;
    const uint16_t v = uint16_t(m_Data[m_Position] << 8 | m_Data[m_Position + 1]);
    m_Position += 2;
    return v;
}

uint32_t PacketReader::U32()
{
    if (!Take(4))
        return 0;
    const uint8_t* p = m_Data + m_Position;
    m_Position += 4;
    // Each byte is widened before its shift, because a promoted int shifted by 24 would reach the
    // sign bit for values from 0x80 up.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t PacketReader::U32LittleEndian()
{
    if (!Take(4))
        return 0;
    const uint8_t* p = m_Data + m_Position;
    m_Position += 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint64_t PacketReader::U64LittleEndian()
{
    // Two statements fix the reading order, which operands of a single expression would not. If
    // only the low half was present, the result is 0 and not that half.
    const uint64_t low = U32LittleEndian();
    const uint64_t high = U32LittleEndian();
    return m_Ok ? (high << 32 | low) : 0;
}

const uint8_t* PacketReader::Bytes(size_t count)
{
    if (!Take(count))
        return nullptr;
    const uint8_t* p = m_Data + m_Position;
    m_Position += count;
    return p;
}

bool PacketWriter::Take(size_t count)
{
    if (!m_Ok || count > m_Capacity - m_Position)
    {
        // Latched for good: a later, smaller field that would still fit is refused too, so no gap
        // can appear mid-packet.
        m_Ok = false;
        return false;
    }
    return true;
}

void PacketWriter::U8(uint8_t v)
{
    if (Take(1))
        m_Data[m_Position++] = v;
}

void PacketWriter::U16(uint16_t v)
{
    if (!Take(2))
        return;
    m_Data[m_Position++] = uint8_t(v >> 8);
    m_Data[m_Position++] = uint8_t(v);
}

void PacketWriter::U32(uint32_t v)
{
    // Two separate writes: with 2 bytes left the high half is stored before the failure, so the
    // buffer counts only while Ok holds.
    U16(uint16_t(v >> 16));
    U16(uint16_t(v));
}

void PacketWriter::U32LittleEndian(uint32_t v)
{
    if (!Take(4))
        return;
    for (int i = 0; i < 4; ++i)
        m_Data[m_Position++] = uint8_t(v >> (8 * i));
}

void PacketWriter::U64LittleEndian(uint64_t v)
{
    U32LittleEndian(uint32_t(v));
    U32LittleEndian(uint32_t(v >> 32));
}

void PacketWriter::Bytes(const void* data, size_t count)
{
    // An empty payload returns before memcpy, so its pointer may be null.
    if (count == 0 || !Take(count))
        return;
    memcpy(m_Data + m_Position, data, count);
    m_Position += count;
}

void PacketWriter::PatchU16(size_t at, uint16_t v)
{
    // Only bytes already written can be patched, and the position stays where it is.
    if (!m_Ok || at + 2 > m_Position)
    {
        m_Ok = false;
        return;
    }
    m_Data[at] = uint8_t(v >> 8);
    m_Data[at + 1] = uint8_t(v);
}

size_t RegularHeaderSize(uint32_t ackMode)
{
    // Three 16-bit identifiers make 6 bytes; the acknowledged id adds 2, and the mask 4 or 8.
    // Another mode carries no acknowledgement, as in the writer and parser below.
    return ackMode == 2 ? 16 : ackMode == 1 ? 12 : 6;
}

bool WriteRegularHeader(PacketWriter& w, const RegularPacketHeader& h, uint32_t ackMode)
{
    w.U16(h.connectionId);
    w.U16(h.packetId);
    w.U16(h.sessionId);
    if (ackMode == 1 || ackMode == 2)
        w.U16(h.ackId);
    if (ackMode == 1)
        w.U32(uint32_t(h.ackMask));
    else if (ackMode == 2)
        w.U64LittleEndian(h.ackMask);
    return w.Ok();
}

bool ParseRegularHeader(PacketReader& r, RegularPacketHeader* h, uint32_t ackMode)
{
    h->connectionId = r.U16();
    h->packetId = r.U16();
    h->sessionId = r.U16();
    // Cleared first so that a reused header keeps no old acknowledgement when the mode carries
    // none.
    h->ackId = 0;
    h->ackMask = 0;
    if (ackMode == 1 || ackMode == 2)
        h->ackId = r.U16();
    if (ackMode == 1)
        h->ackMask = r.U32();
    else if (ackMode == 2)
        h->ackMask = r.U64LittleEndian();
    // Connection 0 is refused because a leading zero word marks a system packet.
    return r.Ok() && h->connectionId != 0;
}

size_t MessageHeaderSize(uint8_t qosType)
{
    return qosType < kQosTypeCount ? convert_qos(qosType).headerSize : convert_qos(0).headerSize;
}

namespace
{
bool WriteMessageHeader(PacketWriter& w, const MessageHeader& h, uint8_t qosType, size_t length)
{
    // An unknown type falls back to entry 0, matching MessageHeaderSize and ParseMessage, so both
    // ends agree on the layout.
    const QosEntry& entry = convert_qos(qosType < kQosTypeCount ? qosType : uint8_t(0));
    // The top bit of the length field is the array flag, which leaves 15 bits for the length,
    // header included.
    if (length > 0x7FFF)
        return false;
    w.U8(h.channel);
    w.U16(uint16_t(length | (h.arrayEncoded ? 0x8000u : 0u)));
    if (entry.flags & kQosReliable)
        w.U16(h.reliableId);
    if (entry.flags & kQosFragmented)
    {
        w.U8(h.fragmentedId);
        w.U8(h.fragmentIndex);
        w.U8(h.fragmentCount);
    }
    else if (entry.flags & (kQosSequenced | kQosStateUpdate))
        w.U8(h.sequence);
    return w.Ok();
}
} // namespace

bool WriteMessage(PacketWriter& w, MessageHeader h, uint8_t qosType, const uint8_t* payload, size_t size)
{
    h.arrayEncoded = false;
    if (!WriteMessageHeader(w, h, qosType, MessageHeaderSize(qosType) + size))
        return false;
    w.Bytes(payload, size);
    return w.Ok();
}

bool BeginArrayMessage(PacketWriter& w, const MessageHeader& h, size_t* start)
{
    MessageHeader array = h;
    array.arrayEncoded = true;
    *start = w.Position();
    // Length 0 is a placeholder until FinishArrayMessage patches it.
    return WriteMessageHeader(w, array, kSKIVReliable, 0);
}

bool WriteArrayPart(PacketWriter& w, const uint8_t* data, size_t size, bool twoBytePrefix)
{
    // Checked before the prefix is written; a truncated size would make the reader split the parts
    // at the wrong places.
    if (size > (twoBytePrefix ? 0xFFFFu : 0xFFu))
        return false;
    if (twoBytePrefix)
        w.U16(uint16_t(size));
    else
        w.U8(uint8_t(size));
    w.Bytes(data, size);
    return w.Ok();
}

bool FinishArrayMessage(PacketWriter& w, size_t start)
{
    const size_t length = w.Position() - start;
    if (length > 0x7FFF)
        return false;
    // Start + 1 skips the channel byte. The flag is set again since the whole field is replaced: a
    // length of 300 (0x012C) is stored as 0x812C.
    w.PatchU16(start + 1, uint16_t(0x8000u | length));
    return w.Ok();
}

namespace
{
void WriteSystemHeader(PacketWriter& w, const SystemPacketHeader& h, uint8_t type)
{
    w.U16(0);
    w.U8(type);
    w.U16(h.packetId);
    w.U16(h.sessionId);
    w.U16(h.sourceId);
    w.U16(h.destinationId);
}

bool ReadSystemHeader(PacketReader& r, SystemPacketHeader* h)
{
    const uint16_t zero = r.U16();
    h->type = r.U8();
    h->packetId = r.U16();
    h->sessionId = r.U16();
    h->sourceId = r.U16();
    h->destinationId = r.U16();
    return r.Ok() && zero == 0;
}
} // namespace

size_t WriteConnectRequest(uint8_t* out, size_t capacity, const ConnectRequest& p)
{
    // Types other than the relay one are written as a plain connect request, whatever the header
    // says.
    const bool relay = p.header.type == kConnectRequestRelay;
    PacketWriter w(out, capacity);
    WriteSystemHeader(w, p.header, relay ? kConnectRequestRelay : kConnectRequest);
    w.Bytes(p.version, 4);
    w.U32LittleEndian(p.crc);
    if (relay)
    {
        w.U16(p.ownRelaySlot);
        w.U16(p.peerRelaySlot);
        w.U64LittleEndian(p.relayNetworkId);
    }
    return w.Ok() ? w.Position() : 0;
}

bool ParseConnectRequest(const uint8_t* data, size_t size, ConnectRequest* p)
{
    PacketReader r(data, size);
    if (!ReadSystemHeader(r, &p->header))
        return false;
    const bool relay = p->header.type == kConnectRequestRelay;
    // The system header takes 11 bytes; version and checksum bring it to 19, the relay fields to
    // 31. This exact match also guarantees that Bytes(4) below is not null when memcpy reads from
    // it.
    if ((p->header.type != kConnectRequest && !relay) ||
        size != (relay ? kConnectRequestRelaySize : kConnectRequestSize))
        return false;
    memcpy(p->version, r.Bytes(4), 4);
    p->crc = r.U32LittleEndian();
    if (relay)
    {
        p->ownRelaySlot = r.U16();
        p->peerRelaySlot = r.U16();
        p->relayNetworkId = r.U64LittleEndian();
    }
    return r.Ok() && r.Remaining() == 0;
}

size_t WriteDisconnect(uint8_t* out, size_t capacity, const DisconnectPacket& p)
{
    PacketWriter w(out, capacity);
    WriteSystemHeader(w, p.header, kDisconnect);
    w.Bytes(p.version, 4);
    w.U8(p.reason);
    return w.Ok() ? w.Position() : 0;
}

bool ParseDisconnect(const uint8_t* data, size_t size, DisconnectPacket* p)
{
    PacketReader r(data, size);
    if (!ReadSystemHeader(r, &p->header) || p->header.type != kDisconnect || size != kDisconnectSize)
        return false;
    memcpy(p->version, r.Bytes(4), 4);
    p->reason = r.U8();
    return r.Ok();
}

size_t WritePing(uint8_t* out, size_t capacity, const PingPacket& p)
{
    PacketWriter w(out, capacity);
    WriteSystemHeader(w, p.header, kPing);
    w.U32(p.sendTime);
    w.U32(p.echoTime);
    w.U32(p.delay);
    w.U8(p.overflowDropRate);
    w.U8(p.networkDropRate);
    // Low byte first, unlike U16; ParsePing joins them in the same order, so 0x1234 travels as 34
    // 12.
    w.U8(uint8_t(p.peerSession));
    w.U8(uint8_t(p.peerSession >> 8));
    return w.Ok() ? w.Position() : 0;
}

bool ParsePing(const uint8_t* data, size_t size, PingPacket* p)
{
    PacketReader r(data, size);
    if (!ReadSystemHeader(r, &p->header) || p->header.type != kPing || size != kPingSize)
        return false;
    p->sendTime = r.U32();
    p->echoTime = r.U32();
    p->delay = r.U32();
    p->overflowDropRate = r.U8();
    p->networkDropRate = r.U8();
    const uint8_t low = r.U8();
    const uint8_t high = r.U8();
    p->peerSession = uint16_t(high << 8 | low);
    return r.Ok();
}

bool IsLibraryVersion(const uint8_t version[4])
{
    // The byte order a default ConnectRequest carries, while a default DisconnectPacket carries
    // kLibraryVersion.
    static const uint8_t reversed[4] = {0, 1, 0, 1};
    return memcmp(version, kLibraryVersion, 4) == 0 || memcmp(version, reversed, 4) == 0;
}

DatagramKind ClassifyDatagram(const uint8_t* data, size_t size, uint8_t* systemType)
{
    if (size < kMinDatagramSize)
    {
        printf_console("Warning: Received packet has size less than Packet header, possible hack attack\n");
        return DatagramKind::kTooShort;
    }
    // The size check above makes these three bytes readable. A start of 0, 0, 4 gives kSystem with
    // type 4, a ping; systemType is left untouched for the other kinds.
    if (data[0] == 0 && data[1] == 0)
    {
        *systemType = data[2];
        return DatagramKind::kSystem;
    }
    return DatagramKind::kRegular;
}
} // namespace SKIV
