/*
 * Builds the starting inputs for the packet parsing harness and writes each to the seed folder
 * under its own name. One scratch buffer serves nearly all of them: a packet writer fills it and
 * returns the length, then TransportSeed copies those bytes behind a selector byte before the next
 * packet overwrites them. The harness takes the selector modulo 3 as the acknowledgement mode,
 * which affects only datagrams it classifies as regular; system packets are parsed without it.
 */
#pragma once
// Seeds of the transport harnesses, made by the transport's own packet writer: every system packet
// kind, regular packets in each acknowledgement mode with messages of every channel type, an
// array-encoded message, the relay server's packets and the broadcast, and the 5- and 6-byte
// datagrams at the short end.
#include "Runtime/Transport/BroadcastDiscovery.h"
#include "Runtime/Transport/RelayRecords.h"
#include "Runtime/Transport/TransportPacket.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
inline Bytes TransportSeed(uint8_t selector, const uint8_t* data, size_t size)
{
    // Braces give one element holding the selector, where parentheses would give that many zero
    // bytes. Selector 0 with a 5-byte datagram makes a 6-byte seed.
    Bytes seed{selector};
    seed.insert(seed.end(), data, data + size);
    return seed;
}

inline void WriteTransportPacketSeeds(const std::string& folder)
{
    using namespace SKIV;
    uint8_t bytes[256];
    ConnectRequest connect;
    connect.header.packetId = 1;
    connect.header.sessionId = 0x1234;
    connect.header.sourceId = 2;
    connect.crc = 0x99194583u;
    // The write happens while the arguments are evaluated, so the buffer is filled before
    // TransportSeed's body copies from it.
    WriteSeed(folder, "connect", TransportSeed(1, bytes, WriteConnectRequest(bytes, sizeof bytes, connect)));
    connect.header.type = kConnectRequestRelay;
    WriteSeed(folder, "connect_relay", TransportSeed(1, bytes, WriteConnectRequest(bytes, sizeof bytes, connect)));
    DisconnectPacket disconnect;
    disconnect.reason = 10;
    WriteSeed(folder, "disconnect", TransportSeed(2, bytes, WriteDisconnect(bytes, sizeof bytes, disconnect)));
    PingPacket ping;
    ping.sendTime = 1000;
    ping.peerSession = 0x1234;
    WriteSeed(folder, "ping", TransportSeed(2, bytes, WritePing(bytes, sizeof bytes, ping)));
    WriteSeed(folder, "relay_request",
              TransportSeed(0, bytes, WriteRelayConnectRequest(bytes, sizeof bytes, 0x0102030405060708ull, 9, 3, 0)));
    WriteSeed(folder, "relay_keepalive",
              TransportSeed(0, bytes, WriteRelayHostPacket(bytes, sizeof bytes, kRelayKeepAlive, 3)));
    // The relay server's reply (error 0, slot 2, A 4, B 5) and its 11-byte disconnect.
    const uint8_t reply[kRelayConnectReplySize] = {0, 0, kRelayConnect, 0, 0, 2, 0, 4, 0, 5};
    WriteSeed(folder, "relay_reply", TransportSeed(0, reply, sizeof reply));
    const uint8_t relayDisconnect[kRelayServerDisconnectSize] = {0, 0, kRelayDisconnect, 8, 7, 6, 5, 4, 3, 2, 1};
    WriteSeed(folder, "relay_disconnect", TransportSeed(0, relayDisconnect, sizeof relayDisconnect));
    std::vector<uint8_t> broadcast;
    WriteBroadcastPacket(broadcast, 7777, 0xA1B2C3D4u, 1, 2, "game", 4);
    WriteSeed(folder, "broadcast", TransportSeed(0, broadcast.data(), broadcast.size()));
    // A nonzero value in the first two bytes (here 1) sets these two apart from the system packets
    // above, which start with two zero bytes.
    const uint8_t five[5] = {0, 1, 0, 0, 0};
    WriteSeed(folder, "five", TransportSeed(0, five, sizeof five));
    const uint8_t six[6] = {0, 1, 0, 2, 0x12, 0x34};
    WriteSeed(folder, "six", TransportSeed(0, six, sizeof six));

    const uint8_t payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The mode is also the seed's selector, so the harness parses the header with the layout it
    // was written in.
    for (uint8_t mode = 0; mode < 3; ++mode)
    {
        PacketWriter w(bytes, sizeof bytes);
        RegularPacketHeader h;
        h.connectionId = 1;
        h.packetId = 7;
        h.sessionId = 0x1234;
        h.ackId = 3;
        h.ackMask = 0x5;
        WriteRegularHeader(w, h, mode);
        for (uint8_t type = 0; type < kQosTypeCount; ++type)
        {
            MessageHeader m;
            // Channel number and type must match, because the harness's lookup returns the channel
            // number itself as the type.
            m.channel = type;
            m.reliableId = uint16_t(type + 1);
            m.fragmentCount = 2;
            m.sequence = 255;
            WriteMessage(w, m, type, payload, sizeof payload);
        }
        // BeginArrayMessage sets start and FinishArrayMessage needs it back, so both parts must be
        // written between the two calls.
        size_t start = 0;
        MessageHeader array;
        array.channel = kSKIVReliable;
        BeginArrayMessage(w, array, &start);
        WriteArrayPart(w, payload, 4, false);
        WriteArrayPart(w, payload, 6, false);
        FinishArrayMessage(w, start);
        WriteSeed(folder, "regular" + std::to_string(mode), TransportSeed(mode, bytes, w.Position()));
    }
}
} // namespace fuzz
