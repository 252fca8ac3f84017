// A host receiving what a peer sends: the harness connects to it from a socket of its own (the
// host's first ping tells it the host's slot and session), then sends the input's datagrams in
// order, each addressed to the host's slot with the harness's session (pings also echo the host's
// session, so they pass the first checks and reach the deeper ones), runs the host's receive and
// send steps between them, and pops every event with a buffer whose size the input picks. Input:
// datagrams, each a 2-byte little-endian length (at most 2048) and its bytes.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "Runtime/Transport/TransportPacket.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzTransportHostSeeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteTransportHostSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace SKIV;
    const SKIVConnectionConfig config = fuzz::TransportHostFuzzConfig();
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    if (!host.IsOpen())
        return 0;
    const int peer = socket(AF_INET, SOCK_DGRAM, 0);
    if (peer < 0)
        return 0;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(host.GetPort());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    auto send = [&](const uint8_t* bytes, size_t n)
    { sendto(peer, bytes, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)); };
    auto pump = [&]
    {
        now += 10;
        uint16_t budget = 64;
        host.UpdateReceive(now, budget);
        host.UpdateSend(now);
    };
    constexpr uint16_t kSession = 0x1234;
    const ConnectionConfig internal(config);
    ConnectRequest request;
    request.header.type = kConnectRequest;
    request.header.packetId = 1;
    request.header.sessionId = kSession;
    request.header.sourceId = 1;
    request.crc = internal.GetCRC();
    uint8_t packet[2048];
    send(packet, WriteConnectRequest(packet, sizeof(packet), request));
    pump();
    uint16_t hostSlot = 1, hostSession = 0;
    uint8_t answer[64];
    const ssize_t got = recv(peer, answer, sizeof(answer), MSG_DONTWAIT);
    PingPacket ping;
    if (got > 0 && ParsePing(answer, size_t(got), &ping))
    {
        hostSlot = ping.header.sourceId;
        hostSession = ping.header.sessionId;
    }

    fuzz::Input input(data, size);
    std::vector<uint8_t> buffer(70000);
    while (input.Remaining() >= 2)
    {
        const size_t length = (input.Byte() | size_t(input.Byte()) << 8) % 2049;
        const size_t n = length < input.Remaining() ? length : input.Remaining();
        memcpy(packet, input.Cursor(), n);
        input.Skip(n);
        if (n >= 6 && (packet[0] | packet[1]) != 0)
        {
            packet[0] = uint8_t(hostSlot >> 8);
            packet[1] = uint8_t(hostSlot);
            packet[4] = uint8_t(kSession >> 8);
            packet[5] = uint8_t(kSession);
        }
        else if (n == kPingSize && packet[0] == 0 && packet[1] == 0 && packet[2] == kPing)
        {
            packet[5] = uint8_t(kSession >> 8);
            packet[6] = uint8_t(kSession);
            packet[9] = uint8_t(hostSlot >> 8);
            packet[10] = uint8_t(hostSlot);
            packet[25] = uint8_t(hostSession);
            packet[26] = uint8_t(hostSession >> 8);
        }
        send(packet, n);
        pump();
        // The buffer size comes from the datagram's last byte: some events are kept and retried.
        const uint16_t bufferSize = n ? uint16_t(packet[n - 1] * 16) : uint16_t(65535);
        for (int events = 0; events < 1000; ++events)
        {
            uint16_t slot = 0, received = 0;
            uint8_t channel = 0, error = 0;
            const HostEventKind kind = host.PopData(&slot, &channel, buffer.data(), bufferSize, &received, &error);
            if (kind == kHostNothing)
                break;
            if (kind == kHostDataEvent && error == kErrorMessageTooLarge)
            {
                // The same event with a buffer large enough.
                if (host.PopData(&slot, &channel, buffer.data(), uint16_t(65535), &received, &error) !=
                        kHostDataEvent ||
                    error != kErrorNone)
                    abort();
            }
            if (slot >= host.GetSlotCount())
                abort();
        }
    }
    close(peer);
    return 0;
}
