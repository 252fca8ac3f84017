#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Transport/NetLibraryManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
SKIVHostTopology ClusterTopology(uint16_t connections)
{
    SKIVConnectionConfig config;
    config.PacketSize = 3500;
    config.FragmentSize = 3000;
    config.MinUpdateTimeout = 1;
    config.AddChannel(3);
    config.AddChannel(3);
    config.AddChannel(4);
    return SKIVHostTopology(config, connections);
}

SKIVGlobalProfile FastProfile()
{
    SKIVGlobalProfile profile;
    profile.ThreadAwakeTimeout = 1;
    profile.MaxPacketSize = 3500;
    return profile;
}

struct Received
{
    int type = kSKIVNothing;
    int connection = 0;
    int channel = 0;
    std::vector<uint8_t> data;
};

// The host's next event other than "nothing", polled until it comes (bounded: a lost event fails
// the test instead of hanging it).
Received NextEvent(SKIV::NetLibraryManager& net, int host)
{
    Received r;
    std::vector<uint8_t> buffer(65535);
    const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
    while (SKIV::NetLibraryManager::GetNetworkTimestamp() - start < 20000)
    {
        int size = 0;
        uint8_t error = 0;
        r.type =
            net.PopDataFromHost(host, &r.connection, &r.channel, buffer.data(), uint16_t(buffer.size()), &size, &error);
        EXPECT_EQ(kSKIVOk, error);
        if (r.type != kSKIVNothing)
        {
            r.data.assign(buffer.begin(), buffer.begin() + size);
            return r;
        }
        Thread::Sleep(0.001);
    }
    ADD_FAILURE() << "no event came";
    return r;
}

class NetLibraryPair : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        m_ServerHost = m_Server.AddHost(ClusterTopology(4), "127.0.0.1", 0, 0, 0);
        m_ClientHost = m_Client.AddHost(ClusterTopology(1), nullptr, 0, 0, 0);
        ASSERT_GE(m_ServerHost, 0);
        ASSERT_GE(m_ClientHost, 0);
        uint8_t error = 0;
        m_ClientConnection = m_Client.Connect(m_ClientHost, "127.0.0.1", m_Server.GetHostPort(m_ServerHost), 0, &error);
        ASSERT_EQ(kSKIVOk, error);
        Received accepted = NextEvent(m_Server, m_ServerHost);
        ASSERT_EQ(kSKIVConnectEvent, accepted.type);
        m_ServerConnection = accepted.connection;
        ASSERT_EQ(kSKIVConnectEvent, NextEvent(m_Client, m_ClientHost).type);
    }

    SKIV::NetLibraryManager m_Server{FastProfile()};
    SKIV::NetLibraryManager m_Client{FastProfile()};
    int m_ServerHost = -1, m_ClientHost = -1, m_ServerConnection = 0, m_ClientConnection = 0;
};

TEST_F(NetLibraryPair, AWaitForAnEventEndsWhenOneIsQueuedAndLastsItsTimeWithoutOne)
{
    // Nothing queued: the wait lasts its time, for a host and for an id that names none.
    for (const int host : {m_ClientHost, 15, -1})
    {
        const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
        m_Client.WaitForEvent(host, 30);
        EXPECT_GE(SKIV::NetLibraryManager::GetNetworkTimestamp() - start, 29u) << host;
    }
    // A message on its way ends the wait as soon as the network thread has queued it.
    const uint8_t ack = 0x01;
    uint8_t error = 0;
    ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 1, &ack, 1, &error));
    const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
    m_Client.WaitForEvent(m_ClientHost, 60000);
    EXPECT_LT(SKIV::NetLibraryManager::GetNetworkTimestamp() - start, 30000u);
    int connection = 0, channel = 0, size = 0;
    uint8_t byte = 0;
    EXPECT_EQ(kSKIVDataEvent, m_Client.PopDataFromHost(m_ClientHost, &connection, &channel, &byte, 1, &size, &error));
    EXPECT_EQ(1, channel);
    EXPECT_EQ(ack, byte);
    // An event already queued ends it at once.
    ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 1, &ack, 1, &error));
    m_Client.WaitForEvent(m_ClientHost, 60000);
    const uint32_t queued = SKIV::NetLibraryManager::GetNetworkTimestamp();
    m_Client.WaitForEvent(m_ClientHost, 60000);
    EXPECT_LT(SKIV::NetLibraryManager::GetNetworkTimestamp() - queued, 30000u);
}

TEST_F(NetLibraryPair, MessagesArriveInOrderOnTheirChannelsAndLongOnesInFragments)
{
    // The longest message (more fragments than one send to the system may carry), a few fragments
    // in one send, two fragments, one that fits a packet.
    std::vector<std::vector<uint8_t>> messages;
    for (const size_t size : {size_t(65527), size_t(7000), size_t(3485), size_t(3484)})
    {
        std::vector<uint8_t>& message = messages.emplace_back(size);
        for (size_t i = 0; i < size; ++i)
            message[i] = uint8_t(i * 7 + size);
    }
    const uint8_t start = 0x53, ack = 0x01;
    uint8_t error = 0;
    ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 0, &start, 1, &error));
    for (const std::vector<uint8_t>& message : messages)
        ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 2, message.data(), int(message.size()), &error));
    ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 1, &ack, 1, &error));

    Received first = NextEvent(m_Client, m_ClientHost);
    EXPECT_EQ(kSKIVDataEvent, first.type);
    EXPECT_EQ(0, first.channel);
    EXPECT_EQ(std::vector<uint8_t>{start}, first.data);
    for (const std::vector<uint8_t>& message : messages)
    {
        Received next = NextEvent(m_Client, m_ClientHost);
        EXPECT_EQ(2, next.channel);
        EXPECT_EQ(message.size(), next.data.size());
        EXPECT_TRUE(next.data == message) << message.size();
    }
    Received last = NextEvent(m_Client, m_ClientHost);
    EXPECT_EQ(1, last.channel);
    EXPECT_EQ(std::vector<uint8_t>{ack}, last.data);

    // And back the other way.
    ASSERT_TRUE(m_Client.Send(m_ClientHost, m_ClientConnection, 1, &ack, 1, &error));
    Received back = NextEvent(m_Server, m_ServerHost);
    EXPECT_EQ(m_ServerConnection, back.connection);
    EXPECT_EQ(std::vector<uint8_t>{ack}, back.data);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// A bare UDP socket that connects to the pair's server as a peer and reads what the server puts on
// the wire.
class NetLibraryRawPeer : public NetLibraryPair
{
protected:
    void SetUp() override
    {
        NetLibraryPair::SetUp();
        m_Raw = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(m_Raw, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, bind(m_Raw, reinterpret_cast<sockaddr*>(&self), sizeof(self)));
        m_Address = self;
        m_Address.sin_port = htons(uint16_t(m_Server.GetHostPort(m_ServerHost)));
        const uint8_t request[3] = {1, 9, 0}; // connect request, our connection id 9
        ToServer(request, 3);
        const Received accepted = NextEvent(m_Server, m_ServerHost);
        ASSERT_EQ(kSKIVConnectEvent, accepted.type);
        m_Connection = accepted.connection;
        ASSERT_EQ(5, Next()); // connect accepted
        ASSERT_EQ(2, m_Datagram[0]);
    }
    void TearDown() override
    {
        if (m_Raw >= 0)
            close(m_Raw);
        NetLibraryPair::TearDown();
    }
    void ToServer(const uint8_t* bytes, size_t size)
    {
        ASSERT_EQ(ssize_t(size),
                  sendto(m_Raw, bytes, size, 0, reinterpret_cast<sockaddr*>(&m_Address), sizeof(m_Address)));
    }
    // The next datagram from the server, -1 when none comes in 20 s.
    int Next()
    {
        pollfd fd{m_Raw, POLLIN, 0};
        if (poll(&fd, 1, 20000) != 1)
            return -1;
        return int(recv(m_Raw, m_Datagram.data(), m_Datagram.size(), 0));
    }
    static uint32_t Get32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24)); }
    // A datagram of the given kind for the server's connection to us, ending with a 32-bit number.
    std::vector<uint8_t> Header(uint8_t kind, uint32_t number) const
    {
        return {kind,
                uint8_t(m_Connection),
                uint8_t(m_Connection >> 8),
                uint8_t(number),
                uint8_t(number >> 8),
                uint8_t(number >> 16),
                uint8_t(number >> 24)};
    }

    int m_Raw = -1;
    sockaddr_in m_Address{};
    int m_Connection = 0;
    std::vector<uint8_t> m_Datagram = std::vector<uint8_t>(65536);
};

// A state message that fits one packet (3500 bytes, 16 of them the data header) travels as one
// datagram, a longer one in fragments of the fragment size (3000).
TEST_F(NetLibraryRawPeer, AMessageThatFitsOnePacketTravelsWholeAndALongerOneInFragments)
{
    // The next data datagram not seen before: resends and heartbeats are passed over.
    uint32_t last = 0;
    const auto nextData = [&]() -> int
    {
        for (;;)
        {
            const int got = Next();
            if (got < 0)
                return got;
            const uint32_t seq = got >= 16 ? Get32(&m_Datagram[3]) : 0;
            if (m_Datagram[0] == 4 && got >= 16 && int32_t(seq - last) > 0)
            {
                last = seq;
                return got;
            }
        }
    };

    struct Case
    {
        int size;
        std::vector<int> fragments;
    };
    const Case cases[] = {{3484, {3484}}, {3485, {3000, 485}}, {7000, {3000, 3000, 1000}}};
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> message(size_t(c.size), uint8_t(c.size));
        uint8_t error = 0;
        ASSERT_TRUE(m_Server.Send(m_ServerHost, m_Connection, 2, message.data(), c.size, &error));
        for (size_t i = 0; i < c.fragments.size(); ++i)
        {
            ASSERT_EQ(16 + c.fragments[i], nextData()) << c.size << " fragment " << i;
            EXPECT_EQ(4, m_Datagram[0]);
            EXPECT_EQ(2, m_Datagram[11]); // channel
            EXPECT_EQ(i, size_t(m_Datagram[12] | (m_Datagram[13] << 8))) << c.size;
            EXPECT_EQ(c.fragments.size(), size_t(m_Datagram[14] | (m_Datagram[15] << 8))) << c.size;
            EXPECT_EQ(uint8_t(c.size), m_Datagram[16]);
        }
        // Acknowledged through its last datagram, so it is not sent again.
        const std::vector<uint8_t> ack = Header(7, last);
        ToServer(ack.data(), ack.size());
    }
}

// What a peer sends is acknowledged while no caller reads the host (its thread busy elsewhere, as a
// cluster node's main thread in its frame), before and after a caller has read it: the peer need
// not send again. Its messages wait, in order, for the caller.
TEST_F(NetLibraryRawPeer, APeersDataIsAcknowledgedWhileNoCallerReadsTheHost)
{
    uint32_t seq = 0;
    const auto sendAndAwaitAck = [&](uint8_t byte)
    {
        std::vector<uint8_t> data = Header(4, ++seq);
        for (const uint8_t b : {0, 0, 0, 0, 1, 0, 0, 1, 0}) // through 0, channel 1, fragment 0 of 1
            data.push_back(b);
        data.push_back(byte);
        ToServer(data.data(), data.size());
        for (;;)
        {
            const int got = Next();
            ASSERT_GT(got, 0) << "no acknowledgement of " << seq;
            if ((m_Datagram[0] == 7 || m_Datagram[0] == 5) && got >= 7 && int32_t(Get32(&m_Datagram[3]) - seq) >= 0)
                return;
        }
    };
    for (const uint8_t byte : {11, 12, 13})
        sendAndAwaitAck(byte);
    for (const uint8_t byte : {11, 12})
    {
        const Received r = NextEvent(m_Server, m_ServerHost);
        EXPECT_EQ(kSKIVDataEvent, r.type);
        EXPECT_EQ(m_Connection, r.connection);
        EXPECT_EQ(1, r.channel);
        EXPECT_EQ(std::vector<uint8_t>{byte}, r.data);
    }
    sendAndAwaitAck(14);
    for (const uint8_t byte : {13, 14})
        EXPECT_EQ(std::vector<uint8_t>{byte}, NextEvent(m_Server, m_ServerHost).data);
}

// A peer that leaves a gap and sends on with large datagrams gets only so much held back for it
// (16 MB: 279 datagrams of 60,000 bytes); the rest is not acknowledged. Once the gap is filled the
// held ones arrive, the rest sent again arrives after them, and nothing is lost or out of order.
TEST_F(NetLibraryRawPeer, DatagramsBeyondAGapAreHeldBackOnlyUpToABound)
{
    constexpr uint32_t kSent = 300;
    constexpr uint32_t kHeld = 279;
    constexpr size_t kPayload = 60000;
    const auto data = [&](uint32_t seq)
    {
        std::vector<uint8_t> d = Header(4, seq);
        for (const uint8_t b : {0, 0, 0, 0, 1, 0, 0, 1, 0}) // through 0, channel 1, fragment 0 of 1
            d.push_back(b);
        d.resize(d.size() + (seq == 1 ? 1 : kPayload), uint8_t(seq));
        return d;
    };
    // A repeat of nothing (sequence 0) that the server answers on its next round with what it has
    // taken in order: everything sent before it has been handled by then.
    const std::vector<uint8_t> probe = data(0);
    // Sends one datagram, then the probe; true when the server acknowledged the datagram's
    // sequence number on its own before it answered the probe.
    const auto sendAndSeeAck = [&](uint32_t seq, uint32_t& through)
    {
        const std::vector<uint8_t> d = data(seq);
        ToServer(d.data(), d.size());
        ToServer(probe.data(), probe.size());
        bool acked = false;
        for (;;)
        {
            const int got = Next();
            if (got < 0)
            {
                ADD_FAILURE() << "no answer to the probe after " << seq;
                return acked;
            }
            if (m_Datagram[0] == 5 && got >= 7 && Get32(&m_Datagram[3]) == seq)
                acked = true;
            if (m_Datagram[0] == 7 && got >= 7)
            {
                through = Get32(&m_Datagram[3]);
                return acked;
            }
        }
    };
    uint32_t through = 0, acked = 0;
    for (uint32_t seq = 2; seq <= kSent + 1; ++seq)
        acked += sendAndSeeAck(seq, through) ? 1 : 0;
    EXPECT_EQ(kHeld, acked);
    EXPECT_EQ(0u, through);
    // The gap filled: everything held goes through; the refused ones come again, in order.
    sendAndSeeAck(1, through);
    EXPECT_EQ(kHeld + 1, through);
    for (uint32_t seq = through + 1; seq <= kSent + 1; ++seq)
        sendAndSeeAck(seq, through);
    EXPECT_EQ(kSent + 1, through);
    for (uint32_t seq = 1; seq <= kSent + 1; ++seq)
    {
        const Received r = NextEvent(m_Server, m_ServerHost);
        ASSERT_EQ(kSKIVDataEvent, r.type) << seq;
        ASSERT_EQ(seq == 1 ? 1u : kPayload, r.data.size()) << seq;
        EXPECT_EQ(uint8_t(seq), r.data.front()) << seq;
    }
}

TEST_F(NetLibraryPair, AMessageLongerThanTheBufferStaysPendingWithItsSize)
{
    std::vector<uint8_t> message(200, 0xAB);
    uint8_t error = 0;
    ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 2, message.data(), 200, &error));
    std::vector<uint8_t> buffer(200);
    int connection = 0, channel = 0, size = 0;
    for (;;)
    {
        const int type =
            m_Client.PopDataFromHost(m_ClientHost, &connection, &channel, buffer.data(), 64, &size, &error);
        if (error == kSKIVMessageToLong)
            break;
        ASSERT_EQ(kSKIVNothing, type);
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(200, size);
    EXPECT_EQ(kSKIVDataEvent,
              m_Client.PopDataFromHost(m_ClientHost, &connection, &channel, buffer.data(), 200, &size, &error));
    EXPECT_EQ(kSKIVOk, error);
    EXPECT_EQ(message, buffer);
}

TEST_F(NetLibraryPair, ADisconnectReachesThePeer)
{
    uint8_t error = 0;
    ASSERT_TRUE(m_Client.Disconnect(m_ClientHost, m_ClientConnection, &error));
    Received gone = NextEvent(m_Server, m_ServerHost);
    EXPECT_EQ(kSKIVDisconnectEvent, gone.type);
    EXPECT_EQ(m_ServerConnection, gone.connection);
    const uint8_t byte = 1;
    EXPECT_FALSE(m_Server.Send(m_ServerHost, m_ServerConnection, 1, &byte, 1, &error));
    EXPECT_EQ(kSKIVWrongConnection, error);
}

TEST_F(NetLibraryPair, RefusedCallsGiveTheirErrors)
{
    const std::vector<uint8_t> tooLong(65528);
    const uint8_t byte = 1;
    uint8_t error = 0;
    int connection = 0, channel = 0, size = 0;
    struct Case
    {
        int host;
        int channel;
        int size;
        uint8_t error;
        const char* text;
    };
    const Case cases[] = {
        {7, 0, 1, kSKIVWrongHost, ""},
        {m_ServerHost, 1, 0, kSKIVBadMessage, "Cannot send message of 0 bytes length"},
        {m_ServerHost, 2, 65528, kSKIVMessageToLong, "Max message size cannot be greater than 65527"},
        // Only the fragmented channel carries a message longer than one packet.
        {m_ServerHost, 0, 3500, kSKIVMessageToLong, ""},
        {m_ServerHost, 3, 1, kSKIVWrongChannel, ""},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        EXPECT_FALSE(
            m_Server.Send(c.host, m_ServerConnection, c.channel, c.size > 1 ? tooLong.data() : &byte, c.size, &error));
        EXPECT_EQ(c.error, error) << c.size;
        EXPECT_NE(std::string::npos, m_Log.Text().find(c.text)) << m_Log.Text();
    }
    EXPECT_EQ(kSKIVNothing, m_Server.PopDataFromHost(9, &connection, &channel, nullptr, 0, &size, &error));
    EXPECT_EQ(kSKIVWrongHost, error);
    m_Server.Connect(-1, "127.0.0.1", 80, 0, &error);
    EXPECT_EQ(kSKIVWrongHost, error);

    SKIVConnectionConfig config;
    for (int i = 0; i < 254; ++i)
        EXPECT_EQ(i, config.AddChannel(3));
    m_Log.Clear();
    EXPECT_EQ(0, config.AddChannel(3));
    EXPECT_EQ(0u, m_Log.Text().find("exceeded channel limit, maximum allowed channels is 255\n"));
    EXPECT_EQ(254u, config.Channels.size());
}

TEST(NetLibraryManager, SixteenHostsAtMostAndEachInstanceHasItsOwn)
{
    SKIV::NetLibraryManager first(FastProfile());
    SKIV::NetLibraryManager second(FastProfile());
    for (int i = 0; i < SKIV::kMaxHosts; ++i)
        EXPECT_EQ(i, first.AddHost(ClusterTopology(1), "127.0.0.1", 0, 0, 0));
    EXPECT_EQ(-1, first.AddHost(ClusterTopology(1), "127.0.0.1", 0, 0, 0));
    EXPECT_EQ(0, second.AddHost(ClusterTopology(1), "127.0.0.1", 0, 0, 0));
    // A port taken by another host, and an address that is no IP, open nothing.
    EXPECT_EQ(-1, second.AddHost(ClusterTopology(1), "127.0.0.1", first.GetHostPort(0), 0, 0));
    EXPECT_EQ(-1, second.AddHost(ClusterTopology(1), "localhost", 0, 0, 0));
    EXPECT_EQ(-1, second.AddHost(SKIVHostTopology(SKIVConnectionConfig(), 1), "127.0.0.1", 0, 0, 0));
}
} // namespace

TEST(NetLibraryStart, AManagerWhoseThreadIsRefusedIsNotRunningAndTakesNoHost)
{
    LogCapture log;
    RefuseNextThreadStartsForTests(1);
    SKIV::NetLibraryManager net(FastProfile());
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
    EXPECT_FALSE(net.IsRunning());
    EXPECT_EQ(-1, net.AddHost(ClusterTopology(1), "127.0.0.1", 0, 0, 0));
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ(0u, log.Text().find("Could not create thread 'SKIV': "));
}
