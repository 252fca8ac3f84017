/*
 * Writes regular headers, channel messages and system packets into small byte arrays and parses
 * them back, checking chosen byte offsets so that the wire layout is pinned along with the round
 * trip. Headers and messages go through a PacketWriter, whose Position then bounds the
 * PacketReader; system packets take a plain buffer and size. ChannelTypes supplies the
 * channel-to-type mapping that ParseMessage needs. Valid bytes are also shortened, or given
 * another length or channel, to show that the parsers refuse them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Transport/TransportPacket.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(TransportPacket, RegularHeaderPerAckModeAndTheShortestDatagrams)
{
    using namespace SKIV;
    // The mode is not written in the header: writer and parser are both told it, and it decides
    // whether the ack fields are present and how wide the mask is.
    for (uint32_t mode : {0u, 1u, 2u})
    {
        RegularPacketHeader h;
        h.connectionId = 0x0102;
        h.packetId = 0xFFFF;
        h.sessionId = 0x1234;
        h.ackId = 0xBEEF;
        // Both ends of the mask are set, so byte 8 reveals the byte order: the short mask must
        // begin with 0x80, the long one with 0x01.
        h.ackMask = mode == 2 ? 0x8000000000000001ull : 0x80000001ull;
        uint8_t bytes[16];
        PacketWriter w(bytes, sizeof bytes);
        ASSERT_TRUE(WriteRegularHeader(w, h, mode));
        ASSERT_EQ(RegularHeaderSize(mode), w.Position());
        // Session 0x1234 goes out high byte first, at offsets 4 and 5.
        EXPECT_EQ(0x12, bytes[4]);
        EXPECT_EQ(0x34, bytes[5]);
        if (mode == 1)
        {
            EXPECT_EQ(0x80, bytes[8]) << "short mask big-endian";
        }
        if (mode == 2)
        {
            EXPECT_EQ(0x01, bytes[8]) << "long mask little-endian";
        }

        // Runs up to and including the full size: a header cut anywhere must be refused, and only
        // the complete one may parse.
        for (size_t size = 0; size <= w.Position(); ++size)
        {
            PacketReader r(bytes, size);
            RegularPacketHeader parsed;
            const bool ok = ParseRegularHeader(r, &parsed, mode);
            EXPECT_EQ(size == w.Position(), ok) << "mode " << mode << " size " << size;
            if (ok)
            {
                EXPECT_EQ(h.packetId, parsed.packetId);
                EXPECT_EQ(h.sessionId, parsed.sessionId);
                // Mode 0 carries no ack fields, so the parsed ones must read 0 although the header
                // written had them set.
                EXPECT_EQ(mode ? h.ackId : 0, parsed.ackId);
                EXPECT_EQ(mode ? h.ackMask : 0, parsed.ackMask);
            }
        }
    }

    LogCapture log;
    // One byte short of the smallest datagram accepted; the same bytes with one more zero are a
    // regular packet below.
    const uint8_t five[5] = {0, 1, 0, 0, 0};
    uint8_t type = 0;
    EXPECT_EQ(DatagramKind::kTooShort, ClassifyDatagram(five, 5, &type));
    EXPECT_NE(std::string::npos, log.Text().find("Received packet has size less than Packet header"));
    const uint8_t six[6] = {0, 1, 0, 0, 0, 0};
    EXPECT_EQ(DatagramKind::kRegular, ClassifyDatagram(six, 6, &type));
    // The first two bytes tell the kinds apart: 0, 1 made a regular packet above, while 0, 0 makes
    // a system packet whose type, 4, follows directly.
    const uint8_t system[6] = {0, 0, 4, 0, 0, 0};
    EXPECT_EQ(DatagramKind::kSystem, ClassifyDatagram(system, 6, &type));
    EXPECT_EQ(4, type);
}

// Passed to ParseMessage as its channel lookup; a negative result makes it refuse the message, as
// channel 20 shows below.
int ChannelTypes(uint8_t channel)
{
    // Channel n has quality-of-service type n; 9 and beyond do not exist.
    return channel < 9 ? channel : -1;
}

TEST(TransportPacket, MessagesOfEveryTypeRoundTripWithTheirHeaderSizes)
{
    using namespace SKIV;
    const uint8_t payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (uint8_t type = 0; type < kQosTypeCount; ++type)
    {
        // All fields are filled whatever the type, so the checks after parsing show which ones
        // that type really carries. Index 254 is the last one valid for a count of 255.
        MessageHeader h;
        h.channel = type;
        h.reliableId = 0xABCD;
        h.fragmentedId = 255;
        h.fragmentIndex = 254;
        h.fragmentCount = 255;
        h.sequence = 255;
        uint8_t bytes[64];
        PacketWriter w(bytes, sizeof bytes);
        ASSERT_TRUE(WriteMessage(w, h, type, payload, sizeof payload));
        ASSERT_EQ(convert_qos(type).headerSize + sizeof payload, w.Position()) << int(type);
        // Bytes 1 and 2 hold the message length, high byte first, and it counts the header as well
        // as the payload.
        EXPECT_EQ(w.Position(), size_t(bytes[1] << 8 | bytes[2]));

        PacketReader r(bytes, w.Position());
        MessageHeader parsed;
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE(ParseMessage(r, ChannelTypes, &parsed, &data, &size)) << int(type);
        EXPECT_EQ(0u, r.Remaining());
        ASSERT_EQ(sizeof payload, size);
        EXPECT_EQ(0, memcmp(payload, data, size));
        const uint8_t flags = convert_qos(type).flags;
        EXPECT_EQ((flags & kQosReliable) ? 0xABCD : 0, parsed.reliableId);
        EXPECT_EQ((flags & kQosFragmented) ? 255 : 0, parsed.fragmentCount);
        // The sequence is expected only from unfragmented types that are sequenced or
        // state-update; a type that is both fragmented and sequenced must leave this field 0.
        EXPECT_EQ(!(flags & kQosFragmented) && (flags & (kQosSequenced | kQosStateUpdate)) ? 255 : 0, parsed.sequence);

        // Every truncation fails, and a length field past the datagram is refused.
        for (size_t cut = 0; cut < w.Position(); ++cut)
        {
            PacketReader shortReader(bytes, cut);
            EXPECT_FALSE(ParseMessage(shortReader, ChannelTypes, &parsed, &data, &size)) << int(type) << " " << cut;
        }
        // The total is at most 64, so raising the low byte cannot carry into byte 1; the message
        // now claims exactly one byte more than the datagram has.
        bytes[2] = uint8_t(bytes[2] + 1);
        PacketReader liar(bytes, w.Position());
        EXPECT_FALSE(ParseMessage(liar, ChannelTypes, &parsed, &data, &size));
        // Now the opposite error: a length one below the type's own header size, which could not
        // even cover the header.
        bytes[1] = 0;
        bytes[2] = uint8_t(convert_qos(type).headerSize - 1);
        PacketReader tooShort(bytes, w.Position());
        EXPECT_FALSE(ParseMessage(tooShort, ChannelTypes, &parsed, &data, &size));
    }

    // The length field, 0 and 4, agrees with the four bytes given, so it does not overrun the
    // datagram; channel 20 is what has no type.
    uint8_t unknown[4] = {20, 0, 4, 0};
    PacketReader r(unknown, sizeof unknown);
    MessageHeader parsed;
    const uint8_t* data;
    size_t size;
    EXPECT_FALSE(ParseMessage(r, ChannelTypes, &parsed, &data, &size)) << "no such channel";
}

TEST(TransportPacket, ArrayEncodedReliableMessages)
{
    using namespace SKIV;
    const uint8_t part[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    uint8_t bytes[64];
    PacketWriter w(bytes, sizeof bytes);
    MessageHeader h;
    // ChannelTypes maps channel n to type n, so a type constant can stand as the channel number.
    h.channel = kSKIVReliable;
    size_t start = 0;
    // Begin hands out the start position that Finish needs; the parts have to be written between
    // the two, since the total length is known only after them.
    ASSERT_TRUE(BeginArrayMessage(w, h, &start));
    ASSERT_TRUE(WriteArrayPart(w, part, sizeof part, false));
    ASSERT_TRUE(FinishArrayMessage(w, start));
    // Ten bytes of part and six of message header and part prefix.
    ASSERT_EQ(16u, w.Position());
    // The top bit of the length field marks array encoding and the rest is the length: 0x8010 is
    // the mark plus 16.
    EXPECT_EQ(0x80, bytes[1]);
    EXPECT_EQ(0x10, bytes[2]);

    PacketReader r(bytes, w.Position());
    MessageHeader parsed;
    const uint8_t* payload;
    size_t size;
    ASSERT_TRUE(ParseMessage(r, ChannelTypes, &parsed, &payload, &size));
    EXPECT_TRUE(parsed.arrayEncoded);
    std::vector<size_t> parts;
    EXPECT_TRUE(ParseArrayParts(payload, size, false, [&](const uint8_t*, size_t n) { parts.push_back(n); }));
    EXPECT_EQ((std::vector<size_t>{10}), parts);
    // The same bytes read with two-byte prefixes claim more than is there.
    EXPECT_FALSE(ParseArrayParts(payload, size, true, [&](const uint8_t*, size_t) {}));

    // Only plain reliable channels carry array-encoded messages.
    bytes[0] = kSKIVReliableSequenced;
    // Only the channel byte differs from the message accepted above, so the refusal comes from the
    // channel's type.
    PacketReader wrongChannel(bytes, w.Position());
    EXPECT_FALSE(ParseMessage(wrongChannel, ChannelTypes, &parsed, &payload, &size));
}

TEST(TransportPacket, SystemPacketsRoundTripAtTheirExactSizes)
{
    using namespace SKIV;
    uint8_t bytes[64];
    ConnectRequest connect;
    connect.header.packetId = 7;
    connect.header.sessionId = 0x1234;
    connect.header.sourceId = 3;
    connect.crc = 0x99194583u;
    // The writers of system packets return the number of bytes written, which must equal the fixed
    // size of that packet.
    ASSERT_EQ(kConnectRequestSize, WriteConnectRequest(bytes, sizeof bytes, connect));
    EXPECT_EQ(0x83, bytes[15]) << "checksum little-endian";
    EXPECT_EQ(0, bytes[11]);
    EXPECT_EQ(1, bytes[12]);
    ConnectRequest parsedConnect;
    ASSERT_TRUE(ParseConnectRequest(bytes, kConnectRequestSize, &parsedConnect));
    EXPECT_EQ(connect.crc, parsedConnect.crc);
    EXPECT_EQ(3, parsedConnect.header.sourceId);
    // The test never sets a version, so this checks that a new request already carries the
    // library's own.
    EXPECT_TRUE(IsLibraryVersion(parsedConnect.version));
    // The size must match exactly: one byte less and one byte more are both refused.
    EXPECT_FALSE(ParseConnectRequest(bytes, kConnectRequestSize - 1, &parsedConnect));
    EXPECT_FALSE(ParseConnectRequest(bytes, kConnectRequestSize + 1, &parsedConnect));

    // The header's type selects the longer relay form of the same struct, so the size written and
    // the size to parse change with it.
    connect.header.type = kConnectRequestRelay;
    connect.relayNetworkId = 0x0102030405060708ull;
    connect.ownRelaySlot = 5;
    ASSERT_EQ(kConnectRequestRelaySize, WriteConnectRequest(bytes, sizeof bytes, connect));
    // The network id is little-endian: its lowest byte, 0x08, comes first, at offset 23.
    EXPECT_EQ(0x08, bytes[23]);
    ASSERT_TRUE(ParseConnectRequest(bytes, kConnectRequestRelaySize, &parsedConnect));
    EXPECT_EQ(connect.relayNetworkId, parsedConnect.relayNetworkId);
    EXPECT_EQ(5, parsedConnect.ownRelaySlot);

    DisconnectPacket disconnect;
    disconnect.reason = 10;
    disconnect.header.destinationId = 9;
    ASSERT_EQ(kDisconnectSize, WriteDisconnect(bytes, sizeof bytes, disconnect));
    DisconnectPacket parsedDisconnect;
    ASSERT_TRUE(ParseDisconnect(bytes, kDisconnectSize, &parsedDisconnect));
    EXPECT_EQ(10, parsedDisconnect.reason);
    EXPECT_EQ(9, parsedDisconnect.header.destinationId);
    EXPECT_TRUE(IsLibraryVersion(parsedDisconnect.version));

    PingPacket ping;
    ping.sendTime = 0xA0B0C0D0u;
    ping.echoTime = 17;
    ping.delay = 3;
    ping.overflowDropRate = 5;
    ping.networkDropRate = 6;
    ping.peerSession = 0x1234; // read as 0x12 0x34 at offset 5 of the peer's packets
    ASSERT_EQ(kPingSize, WritePing(bytes, sizeof bytes, ping));
    // Low byte first, unlike the session in a regular header, where 0x1234 is written as 0x12,
    // 0x34.
    EXPECT_EQ(0x34, bytes[25]);
    EXPECT_EQ(0x12, bytes[26]);
    PingPacket parsedPing;
    ASSERT_TRUE(ParsePing(bytes, kPingSize, &parsedPing));
    EXPECT_EQ(ping.sendTime, parsedPing.sendTime);
    EXPECT_EQ(0x1234, parsedPing.peerSession);
    EXPECT_EQ(6, parsedPing.networkDropRate);
    // The buffer still holds the ping just written, complete and at its proper size.
    EXPECT_FALSE(ParseDisconnect(bytes, kPingSize, &parsedDisconnect)) << "a ping is no disconnect";

    // A writer never passes its capacity.
    EXPECT_EQ(0u, WritePing(bytes, kPingSize - 1, ping));
}
} // namespace
