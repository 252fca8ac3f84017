// A datagram as a peer sends it, parsed as the host parses it: sorted by its first bytes, a system
// packet parsed as each kind it claims, a regular one in the acknowledgement mode the selector
// picks, then every message it holds against a configuration with a channel of each type (array
// parts read with both prefix widths). Input: a selector byte (acknowledgement mode), the datagram.
#include <cstdlib>

#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzTransportSeeds.h"

namespace
{
// Anything a parse hands out must lie inside the datagram.
void CheckInside(const uint8_t* begin, size_t size, const uint8_t* p, size_t n)
{
    if (n > 0 && (p < begin || p + n > begin + size))
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteTransportPacketSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace SKIV;
    fuzz::Input input(data, size);
    const uint32_t ackMode = input.Byte() % 3;
    const uint8_t* datagram = input.Cursor();
    const size_t length = input.Remaining();

    uint8_t type = 0;
    switch (ClassifyDatagram(datagram, length, &type))
    {
    case DatagramKind::kTooShort:
        return 0;
    case DatagramKind::kSystem:
    {
        ConnectRequest connect;
        DisconnectPacket disconnect;
        PingPacket ping;
        if (ParseConnectRequest(datagram, length, &connect))
            IsLibraryVersion(connect.version);
        ParseDisconnect(datagram, length, &disconnect);
        ParsePing(datagram, length, &ping);
        RelayConnectReply reply;
        if (ParseRelayConnectReply(datagram, length, &reply) && length != kRelayConnectReplySize)
            abort();
        return 0;
    }
    case DatagramKind::kRegular:
        break;
    }
    PacketReader reader(datagram, length);
    RegularPacketHeader header;
    if (!ParseRegularHeader(reader, &header, ackMode))
        return 0;
    if (reader.Position() != RegularHeaderSize(ackMode))
        abort();
    auto channels = [](uint8_t channel) { return channel < 10 ? int(channel) : -1; };
    for (int messages = 0; reader.Remaining() > 0; ++messages)
    {
        MessageHeader message;
        const uint8_t* payload = nullptr;
        size_t payloadSize = 0;
        if (!ParseMessage(reader, channels, &message, &payload, &payloadSize))
            break;
        CheckInside(datagram, length, payload, payloadSize);
        if (message.arrayEncoded)
        {
            for (bool wide : {false, true})
                ParseArrayParts(payload, payloadSize, wide,
                                [&](const uint8_t* part, size_t n) { CheckInside(datagram, length, part, n); });
        }
        if (messages > int(length))
            abort(); // every message consumes at least its header
    }
    return 0;
}
