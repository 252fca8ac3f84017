/*
 * Drives whole NetLibraryManager instances against each other over loopback sockets. A manager
 * moves its packets on a network thread, while the tests queue messages and poll for events on
 * their own thread, mostly through the bounded poll NextEvent. NetLibraryPair leaves a server and
 * a client connected with their connect events already popped, and NetLibraryWirePeer adds a bare
 * Host that moves only while the test pumps it. The remaining cases cover refused calls, the host
 * limit, a connection paced through a relay and a manager whose thread cannot start.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/NetLibraryManager.h"
#include "Runtime/Transport/TransportTime.h"
#include "Runtime/Transport/WsHost.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TestRelayServer.h"

namespace
{
// Channels 0 and 1 are of one type and channel 2 of another, the one that takes messages longer
// than a packet; the tests pick channels by these ids. With these sizes a message of up to 3484
// bytes fits a packet of 3500, and a longer one is cut into pieces of 3000.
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

// One popped event with its own copy of the payload, so it stays valid after the buffer it was
// read into is gone. A type of kSKIVNothing means that no event came.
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
    // Room for the longest message, 65527 bytes, and still within the uint16_t the size is passed
    // as.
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
    // The type is still kSKIVNothing here, so a caller that compares it with an expected event
    // fails as well.
    return r;
}

// A server host with four slots and a client host with one, connected over loopback.
// m_ServerConnection and m_ClientConnection are the ids of the same connection on either side, and
// each belongs with its own manager and host.
class NetLibraryPair : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, which is why the server's host is opened
        // first and asked for its port before the client connects.
        m_ServerHost = m_Server.AddHost(ClusterTopology(4), "127.0.0.1", 0, 0, 0);
        m_ClientHost = m_Client.AddHost(ClusterTopology(1), nullptr, 0, 0, 0);
        ASSERT_GE(m_ServerHost, 0);
        ASSERT_GE(m_ClientHost, 0);
        uint8_t error = 0;
        m_ClientConnection = m_Client.Connect(m_ClientHost, "127.0.0.1", m_Server.GetHostPort(m_ServerHost), 0, &error);
        ASSERT_EQ(kSKIVOk, error);
        // Both connect events are popped here, the server's for its connection id, so the first
        // event a test sees is its own.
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
        // One millisecond less than asked, because two readings of a millisecond clock can show 29
        // for a wait of 30.
        EXPECT_GE(SKIV::NetLibraryManager::GetNetworkTimestamp() - start, 29u) << host;
    }
    // A message on its way ends the wait as soon as the network thread has queued it.
    const uint8_t ack = 0x01;
    uint8_t error = 0;
    ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 1, &ack, 1, &error));
    const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
    // With a wait of 60000 and a bound of 30000, passing means that the event ended the wait and
    // not the timeout.
    m_Client.WaitForEvent(m_ClientHost, 60000);
    EXPECT_LT(SKIV::NetLibraryManager::GetNetworkTimestamp() - start, 30000u);
    int connection = 0, channel = 0, size = 0;
    uint8_t byte = 0;
    EXPECT_EQ(kSKIVDataEvent, m_Client.PopDataFromHost(m_ClientHost, &connection, &channel, &byte, 1, &size, &error));
    EXPECT_EQ(1, channel);
    EXPECT_EQ(ack, byte);
    // An event already queued ends it at once.
    ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 1, &ack, 1, &error));
    // Waiting does not pop, so this call only brings the message into the queue; the timed call
    // after it starts with the event already there.
    m_Client.WaitForEvent(m_ClientHost, 60000);
    const uint32_t queued = SKIV::NetLibraryManager::GetNetworkTimestamp();
    m_Client.WaitForEvent(m_ClientHost, 60000);
    EXPECT_LT(SKIV::NetLibraryManager::GetNetworkTimestamp() - queued, 30000u);
}

// Six messages go out on three channels without a pause, and the client has to see them in exactly
// the order sent: the byte on channel 0, four longer ones on channel 2, then the byte on channel
// 1.
TEST_F(NetLibraryPair, MessagesArriveInOrderOnTheirChannelsAndLongOnesInFragments)
{
    // The longest message (more fragments than one send to the system may carry), a few fragments
    // in one send, two fragments, one that fits a packet.
    std::vector<std::vector<uint8_t>> messages;
    // Cut at 3000 bytes, 65527 makes 22 fragments, 7000 makes 3 and 3485 makes 2; 3484 is the
    // largest that goes uncut.
    for (const size_t size : {size_t(65527), size_t(7000), size_t(3485), size_t(3484)})
    {
        std::vector<uint8_t>& message = messages.emplace_back(size);
        // The pattern shows misplaced fragments: 3000 * 7 is 21000, which is 8 modulo 256, so each
        // fragment starts 8 higher than the one before and no two of up to 22 start alike.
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

// A transport host of the test's own, driven on the test's thread, connected to the pair's server:
// it speaks the wire without the manager, so what the server's network thread does on its own
// (acknowledging, resending) is seen from outside.
class NetLibraryWirePeer : public NetLibraryPair
{
protected:
    // The pair's own connection is made first and keeps one of the server's four slots; the peer
    // takes another. The hook is set before Connect, but m_DropEvery is 0 then, so the handshake
    // loses nothing.
    void SetUp() override
    {
        NetLibraryPair::SetUp();
        m_Peer = std::make_unique<SKIV::Host>(ClusterTopology(1), "127.0.0.1", 0, SKIV::GetCurrentTimeStamp());
        ASSERT_TRUE(m_Peer->IsOpen());
        m_Peer->SetSendHook(&NetLibraryWirePeer::Drop, this);
        uint8_t error = 0;
        m_Slot = m_Peer->Connect("127.0.0.1", m_Server.GetHostPort(m_ServerHost), &error);
        ASSERT_NE(0, m_Slot);
        ASSERT_TRUE(PumpUntil([&] { return m_Peer->GetState(m_Slot) >= SKIV::kConnectedUnreported; }));
        uint16_t slot = 0;
        ASSERT_EQ(SKIV::kHostConnectEvent, PeerPop(&slot, nullptr, nullptr));
        Received accepted = NextEvent(m_Server, m_ServerHost);
        ASSERT_EQ(kSKIVConnectEvent, accepted.type);
        // The server's id for the peer; m_ServerConnection still names the pair's client.
        m_Connection = accepted.connection;
    }
    // Every m_DropEvery-th datagram the peer sends is lost (0: none).
    static bool Drop(void* self, const uint8_t*, size_t)
    {
        NetLibraryWirePeer& t = *static_cast<NetLibraryWirePeer*>(self);
        // True lets the datagram go. The counter moves only while m_DropEvery is not 0, because ||
        // stops before it; with 25, the datagrams counted 25, 50, 75 and so on are lost.
        return t.m_DropEvery == 0 || ++t.m_PeerSent % t.m_DropEvery != 0;
    }
    // Runs the peer until done() holds, waiting for its socket between steps; false after 20 s.
    template<class Done>
    bool PumpUntil(Done done)
    {
        const uint32_t start = SKIV::GetCurrentTimeStamp();
        while (SKIV::GetCurrentTimeStamp() - start < 20000)
        {
            const uint32_t now = SKIV::GetCurrentTimeStamp();
            uint16_t budget = 1000;
            m_Peer->UpdateReceive(now, budget);
            m_Peer->UpdateSend(now);
            // done() may pop an event, so it is called once per step and its first true ends the
            // pump at once.
            if (done())
                return true;
            m_Peer->WaitForData(1);
        }
        return false;
    }
    // Out parameters may be null when a caller needs only the event kind; data receives just the
    // bytes that came, not the whole buffer.
    SKIV::HostEventKind PeerPop(uint16_t* slot, uint8_t* channel, std::vector<uint8_t>* data)
    {
        std::vector<uint8_t> buffer(65535);
        uint16_t s = 0, received = 0;
        uint8_t c = 0, error = 0;
        const SKIV::HostEventKind kind = m_Peer->PopData(&s, &c, buffer.data(), 65535, &received, &error);
        if (slot)
            *slot = s;
        if (channel)
            *channel = c;
        if (data)
            data->assign(buffer.begin(), buffer.begin() + received);
        return kind;
    }

    std::unique_ptr<SKIV::Host> m_Peer;
    uint16_t m_Slot = 0;
    int m_Connection = 0;
    uint32_t m_DropEvery = 0;
    uint32_t m_PeerSent = 0;
};

// What the manager sends a host of the wire arrives whole and in order: one that fits a packet,
// fragmented ones of two and three fragments, the longest.
TEST_F(NetLibraryWirePeer, TheServersMessagesReachAHostOfTheWireWholeAndInOrder)
{
    std::vector<std::vector<uint8_t>> messages;
    for (const size_t size : {size_t(3000), size_t(3485), size_t(7000), size_t(65527)})
    {
        std::vector<uint8_t>& m = messages.emplace_back(size);
        for (size_t i = 0; i < size; ++i)
            m[i] = uint8_t(i * 13 + size);
    }
    uint8_t error = 0;
    for (const std::vector<uint8_t>& m : messages)
        ASSERT_TRUE(m_Server.Send(m_ServerHost, m_Connection, 2, m.data(), int(m.size()), &error)) << int(error);
    for (const std::vector<uint8_t>& m : messages)
    {
        std::vector<uint8_t> got;
        uint8_t channel = 0;
        SKIV::HostEventKind kind = SKIV::kHostNothing;
        // The condition itself pops: the pump stops at the first event that is not kHostNothing,
        // so none is read over.
        ASSERT_TRUE(PumpUntil([&] { return (kind = PeerPop(nullptr, &channel, &got)) != SKIV::kHostNothing; }));
        EXPECT_EQ(SKIV::kHostDataEvent, kind);
        EXPECT_EQ(2, channel);
        EXPECT_EQ(m.size(), got.size());
        EXPECT_TRUE(got == m) << m.size();
    }
}

// What a peer sends is acknowledged while no caller reads the host (its thread busy elsewhere, as a
// cluster node's main thread in its frame): the peer's window empties. Its messages wait, in order,
// for the caller.
TEST_F(NetLibraryWirePeer, APeersDataIsAcknowledgedWhileNoCallerReadsTheHost)
{
    uint8_t error = 0;
    for (const uint8_t byte : {11, 12, 13})
        ASSERT_TRUE(m_Peer->Send(m_Slot, 1, &byte, 1, &error));
    // Both counts are needed: an empty queue alone only says that the messages were sent, and
    // nothing unacknowledged says that the server answered. NextEvent comes only after this, so no
    // read by the test helps the answer along.
    ASSERT_TRUE(
        PumpUntil([&] { return m_Peer->GetQueuedMessages(m_Slot) == 0 && m_Peer->GetUnacknowledged(m_Slot) == 0; }));
    for (const uint8_t byte : {11, 12, 13})
    {
        const Received r = NextEvent(m_Server, m_ServerHost);
        EXPECT_EQ(kSKIVDataEvent, r.type);
        EXPECT_EQ(m_Connection, r.connection);
        EXPECT_EQ(1, r.channel);
        EXPECT_EQ(std::vector<uint8_t>{byte}, r.data);
    }
}

// A peer that loses one datagram in 25 (below the drop rate at which a sender slows down): its resends, answered by the
// server's network thread, bring every fragmented message whole and in order.
TEST_F(NetLibraryWirePeer, ALossyPeersFragmentedMessagesArriveWholeAndInOrder)
{
    // Set once the connection stands, so the count starts at 0 and only datagrams from here on are
    // lost.
    m_DropEvery = 25;
    constexpr int kMessages = 40;
    uint8_t error = 0;
    for (int i = 0; i < kMessages; ++i)
    {
        // Sizes run from 1000 to 28300 bytes. The first four, up to 3100, fit a packet and the
        // rest are fragmented; the fill byte is the message number, so an exchange or a mix of two
        // messages shows.
        const std::vector<uint8_t> m(size_t(1000 + 700 * i), uint8_t(i));
        ASSERT_TRUE(m_Peer->Send(m_Slot, 2, m.data(), m.size(), &error)) << i;
    }
    ASSERT_TRUE(
        PumpUntil([&] { return m_Peer->GetQueuedMessages(m_Slot) == 0 && m_Peer->GetUnacknowledged(m_Slot) == 0; }));
    EXPECT_EQ(SKIV::kConnected, m_Peer->GetState(m_Slot));
    // More than 100 datagrams at one loss in 25 means that at least four were lost, so the
    // resending has really been used.
    EXPECT_GT(m_PeerSent, 100u);
    for (int i = 0; i < kMessages; ++i)
    {
        const Received r = NextEvent(m_Server, m_ServerHost);
        ASSERT_EQ(kSKIVDataEvent, r.type) << i;
        EXPECT_EQ(2, r.channel);
        EXPECT_EQ(std::vector<uint8_t>(size_t(1000 + 700 * i), uint8_t(i)), r.data) << i;
    }
}

// A buffer that is too short must not cost the message: the call reports kSKIVMessageToLong with
// the full length, and the same message can be read again with a larger buffer.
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

// The server learns of the end through an event that carries its own id for the connection. Once
// that event is popped, sending on the id is refused.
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

TEST_F(NetLibraryPair, AConnectedSlotGivesItsPeerAndFiguresAndOtherSlotsError2)
{
    // Starts at a value other than kSKIVOk, so the check below proves that error is written on
    // success too.
    uint8_t error = 0xFF;
    char address[64];
    int port = 0, node = -1;
    uint64_t network = 0;
    ASSERT_TRUE(m_Server.GetConnectionInfo(m_ServerHost, m_ServerConnection, address, sizeof address, &port, &network,
                                           &node, &error));
    EXPECT_EQ(kSKIVOk, error);
    EXPECT_STREQ("127.0.0.1", address);
    EXPECT_EQ(m_Client.GetHostPort(m_ClientHost), port);
    EXPECT_EQ(~0ull, network) << "not through a relay";
    EXPECT_EQ(0, node);
    // The text is cut to the caller's buffer.
    ASSERT_TRUE(
        m_Server.GetConnectionInfo(m_ServerHost, m_ServerConnection, address, 4, &port, &network, &node, &error));
    EXPECT_STREQ("127", address);
    EXPECT_EQ(0, m_Server.GetNetworkLostPacketNum(m_ServerHost, m_ServerConnection, &error));
    EXPECT_EQ(kSKIVOk, error);

    // The peer's clock is known once a ping came back; the same clock here, so a time stamp 300 ms
    // old is about 300 ms late, one still to come is not late.
    const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
    int delay = 0;
    do
    {
        Thread::Sleep(0.005);
        const int stamp = int(SKIV::NetLibraryManager::GetNetworkTimestamp()) - 300;
        delay = m_Client.GetRemoteDelayTimeMS(m_ClientHost, m_ClientConnection, stamp, &error);
    } while (error == SKIV::kErrorInvalidOperation && SKIV::NetLibraryManager::GetNetworkTimestamp() - start < 20000);
    EXPECT_EQ(kSKIVOk, error);
    // The stamp is 300 ms old, so the range leaves 50 below for the estimate of the peer's clock
    // and 150 above for delays on the way.
    EXPECT_GE(delay, 250);
    EXPECT_LE(delay, 450);
    const int later = int(SKIV::NetLibraryManager::GetNetworkTimestamp()) + 10000;
    EXPECT_EQ(0, m_Client.GetRemoteDelayTimeMS(m_ClientHost, m_ClientConnection, later, &error));
    EXPECT_EQ(kSKIVOk, error);

    // While the server sends (and the client acknowledges), packets per second over the 500 ms
    // ping interval are an even number; the peer's received rate is the sent one.
    int sent = 0, received = 0;
    const uint8_t tick = 1;
    // The 20 seconds run from the same start as the clock loop above, so both loops share them.
    // One direction alone is not enough: the loop goes on until both rates have been measured.
    do
    {
        ASSERT_TRUE(m_Server.Send(m_ServerHost, m_ServerConnection, 1, &tick, 1, &error));
        Thread::Sleep(0.005);
        sent = m_Server.GetPacketSentRate(m_ServerHost, m_ServerConnection, &error);
        received = m_Server.GetPacketReceivedRate(m_ServerHost, m_ServerConnection, &error);
    } while ((sent == 0 || received == 0) && SKIV::NetLibraryManager::GetNetworkTimestamp() - start < 20000);
    EXPECT_GT(sent, 0);
    EXPECT_GT(received, 0);
    // A count over 500 ms is doubled to a rate per second: 7 packets give 14. With at most 255
    // counted per interval the rate cannot pass 510.
    EXPECT_EQ(0, sent % 2);
    EXPECT_EQ(0, received % 2);
    EXPECT_LE(sent, 255 * 2);
    const int remote = m_Server.GetRemotePacketReceivedRate(m_ServerHost, m_ServerConnection, &error);
    EXPECT_EQ(0, remote % 2);
    EXPECT_GT(remote, 0);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();

    // Other slots and hosts: error 2 (or the host's 1 with its line), result 0 and an empty text.
    struct Case
    {
        int host;
        int connection;
        uint8_t error;
    };
    // 70000 does not fit 16 bits and would become 4464 if it were cut, so it must be refused as it
    // stands, like -1. Host 9 was never added, and its row expects the error of the host, not of
    // the connection.
    const Case cases[] = {
        {m_ServerHost, 0, kSKIVWrongConnection},
        {m_ServerHost, 3, kSKIVWrongConnection},
        {m_ServerHost, -1, kSKIVWrongConnection},
        {m_ServerHost, 70000, kSKIVWrongConnection},
        {9, 1, kSKIVWrongHost},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.connection);
        // Filled beforehand, so the empty text afterwards shows that a failing call writes the
        // buffer too.
        std::strcpy(address, "x");
        EXPECT_FALSE(
            m_Server.GetConnectionInfo(c.host, c.connection, address, sizeof address, &port, &network, &node, &error));
        EXPECT_EQ(c.error, error);
        EXPECT_STREQ("", address);
        EXPECT_EQ(0, port);
        for (auto getter :
             {&SKIV::NetLibraryManager::GetNetworkLostPacketNum, &SKIV::NetLibraryManager::GetPacketSentRate,
              &SKIV::NetLibraryManager::GetPacketReceivedRate, &SKIV::NetLibraryManager::GetRemotePacketReceivedRate})
        {
            error = 0xFF;
            EXPECT_EQ(0, (m_Server.*getter)(c.host, c.connection, &error));
            EXPECT_EQ(c.error, error);
        }
        error = 0xFF;
        EXPECT_EQ(0, m_Server.GetRemoteDelayTimeMS(c.host, c.connection, 0, &error));
        EXPECT_EQ(c.error, error);
    }
    // The WebSocket host has no peer figures: error 8, no line.
    m_Log.Clear();
    EXPECT_FALSE(
        m_Server.GetConnectionInfo(SKIV::kWsHostId, 1, address, sizeof address, &port, &network, &node, &error));
    EXPECT_EQ(SKIV::kErrorInvalidOperation, error);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
    // A slot that left has none either.
    ASSERT_TRUE(m_Client.Disconnect(m_ClientHost, m_ClientConnection, &error));
    // Waiting for this event makes sure that the server has taken in the disconnect before its
    // figures are asked for.
    EXPECT_EQ(kSKIVDisconnectEvent, NextEvent(m_Server, m_ServerHost).type);
    EXPECT_EQ(0, m_Server.GetPacketSentRate(m_ServerHost, m_ServerConnection, &error));
    EXPECT_EQ(kSKIVWrongConnection, error);
}

TEST_F(NetLibraryPair, ACallersSocketAddressConnectsAsItsTextDoesAndOthersAreRefused)
{
    // The client host of the pair has a single slot, already taken, so the two connections made
    // below need a host of their own; they bring the server to three of its four slots.
    const int host = m_Client.AddHost(ClusterTopology(3), nullptr, 0, 0, 0);
    ASSERT_GE(host, 0);
    const uint16_t serverPort = uint16_t(m_Server.GetHostPort(m_ServerHost));
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(serverPort);
    inet_pton(AF_INET, "127.0.0.1", &v4.sin_addr);
    sockaddr_in6 mapped = {};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = htons(serverPort);
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr);
    sockaddr_in6 v6 = mapped;
    inet_pton(AF_INET6, "::1", &v6.sin6_addr);
    sockaddr_un local = {};
    local.sun_family = AF_UNIX;
    struct Case
    {
        const void* address;
        int length;
        uint8_t error;
        const char* line;
    };
    // The mapped address is IPv4 loopback in IPv6 form and connects like v4, while v6 holds a true
    // IPv6 address. The AF_UNIX row has its full length, so it is the family that is refused. The
    // negative length must not pass as a huge unsigned one, and the null row has the length of a
    // sockaddr_in, so only the pointer is wrong.
    const Case cases[] = {
        {&v4, int(sizeof v4), kSKIVOk, nullptr},
        {&mapped, int(sizeof mapped), kSKIVOk, nullptr},
        {&v6, int(sizeof v6), SKIV::kErrorInvalidOperation, "Cannot connect to an IPv6 address from an IPv4 host"},
        {&local, int(sizeof local), SKIV::kErrorInvalidOperation, "Invalid sockaddr object"},
        // Shorter than its family's address.
        {&v4, 4, SKIV::kErrorInvalidOperation, "Invalid sockaddr object"},
        {&v4, -16, SKIV::kErrorInvalidOperation, "Invalid sockaddr object"},
        {nullptr, 16, SKIV::kErrorInvalidOperation, "Invalid sockaddr object"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line ? c.line : "connects");
        m_Log.Clear();
        uint8_t error = 0xFF;
        const int slot = m_Client.ConnectSockAddr(host, c.address, c.length, 0, &error);
        EXPECT_EQ(c.error, error);
        if (c.line == nullptr)
        {
            EXPECT_NE(0, slot);
            // Both sides' events are popped for each row that connects, so the next one finds only
            // its own.
            EXPECT_EQ(kSKIVConnectEvent, NextEvent(m_Server, m_ServerHost).type);
            const Received connected = NextEvent(m_Client, host);
            EXPECT_EQ(kSKIVConnectEvent, connected.type);
            EXPECT_EQ(slot, connected.connection);
            EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
            continue;
        }
        EXPECT_EQ(0, slot);
        ASSERT_EQ(1u, m_Log.Count()) << m_Log.Text();
        EXPECT_EQ(0u, m_Log.Text().find(c.line)) << m_Log.Text();
    }
    uint8_t error = 0;
    EXPECT_EQ(0, m_Client.ConnectSockAddr(9, &v4, int(sizeof v4), 0, &error));
    EXPECT_EQ(kSKIVWrongHost, error);
}

TEST(NetLibraryManager, AConnectionThroughTheSimulatorIsRefusedWithItsLine)
{
    LogCapture log;
    SKIV::NetLibraryManager net(FastProfile());
    uint8_t error = 0;
    EXPECT_EQ(0, net.ConnectWithSimulator(&error));
    EXPECT_EQ(SKIV::kErrorInvalidOperation, error);
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ(0u,
              log.Text().find("network simulation allowed only for editor or developer build or in debug mode only"));
}

TEST_F(NetLibraryPair, RefusedCallsGiveTheirErrors)
{
    const std::vector<uint8_t> tooLong(65528);
    const uint8_t byte = 1;
    uint8_t error = 0;
    int connection = 0, channel = 0, size = 0;
    // An empty text is found in whatever was logged, so rows with one check only the error code.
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
        // A negative size is no length: refused before it could be taken as a huge unsigned one.
        {m_ServerHost, 2, -1, kSKIVBadMessage, "Cannot send message of negative length -1"},
        // Only the fragmented channel carries a message longer than one packet.
        {m_ServerHost, 0, 3500, kSKIVMessageToLong, ""},
        {m_ServerHost, 3, 1, kSKIVWrongChannel, ""},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        // Sizes above 1 point at the large vector, which backs even 65528 bytes with real memory;
        // 1, 0 and -1 use the single byte.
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
    // Ids are handed out from 0 to 253. The next call returns 0, which is also the id of the first
    // channel, so the return value alone does not show the refusal; the log line and the unchanged
    // count of 254 do.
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
    // Ids run from 0 to kMaxHosts - 1 and the next host gets -1. The other manager still starts at
    // 0, so the limit counts per instance and not per process.
    for (int i = 0; i < SKIV::kMaxHosts; ++i)
        EXPECT_EQ(i, first.AddHost(ClusterTopology(1), "127.0.0.1", 0, 0, 0));
    EXPECT_EQ(-1, first.AddHost(ClusterTopology(1), "127.0.0.1", 0, 0, 0));
    EXPECT_EQ(0, second.AddHost(ClusterTopology(1), "127.0.0.1", 0, 0, 0));
    // A port taken by another host, and an address that is no IP, open nothing.
    EXPECT_EQ(-1, second.AddHost(ClusterTopology(1), "127.0.0.1", first.GetHostPort(0), 0, 0));
    // The address has to be written as numbers; a name is not resolved.
    EXPECT_EQ(-1, second.AddHost(ClusterTopology(1), "localhost", 0, 0, 0));
    // A topology that accepts no connection at all.
    LogCapture log;
    // The capture begins just before this call, so lines from the refusals above are not in it.
    EXPECT_EQ(-1, second.AddHost(SKIVHostTopology(SKIVConnectionConfig(), 0), "127.0.0.1", 0, 0, 0));
    EXPECT_NE(std::string::npos, log.Text().find("Number of connections should be > 0 and < 65535")) << log.Text();
}
// The rate a caller gives a connection through a relay reaches the host: ten messages of 1003
// bytes on the wire at 4000 bytes per second with a bucket of 4000 take at least 1.5 s to leave.
TEST(NetLibraryManager, AConnectionThroughARelayKeepsToTheBytesPerSecondItWasGiven)
{
    TestRelayServer relay;
    // The last ASSERT before the relay's thread starts. From there on failures are only EXPECTed
    // and later steps skipped by conditions: an early return would destroy a joinable std::thread,
    // which ends the process through std::terminate.
    ASSERT_TRUE(relay.IsOpen());
    std::atomic<bool> stop{false};
    // The relay serves on a thread of its own, polling its socket every millisecond.
    std::thread server(
        [&]
        {
            while (!stop.load())
            {
                relay.Serve();
                Thread::Sleep(0.001);
            }
        });
    SKIVConnectionConfig config;
    config.AddChannel(kSKIVReliable);
    SKIV::NetLibraryManager accepting{FastProfile()};
    SKIV::NetLibraryManager connecting{FastProfile()};
    const int acceptingHost = accepting.AddHost(SKIVHostTopology(config, 2), "127.0.0.1", 0, 0, 0);
    const int connectingHost = connecting.AddHost(SKIVHostTopology(config, 2), "127.0.0.1", 0, 0, 0);
    uint8_t error = 0;
    int registered = kSKIVNothing;
    // If the host did not open or the call fails, registered stays kSKIVNothing and the steps
    // below are skipped, down to the join.
    if (acceptingHost >= 0 &&
        accepting.ConnectAsNetworkHost(acceptingHost, "127.0.0.1", relay.Port(), 77, 1, 0, &error))
    {
        const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
        while (registered == kSKIVNothing && SKIV::NetLibraryManager::GetNetworkTimestamp() - start < 20000)
        {
            registered = accepting.PopRelayHostData(acceptingHost, &error);
            Thread::Sleep(0.001);
        }
    }
    EXPECT_EQ(kSKIVConnectEvent, registered);
    // The relay gives its first registration node 100.
    const int connection = registered == kSKIVConnectEvent && connectingHost >= 0
                               ? connecting.ConnectToNetworkPeer(connectingHost, "127.0.0.1", relay.Port(), 0, 100, 77,
                                                                 2, 0, 4000, 1.0f, &error)
                               : 0;
    EXPECT_NE(0, connection);
    if (connection != 0)
    {
        EXPECT_EQ(kSKIVConnectEvent, NextEvent(connecting, connectingHost).type);
        const Received accepted = NextEvent(accepting, acceptingHost);
        EXPECT_EQ(kSKIVConnectEvent, accepted.type);
        const std::vector<uint8_t> message(1000, 5);
        // Both connect events are already popped, so the handshake is not part of the time. Each
        // message of 1000 bytes is 1003 on the wire: 10030 less the first 4000 leaves 6030, at 4
        // per millisecond about 1507 ms.
        const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(connecting.Send(connectingHost, connection, 0, message.data(), int(message.size()), &error));
        int arrived = 0;
        for (int i = 0; i < 10; ++i)
        {
            const Received r = NextEvent(accepting, acceptingHost);
            // Adds 1 only for a data event with the whole payload; a timeout or another event adds
            // nothing.
            arrived += r.type == kSKIVDataEvent && r.data == message;
        }
        EXPECT_EQ(10, arrived);
        // 10030 bytes, 4000 at once and the rest at 4 a millisecond (less a tick of the clock).
        EXPECT_GE(SKIV::NetLibraryManager::GetNetworkTimestamp() - start, 1500u);
    }
    // Reached whether or not the connection was made. The relay object must outlive the thread
    // that serves it, so the thread is stopped and joined before the scope ends.
    stop = true;
    server.join();
}

} // namespace

// The one refusal set up is used by the manager's constructor: the count back at 0 proves it and
// leaves none for a later test. The manager then exists but does not run, and AddHost answers -1
// without a second log line.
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
