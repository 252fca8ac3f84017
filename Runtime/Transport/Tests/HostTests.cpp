// Transport hosts connecting, refusing, pinging, timing out and disconnecting, with refused sends
// and the bounds on connect floods and untaken events.
#include "Runtime/Transport/Tests/HostTest.h"

namespace SKIV::hosttests
{
TEST(TransportHost, ConnectsAndDeliversOnEveryChannelTypeInOrderWherePromised)
{
    struct Case
    {
        uint8_t qos;
        size_t size;
        bool ordered;
    };
    const Case cases[] = {
        {kSKIVUnreliable, 100, false},
        {kSKIVReliable, 30, true},
        {kSKIVReliable, 900, true},
        {kSKIVReliableSequenced, 50, true},
        {kSKIVReliableFragmented, 3000, true},
        {kSKIVUnreliableFragmented, 1200, false},
        {kSKIVUnreliableSequenced, 40, true},
        {kSKIVAllCost, 60, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.qos));
        const SKIVConnectionConfig config = Config({kSKIVReliable, c.qos});
        Pair pair(config, config);
        const uint16_t slot = pair.ConnectBoth();
        ASSERT_NE(0, slot);
        constexpr int kMessages = 20;
        for (int i = 0; i < kMessages; ++i)
        {
            std::vector<uint8_t> message(c.size, uint8_t(i));
            message[0] = uint8_t(i);
            uint8_t error = 0;
            ASSERT_TRUE(pair.hostA.Send(slot, 1, message.data(), message.size(), &error)) << int(error);
            // A few steps between sends keep every channel's send queue short.
            pair.Step();
        }
        std::vector<int> got;
        for (int i = 0; i < kMessages; ++i)
        {
            uint16_t from = 0;
            uint8_t error = 0;
            std::vector<uint8_t> data;
            ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
            EXPECT_EQ(pair.bSlot, from);
            ASSERT_EQ(c.size, data.size());
            EXPECT_EQ(std::vector<uint8_t>(c.size - 1, data[0]), std::vector<uint8_t>(data.begin() + 1, data.end()));
            got.push_back(data[0]);
        }
        if (c.ordered)
        {
            for (int i = 0; i < kMessages; ++i)
                EXPECT_EQ(i, got[i]);
        }
    }
}

TEST(TransportHost, RefusalsCarryTheirReasons)
{
    // A checksum differing only in the reduced ping timeout: the requester logs the mismatch.
    SKIVConnectionConfig a = Config({kSKIVReliable});
    SKIVConnectionConfig b = a;
    b.ReducedPingTimeout = 150;
    {
        Pair pair(a, b);
        LogCapture log;
        uint8_t error = 0;
        ASSERT_NE(0, pair.hostA.Connect("127.0.0.1", pair.hostB.GetPort(), &error));
        uint16_t slot = 0;
        ASSERT_EQ(kHostDisconnectEvent, pair.StepUntil(pair.hostA, kHostDisconnectEvent, &slot, nullptr, &error));
        EXPECT_EQ(kErrorConfigMismatch, error);
        EXPECT_NE(std::string::npos, log.Text().find("Log: Channel configuration mismatch\n"));
    }
    // No free slot on the accepting side: reason 4.
    {
        Pair pair(a, a, 1);
        pair.ConnectBoth();
        Host third(SKIVHostTopology(a, 2), "127.0.0.1", 0, pair.now);
        LogCapture log;
        uint8_t error = 0;
        ASSERT_NE(0, third.Connect("127.0.0.1", pair.hostB.GetPort(), &error));
        HostEventKind kind = kHostNothing;
        uint16_t slot = 0;
        for (int i = 0; i < 50 && kind != kHostDisconnectEvent; ++i)
        {
            pair.Step();
            uint16_t budget = 100;
            third.UpdateReceive(pair.now, budget);
            third.UpdateSend(pair.now);
            uint8_t channel = 0;
            uint16_t received = 0;
            kind = third.PopData(&slot, &channel, nullptr, 0, &received, &error);
        }
        ASSERT_EQ(kHostDisconnectEvent, kind);
        EXPECT_EQ(kErrorNoResources, error);
        EXPECT_NE(std::string::npos, log.Text().find("Warning: no free slot for incoming connection\n"));
        EXPECT_NE(std::string::npos, log.Text().find("Log: Connected peer has not got free resources\n"));
    }
}

TEST(TransportHost, PingScheduleAndTimeoutOfASilentPeer)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    Pair pair(config, config);
    std::vector<Sent> sent;
    Recorder recorder{&sent, &pair.now};
    pair.hostA.SetSendHook(Record, &recorder);
    const uint16_t slot = pair.ConnectBoth();
    ASSERT_NE(0, slot);
    // Run 10 s with both sides alive, then stop the peer.
    for (int i = 0; i < 1000; ++i)
        pair.Step();
    std::vector<uint32_t> pings;
    for (const Sent& s : sent)
        if (s.bytes.size() == kPingSize && s.bytes[0] == 0 && s.bytes[1] == 0 && s.bytes[2] == kPing)
            pings.push_back(s.time);
    ASSERT_GT(pings.size(), 40u);
    // The answer to the peer's first ping comes first; the timer's pings follow.
    for (size_t i = 2; i < 33; ++i)
        EXPECT_EQ(100u, pings[i] - pings[i - 1]) << i;
    for (size_t i = 34; i < pings.size(); ++i)
        EXPECT_EQ(500u, pings[i] - pings[i - 1]) << i;
    EXPECT_EQ(kConnected, pair.hostA.GetState(slot));

    LogCapture log;
    const uint32_t silentFrom = pair.now;
    uint16_t s = 0;
    uint8_t error = 0;
    ASSERT_EQ(kHostDisconnectEvent, pair.StepUntil(pair.hostA, kHostDisconnectEvent, &s, nullptr, &error, 400, false));
    EXPECT_EQ(kErrorTimedOut, error);
    EXPECT_GT(pair.now - silentFrom, 2000u);
    EXPECT_LE(pair.now - silentFrom, 2000u + 500u + 10u);
    EXPECT_NE(std::string::npos, log.Text().find("has been disconnected by timeout"));
}

TEST(TransportHost, ConnectAttemptsRunOutWithReasonSix)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    // A bound socket that never answers.
    int deaf = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(0, bind(deaf, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    socklen_t length = sizeof(address);
    getsockname(deaf, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<Sent> sent;
    Recorder recorder{&sent, &now};
    host.SetSendHook(Record, &recorder);
    uint8_t error = 0;
    const uint16_t slot = host.Connect("127.0.0.1", ntohs(address.sin_port), &error);
    ASSERT_NE(0, slot);
    LogCapture log;
    HostEventKind kind = kHostNothing;
    for (int i = 0; i < 3000 && kind != kHostDisconnectEvent; ++i)
    {
        now += 10;
        host.UpdateSend(now);
        uint16_t s = 0;
        uint8_t channel = 0;
        uint16_t received = 0;
        kind = host.PopData(&s, &channel, nullptr, 0, &received, &error);
    }
    ASSERT_EQ(kHostDisconnectEvent, kind);
    EXPECT_EQ(kErrorTimedOut, error);
    ASSERT_EQ(9u, sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(kConnectRequestSize, sent[i].bytes.size());
        EXPECT_EQ(kConnectRequest, sent[i].bytes[2]);
        if (i)
        {
            EXPECT_EQ(config.ConnectTimeout, sent[i].time - sent[i - 1].time);
        }
    }
    EXPECT_NE(std::string::npos, log.Text().find("Log: cannot connect after 10 attempt address {127.0.0.1:"));
    close(deaf);
}

TEST(TransportHost, RefusedSendsLeaveNothingQueuedAndGiveTheirErrors)
{
    SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliableFragmented});
    config.MaxSentMessageQueueSize = 4;
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    const std::vector<uint8_t> big(128 * 500 + 1, 1);
    struct Case
    {
        const char* name;
        uint16_t slot;
        uint8_t channel;
        size_t size;
        uint8_t error;
    };
    const Case cases[] = {
        {"slot 0", 0, 0, 10, kErrorBadConnection},
        {"slot past the table", 200, 0, 10, kErrorBadConnection},
        {"free slot", 2, 0, 10, kErrorBadConnection},
        {"channel past the count", slot, 2, 10, kErrorBadChannel},
        {"empty message", slot, 0, 0, kErrorMalformedMessage},
        {"longer than a packet", slot, 0, 1473, kErrorMessageTooLarge},
        {"more than 128 fragments", slot, 1, big.size(), kErrorNoResources},
        {"more fragments than the queue holds", slot, 1, 2001, kErrorNoResources},
    };
    LogCapture quiet;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint8_t error = 0;
        EXPECT_FALSE(pair.hostA.Send(c.slot, c.channel, big.data(), c.size, &error));
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(0u, pair.hostA.GetQueuedMessages(slot));
    }
    uint8_t error = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(pair.hostA.Send(slot, 0, big.data(), 10, &error));
    EXPECT_FALSE(pair.hostA.Send(slot, 0, big.data(), 10, &error));
    EXPECT_EQ(kErrorNoResources, error);
    EXPECT_EQ(4u, pair.hostA.GetQueuedMessages(slot));
    // What was queued still arrives, and acknowledged messages leave the window.
    for (int i = 0; i < 4; ++i)
    {
        uint16_t from = 0;
        std::vector<uint8_t> data;
        ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
    }
    for (int i = 0; i < 20; ++i)
        pair.Step();
    EXPECT_EQ(0u, pair.hostA.GetQueuedMessages(slot));
    EXPECT_EQ(0u, pair.hostA.GetUnacknowledged(slot));
}

TEST(TransportHost, ADisconnectReachesThePeerWithReasonZero)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    uint8_t error = 0;
    ASSERT_TRUE(pair.hostA.Disconnect(slot, &error));
    uint16_t from = 0;
    ASSERT_EQ(kHostDisconnectEvent, pair.StepUntil(pair.hostA, kHostDisconnectEvent, &from, nullptr, &error));
    EXPECT_EQ(kErrorNone, error);
    ASSERT_EQ(kHostDisconnectEvent, pair.StepUntil(pair.hostB, kHostDisconnectEvent, &from, nullptr, &error));
    EXPECT_EQ(pair.bSlot, from);
    EXPECT_EQ(kErrorNone, error);
    EXPECT_EQ(kSlotFree, pair.hostB.GetState(pair.bSlot));
    EXPECT_FALSE(pair.hostA.Disconnect(slot, &error));
    EXPECT_EQ(kErrorBadConnection, error);
    // The freed slots take a new connection.
    EXPECT_NE(0, pair.ConnectBoth());
}

TEST(TransportHost, AFloodOfConnectRequestsIsRefusedAndTheAcceptedSilentOnesTimeOut)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(host.GetPort());
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const ConnectionConfig internal(config);
    std::vector<int> sockets;
    LogCapture log;
    for (int i = 0; i < 40; ++i)
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(s, 0);
        sockets.push_back(s);
        ConnectRequest request;
        request.header.type = kConnectRequest;
        request.header.packetId = 1;
        request.header.sessionId = uint16_t(0x100 + i);
        request.header.sourceId = 3;
        request.crc = internal.GetCRC();
        uint8_t out[kConnectRequestSize];
        const size_t n = WriteConnectRequest(out, sizeof(out), request);
        sendto(s, out, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    uint16_t budget = 1000;
    now += 10;
    host.UpdateReceive(now, budget);
    // Two requesters got a ping (accepted), the others a disconnect with reason 4.
    int accepted = 0, refused = 0;
    for (int s : sockets)
    {
        uint8_t in[64];
        const ssize_t got = recv(s, in, sizeof(in), MSG_DONTWAIT);
        DisconnectPacket d;
        PingPacket p;
        if (got > 0 && ParsePing(in, size_t(got), &p))
            ++accepted;
        else if (got > 0 && ParseDisconnect(in, size_t(got), &d) && d.reason == kErrorNoResources &&
                 d.header.destinationId == 3)
            ++refused;
    }
    EXPECT_EQ(2, accepted);
    EXPECT_EQ(38, refused);
    EXPECT_NE(std::string::npos, log.Text().find("Warning: no free slot for incoming connection\n"));
    EXPECT_EQ(kAcceptedWaiting, host.GetState(1));
    EXPECT_EQ(kAcceptedWaiting, host.GetState(2));
    // The accepted requesters never answer: both slots come free again.
    for (int i = 0; i < 300; ++i)
    {
        now += 10;
        host.UpdateSend(now);
    }
    EXPECT_EQ(kClosedUnreported, host.GetState(1));
    EXPECT_EQ(kErrorTimedOut, host.GetDisconnectReason(2));
    for (int s : sockets)
        close(s);
}

// Fault: received events piled up without bound while the caller did not read the host.
TEST(TransportHost, EventsTheCallerDoesNotTakeAreBoundedByTheReceivedPool)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliable});
    SKIVHostTopology small(config, 4);
    small.ReceivedPoolSize = 16;
    uint32_t now = 1000;
    Host a(SKIVHostTopology(config, 4), "127.0.0.1", 0, now);
    Host b(small, "127.0.0.1", 0, now);
    auto step = [&]
    {
        now += 10;
        uint16_t budget = 100;
        a.UpdateReceive(now, budget);
        budget = 100;
        b.UpdateReceive(now, budget);
        a.UpdateSend(now);
        b.UpdateSend(now);
    };
    uint8_t error = 0;
    const uint16_t slot = a.Connect("127.0.0.1", b.GetPort(), &error);
    uint16_t from = 0, received = 0;
    uint8_t channel = 0;
    uint32_t value = 0;
    bool connected = false;
    for (int i = 0; i < 50 && !connected; ++i)
    {
        step();
        connected = b.PopData(&from, &channel, &value, sizeof(value), &received, &error) == kHostConnectEvent;
        a.PopData(&from, &channel, &value, sizeof(value), &received, &error);
    }
    ASSERT_TRUE(connected);
    for (uint32_t v = 0; v < 40; ++v)
    {
        ASSERT_TRUE(a.Send(slot, 0, &v, sizeof(v), &error));
        ASSERT_TRUE(a.Send(slot, 1, &v, sizeof(v), &error));
    }
    for (int i = 0; i < 20; ++i)
        step();
    // Nothing read yet: at most the pool's 16 events wait.
    std::vector<uint32_t> reliable, unreliable;
    for (int i = 0; i < 1000 && reliable.size() < 40; ++i)
    {
        size_t popped = 0;
        while (b.PopData(&from, &channel, &value, sizeof(value), &received, &error) == kHostDataEvent)
        {
            (channel == 0 ? reliable : unreliable).push_back(value);
            ++popped;
        }
        if (i == 0)
        {
            EXPECT_EQ(16u, popped);
        }
        step();
    }
    // Every reliable message came once (the dropped ones again); unreliable ones were lost.
    std::sort(reliable.begin(), reliable.end());
    ASSERT_EQ(40u, reliable.size());
    for (uint32_t v = 0; v < 40; ++v)
        EXPECT_EQ(v, reliable[v]);
    EXPECT_LT(unreliable.size(), 40u);
}
} // namespace SKIV::hosttests
