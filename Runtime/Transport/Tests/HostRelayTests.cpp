// Transport hosts and a relay: registering, keeping alive, leaving, checked replies, and two hosts
// reaching each other through it.
#include "Runtime/Transport/Tests/HostTest.h"

namespace SKIV::hosttests
{
// The relay server's side of a registration, on a socket of its own.
struct TestRelay
{
    TestRelay()
    {
        s = socket(AF_INET, SOCK_DGRAM, 0);
        address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~TestRelay() { close(s); }
    int Port() const { return ntohs(address.sin_port); }
    // The next datagram a host sent here, empty when none waits.
    std::vector<uint8_t> Next()
    {
        uint8_t in[64];
        socklen_t length = sizeof(from);
        const ssize_t got = recvfrom(s, in, sizeof(in), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        return got > 0 ? std::vector<uint8_t>(in, in + got) : std::vector<uint8_t>();
    }
    void Answer(const std::vector<uint8_t>& bytes)
    {
        sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }
    int s = -1;
    sockaddr_in address = {};
    sockaddr_in from = {};
};

TEST(TransportHost, RegistersWithARelayKeepsItAliveLeavesAndRegistersAgain)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    TestRelay relay;
    uint8_t error = 0;
    {
        LogCapture log;
        EXPECT_FALSE(host.DisconnectNetworkHost(&error));
        EXPECT_EQ(kErrorInvalidOperation, error);
        EXPECT_NE(std::string::npos, log.Text().find("Host in the wrong state {1}"));
    }
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(host.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 0x1122334455667788ull, 5, 0, &error));
        {
            LogCapture log;
            EXPECT_FALSE(host.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 1, 1, 0, &error));
            EXPECT_EQ(kErrorNoResources, error);
            EXPECT_NE(std::string::npos, log.Text().find("Network host has been already existed state={4}"));
        }
        now += 10;
        host.UpdateSend(now);
        const std::vector<uint8_t> request = relay.Next();
        const std::vector<uint8_t> expected = {0,    0, 5, 0, 1, 1, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22,
                                               0x11, 5, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0,    0};
        EXPECT_EQ(expected, request);
        EXPECT_EQ(kHostNothing, host.PopRelayHostData(&error));
        // The relay assigns node 9.
        relay.Answer({0, 0, 5, 0, 0, 0, 0, 9, 0, 9});
        uint16_t budget = 10;
        host.UpdateReceive(now, budget);
        EXPECT_EQ(kHostConnectEvent, host.PopRelayHostData(&error));
        EXPECT_EQ(kHostNothing, host.PopRelayHostData(&error));
        EXPECT_EQ(9, host.GetRelayNodeId());
        // Keep-alives carry the node identifier, one per RelayPingTimeout.
        int keepAlives = 0;
        for (int i = 0; i < 1100; ++i)
        {
            now += 10;
            host.UpdateSend(now);
            for (std::vector<uint8_t> d = relay.Next(); !d.empty(); d = relay.Next())
            {
                EXPECT_EQ((std::vector<uint8_t>{0, 0, 7, 0, 9}), d);
                ++keepAlives;
            }
        }
        EXPECT_EQ(2, keepAlives);
        ASSERT_TRUE(host.DisconnectNetworkHost(&error));
        now += 10;
        host.UpdateSend(now);
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 6, 0, 9}), relay.Next());
        EXPECT_EQ(kHostDisconnectEvent, host.PopRelayHostData(&error));
        EXPECT_EQ(kHostNothing, host.PopRelayHostData(&error));
        EXPECT_EQ(kRelayNotRegistered, host.GetRelayState());
    }
}

TEST(TransportHost, RelayRepliesAndDropsAreChecked)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    struct Case
    {
        std::vector<uint8_t> reply;
        uint32_t state;
        const char* line;
    };
    const Case cases[] = {
        {{0, 0, 5, 3, 0, 0, 0, 9, 0, 9},
         kRelayLeftUnreported,
         "Error: host connection request failed with error code {3}\n"},
        {{0, 0, 5, 0, 0, 0, 0, 9, 0, 8},
         kRelayLeftUnreported,
         "Error: host connection request failed host nodeid assignment\n"},
        {{0, 0, 5, 0, 0, 0, 0, 9, 0, 9, 0, 0},
         kRelayRegistering,
         "Log: malformed connection packet from relay come in\n"},
        // The relay drops a network that is not ours, then ours.
        {{0, 0, 6, 1, 0, 0, 0, 0, 0, 0, 0}, kRelayRegistering, "Log: host has been already disconnected\n"},
    };
    for (const Case& c : cases)
    {
        uint32_t now = 1000;
        Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
        TestRelay relay;
        uint8_t error = 0;
        ASSERT_TRUE(host.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 7, 5, 0, &error));
        host.UpdateSend(now + 10);
        ASSERT_FALSE(relay.Next().empty());
        LogCapture log;
        relay.Answer(c.reply);
        uint16_t budget = 10;
        host.UpdateReceive(now + 10, budget);
        EXPECT_EQ(c.state, host.GetRelayState());
        EXPECT_EQ(c.line, log.Text());
    }
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    TestRelay relay;
    uint8_t error = 0;
    ASSERT_TRUE(host.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 7, 5, 0, &error));
    host.UpdateSend(now + 10);
    relay.Next();
    relay.Answer({0, 0, 5, 0, 0, 0, 0, 4, 0, 4});
    uint16_t budget = 10;
    host.UpdateReceive(now + 10, budget);
    ASSERT_EQ(kHostConnectEvent, host.PopRelayHostData(&error));
    LogCapture log;
    relay.Answer({0, 0, 6, 8, 0, 0, 0, 0, 0, 0, 0});
    relay.Answer({0, 0, 6, 7, 0, 0, 0, 0, 0, 0, 0});
    budget = 10;
    host.UpdateReceive(now + 20, budget);
    EXPECT_EQ("Log: disconnection packet for network {8} doesn't match host network {7}\n", log.Text());
    EXPECT_EQ(kHostDisconnectEvent, host.PopRelayHostData(&error));
}

TEST(TransportHost, TwoHostsReachEachOtherThroughARelay)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliableFragmented});
    uint32_t now = 1000;
    Host a(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    Host b(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    TestRelayServer relay;
    ASSERT_TRUE(relay.IsOpen());
    int forwarded = 0;
    auto step = [&]
    {
        now += 10;
        forwarded += relay.Serve();
        uint16_t budget = 100;
        a.UpdateReceive(now, budget);
        budget = 100;
        b.UpdateReceive(now, budget);
        a.UpdateSend(now);
        b.UpdateSend(now);
    };
    uint8_t error = 0;
    // The accepting host registers; the relay gives it a node.
    ASSERT_TRUE(b.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 77, 1, 0, &error));
    HostEventKind registered = kHostNothing;
    for (int i = 0; i < 20 && registered == kHostNothing; ++i)
    {
        step();
        registered = b.PopRelayHostData(&error);
    }
    ASSERT_EQ(kHostConnectEvent, registered);
    const uint16_t node = b.GetRelayNodeId();
    ASSERT_NE(0, node);
    const uint16_t slot = a.ConnectToNetworkPeer("127.0.0.1", relay.Port(), node, 77, 2, 0, 0, 1.0f, &error);
    ASSERT_NE(0, slot);
    uint16_t aSlot = 0, bSlot = 0, received = 0;
    uint8_t channel = 0;
    uint8_t buffer[4096];
    bool aConnected = false, bConnected = false;
    for (int i = 0; i < 100 && !(aConnected && bConnected); ++i)
    {
        step();
        aConnected |= a.PopData(&aSlot, &channel, buffer, sizeof(buffer), &received, &error) == kHostConnectEvent;
        bConnected |= b.PopData(&bSlot, &channel, buffer, sizeof(buffer), &received, &error) == kHostConnectEvent;
    }
    ASSERT_TRUE(aConnected);
    ASSERT_TRUE(bConnected);
    EXPECT_EQ(slot, aSlot);
    // Messages both ways, a long one in fragments, all through the relay.
    std::vector<uint8_t> longMessage(1800);
    for (size_t i = 0; i < longMessage.size(); ++i)
        longMessage[i] = uint8_t(i * 3);
    ASSERT_TRUE(a.Send(slot, 1, longMessage.data(), longMessage.size(), &error));
    const uint8_t hello[] = {'h', 'i'};
    ASSERT_TRUE(b.Send(bSlot, 0, hello, sizeof(hello), &error));
    bool gotLong = false, gotHello = false;
    for (int i = 0; i < 100 && !(gotLong && gotHello); ++i)
    {
        step();
        uint16_t from = 0;
        if (b.PopData(&from, &channel, buffer, sizeof(buffer), &received, &error) == kHostDataEvent)
        {
            gotLong = true;
            EXPECT_EQ(longMessage, std::vector<uint8_t>(buffer, buffer + received));
        }
        if (a.PopData(&from, &channel, buffer, sizeof(buffer), &received, &error) == kHostDataEvent)
        {
            gotHello = true;
            EXPECT_EQ(std::vector<uint8_t>(hello, hello + 2), std::vector<uint8_t>(buffer, buffer + received));
        }
    }
    EXPECT_TRUE(gotLong);
    EXPECT_TRUE(gotHello);
    EXPECT_GT(forwarded, 6);
    // The accepting host leaves the relay and registers again.
    ASSERT_TRUE(b.DisconnectNetworkHost(&error));
    step();
    relay.Serve();
    EXPECT_EQ(1, relay.leaves);
    EXPECT_EQ(kHostDisconnectEvent, b.PopRelayHostData(&error));
    ASSERT_TRUE(b.ConnectAsNetworkHost("127.0.0.1", relay.Port(), 77, 1, 0, &error));
    registered = kHostNothing;
    for (int i = 0; i < 20 && registered == kHostNothing; ++i)
    {
        step();
        registered = b.PopRelayHostData(&error);
    }
    EXPECT_EQ(kHostConnectEvent, registered);
    EXPECT_NE(node, b.GetRelayNodeId());
}
} // namespace SKIV::hosttests

namespace SKIV::hosttests
{
// What leaves as regular packets, directly and through the relay: a packet whose header would be
// all it holds leaves only when acknowledgements are owed, and the datagram's smallest size counts
// the relay prefix. Without reliable channels nothing is ever owed, so no bare header leaves.
TEST(TransportHost, RegularPacketsLeaveOnlyWithMessagesOrOwedAcknowledgements)
{
    struct Case
    {
        bool relayed;
        std::vector<uint8_t> channels;
        // Sizes of A's regular datagrams, the prefix left out: its message, then acknowledgements alone.
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {false, {kSKIVUnreliable}, {6 + 3 + 10}},
        {true, {kSKIVUnreliable}, {6 + 3 + 10}},
        {false, {kSKIVReliable}, {12 + 5 + 10, 12, 12, 12}},
        {true, {kSKIVReliable}, {12 + 5 + 10, 12, 12, 12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Format("relayed %d, AckMode %d", int(c.relayed), c.channels[0] == kSKIVReliable ? 1 : 0));
        const SKIVConnectionConfig config = Config(c.channels);
        std::unique_ptr<Pair> direct;
        std::unique_ptr<RelayedPair> relayed;
        uint16_t slot = 0, bSlot = 0;
        if (c.relayed)
        {
            relayed.reset(new RelayedPair(config));
            slot = relayed->ConnectBoth();
            bSlot = relayed->bSlot;
        }
        else
        {
            direct.reset(new Pair(config, config));
            slot = direct->ConnectBoth();
            bSlot = direct->bSlot;
        }
        ASSERT_NE(0, slot);
        Host& a = c.relayed ? relayed->hostA : direct->hostA;
        Host& b = c.relayed ? relayed->hostB : direct->hostB;
        uint32_t& now = c.relayed ? relayed->now : direct->now;
        auto step = [&] { c.relayed ? relayed->Step() : direct->Step(); };
        std::vector<Sent> sent;
        Recorder recorder{&sent, &now};
        a.SetSendHook(Record, &recorder);

        uint8_t error = 0;
        const std::vector<uint8_t> ten(10, 9);
        ASSERT_TRUE(a.Send(slot, 0, ten.data(), ten.size(), &error));
        ASSERT_TRUE(b.Send(bSlot, 0, ten.data(), ten.size(), &error));
        bool aGot = false, bGot = false;
        for (int i = 0; i < 300; ++i)
        {
            step();
            uint8_t buffer[64], channel = 0;
            uint16_t from = 0, received = 0;
            aGot |= a.PopData(&from, &channel, buffer, sizeof(buffer), &received, &error) == kHostDataEvent;
            bGot |= b.PopData(&from, &channel, buffer, sizeof(buffer), &received, &error) == kHostDataEvent;
        }
        EXPECT_TRUE(aGot);
        EXPECT_TRUE(bGot);
        // Every datagram of a relayed connection starts with the 4-byte prefix; regular packets then
        // carry the peer's slot in their first two bytes, system packets 0.
        const size_t prefix = c.relayed ? 4 : 0;
        std::vector<size_t> regular;
        int pings = 0;
        for (const Sent& s : sent)
        {
            ASSERT_GE(s.bytes.size(), prefix + 3);
            if ((s.bytes[prefix] | s.bytes[prefix + 1]) != 0)
                regular.push_back(s.bytes.size() - prefix);
            else if (s.bytes[prefix + 2] == kPing)
                ++pings;
        }
        EXPECT_EQ(c.sizes, regular);
        EXPECT_GT(pings, 5) << "the connection stays alive on pings alone";
        EXPECT_EQ(kConnected, a.GetState(slot));
    }
}
} // namespace SKIV::hosttests

namespace SKIV::hosttests
{
// A relayed connection's messages are held to its rate: by any time t after the first send, the
// bytes of the messages sent are at most the bucket plus the rate times t, and they all arrive
// once that allows them; without a rate they all leave at once.
TEST(TransportHost, ARelayedConnectionSendsNoFasterThanItsBandwidth)
{
    struct Case
    {
        uint32_t bytesPerSecond;
        float bucketFactor;
        uint32_t bucket;
    };
    const Case cases[] = {{0, 1.0f, 0}, {1000, 1.0f, 1000}, {1000, 0.5f, 1000}, {2000, 1.5f, 3000}};
    constexpr int kMessages = 10;
    constexpr size_t kSize = 400;
    // An unreliable message's header is 3 bytes; a packet's header 6 and the relay prefix 4.
    constexpr uint32_t kCharged = kMessages * (kSize + 3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Format("%u bytes/s, factor %.1f", c.bytesPerSecond, double(c.bucketFactor)));
        RelayedPair pair(Config({kSKIVUnreliable}));
        const uint16_t slot = pair.ConnectBoth(c.bytesPerSecond, c.bucketFactor);
        ASSERT_NE(0, slot);
        std::vector<Sent> sent;
        Recorder recorder{&sent, &pair.now};
        pair.hostA.SetSendHook(Record, &recorder);
        uint8_t error = 0;
        for (int i = 0; i < kMessages; ++i)
        {
            const std::vector<uint8_t> message(kSize, uint8_t(i));
            ASSERT_TRUE(pair.hostA.Send(slot, 0, message.data(), message.size(), &error));
        }
        const uint32_t start = pair.now;
        std::vector<uint8_t> order;
        for (int i = 0; i < 600 && order.size() < kMessages; ++i)
        {
            pair.Step();
            uint8_t buffer[kSize], channel = 0;
            uint16_t from = 0, received = 0;
            while (pair.hostB.PopData(&from, &channel, buffer, sizeof(buffer), &received, &error) != kHostNothing)
            {
                if (received == kSize)
                    order.push_back(buffer[0]);
            }
        }
        const uint32_t took = pair.now - start;
        ASSERT_EQ(size_t(kMessages), order.size());
        for (int i = 0; i < kMessages; ++i)
            EXPECT_EQ(i, order[i]);
        uint32_t charged = 0;
        for (const Sent& s : sent)
        {
            if ((s.bytes[4] | s.bytes[5]) == 0)
                continue; // A ping.
            charged += uint32_t(s.bytes.size() - 4 - 6);
            if (c.bytesPerSecond != 0)
            {
                EXPECT_LE(charged, c.bucket + uint64_t(s.time - start) * c.bytesPerSecond / 1000) << s.time - start;
            }
        }
        EXPECT_EQ(kCharged, charged);
        if (c.bytesPerSecond == 0)
        {
            // Three messages to a 1500-byte packet, one packet a send interval.
            EXPECT_LE(took, 60u);
            continue;
        }
        // The bucket's worth at once, the rest at the rate, plus the packets' headers and the steps.
        const uint32_t atRate = (kCharged - c.bucket) * 1000 / c.bytesPerSecond;
        EXPECT_GE(took, atRate);
        EXPECT_LE(took, atRate + (kMessages * 10u) * 1000 / c.bytesPerSecond + 400u);
    }
}

// Fault: a state update that had to wait (no room left in the packet, or no bandwidth) was taken
// out of its slot all the same and then counted as sent: the newest update never left.
TEST(TransportHost, AStateUpdateThatWaitsForBandwidthStillLeaves)
{
    RelayedPair pair(Config({kSKIVUnreliable, kSKIVStateUpdate}));
    const uint16_t slot = pair.ConnectBoth(1000, 1.0f);
    ASSERT_NE(0, slot);
    uint8_t error = 0;
    // Two messages take 806 of the bucket's 1000 bytes; the update of 403 must wait.
    const std::vector<uint8_t> filler(400, 1), update(400, 2);
    ASSERT_TRUE(pair.hostA.Send(slot, 0, filler.data(), filler.size(), &error));
    ASSERT_TRUE(pair.hostA.Send(slot, 0, filler.data(), filler.size(), &error));
    ASSERT_TRUE(pair.hostA.Send(slot, 1, update.data(), update.size(), &error));
    int fillers = 0;
    bool gotUpdate = false;
    for (int i = 0; i < 100 && !gotUpdate; ++i)
    {
        pair.Step();
        uint8_t buffer[400], channel = 0;
        uint16_t from = 0, received = 0;
        while (pair.hostB.PopData(&from, &channel, buffer, sizeof(buffer), &received, &error) == kHostDataEvent)
        {
            fillers += channel == 0;
            gotUpdate |= channel == 1 && std::vector<uint8_t>(buffer, buffer + received) == update;
        }
    }
    EXPECT_EQ(2, fillers);
    EXPECT_TRUE(gotUpdate);
}
} // namespace SKIV::hosttests
