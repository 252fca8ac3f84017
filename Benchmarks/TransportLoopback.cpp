// 1000-byte reliable messages from one transport host to another on loopback beside plain UDP
// sendto/recvfrom of the same datagrams (the kernel's cost, the physical limit). The hosts run on a
// clock that the loop advances one send interval per step, so the figure is the hosts' own cost per
// message (headers, windows, acknowledgements, events) and not the pacing of the interval. Each run
// first checks that every message arrives with its bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Transport/Host.h"

namespace
{
constexpr size_t kMessageSize = 1000;
constexpr uint32_t kMessagesPerRun = 1000;

void Fail(const char* what)
{
    fprintf(stderr, "TransportLoopback: %s\n", what);
    abort();
}

void BM_TransportLoopback_Hosts(benchmark::State& state)
{
    using namespace SKIV;
    SKIVConnectionConfig config;
    config.AddChannel(kSKIVReliable);
    uint32_t now = 1000;
    Host a(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    Host b(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    auto step = [&]
    {
        now += config.MinUpdateTimeout;
        uint16_t budget = 1000;
        a.UpdateReceive(now, budget);
        budget = 1000;
        b.UpdateReceive(now, budget);
        a.UpdateSend(now);
        b.UpdateSend(now);
    };
    uint8_t error = 0;
    const uint16_t slot = a.Connect("127.0.0.1", b.GetPort(), &error);
    std::vector<uint8_t> buffer(2000);
    uint16_t from = 0, received = 0;
    uint8_t channel = 0;
    bool connected = false;
    for (int i = 0; i < 100 && !connected; ++i)
    {
        step();
        connected = b.PopData(&from, &channel, buffer.data(), 2000, &received, &error) == kHostConnectEvent;
        a.PopData(&from, &channel, buffer.data(), 2000, &received, &error);
    }
    if (!connected)
        Fail("no connection");
    std::vector<uint8_t> message(kMessageSize);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i * 7);
    for (auto _ : state)
    {
        uint32_t got = 0;
        for (uint32_t sent = 0; got < kMessagesPerRun;)
        {
            if (sent < kMessagesPerRun && a.GetQueuedMessages(slot) < 64)
            {
                memcpy(message.data(), &sent, sizeof(sent));
                if (!a.Send(slot, 0, message.data(), message.size(), &error))
                    Fail("send refused");
                ++sent;
            }
            step();
            while (b.PopData(&from, &channel, buffer.data(), 2000, &received, &error) == kHostDataEvent)
            {
                if (received != kMessageSize || memcmp(buffer.data() + 4, message.data() + 4, kMessageSize - 4) != 0)
                    Fail("message changed on the way");
                ++got;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessagesPerRun * kMessageSize);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessagesPerRun);
}
BENCHMARK(BM_TransportLoopback_Hosts);

void BM_TransportLoopback_PlainUdp(benchmark::State& state)
{
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    const int rx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t length = sizeof(address);
    if (tx < 0 || rx < 0 || bind(rx, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(rx, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("no sockets");
    // The same datagram a host sends: a short header and the message.
    std::vector<uint8_t> datagram(kMessageSize + 17);
    for (size_t i = 0; i < datagram.size(); ++i)
        datagram[i] = uint8_t(i * 7);
    std::vector<uint8_t> in(2000);
    for (auto _ : state)
    {
        for (uint32_t n = 0; n < kMessagesPerRun; ++n)
        {
            if (sendto(tx, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                       sizeof(address)) != ssize_t(datagram.size()))
                Fail("send failed");
            if (recv(rx, in.data(), in.size(), 0) != ssize_t(datagram.size()) ||
                memcmp(in.data(), datagram.data(), datagram.size()) != 0)
                Fail("datagram changed on the way");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessagesPerRun * kMessageSize);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessagesPerRun);
    close(tx);
    close(rx);
}
BENCHMARK(BM_TransportLoopback_PlainUdp);
BENCHMARK_COMPARE("BM_TransportLoopback_Hosts", "BM_TransportLoopback_PlainUdp", "<=2");
} // namespace
