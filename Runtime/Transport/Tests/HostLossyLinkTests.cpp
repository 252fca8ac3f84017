// Transport hosts over lossy links: reliable channels in order, fragment identifiers wrapping, and
// two processes exchanging over a lossy loopback.
#include "Runtime/Transport/Tests/HostTest.h"

namespace SKIV::hosttests
{
// Drops one datagram in ten (a fixed pseudo-random choice), silently, as a lossy link would.
struct Dropper
{
    uint32_t state;
    uint32_t dropped = 0;
};

bool DropSome(void* user, const uint8_t*, size_t)
{
    Dropper* d = static_cast<Dropper*>(user);
    d->state = d->state * 1664525u + 1013904223u;
    if ((d->state >> 16) % 10 != 0)
        return true;
    ++d->dropped;
    return false;
}

TEST(TransportHost, ReliableChannelsDeliverEverythingInOrderOverALossyLink)
{
    SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVReliableSequenced, kSKIVUnreliable});
    // Made for a link that loses a tenth: such loss does not slow the sender down.
    config.NetworkDropThreshold = 20;
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    ASSERT_NE(0, slot);
    Dropper dropA{1}, dropB{2};
    pair.hostA.SetSendHook(DropSome, &dropA);
    pair.hostB.SetSendHook(DropSome, &dropB);
    LogCapture quiet;
    constexpr uint32_t kMessages = 2000;
    uint32_t sentA = 0, sentB = 0;
    std::vector<uint32_t> gotA[3], gotB[3];
    std::vector<uint8_t> buffer(2000);
    for (int step = 0; step < 20000 && (gotB[0].size() < kMessages || gotB[1].size() < kMessages ||
                                        gotA[0].size() < kMessages || gotA[1].size() < kMessages);
         ++step)
    {
        uint8_t error = 0;
        for (int n = 0; n < 4; ++n)
        {
            // Each value goes out on every channel once, or not yet.
            const bool sendA = sentA < kMessages && pair.hostA.GetQueuedMessages(slot) < 200;
            const bool sendB = sentB < kMessages && pair.hostB.GetQueuedMessages(pair.bSlot) < 200;
            for (uint8_t channel = 0; channel < 3; ++channel)
            {
                if (sendA)
                {
                    ASSERT_TRUE(pair.hostA.Send(slot, channel, &sentA, sizeof(sentA), &error)) << int(error);
                }
                if (sendB)
                {
                    ASSERT_TRUE(pair.hostB.Send(pair.bSlot, channel, &sentB, sizeof(sentB), &error)) << int(error);
                }
            }
            sentA += sendA;
            sentB += sendB;
        }
        pair.Step();
        for (int side = 0; side < 2; ++side)
        {
            Host& host = side ? pair.hostA : pair.hostB;
            std::vector<uint32_t>* got = side ? gotA : gotB;
            uint16_t from = 0, received = 0;
            uint8_t channel = 0;
            while (host.PopData(&from, &channel, buffer.data(), uint16_t(buffer.size()), &received, &error) ==
                   kHostDataEvent)
            {
                ASSERT_EQ(sizeof(uint32_t), received);
                ASSERT_LT(channel, 3);
                uint32_t v = 0;
                memcpy(&v, buffer.data(), sizeof(v));
                got[channel].push_back(v);
            }
        }
    }
    EXPECT_GT(dropA.dropped, 50u);
    EXPECT_GT(dropB.dropped, 50u);
    // Reliable delivers each message once, in any order; reliable sequenced in order.
    for (int channel = 0; channel < 2; ++channel)
    {
        for (std::vector<uint32_t>* got : {&gotA[channel], &gotB[channel]})
        {
            ASSERT_EQ(kMessages, got->size()) << channel;
            if (channel == 0)
                std::sort(got->begin(), got->end());
            for (uint32_t i = 0; i < kMessages; ++i)
                ASSERT_EQ(i, (*got)[i]) << channel;
        }
    }
    // The unreliable channel lost some and delivered the rest once each.
    EXPECT_LT(gotB[2].size(), size_t(kMessages));
    EXPECT_GT(gotB[2].size(), size_t(kMessages) / 2);
    EXPECT_EQ(kConnected, pair.hostA.GetState(slot));
}

TEST(TransportHost, FragmentedMessageIdentifiersWrapPast255OverALossyLink)
{
    SKIVConnectionConfig config = Config({kSKIVReliableFragmented});
    config.FragmentSize = 100;
    config.NetworkDropThreshold = 20;
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    Dropper drop{7};
    pair.hostA.SetSendHook(DropSome, &drop);
    LogCapture quiet;
    constexpr uint32_t kMessages = 300;
    uint32_t sent = 0;
    std::vector<uint32_t> got;
    std::vector<uint8_t> buffer(1000);
    for (int step = 0; step < 20000 && got.size() < kMessages; ++step)
    {
        uint8_t error = 0;
        if (sent < kMessages && pair.hostA.GetQueuedMessages(slot) < 20)
        {
            // Three fragments each: the value, then filler that says which message it belongs to.
            std::vector<uint8_t> message(250, uint8_t(sent));
            memcpy(message.data(), &sent, sizeof(sent));
            ASSERT_TRUE(pair.hostA.Send(slot, 0, message.data(), message.size(), &error)) << int(error);
            ++sent;
        }
        pair.Step();
        uint16_t from = 0, received = 0;
        uint8_t channel = 0;
        while (pair.hostB.PopData(&from, &channel, buffer.data(), uint16_t(buffer.size()), &received, &error) ==
               kHostDataEvent)
        {
            ASSERT_EQ(250u, received);
            uint32_t v = 0;
            memcpy(&v, buffer.data(), sizeof(v));
            EXPECT_EQ(std::vector<uint8_t>(246, uint8_t(v)),
                      std::vector<uint8_t>(buffer.begin() + 4, buffer.begin() + 250));
            got.push_back(v);
        }
    }
    EXPECT_GT(drop.dropped, 10u);
    ASSERT_EQ(kMessages, got.size());
    for (uint32_t i = 0; i < kMessages; ++i)
        ASSERT_EQ(i, got[i]);
    // Fragments of the next message that overtook a lost one were released unacknowledged and
    // came again; the connection stays.
    EXPECT_EQ(kConnected, pair.hostB.GetState(pair.bSlot));
}

// The two ends of the two-process exchange: each sends kProcessMessages values on a reliable and
// a reliable sequenced channel (dropping one datagram in ten on its way out) and takes the
// other's, on the real clock. True when everything arrived, in order on the sequenced channel.
constexpr uint32_t kProcessMessages = 10000;

bool ExchangeWithPeer(Host& host, uint16_t slot, uint32_t seed, std::string* report)
{
    // The dropped datagrams are failed sends to the host, each printed.
    LogCapture quiet;
    Dropper drop{seed};
    host.SetSendHook(DropSome, &drop);
    uint32_t sent = 0;
    std::vector<uint32_t> got[2];
    std::vector<uint8_t> buffer(2000);
    const uint32_t start = GetCurrentTimeStamp();
    // After its last message arrived, a side keeps serving a while so that the other's last
    // acknowledgements get through.
    uint32_t doneAt = 0;
    while (GetCurrentTimeStamp() - start < 90000)
    {
        const bool complete = got[0].size() == kProcessMessages && got[1].size() == kProcessMessages &&
                              sent == kProcessMessages && host.GetUnacknowledged(slot) == 0 &&
                              host.GetQueuedMessages(slot) == 0;
        if (complete && !doneAt)
            doneAt = GetCurrentTimeStamp();
        if (doneAt && GetCurrentTimeStamp() - doneAt > 1000)
            break;
        uint8_t error = 0;
        while (sent < kProcessMessages && host.GetQueuedMessages(slot) < 100)
        {
            if (!host.Send(slot, 0, &sent, sizeof(sent), &error) || !host.Send(slot, 1, &sent, sizeof(sent), &error))
            {
                *report = "send refused";
                return false;
            }
            ++sent;
        }
        host.WaitForData(5);
        const uint32_t now = GetCurrentTimeStamp();
        uint16_t budget = 1000;
        host.UpdateReceive(now, budget);
        host.UpdateSend(now);
        uint16_t from = 0, received = 0;
        uint8_t channel = 0;
        HostEventKind kind;
        while ((kind = host.PopData(&from, &channel, buffer.data(), uint16_t(buffer.size()), &received, &error)) !=
               kHostNothing)
        {
            if (kind == kHostDisconnectEvent)
            {
                // The other side finished and left.
                break;
            }
            if (kind != kHostDataEvent || received != sizeof(uint32_t) || channel > 1)
                continue;
            uint32_t v = 0;
            memcpy(&v, buffer.data(), sizeof(v));
            got[channel].push_back(v);
        }
    }
    std::sort(got[0].begin(), got[0].end());
    bool ok = true;
    for (int channel = 0; channel < 2; ++channel)
    {
        ok = ok && got[channel].size() == kProcessMessages;
        for (uint32_t i = 0; ok && i < kProcessMessages; ++i)
            ok = got[channel][i] == i;
    }
    *report = Format("received %d and %d, dropped %d, %u ms", int(got[0].size()), int(got[1].size()), int(drop.dropped),
                     GetCurrentTimeStamp() - start);
    return ok && drop.dropped > 100;
}

// Serves the host on the real clock until a connection is reported; its slot, or 0.
uint16_t WaitForConnection(Host& host)
{
    const uint32_t start = GetCurrentTimeStamp();
    while (GetCurrentTimeStamp() - start < 30000)
    {
        host.WaitForData(5);
        const uint32_t now = GetCurrentTimeStamp();
        uint16_t budget = 100;
        host.UpdateReceive(now, budget);
        host.UpdateSend(now);
        uint16_t from = 0, received = 0;
        uint8_t channel = 0, error = 0;
        if (host.PopData(&from, &channel, nullptr, 0, &received, &error) == kHostConnectEvent)
            return from;
    }
    return 0;
}

SKIVConnectionConfig ProcessConfig()
{
    SKIVConnectionConfig config;
    // The long acknowledgement mask: a window of 64 reliable messages in flight.
    config.IsAcksLong = true;
    config.NetworkDropThreshold = 20;
    config.AddChannel(kSKIVReliable);
    config.AddChannel(kSKIVReliableSequenced);
    return config;
}

// The second process: started by the test below with the port to connect to.
// Disabled: run only as the second process of the test below.
TEST(TransportHostProcess, DISABLED_PeerSide)
{
    const char* port = getenv("TRANSPORT_HOST_PEER_PORT");
    if (!port)
        GTEST_SKIP() << "run by TwoProcessesExchangeOverALossyLoopback";
    Host host(SKIVHostTopology(ProcessConfig(), 2), "127.0.0.1", 0, GetCurrentTimeStamp());
    uint8_t error = 0;
    const uint16_t slot = host.Connect("127.0.0.1", atoi(port), &error);
    ASSERT_NE(0, slot);
    ASSERT_EQ(slot, WaitForConnection(host));
    std::string report;
    EXPECT_TRUE(ExchangeWithPeer(host, slot, 11, &report)) << report;
    printf("peer: %s\n", report.c_str());
}

TEST(TransportHostProcess, TwoProcessesExchangeOverALossyLoopback)
{
    Host host(SKIVHostTopology(ProcessConfig(), 2), "127.0.0.1", 0, GetCurrentTimeStamp());
    ASSERT_TRUE(host.IsOpen());
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    ProgramOptions options;
    options.environment["TRANSPORT_HOST_PEER_PORT"] = std::to_string(host.GetPort());
    options.timeoutSeconds = 120;
    ProgramResult peer;
    std::thread runner(
        [&]
        {
            peer = RunProgram(
                self, {"--gtest_also_run_disabled_tests", "--gtest_filter=TransportHostProcess.DISABLED_PeerSide"},
                options);
        });
    // Accept the peer's connection, then exchange.
    const uint16_t slot = WaitForConnection(host);
    std::string report = "no connection";
    const bool ok = slot != 0 && ExchangeWithPeer(host, slot, 12, &report);
    runner.join();
    EXPECT_TRUE(ok) << report;
    EXPECT_EQ(0, peer.exitCode) << peer.output << peer.errors;
    EXPECT_NE(std::string::npos, peer.output.find("[  PASSED  ] 1 test")) << peer.output;
}
} // namespace SKIV::hosttests
