// One frame of cluster lockstep between two socket instances over loopback: the master builds the
// state message (18 input axes, 8 cluster-input entries), publishes it, the slave receives it,
// acknowledges it and applies it, and the master's wait for the acknowledgement ends; beside a plain
// UDP round trip of the same bytes (send, receive, a one-byte answer) between two sockets. The
// cluster sockets read their transport's socket on the calling thread, so the ratio shows what the
// reliable channels (the state of about 3.5 kB in two fragments, sent and received as one buffer,
// the acknowledgements riding on the answer) and the state's build and apply cost against a bare
// send and receive of one datagram.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/ClusterInput/ClusterInputManager.h"
#include "Runtime/ClusterRenderer/ClusterSocket.h"
#include "Runtime/ClusterRenderer/ClusterTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/ProducedManager.h"

namespace
{
bool QuietLog(LogType, const char*, va_list)
{
    return true;
}

struct Cluster
{
    std::unique_ptr<MasterSocket> master;
    std::unique_ptr<SlaveSocket> slave;
    dynamic_array<uint8_t> message;
    ClusterTransfer transfer;
    int udpA = -1, udpB = -1;
    sockaddr_in addressA{}, addressB{};
};

int BoundUdp(sockaddr_in& address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return fd;
}

// The plain round trip: the bytes one way, a one-byte answer back; the receiver copies what came.
bool PlainRoundTrip(Cluster& c, std::vector<uint8_t>& received)
{
    sendto(c.udpA, c.message.data(), c.message.size(), 0, reinterpret_cast<sockaddr*>(&c.addressB), sizeof(c.addressB));
    received.resize(65536);
    const ssize_t got = recv(c.udpB, received.data(), received.size(), 0);
    received.resize(got > 0 ? size_t(got) : 0);
    const uint8_t ack = 1;
    sendto(c.udpB, &ack, 1, 0, reinterpret_cast<sockaddr*>(&c.addressA), sizeof(c.addressA));
    uint8_t answer = 0;
    return recv(c.udpA, &answer, 1, 0) == 1 && answer == 1;
}

bool ClusterFrame(Cluster& c, dynamic_array<uint8_t>& buffer)
{
    c.transfer.TransferToBuffer(c.message);
    c.master->Publish(c.message);
    if (!c.slave->Listen(buffer, 10000))
        return false;
    c.slave->SendAck();
    c.transfer.TransferFromBuffer(buffer);
    c.master->WaitForAck(10000);
    return c.master->GetSubscribers().size() == 1;
}

Cluster& GetCluster()
{
    static Cluster cluster;
    static const bool ready = []
    {
        SetLogEntryHandler(QuietLog);
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            abort();
        ProduceManagerInSlot<InputManager>(ManagerContext::kInputManager);
        ProduceManagerInSlot<TimeManager>(ManagerContext::kTimeManager);
        ClusterInputManager* inputs = ProduceManagerInSlot<ClusterInputManager>(ManagerContext::kClusterInputManager);
        for (int i = 0; i < 8; ++i)
            inputs->AddInput(("Entry" + std::to_string(i)).c_str(), "", "", i, kClusterInputCustom);
        cluster.master = std::make_unique<MasterSocket>("127.0.0.1:0", 1, 3500, 3000);
        const std::string address = "127.0.0.1:" + std::to_string(cluster.master->GetListenPort());
        cluster.slave = std::make_unique<SlaveSocket>(address.c_str(), "127.0.0.1:0", 3500, 3000);
        std::thread accept(
            []
            {
                cluster.master->WaitForSubscription(1);
                cluster.master->PublishStart();
            });
        cluster.slave->Subscribe();
        cluster.slave->ListenToStart();
        accept.join();
        cluster.udpA = BoundUdp(cluster.addressA);
        cluster.udpB = BoundUdp(cluster.addressB);

        // Agreement before timing: both carry the whole message unchanged.
        dynamic_array<uint8_t> buffer;
        std::vector<uint8_t> plain;
        if (!ClusterFrame(cluster, buffer) || !PlainRoundTrip(cluster, plain) ||
            cluster.message.size() <= 16 + 173 + 8 * kClusterInputStateSize || buffer.size() < cluster.message.size() ||
            memcmp(buffer.data(), cluster.message.data(), cluster.message.size()) != 0 ||
            plain.size() != cluster.message.size() || memcmp(plain.data(), cluster.message.data(), plain.size()) != 0)
        {
            fprintf(stderr, "the cluster frame and the plain round trip disagree\n");
            abort();
        }
        return true;
    }();
    (void)ready;
    return cluster;
}

void BM_ClusterFrame(benchmark::State& state)
{
    Cluster& cluster = GetCluster();
    dynamic_array<uint8_t> buffer;
    for (auto _ : state)
        if (!ClusterFrame(cluster, buffer))
            state.SkipWithError("a frame was lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cluster.message.size()));
}
BENCHMARK(BM_ClusterFrame)->UseRealTime();

void BM_PlainUdpRoundTrip(benchmark::State& state)
{
    Cluster& cluster = GetCluster();
    std::vector<uint8_t> received;
    for (auto _ : state)
        if (!PlainRoundTrip(cluster, received))
            state.SkipWithError("the answer was lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cluster.message.size()));
}
BENCHMARK(BM_PlainUdpRoundTrip)->UseRealTime();
} // namespace

BENCHMARK_COMPARE("BM_ClusterFrame/real_time", "BM_PlainUdpRoundTrip/real_time", "<=2");
