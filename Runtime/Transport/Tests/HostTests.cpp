#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/TransportPacket.h"
#include "Runtime/Transport/TransportTime.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TestRelayServer.h"

namespace SKIV
{
namespace
{
SKIVConnectionConfig Config(std::vector<uint8_t> channels)
{
    SKIVConnectionConfig config;
    for (uint8_t type : channels)
        config.AddChannel(type);
    return config;
}

// A datagram the host under test sent, with the clock of the step that sent it.
struct Sent
{
    uint32_t time;
    std::vector<uint8_t> bytes;
};

struct Recorder
{
    std::vector<Sent>* sent;
    uint32_t* now;
    bool fail = false;
};

bool Record(void* user, const uint8_t* data, size_t size)
{
    Recorder* r = static_cast<Recorder*>(user);
    r->sent->push_back({*r->now, std::vector<uint8_t>(data, data + size)});
    return !r->fail;
}

// Two hosts in one process, driven by one clock in steps of 10 ms. Loopback datagrams are queued
// at the receiver before the send returns, so every step sees what the step before sent.
struct Pair
{
    Pair(const SKIVConnectionConfig& a, const SKIVConnectionConfig& b, uint16_t bConnections = 4)
        : hostA(SKIVHostTopology(a, 4), "127.0.0.1", 0, now),
          hostB(SKIVHostTopology(b, bConnections), "127.0.0.1", 0, now)
    {
    }
    void Step(bool driveB = true)
    {
        now += 10;
        uint16_t budget = 1000;
        hostA.UpdateReceive(now, budget);
        budget = 1000;
        if (driveB)
            hostB.UpdateReceive(now, budget);
        hostA.UpdateSend(now);
        if (driveB)
            hostB.UpdateSend(now);
    }
    // Pops events of a host until one of kind arrives or the steps run out.
    HostEventKind StepUntil(Host& host, HostEventKind kind, uint16_t* slot, std::vector<uint8_t>* data, uint8_t* error,
                            int steps = 400, bool driveB = true)
    {
        std::vector<uint8_t> buffer(70000);
        for (int i = 0; i < steps; ++i)
        {
            uint8_t channel = 0;
            uint16_t received = 0;
            const HostEventKind got = host.PopData(slot, &channel, buffer.data(), uint16_t(65535), &received, error);
            if (got == kind)
            {
                if (data)
                    data->assign(buffer.begin(), buffer.begin() + received);
                return got;
            }
            if (got == kHostNothing)
                Step(driveB);
        }
        return kHostNothing;
    }
    uint16_t ConnectBoth()
    {
        uint8_t error = 0;
        const uint16_t slot = hostA.Connect("127.0.0.1", hostB.GetPort(), &error);
        EXPECT_EQ(kErrorNone, error);
        uint16_t s = 0;
        EXPECT_EQ(kHostConnectEvent, StepUntil(hostA, kHostConnectEvent, &s, nullptr, &error));
        EXPECT_EQ(slot, s);
        EXPECT_EQ(kHostConnectEvent, StepUntil(hostB, kHostConnectEvent, &bSlot, nullptr, &error));
        return slot;
    }
    uint32_t now = 1000;
    Host hostA;
    Host hostB;
    uint16_t bSlot = 0;
};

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

TEST(TransportHost, SmallReliableMessagesLeaveCombinedAndSizesAreBounded)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliable, kSKIVUnreliableFragmented});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    std::vector<Sent> sent;
    Recorder recorder{&sent, &pair.now};
    pair.hostA.SetSendHook(Record, &recorder);

    uint8_t error = 0;
    const std::vector<uint8_t> twenty(20, 7);
    ASSERT_TRUE(pair.hostA.Send(slot, 0, twenty.data(), 20, &error));
    ASSERT_TRUE(pair.hostA.Send(slot, 0, twenty.data(), 20, &error));
    for (int i = 0; i < 5; ++i)
        pair.Step();
    const Sent* regular = nullptr;
    for (const Sent& s : sent)
        if (s.bytes[0] != 0 || s.bytes[1] != 0)
            regular = regular ? regular : &s;
    ASSERT_NE(nullptr, regular);
    // Header with short acknowledgements (12), then one array-encoded message of 47 bytes.
    ASSERT_EQ(12u + 47u, regular->bytes.size());
    EXPECT_EQ(0x80, regular->bytes[13]);
    EXPECT_EQ(47, regular->bytes[14]);
    for (int n = 0; n < 2; ++n)
    {
        uint16_t from = 0;
        std::vector<uint8_t> data;
        ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
        EXPECT_EQ(twenty, data);
    }

    // PacketSize 1500: 1472 bytes pass on an unreliable channel, 1473 are refused.
    std::vector<uint8_t> big(1473, 1);
    EXPECT_TRUE(pair.hostA.Send(slot, 1, big.data(), 1472, &error));
    {
        LogCapture log;
        EXPECT_FALSE(pair.hostA.Send(slot, 1, big.data(), 1473, &error));
        EXPECT_EQ(kErrorMessageTooLarge, error);
        EXPECT_NE(std::string::npos, log.Text().find("Channel {1} for connection {1} does not support fragmented "
                                                     "messages; MTU: {1500}, message length: {1473}, max length "
                                                     "{1472} "));
    }
    // FragmentSize 500: 1200 bytes leave as fragments 0, 1, 2 of three; 129 fragments are refused.
    sent.clear();
    std::vector<uint8_t> fragmented(1200);
    for (size_t i = 0; i < fragmented.size(); ++i)
        fragmented[i] = uint8_t(i * 7);
    ASSERT_TRUE(pair.hostA.Send(slot, 2, fragmented.data(), fragmented.size(), &error));
    std::vector<uint8_t> tooMany(128 * 500 + 1, 3);
    {
        LogCapture log;
        EXPECT_FALSE(pair.hostA.Send(slot, 2, tooMany.data(), tooMany.size(), &error));
        EXPECT_EQ(kErrorNoResources, error);
        EXPECT_NE(std::string::npos, log.Text().find("no free memory for long message"));
    }
    std::vector<uint8_t> indices;
    for (int i = 0; i < 20; ++i)
        pair.Step();
    for (const Sent& s : sent)
    {
        if (s.bytes[0] == 0 && s.bytes[1] == 0)
            continue;
        PacketReader r(s.bytes.data(), s.bytes.size());
        RegularPacketHeader h;
        ASSERT_TRUE(ParseRegularHeader(r, &h, 1));
        while (r.Remaining() > 0)
        {
            MessageHeader m;
            const uint8_t* payload = nullptr;
            size_t payloadSize = 0;
            ASSERT_TRUE(ParseMessage(
                r, [&](uint8_t ch) { return ch < 3 ? int(config.Channels[ch]) : -1; }, &m, &payload, &payloadSize));
            if (m.channel == 2)
            {
                EXPECT_EQ(3, m.fragmentCount);
                indices.push_back(m.fragmentIndex);
            }
        }
    }
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 2}), indices);
    uint16_t from = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
    if (data.size() == 1472)
    {
        ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
    }
    EXPECT_EQ(fragmented, data);
}

TEST(TransportHost, AMessageLargerThanTheCallersBufferIsKept)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    uint8_t error = 0;
    const std::vector<uint8_t> message(300, 9);
    ASSERT_TRUE(pair.hostA.Send(slot, 0, message.data(), message.size(), &error));
    std::vector<uint8_t> buffer(300);
    uint16_t from = 0, received = 0;
    uint8_t channel = 0;
    HostEventKind kind = kHostNothing;
    for (int i = 0; i < 50 && kind == kHostNothing; ++i)
    {
        pair.Step();
        kind = pair.hostB.PopData(&from, &channel, buffer.data(), 299, &received, &error);
    }
    ASSERT_EQ(kHostDataEvent, kind);
    EXPECT_EQ(kErrorMessageTooLarge, error);
    EXPECT_EQ(300, received);
    {
        // The error of the last call is passed back unread: noticed, and reset.
        LogCapture log;
        EXPECT_EQ(kHostDataEvent, pair.hostB.PopData(&from, &channel, buffer.data(), 300, &received, &error));
        EXPECT_EQ(kErrorNone, error);
        EXPECT_NE(std::string::npos, log.Text().find("Before call Receive function, error should be set to OK"));
    }
    EXPECT_EQ(message, buffer);
    EXPECT_EQ(kHostNothing, pair.hostB.PopData(&from, &channel, buffer.data(), 300, &received, &error));
}

// A fragmented send of a size past the largest message wrapped its fragment count to 0: it
// answered true and queued nothing.
TEST(TransportHost, AFragmentedSendPastTheLargestMessageIsRefused)
{
    const SKIVConnectionConfig config = Config({kSKIVReliableFragmented});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    const uint8_t byte = 1;
    for (const size_t size : {size_t(65528), ~size_t(0)})
    {
        LogCapture log;
        uint8_t error = 0;
        EXPECT_FALSE(pair.hostA.Send(slot, 0, &byte, size, &error)) << size;
        EXPECT_EQ(kErrorMessageTooLarge, error) << size;
        EXPECT_EQ(0u, pair.hostA.GetQueuedMessages(slot));
        EXPECT_EQ(0u, log.Text().find("Max message size cannot be greater than 65527")) << log.Text();
    }
}

// A peer speaking the wire by hand: it connects to the host and then sends what it likes.
struct RawPeer
{
    explicit RawPeer(Host& host, const SKIVConnectionConfig& config, uint32_t& now) : host(host), now(now)
    {
        s = socket(AF_INET, SOCK_DGRAM, 0);
        to.sin_family = AF_INET;
        to.sin_port = htons(host.GetPort());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ConnectionConfig internal(config);
        ConnectRequest request;
        request.header.type = kConnectRequest;
        request.header.packetId = 1;
        request.header.sessionId = session;
        request.header.sourceId = 7;
        request.crc = internal.GetCRC();
        uint8_t out[kConnectRequestSize];
        Raw(out, WriteConnectRequest(out, sizeof(out), request));
        Pump();
        uint8_t in[64];
        const ssize_t got = recv(s, in, sizeof(in), MSG_DONTWAIT);
        PingPacket ping;
        if (got > 0 && ParsePing(in, size_t(got), &ping))
        {
            hostSlot = ping.header.sourceId;
            hostSession = ping.header.sessionId;
            PingPacket answer;
            answer.header.type = kPing;
            answer.header.packetId = ++packetId;
            answer.header.sessionId = session;
            answer.header.sourceId = 7;
            answer.header.destinationId = hostSlot;
            answer.peerSession = hostSession;
            uint8_t p[kPingSize];
            Raw(p, WritePing(p, sizeof(p), answer));
            Pump();
        }
    }
    ~RawPeer() { close(s); }
    void Raw(const uint8_t* data, size_t size)
    {
        sendto(s, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    void Pump()
    {
        now += 10;
        uint16_t budget = 100;
        host.UpdateReceive(now, budget);
        host.UpdateSend(now);
    }
    // A regular packet with short acknowledgements and the given message bytes after the header.
    void Regular(const std::vector<uint8_t>& messages)
    {
        std::vector<uint8_t> packet(12 + messages.size());
        PacketWriter w(packet.data(), packet.size());
        RegularPacketHeader h;
        h.connectionId = hostSlot;
        h.packetId = ++packetId;
        h.sessionId = session;
        WriteRegularHeader(w, h, 1);
        w.Bytes(messages.data(), messages.size());
        Raw(packet.data(), packet.size());
        Pump();
    }
    Host& host;
    uint32_t& now;
    int s = -1;
    sockaddr_in to = {};
    uint16_t session = 0x1234;
    uint16_t packetId = 1;
    uint16_t hostSlot = 0;
    uint16_t hostSession = 0;
};

TEST(TransportHost, AHostilePeerLosesItsConnectionWithReasonFive)
{
    // Channel 0 Reliable, channel 1 UnreliableFragmented.
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliableFragmented});
    struct Case
    {
        const char* name;
        std::vector<uint8_t> messages;
        const char* line;
    };
    const Case cases[] = {
        // Unreliable fragmented message of 8 bytes that claims 11.
        {"length past the datagram", {1, 0, 11, 1, 0, 1, 'a', 'b'}, "this packet is not well formed"},
        {"channel past the count", {2, 0, 4, 'x'}, "message for non-existing channel"},
        {"bytes left after the last message", {1, 0, 7, 1, 0, 1, 'a', 0xEE}, "not well formed packet received"},
        {"array encoding off a plain reliable channel", {1, 0x80, 7, 1, 0, 1, 'a'}, "this packet is not well formed"},
        {"array part past its message", {0, 0x80, 8, 0, 1, 9, 'a', 'b'}, "this packet is not well formed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t now = 1000;
        Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
        RawPeer peer(host, config, now);
        ASSERT_NE(0, peer.hostSlot);
        uint16_t slot = 0;
        uint8_t channel = 0, error = 0;
        uint16_t received = 0;
        ASSERT_EQ(kHostConnectEvent, host.PopData(&slot, &channel, nullptr, 0, &received, &error));
        LogCapture log;
        peer.Regular(c.messages);
        // Messages before the faulty one were delivered; the connection closes after them.
        uint8_t buffer[16];
        HostEventKind kind = kHostDataEvent;
        for (int i = 0; i < 4 && kind == kHostDataEvent; ++i)
            kind = host.PopData(&slot, &channel, buffer, sizeof(buffer), &received, &error);
        ASSERT_EQ(kHostDisconnectEvent, kind);
        EXPECT_EQ(kErrorMalformedMessage, error);
        EXPECT_NE(std::string::npos, log.Text().find(c.line)) << log.Text();
        EXPECT_EQ(kSlotFree, host.GetState(slot));
    }
}

TEST(TransportHost, SystemDatagramChecksPrintTheirLines)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    RawPeer peer(host, config, now);
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* line;
    };
    const Case cases[] = {
        {{0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Warning: received unknown type of system request\n"},
        {{0, 0, 1, 0, 0, 0, 0, 0, 0},
         "Warning: received system packet has size less than system message header, possible hack attack\n"},
        {{0, 0, 4, 0, 0, 0, 0, 0, 0, 0x7F, 0x00, 0}, "Warning: received system packet has wrong connection id\n"},
        {{0, 0x40, 0, 0, 0, 0}, "Warning: wrong connectionId in received user packet\n"},
        {{0, 0, 0, 0, 0}, "Warning: Received packet has size less than Packet header, possible hack attack\n"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        peer.Raw(c.bytes.data(), c.bytes.size());
        peer.Pump();
        EXPECT_EQ(c.line, log.Text());
    }
    EXPECT_EQ(kConnectedUnreported, host.GetState(peer.hostSlot));
}

// Fault: unreliable fragments reached the message unchecked, so an index past the count, a count
// of 0 or above 128, or a count other than the message's was stored or completed it.
TEST(TransportHost, EveryFragmentIsCheckedBeforeItJoinsAMessage)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliableFragmented});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    RawPeer peer(host, config, now);
    uint16_t slot = 0;
    uint8_t channel = 0, error = 0;
    uint16_t received = 0;
    ASSERT_EQ(kHostConnectEvent, host.PopData(&slot, &channel, nullptr, 0, &received, &error));
    auto fragment = [](uint8_t id, uint8_t index, uint8_t count, uint8_t byte)
    { return std::vector<uint8_t>{1, 0, 7, id, index, count, byte}; };
    // Message 5 of two fragments gets hostile company before its second fragment.
    peer.Regular(fragment(5, 0, 2, 'a'));
    peer.Regular(fragment(5, 200, 2, 'x'));
    peer.Regular(fragment(5, 1, 0, 'x'));
    peer.Regular(fragment(5, 1, 200, 'x'));
    peer.Regular(fragment(5, 1, 3, 'x'));
    peer.Regular(fragment(5, 0, 2, 'y')); // a duplicate neither completes nor replaces
    EXPECT_EQ(kHostNothing, host.PopData(&slot, &channel, nullptr, 0, &received, &error));
    EXPECT_EQ(4u, host.GetDroppedFragments());
    peer.Regular(fragment(5, 1, 2, 'b'));
    uint8_t buffer[8] = {};
    ASSERT_EQ(kHostDataEvent, host.PopData(&slot, &channel, buffer, sizeof(buffer), &received, &error));
    EXPECT_EQ(2, received);
    EXPECT_EQ('a', buffer[0]);
    EXPECT_EQ('b', buffer[1]);
    // A fragment of a new message replaces an incomplete one.
    peer.Regular(fragment(255, 0, 2, 'p'));
    peer.Regular(fragment(1, 0, 1, 'q'));
    ASSERT_EQ(kHostDataEvent, host.PopData(&slot, &channel, buffer, sizeof(buffer), &received, &error));
    EXPECT_EQ(1, received);
    EXPECT_EQ('q', buffer[0]);
    EXPECT_EQ(kConnected, host.GetState(peer.hostSlot));
}

// Fault: a system send the socket refused kept its packet or stopped the connection's pings.
TEST(TransportHost, AFailedSendIsPrintedAndTheHostGoesOn)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    std::vector<Sent> sent;
    Recorder recorder{&sent, &pair.now, true};
    pair.hostA.SetSendHook(Record, &recorder);
    LogCapture log;
    for (int i = 0; i < 30; ++i)
        pair.Step();
    EXPECT_GT(pair.hostA.GetFailedSends(), 1u);
    EXPECT_EQ(pair.hostA.GetFailedSends(), sent.size());
    EXPECT_NE(std::string::npos, log.Text().find("Error: sent failed\n"));
    pair.hostA.SetSendHook(nullptr, nullptr);
    uint8_t error = 0;
    const uint8_t byte = 42;
    ASSERT_TRUE(pair.hostA.Send(slot, 0, &byte, 1, &error));
    uint16_t from = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
    EXPECT_EQ(std::vector<uint8_t>{42}, data);
}
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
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
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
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
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
{
TEST(TransportHost, StateUpdateChannelsKeepOnlyTheNewestUpdateEachWay)
{
    for (const uint8_t qos : {uint8_t(kSKIVStateUpdate), uint8_t(kSKIVReliableStateUpdate)})
    {
        SCOPED_TRACE(int(qos));
        const SKIVConnectionConfig config = Config({kSKIVReliable, qos});
        Pair pair(config, config);
        const uint16_t slot = pair.ConnectBoth();
        std::vector<Sent> sent;
        Recorder recorder{&sent, &pair.now};
        pair.hostA.SetSendHook(Record, &recorder);
        uint8_t error = 0;
        // Five updates before the next send: one leaves, the newest.
        for (uint32_t v = 1; v <= 5; ++v)
            ASSERT_TRUE(pair.hostA.Send(slot, 1, &v, sizeof(v), &error));
        pair.Step();
        // Then one update per step while the receiver reads nothing.
        for (uint32_t v = 6; v <= 10; ++v)
        {
            ASSERT_TRUE(pair.hostA.Send(slot, 1, &v, sizeof(v), &error));
            pair.Step();
        }
        pair.Step();
        size_t updatesOnTheWire = 0;
        for (const Sent& s : sent)
        {
            if (s.bytes[0] == 0 && s.bytes[1] == 0)
                continue;
            for (size_t i = 12; i + 3 <= s.bytes.size(); i += size_t((s.bytes[i + 1] & 0x7F) << 8 | s.bytes[i + 2]))
                updatesOnTheWire += s.bytes[i] == 1;
        }
        EXPECT_EQ(6u, updatesOnTheWire);
        uint32_t value = 0;
        uint16_t from = 0, received = 0;
        uint8_t channel = 0;
        ASSERT_EQ(kHostDataEvent, pair.hostB.PopData(&from, &channel, &value, sizeof(value), &received, &error));
        EXPECT_EQ(1, channel);
        EXPECT_EQ(10u, value);
        EXPECT_EQ(kHostNothing, pair.hostB.PopData(&from, &channel, &value, sizeof(value), &received, &error));
    }
}

TEST(TransportHost, APeerReportingLossSlowsTheSenderDown)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    RawPeer peer(host, config, now);
    ASSERT_EQ(config.MinUpdateTimeout, host.GetSendInterval(peer.hostSlot));
    auto ping = [&](uint8_t overflow, uint8_t network)
    {
        PingPacket p;
        p.header.type = kPing;
        p.header.packetId = ++peer.packetId;
        p.header.sessionId = peer.session;
        p.header.sourceId = 7;
        p.header.destinationId = peer.hostSlot;
        p.sendTime = now;
        p.overflowDropRate = overflow;
        p.networkDropRate = network;
        p.peerSession = peer.hostSession;
        uint8_t out[kPingSize];
        peer.Raw(out, WritePing(out, sizeof(out), p));
        peer.Pump();
    };
    // 10 → 11 (× 1.125) → 12 → 13 → 14 → 15; back down by × 0.875 to the minimum.
    const uint32_t grown[] = {11, 12, 13, 14, 15};
    for (const uint32_t expected : grown)
    {
        ping(0, 50);
        EXPECT_EQ(expected, host.GetSendInterval(peer.hostSlot));
    }
    ping(6, 0);
    EXPECT_EQ(16u, host.GetSendInterval(peer.hostSlot));
    ping(0, 0);
    EXPECT_EQ(14u, host.GetSendInterval(peer.hostSlot));
    for (int i = 0; i < 10; ++i)
        ping(0, 0);
    EXPECT_EQ(config.MinUpdateTimeout, host.GetSendInterval(peer.hostSlot));
    // A peer so lossy that the interval passes the disconnect timeout: reason 6.
    for (int i = 0; i < 100 && host.GetState(peer.hostSlot) != kClosedUnreported; ++i)
        ping(100, 100);
    EXPECT_EQ(kClosedUnreported, host.GetState(peer.hostSlot));
    EXPECT_EQ(kErrorTimedOut, host.GetDisconnectReason(peer.hostSlot));
}
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
{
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
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
{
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
    const uint16_t slot = a.ConnectToNetworkPeer("127.0.0.1", relay.Port(), node, 77, 2, 0, &error);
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
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
{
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
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
{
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
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
{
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
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
{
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
} // namespace
} // namespace SKIV

namespace SKIV
{
namespace
{
TEST(TransportHost, AMulticastReachesEveryConnectionNamed)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliableFragmented});
    uint32_t now = 1000;
    Host server(SKIVHostTopology(config, 4), "127.0.0.1", 0, now);
    Host first(SKIVHostTopology(config, 1), "127.0.0.1", 0, now);
    Host second(SKIVHostTopology(config, 1), "127.0.0.1", 0, now);
    Host* hosts[] = {&server, &first, &second};
    auto step = [&]
    {
        now += 10;
        for (Host* h : hosts)
        {
            uint16_t budget = 100;
            h->UpdateReceive(now, budget);
        }
        for (Host* h : hosts)
            h->UpdateSend(now);
    };
    uint8_t error = 0;
    first.Connect("127.0.0.1", server.GetPort(), &error);
    second.Connect("127.0.0.1", server.GetPort(), &error);
    std::vector<uint16_t> slots;
    std::vector<uint8_t> buffer(4000);
    uint16_t from = 0, received = 0;
    uint8_t channel = 0;
    for (int i = 0; i < 100 && slots.size() < 2; ++i)
    {
        step();
        if (server.PopData(&from, &channel, buffer.data(), 4000, &received, &error) == kHostConnectEvent)
            slots.push_back(from);
        first.PopData(&from, &channel, buffer.data(), 4000, &received, &error);
        second.PopData(&from, &channel, buffer.data(), 4000, &received, &error);
    }
    ASSERT_EQ(2u, slots.size());
    LogCapture log;
    EXPECT_FALSE(server.SendMulticast(slots[0], &error));
    EXPECT_EQ(kErrorInvalidOperation, error);
    EXPECT_FALSE(server.FinishSendMulticast(&error));
    EXPECT_EQ(kErrorInvalidOperation, error);
    std::vector<uint8_t> message(1400);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i * 5);
    EXPECT_FALSE(server.StartSendMulticast(2, message.data(), message.size(), &error));
    EXPECT_EQ(kErrorBadChannel, error);
    ASSERT_TRUE(server.StartSendMulticast(1, message.data(), message.size(), &error));
    EXPECT_FALSE(server.StartSendMulticast(1, message.data(), message.size(), &error));
    EXPECT_EQ(kErrorInvalidOperation, error);
    EXPECT_FALSE(server.SendMulticast(0, &error));
    EXPECT_EQ(kErrorBadConnection, error);
    EXPECT_FALSE(server.SendMulticast(300, &error));
    EXPECT_EQ(kErrorBadConnection, error);
    for (uint16_t slot : slots)
        ASSERT_TRUE(server.SendMulticast(slot, &error)) << int(error);
    ASSERT_TRUE(server.FinishSendMulticast(&error));
    int got = 0;
    for (int i = 0; i < 100 && got < 2; ++i)
    {
        step();
        for (Host* client : {&first, &second})
        {
            if (client->PopData(&from, &channel, buffer.data(), 4000, &received, &error) == kHostDataEvent)
            {
                ++got;
                EXPECT_EQ(1, channel);
                EXPECT_EQ(message, std::vector<uint8_t>(buffer.begin(), buffer.begin() + received));
            }
        }
    }
    EXPECT_EQ(2, got);
    const std::string text = log.Text();
    for (const char* line :
         {"No multicast/brodacst messages were initialized", "No Multicast operation was invoked", "Channel not exist",
          "Previous multicast sending has not finished yet",
          "Only default connection can be used for multicast or broadcast sending", "Connection Id is too large"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
}
} // namespace
} // namespace SKIV
