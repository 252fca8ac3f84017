// A host listening for broadcast discovery packets: the input's datagrams are sent to it from a
// socket of the harness, the host reads them, and every broadcast event it reports is read back
// with a buffer whose size the datagram's last byte picks; no more payload may come back than the
// buffer holds. Input: datagrams, each a 2-byte little-endian length (at most 2048) and its bytes.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Transport/Host.h"
#include "Tests/Fuzz/FuzzBroadcastDiscoverySeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteBroadcastDiscoverySeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace SKIV;
    SKIVConnectionConfig config;
    config.AddChannel(kSKIVReliable);
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, 1000);
    if (!host.IsOpen())
        return 0;
    host.SetBroadcastCredentials(fuzz::kBroadcastFuzzKey, fuzz::kBroadcastFuzzVersion, fuzz::kBroadcastFuzzSubversion);
    const int peer = socket(AF_INET, SOCK_DGRAM, 0);
    if (peer < 0)
        return 0;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(host.GetPort());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    fuzz::Input input(data, size);
    uint8_t packet[2048];
    std::vector<uint8_t> buffer(4096);
    while (input.Remaining() >= 2)
    {
        const size_t length = (input.Byte() | size_t(input.Byte()) << 8) % 2049;
        const size_t n = length < input.Remaining() ? length : input.Remaining();
        memcpy(packet, input.Cursor(), n);
        input.Skip(n);
        if (sendto(peer, packet, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0 ||
            !host.WaitForData(1000))
            continue;
        uint16_t budget = 16;
        host.UpdateReceive(1000, budget);
        const size_t bufferSize = n ? size_t(packet[n - 1]) * 8 : 0;
        for (int events = 0; events < 100; ++events)
        {
            uint16_t slot = 0, received = 0;
            uint8_t channel = 0, error = 0;
            const HostEventKind kind = host.PopData(&slot, &channel, nullptr, 0, &received, &error);
            if (kind == kHostNothing)
                break;
            if (kind != kHostBroadcastEvent)
                continue;
            // Exactly what the datagram carried after its header, never more than the buffer.
            if (received + kBroadcastHeaderSize != n)
                abort();
            uint16_t copied = 0;
            const bool fits = host.GetBroadcastConnectionMessage(buffer.data(), bufferSize, &copied, &error);
            if (fits != (copied <= bufferSize) || (!fits && error != kErrorMessageTooLarge))
                abort();
            char address[32];
            uint16_t port = 0;
            if (!host.GetBroadcastConnectionInfo(address, sizeof address, &port, &error))
                abort();
        }
    }
    close(peer);
    return 0;
}
