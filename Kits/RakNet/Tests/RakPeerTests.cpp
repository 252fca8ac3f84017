// The peer over loopback: hand-shakes with and without the right password, reliable ordered delivery
// through a lossy, duplicating link, messages packed by a send pass, the ends of a connection, and
// what the peer does with broken or foreign datagrams (packed lengths that lie among them).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Kits/RakNet/RakPeer.h"
#include "Tests/Support/AddressSpaceCeiling.h"

namespace
{
struct Node
{
    RakPeer peer;
    std::vector<Packet> packets;

    void Pump()
    {
        while (Packet* packet = peer.Receive())
        {
            packets.push_back(*packet);
            peer.DeallocatePacket(packet);
        }
    }
    int Count(uint8_t id) const
    {
        int count = 0;
        for (const Packet& packet : packets)
            count += !packet.data.empty() && packet.data[0] == id;
        return count;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const Packet& packet : packets)
            if (!packet.data.empty() && packet.data[0] == ID_USER_PACKET_ENUM)
                texts.emplace_back(packet.data.begin() + 1, packet.data.end());
        return texts;
    }
    unsigned short Port() const { return peer.GetInternalID().port; }
};

// Pumps every node until the condition holds; false after a generous bound. Between pumps it waits
// for the first node's socket to become readable (briefly, so that timers still run).
bool PumpUntil(std::vector<Node*> nodes, const std::function<bool()>& done, int boundMs = 10000)
{
    const uint64_t deadline = GetRakTime() + uint64_t(boundMs);
    for (;;)
    {
        for (Node* node : nodes)
            node->Pump();
        if (done())
            return true;
        if (GetRakTime() > deadline)
            return false;
        nodes.front()->peer.WaitForDatagram(2);
    }
}

void StartServer(Node& server, unsigned short maxIncoming, const std::string& password = "")
{
    ASSERT_TRUE(server.peer.Startup(maxIncoming + 2, 0));
    server.peer.SetMaximumIncomingConnections(maxIncoming);
    server.peer.SetIncomingPassword(password.data(), password.size());
}

bool SendText(RakPeer& peer, const std::string& text, const SystemAddress& to)
{
    std::vector<uint8_t> message(1, ID_USER_PACKET_ENUM);
    message.insert(message.end(), text.begin(), text.end());
    return peer.Send(message.data(), message.size(), to);
}

SystemAddress Loopback(unsigned short port)
{
    SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

// Connects a client to the server and pumps until both sides know.
void Connect(Node& client, Node& server, const std::string& password = "")
{
    ASSERT_TRUE(client.peer.Startup(2, 0));
    ASSERT_TRUE(client.peer.Connect("127.0.0.1", server.Port(), password.data(), password.size()));
    ASSERT_TRUE(PumpUntil({&client, &server},
                          [&] {
                              return client.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1 &&
                                     server.Count(ID_NEW_INCOMING_CONNECTION) == 1;
                          }));
}
} // namespace

TEST(RakPeer, AConnectionNeedsTheServersExactPasswordAndTheRefusedOneNeverCounts)
{
    struct Case
    {
        const char* serverPassword;
        const char* clientPassword;
        uint8_t outcome;
    };
    const Case cases[] = {
        {"", "", ID_CONNECTION_REQUEST_ACCEPTED},
        {"open sesame", "open sesame", ID_CONNECTION_REQUEST_ACCEPTED},
        {"open sesame", "open sesamE", ID_INVALID_PASSWORD},
        {"open sesame", "", ID_INVALID_PASSWORD},
        {"", "unasked", ID_INVALID_PASSWORD},
        {"open sesame", "open sesame!", ID_INVALID_PASSWORD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.serverPassword) + " / " + c.clientPassword);
        Node server, client;
        StartServer(server, 4, c.serverPassword);
        ASSERT_TRUE(client.peer.Startup(2, 0));
        ASSERT_TRUE(client.peer.Connect("127.0.0.1", server.Port(), c.clientPassword, strlen(c.clientPassword)));
        ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !client.packets.empty(); }));
        ASSERT_EQ(1u, client.packets.size());
        EXPECT_EQ(c.outcome, client.packets[0].data[0]);
        const bool accepted = c.outcome == ID_CONNECTION_REQUEST_ACCEPTED;
        ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !accepted || !server.packets.empty(); }));
        EXPECT_EQ(accepted ? 1 : 0, server.Count(ID_NEW_INCOMING_CONNECTION));
        EXPECT_EQ(accepted ? 1u : 0u, server.peer.GetConnectionCount());
        EXPECT_EQ(accepted, client.peer.IsConnected(Loopback(server.Port())));
        if (accepted)
        {
            EXPECT_EQ(server.peer.GetMyGUID().g, client.packets[0].guid.g);
            EXPECT_EQ(client.peer.GetMyGUID().g, server.peer.GetGuidFromSystemAddress(client.peer.GetInternalID()).g);
            EXPECT_EQ(client.Port(), client.peer.GetExternalID().port);
        }
    }
}

TEST(RakPeer, MessagesArriveOnceEachAndInOrderThroughALinkThatDropsAndDuplicates)
{
    Node server, client;
    StartServer(server, 4);
    Connect(client, server);
    client.peer.SetTimeouts(5, 20000);
    server.peer.SetTimeouts(5, 20000);
    // Every third datagram leaving either side is lost and every fifth arrives twice, acknowledgements
    // included.
    int clientCount = 0, serverCount = 0;
    client.peer.SetSendFilter(
        [&clientCount](std::vector<uint8_t>&)
        {
            ++clientCount;
            return clientCount % 3 == 0 ? 0 : clientCount % 5 == 0 ? 2 : 1;
        });
    server.peer.SetSendFilter(
        [&serverCount](std::vector<uint8_t>&)
        {
            ++serverCount;
            return serverCount % 3 == 0 ? 0 : serverCount % 5 == 0 ? 2 : 1;
        });

    std::vector<std::string> sent;
    for (int i = 0; i < 200; ++i)
    {
        sent.push_back("message " + std::to_string(i) + std::string(size_t(i % 17) * 40, 'x'));
        ASSERT_TRUE(SendText(client.peer, sent.back(), Loopback(server.Port())));
    }
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Messages().size() >= sent.size(); }));
    // Late copies of resent messages must still not be delivered again.
    client.packets.clear();
    ASSERT_TRUE(SendText(client.peer, "last", Loopback(server.Port())));
    sent.push_back("last");
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Messages().size() >= sent.size(); }));
    EXPECT_EQ(sent, server.Messages());
    // The loss really made the client resend: the 200 sends left one datagram each, every third lost.
    RakNetStatistics statistics;
    ASSERT_TRUE(client.peer.GetStatistics(Loopback(server.Port()), statistics));
    EXPECT_GE(statistics.messagesResent, 200u / 3);
    EXPECT_GE(client.peer.GetLastPing(Loopback(server.Port())), 0);
}

TEST(RakPeer, AReceiverHoldsBackABoundedAmountBehindAGapAndStillDeliversAllInOrder)
{
    Node server, client;
    StartServer(server, 4);
    Connect(client, server);
    client.peer.SetTimeouts(20, 20000);
    server.peer.SetMaxHeldBackBytes(256 * 1024);
    // The first message is lost once; the ones behind it exceed what the server holds back.
    bool droppedFirst = false;
    client.peer.SetSendFilter(
        [&droppedFirst](std::vector<uint8_t>& datagram)
        {
            if (!droppedFirst && datagram.size() > 1000)
            {
                droppedFirst = true;
                return 0;
            }
            return 1;
        });
    std::vector<std::string> sent;
    for (int i = 0; i < 60; ++i)
    {
        sent.push_back(std::to_string(i) + std::string(10000, char('a' + i % 26)));
        ASSERT_TRUE(SendText(client.peer, sent.back(), Loopback(server.Port())));
        // Read as they come, so that the socket's own buffer loses none.
        if (i > 0)
            server.peer.WaitForDatagram(1000);
        server.Pump();
    }
    EXPECT_TRUE(server.Messages().empty());
    EXPECT_GT(server.peer.GetDroppedDatagramCount(), 0u); // what did not fit was refused
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Messages().size() >= sent.size(); }));
    EXPECT_EQ(sent, server.Messages());
}

TEST(RakPeer, ConnectionsEndByNoticeByTimeOutAndAttemptsFailWhenNoServerAnswers)
{
    Node server, a, b;
    StartServer(server, 4);
    Connect(a, server);
    a.peer.SetTimeouts(5, 300);
    server.peer.SetTimeouts(5, 300);
    b.packets.clear();
    ASSERT_TRUE(b.peer.Startup(2, 0));
    ASSERT_TRUE(b.peer.Connect("127.0.0.1", server.Port(), "", 0));
    ASSERT_TRUE(PumpUntil({&b, &server}, [&] { return b.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1; }));
    ASSERT_EQ(2u, server.peer.GetConnectionCount());

    // A notice reaches the other side at once.
    a.peer.CloseConnection(Loopback(server.Port()), true);
    ASSERT_TRUE(PumpUntil({&server, &a}, [&] { return server.Count(ID_DISCONNECTION_NOTIFICATION) == 1; }));
    EXPECT_EQ(a.peer.GetInternalID(), server.packets.back().systemAddress);
    EXPECT_FALSE(a.peer.IsConnected(Loopback(server.Port())));

    // A peer that falls silent is lost on both sides after the time-out.
    b.peer.SetTimeouts(5, 300);
    b.peer.SetSendFilter([](std::vector<uint8_t>&) { return 0; });
    ASSERT_TRUE(PumpUntil({&server, &b},
                          [&] { return server.Count(ID_CONNECTION_LOST) == 1 && b.Count(ID_CONNECTION_LOST) == 1; }));
    EXPECT_EQ(0u, server.peer.GetConnectionCount());

    // Nobody answers on a closed port: the attempt gives up.
    Node lonely;
    ASSERT_TRUE(lonely.peer.Startup(2, 0));
    lonely.peer.SetTimeouts(2, 300);
    const unsigned short closedPort = server.Port();
    server.peer.Shutdown(0);
    ASSERT_TRUE(lonely.peer.Connect("127.0.0.1", closedPort, "", 0));
    EXPECT_FALSE(lonely.peer.Connect("127.0.0.1", closedPort, "", 0)); // one attempt per address
    EXPECT_FALSE(lonely.peer.Connect("not an address", closedPort, "", 0));
    ASSERT_TRUE(PumpUntil({&lonely}, [&] { return !lonely.packets.empty(); }));
    EXPECT_EQ(ID_CONNECTION_ATTEMPT_FAILED, lonely.packets[0].data[0]);
}

// An endpoint that could not be resolved holds 0.0.0.0; sent to, that reached whatever listened on
// this machine's port, so a facilitator or proxy that was never found seemed to be connected to.
TEST(RakPeer, TheUnspecifiedAddressIsNeitherConnectedToNorPinged)
{
    Node server, client;
    StartServer(server, 4);
    ASSERT_TRUE(client.peer.Startup(2, 0));
    EXPECT_FALSE(client.peer.Connect("0.0.0.0", server.Port(), nullptr, 0));
    EXPECT_FALSE(client.peer.Ping("0.0.0.0", server.Port()));
    // The same port on loopback is reached, so the refusals above are the address's.
    ASSERT_TRUE(client.peer.Connect("127.0.0.1", server.Port(), nullptr, 0));
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return !client.packets.empty(); }));
    EXPECT_EQ(ID_CONNECTION_REQUEST_ACCEPTED, client.packets[0].data[0]);
    EXPECT_EQ(1u, server.peer.GetConnectionCount());
}

TEST(RakPeer, AFullServerRefusesTheNextClientAndAServerThatAcceptsNoneNeverAnswers)
{
    Node server, first, second;
    StartServer(server, 1);
    Connect(first, server);
    ASSERT_TRUE(second.peer.Startup(2, 0));
    ASSERT_TRUE(second.peer.Connect("127.0.0.1", server.Port(), "", 0));
    ASSERT_TRUE(PumpUntil({&second, &server}, [&] { return !second.packets.empty(); }));
    EXPECT_EQ(ID_NO_FREE_INCOMING_CONNECTIONS, second.packets[0].data[0]);
    EXPECT_EQ(1u, server.peer.GetConnectionCount());

    // A client accepts no incoming connection and answers no ping.
    Node third;
    ASSERT_TRUE(third.peer.Startup(2, 0));
    third.peer.SetTimeouts(2, 300);
    ASSERT_TRUE(third.peer.Ping("127.0.0.1", second.Port()));
    ASSERT_TRUE(third.peer.Ping("127.0.0.1", server.Port()));
    ASSERT_TRUE(third.peer.Connect("127.0.0.1", second.Port(), "", 0));
    ASSERT_TRUE(PumpUntil({&third, &second, &server}, [&] { return third.Count(ID_CONNECTION_ATTEMPT_FAILED) == 1; }));
    ASSERT_EQ(1, third.Count(ID_PONG));
    for (const Packet& packet : third.packets)
    {
        if (packet.data[0] == ID_PONG)
        {
            EXPECT_EQ(server.Port(), packet.systemAddress.port);
        }
    }
}

TEST(RakPeer, BrokenAndForeignDatagramsAreDroppedWithoutHarmUnderAnAllocationCeiling)
{
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        []
        {
            Node server, client;
            if (!server.peer.Startup(4, 0))
                return 10;
            server.peer.SetMaximumIncomingConnections(2);
            if (!client.peer.Startup(2, 0) || !client.peer.Connect("127.0.0.1", server.Port(), "", 0) ||
                !PumpUntil({&client, &server},
                           [&] {
                               return server.Count(ID_NEW_INCOMING_CONNECTION) == 1 &&
                                      client.Count(ID_CONNECTION_REQUEST_ACCEPTED) == 1;
                           }))
                return 11;
            const std::vector<std::vector<uint8_t>> fromClient = {
                {0xA7},
                {0x00, 6, 1, 0, 0, 0, 0, 0, 1, 'x'},                      // not the peer's magic
                {0xA7, 0x55, 1, 2, 3},                                    // unknown kind
                {0xA7, 6},                                                // messages datagram of no record
                {0xA7, 6, 1, 0, 0, 0, 0, 0},                              // record header cut short
                {0xA7, 6, 1, 0, 0, 0, 0, 0, 0},                           // a message of no bytes
                {0xA7, 6, 1, 0, 0, 0, 0, 0, 2, 'x'},                      // a message past the end
                {0xA7, 6, 9, 0, 0, 0, 0, 0, 1, 'x'},                      // an unknown record
                {0xA7, 6, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 1, 'x'},          // far beyond the receive window
                {0xA7, 6, 3, 0, 0, 0, 0, 0},                              // acknowledgement cut short
                {0xA7, 6, 3, 0, 0, 0, 0, 0, 0},                           // acknowledgement of nothing
                {0xA7, 6, 3, 0, 0, 0, 0, 0, 1, 9},                        // acknowledgement with a tail
                {0xA7, 7, 0, 0, 0, 0},                                    // retired: lone acknowledgement
                {0xA7, 12, 0, 0, 0, 0, 'x'},                              // retired: lone unreliable one
                {0xA7, 8, 0},                                             // disconnection with a tail
                {0xA7, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, // an answer nobody asked for
                {0xA7, 3, 1, 2, 3},                                       // proof cut short
                {0xA7, 1},                                                // request cut short
                {0xA7, 10, 1},                                            // ping cut short
                {0xA7, 13, 1, 2},                                         // clock ping cut short
                {0xA7, 14, 1, 2, 3, 4, 5, 6, 7, 8},                       // clock answer cut short
                // A clock answer to no ping of the server's.
                {0xA7, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
            };
            size_t next = 0;
            bool replacing = false;
            client.peer.SetSendFilter(
                [&](std::vector<uint8_t>& datagram)
                {
                    if (replacing && next < fromClient.size())
                        datagram = fromClient[next++];
                    return 1;
                });
            const uint64_t droppedBefore = server.peer.GetDroppedDatagramCount();
            replacing = true;
            // Each keep-alive or resend that leaves the client now carries one broken datagram.
            for (size_t i = 0; i < fromClient.size(); ++i)
                SendText(client.peer, "carrier", Loopback(server.Port()));
            client.peer.SetTimeouts(1, 20000);
            if (!PumpUntil({&server, &client}, [&] { return next == fromClient.size(); }))
                return 12;
            replacing = false;

            // A stranger's datagrams: data, acknowledgements, a notice, a forged proof, a giant.
            const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(server.Port());
            std::vector<std::vector<uint8_t>> fromStranger = {
                {0xA7, 6, 1, 0, 0, 0, 0, 0, 1, 'x'},
                {0xA7, 6, 3, 0, 0, 0, 0, 0, 1},
                {0xA7, 8},
                {0xA7, 9},
                {0xA7, 13, 0, 0, 0, 0, 0, 0, 0, 1}, // a clock ping: only connected peers are answered
                std::vector<uint8_t>(2 + 8 + 16 + 16 + 32, 0xA7),
                std::vector<uint8_t>(65000, 0xA7),
            };
            fromStranger[5][1] = 3;
            fromStranger[6][1] = 6;
            for (const std::vector<uint8_t>& datagram : fromStranger)
                sendto(stranger, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof(to));
            const uint64_t expected = droppedBefore + fromClient.size() + fromStranger.size();
            if (!PumpUntil({&server, &client}, [&] { return server.peer.GetDroppedDatagramCount() >= expected; }))
                return 13;
            // The stranger hears nothing back: a forged proof gets no answer.
            uint8_t answer[64];
            const ssize_t heard = recv(stranger, answer, sizeof(answer), MSG_DONTWAIT);
            close(stranger);
            if (heard >= 0)
                return 14;

            // Nothing broken came through, and the connection still carries messages.
            if (!SendText(client.peer, "after", Loopback(server.Port())) ||
                !PumpUntil({&server, &client},
                           [&] { return !server.Messages().empty() && server.Messages().back() == "after"; }))
                return 15;
            for (const std::string& text : server.Messages())
                if (text != "carrier" && text != "after")
                    return 16;
            if (server.peer.GetConnectionCount() != 1 || server.Count(ID_DISCONNECTION_NOTIFICATION) != 0 ||
                server.peer.GetDroppedDatagramCount() != expected)
                return 17;
            // The made-up clock answer set nothing: the clocks are one.
            int64_t differential = 0;
            uint64_t roundTrip = 0;
            if (!PumpUntil({&server, &client},
                           [&] {
                               return server.peer.GetClockDifferential(client.peer.GetInternalID(), differential,
                                                                       &roundTrip);
                           }) ||
                std::abs(differential) > int64_t(roundTrip + 1) / 2)
                return 18;
            return 0;
        });
    if (result == -1)
        GTEST_SKIP() << "the address-space ceiling could not be set";
    EXPECT_EQ(0, result);
}

// A messages datagram is read whole before any of it counts: one whose lengths lie loses every
// record in it, the honest one before the lie included (its sender resends it), and the connection
// stays. Read record by record, the honest message was delivered from the broken datagram and the
// lying length took bytes that were never received.
TEST(RakPeer, ADatagramWhosePackedLengthsLieIsDroppedWholeAndTheConnectionCarriesOn)
{
    // Each case rewrites the datagram of one honest reliable message: [A7 06] then its record
    // (type, sequence u32, length u16 at 7, the bytes from 9).
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> lie;
    };
    const auto appendRecord =
        [](std::vector<uint8_t>& datagram, uint8_t type, uint16_t length, const std::string& bytes)
    {
        const uint8_t header[] = {type, 0, 0, 0, 1, uint8_t(length >> 8), uint8_t(length)};
        datagram.insert(datagram.end(), header, header + sizeof(header));
        datagram.insert(datagram.end(), bytes.begin(), bytes.end());
    };
    const Case cases[] = {
        {"a second message runs past the end", [&](std::vector<uint8_t>& d) { appendRecord(d, 1, 300, "tail"); }},
        {"a second message of no bytes", [&](std::vector<uint8_t>& d) { appendRecord(d, 2, 0, ""); }},
        {"an acknowledgement of nothing", [&](std::vector<uint8_t>& d) { appendRecord(d, 3, 0, ""); }},
        {"the first length overlaps the next record",
         [&](std::vector<uint8_t>& d)
         {
             appendRecord(d, 1, 1, "z");
             d[8] = uint8_t(d[8] + 4); // the honest message now swallows four of the next header's bytes
         }},
        {"the first length runs past the end", [](std::vector<uint8_t>& d) { d[7] = 0x10; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Node server, client;
        StartServer(server, 4);
        Connect(client, server);
        client.peer.SetTimeouts(5, 20000);
        const SystemAddress to = Loopback(server.Port());
        bool lied = false;
        client.peer.SetSendFilter(
            [&](std::vector<uint8_t>& datagram)
            {
                std::vector<RakPeer::MessageRecord> records;
                if (!lied && RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records) &&
                    records.size() == 1 && records[0].type == RakPeer::MessageRecord::kReliable)
                {
                    lied = true;
                    c.lie(datagram);
                }
                return 1;
            });
        const uint64_t droppedBefore = server.peer.GetDroppedDatagramCount();
        ASSERT_TRUE(SendText(client.peer, "honest", to));
        ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return !server.Messages().empty(); }));
        ASSERT_TRUE(lied);
        EXPECT_EQ(droppedBefore + 1, server.peer.GetDroppedDatagramCount());
        RakNetStatistics statistics;
        ASSERT_TRUE(client.peer.GetStatistics(to, statistics));
        EXPECT_GE(statistics.messagesResent, 1u); // the broken datagram acknowledged nothing
        ASSERT_TRUE(SendText(client.peer, "after", to));
        ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.Messages().size() >= 2; }));
        EXPECT_EQ((std::vector<std::string>{"honest", "after"}), server.Messages());
        EXPECT_EQ(1u, server.peer.GetConnectionCount());
        EXPECT_EQ(0, server.Count(ID_DISCONNECTION_NOTIFICATION));
    }
}

// An acknowledgement run counts only for the messages it covers that are still awaited: one that
// starts before them (across the wrap of the sequence numbers), one that runs far past them, and one
// that covers none of them.
TEST(RakPeer, AnAcknowledgementRunCountsOnlyForTheAwaitedMessagesItCoversAcrossTheWrap)
{
    Node server, client;
    StartServer(server, 4);
    Connect(client, server);
    client.peer.SetTimeouts(20, 20000);
    const SystemAddress to = Loopback(server.Port());
    // Nothing of the server's reaches the client but the one forged acknowledgement at a time.
    std::vector<uint8_t> forged;
    server.peer.SetSendFilter(
        [&forged](std::vector<uint8_t>& datagram)
        {
            if (forged.empty())
                return 0;
            datagram.swap(forged);
            forged.clear();
            return 1;
        });
    for (int i = 0; i < 10; ++i) // sequence numbers 0 to 9
        ASSERT_TRUE(SendText(client.peer, "awaited " + std::to_string(i), to));
    const auto waiting = [&]
    {
        RakNetStatistics statistics;
        return client.peer.GetStatistics(to, statistics) ? statistics.messagesWaitingForAck : ~uint64_t(0);
    };
    struct Case
    {
        const char* name;
        uint32_t first;
        uint16_t count;
        uint64_t waitingAfter;
    };
    const Case cases[] = {
        {"from 2^32 - 16 across the wrap to 3", 0xFFFFFFF0u, 20, 6},
        {"from 8 far past the last", 8, 0xFFFF, 4},
        {"none of them", 100, 0xFFFF, 4},
        {"one in the middle", 5, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        forged = {0xA7,
                  6,
                  RakPeer::MessageRecord::kAcknowledgement,
                  uint8_t(c.first >> 24),
                  uint8_t(c.first >> 16),
                  uint8_t(c.first >> 8),
                  uint8_t(c.first),
                  uint8_t(c.count >> 8),
                  uint8_t(c.count)};
        ASSERT_TRUE(PumpUntil(
            {&server, &client}, [&] { return forged.empty() && waiting() == c.waitingAfter; }, 3000));
    }
    // The rest (4, 6, 7) are resent until the server's own acknowledgements come through.
    server.peer.SetSendFilter(nullptr);
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return waiting() == 0 && server.Messages().size() == 10; }));
    EXPECT_EQ("awaited 9", server.Messages().back());
}

// Messages sent inside a send pass share datagrams up to the packed size, and still arrive once each
// and in order; acknowledgements come back packed as runs. Outside a pass each leaves at once.
TEST(RakPeer, MessagesOfASendPassShareDatagramsAndArriveInOrder)
{
    Node server, client;
    StartServer(server, 4);
    Connect(client, server);
    const SystemAddress to = Loopback(server.Port());
    std::vector<size_t> clientDatagrams, serverAckRecords;
    client.peer.SetSendFilter(
        [&](std::vector<uint8_t>& datagram)
        {
            std::vector<RakPeer::MessageRecord> records;
            if (RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records))
                clientDatagrams.push_back(datagram.size());
            return 1;
        });
    server.peer.SetSendFilter(
        [&](std::vector<uint8_t>& datagram)
        {
            std::vector<RakPeer::MessageRecord> records;
            if (RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records))
                for (const RakPeer::MessageRecord& record : records)
                    if (record.type == RakPeer::MessageRecord::kAcknowledgement)
                        serverAckRecords.push_back(record.count);
            return 1;
        });
    std::vector<std::string> sent;
    {
        RakPeer::SendPass pass(client.peer);
        RakPeer::SendPass nested(client.peer);
        for (int i = 0; i < 300; ++i)
        {
            sent.push_back("packed " + std::to_string(i));
            ASSERT_TRUE(SendText(client.peer, sent.back(), to));
        }
        // One message larger than a packed datagram goes alone.
        sent.push_back(std::string(3000, 'L'));
        ASSERT_TRUE(SendText(client.peer, sent.back(), to));
    }
    EXPECT_FALSE(clientDatagrams.empty()); // the outer pass's end sent them
    const size_t packedDatagrams = clientDatagrams.size();
    ASSERT_TRUE(SendText(client.peer, "alone", to));
    sent.push_back("alone");
    EXPECT_EQ(packedDatagrams + 1, clientDatagrams.size()); // outside a pass: at once
    ASSERT_TRUE(PumpUntil({&server, &client},
                          [&]
                          {
                              RakNetStatistics statistics;
                              return server.Messages().size() >= sent.size() &&
                                     client.peer.GetStatistics(to, statistics) && statistics.messagesWaitingForAck == 0;
                          }));
    EXPECT_EQ(sent, server.Messages());
    // About 18 bytes a message: 301 messages in a handful of datagrams, none over the packed size
    // but the large one's.
    EXPECT_LE(packedDatagrams, 8u);
    size_t over = 0;
    for (size_t size : clientDatagrams)
        over += size > RakPeer::kPackedDatagramSize;
    EXPECT_EQ(1u, over);
    // 302 acknowledgements in far fewer records.
    size_t acknowledged = 0;
    for (size_t count : serverAckRecords)
        acknowledged += count;
    EXPECT_GE(acknowledged, sent.size());
    EXPECT_LT(serverAckRecords.size(), 20u);
}

namespace
{
struct RecordedCall
{
    std::string name;
    std::vector<uint8_t> data;
    uint64_t timestamp = 0;
    SystemAddress sender;
};
void RecordCall(RPCParameters* parameters, void* context)
{
    auto* calls = static_cast<std::vector<RecordedCall>*>(context);
    calls->push_back({parameters->functionName,
                      std::vector<uint8_t>(parameters->input, parameters->input + parameters->numberOfBytes),
                      parameters->remoteTimestamp, parameters->sender});
}
} // namespace

TEST(RakPeer, RemoteCallsRunTheirHandlerWithTheirOwnBytesAndBrokenOnesSayWhatIsWrong)
{
    RakPeer peer;
    std::vector<RecordedCall> calls;
    peer.RegisterAsRemoteProcedureCall("Hit", &RecordCall, &calls);
    const uint8_t data[] = {1, 2, 3, 0, 5};
    const uint64_t stamp = 0x0102030405060708ull;
    const SystemAddress sender = Loopback(4000);

    std::vector<uint8_t> message = RakPeer::MakeRPCMessage("Hit", data, sizeof(data), &stamp);
    EXPECT_EQ("", peer.HandleRPCPacket(message.data(), message.size(), sender));
    message = RakPeer::MakeRPCMessage("Hit", nullptr, 0, nullptr);
    EXPECT_EQ("", peer.HandleRPCPacket(message.data(), message.size(), sender));
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("Hit", calls[0].name);
    EXPECT_EQ(std::vector<uint8_t>(data, data + sizeof(data)), calls[0].data);
    EXPECT_EQ(stamp, calls[0].timestamp);
    EXPECT_EQ(sender, calls[0].sender);
    EXPECT_TRUE(calls[1].data.empty());
    EXPECT_EQ(0u, calls[1].timestamp);

    struct Broken
    {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Broken broken[] = {
        {{ID_RPC}, "RPC message too short"},
        {{ID_RPC, 0}, "RPC message too short"},
        {{ID_PING, 0, 3, 'H', 'i', 't'}, "RPC message too short"},
        {{ID_RPC, 1, 0, 0, 0, 0, 3}, "RPC message too short"},
        {{ID_RPC, 0, 200, 'H', 'i', 't'}, "RPC name runs past the end of the message"},
        {{ID_RPC, 0, 4, 'H', 'i', 't'}, "RPC name runs past the end of the message"},
        {{ID_RPC, 0, 0, 1, 2}, "RPC name runs past the end of the message"},
        {{ID_RPC, 0, 2, 'H', 'i', 't'}, "No function registered for RPC 'Hi'"},
        {{ID_RPC, 0, 3, 'H', '\n', 't'}, "RPC name holds a character that a function name cannot hold"},
        {{ID_RPC, 0, 3, 'H', 0xC3, 0xA9}, "RPC name holds a character that a function name cannot hold"},
    };
    for (const Broken& b : broken)
        EXPECT_EQ(b.error, peer.HandleRPCPacket(b.bytes.data(), b.bytes.size(), sender));
    EXPECT_EQ(2u, calls.size());
}

namespace
{
// When a message whose text starts with the prefix first reached the node; 0 while none has.
uint64_t ArrivalOf(const Node& node, const std::vector<uint64_t>& arrivals, const std::string& text)
{
    const std::vector<std::string> messages = node.Messages();
    for (size_t i = 0; i < messages.size() && i < arrivals.size(); ++i)
        if (messages[i] == text)
            return arrivals[i];
    return 0;
}
} // namespace

TEST(RakPeer, TheSimulatorAddsItsExtraPingAndSendsNoFasterThanItsRate)
{
    Node server, client;
    StartServer(server, 4);
    Connect(client, server);
    const SystemAddress to = Loopback(server.Port());

    // 150 ms more on the way out: a message takes at least that long, and so does the round trip.
    client.peer.ApplyNetworkSimulator(0, 150, 0);
    EXPECT_TRUE(client.peer.IsNetworkSimulatorActive());
    std::vector<uint64_t> arrivals;
    const auto pumpRecording = [&](const std::function<bool()>& done)
    {
        return PumpUntil({&server, &client},
                         [&]
                         {
                             while (arrivals.size() < server.Messages().size())
                                 arrivals.push_back(GetRakTime());
                             return done();
                         });
    };
    const uint64_t sent = GetRakTime();
    ASSERT_TRUE(SendText(client.peer, "late", to));
    ASSERT_TRUE(pumpRecording([&] { return server.Messages().size() == 1; }));
    EXPECT_GE(ArrivalOf(server, arrivals, "late") - sent, 150u);
    // The first round trips outlast the first resend delay; later messages wait for the measured one.
    for (int i = 0; i < 6 && client.peer.GetLastPing(to) < 0; ++i)
    {
        ASSERT_TRUE(SendText(client.peer, "ping " + std::to_string(i), to));
        const size_t expected = server.Messages().size() + 1;
        ASSERT_TRUE(pumpRecording(
            [&]
            {
                RakNetStatistics statistics;
                return server.Messages().size() >= expected && client.peer.GetStatistics(to, statistics) &&
                       statistics.messagesWaitingForAck == 0;
            }));
    }
    EXPECT_GE(client.peer.GetLastPing(to), 150);

    // 80000 bits per second: five messages of a thousand bytes need half a second on the link.
    client.peer.ApplyNetworkSimulator(80000, 0, 0);
    const uint64_t burst = GetRakTime();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(SendText(client.peer, std::to_string(i) + std::string(1000, 'r'), to));
    ASSERT_TRUE(pumpRecording([&] { return ArrivalOf(server, arrivals, "4" + std::string(1000, 'r')) != 0; }));
    EXPECT_GE(ArrivalOf(server, arrivals, "4" + std::string(1000, 'r')) - burst, 480u);

    client.peer.ApplyNetworkSimulator(0, 0, 0);
    EXPECT_FALSE(client.peer.IsNetworkSimulatorActive());
}

TEST(RakPeer, SimulatedLossRepeatsWithItsSeedAndReliableMessagesStillArriveInOrderAndCounted)
{
    // Which unreliable messages the simulator loses follows from its seed alone.
    const auto survivors = [](uint64_t seed)
    {
        Node server, client;
        StartServer(server, 4);
        Connect(client, server);
        const SystemAddress to = Loopback(server.Port());
        client.peer.SeedNetworkSimulator(seed);
        client.peer.SetSimulatedLoss(0.5);
        for (int i = 0; i < 200; ++i)
        {
            const std::string text = std::to_string(i);
            std::vector<uint8_t> message(1, ID_USER_PACKET_ENUM);
            message.insert(message.end(), text.begin(), text.end());
            EXPECT_TRUE(client.peer.Send(message.data(), message.size(), to, false, UNRELIABLE_SEQUENCED));
        }
        client.peer.SetSimulatedLoss(0);
        EXPECT_TRUE(SendText(client.peer, "end", to));
        EXPECT_TRUE(PumpUntil({&server, &client}, [&] { return !server.Messages().empty() && server.Messages().back() == "end"; }));
        RakNetStatistics statistics;
        EXPECT_TRUE(client.peer.GetStatistics(to, statistics));
        std::vector<std::string> arrived = server.Messages();
        arrived.pop_back();
        EXPECT_EQ(200u - arrived.size(), statistics.datagramsLostBySimulator);
        return arrived;
    };
    const std::vector<std::string> first = survivors(7);
    EXPECT_GT(first.size(), 0u);
    EXPECT_LT(first.size(), 200u);
    EXPECT_EQ(first, survivors(7));

    // Reliable messages through the same loss all arrive, in order; both sides count what they did.
    Node server, client;
    StartServer(server, 4);
    Connect(client, server);
    const SystemAddress to = Loopback(server.Port());
    client.peer.SetTimeouts(5, 20000);
    client.peer.SeedNetworkSimulator(11);
    client.peer.SetSimulatedLoss(0.3);
    std::vector<std::string> sent;
    for (int i = 0; i < 100; ++i)
    {
        sent.push_back("reliable " + std::to_string(i));
        ASSERT_TRUE(SendText(client.peer, sent.back(), to));
    }
    ASSERT_TRUE(PumpUntil({&server, &client},
                          [&]
                          {
                              RakNetStatistics statistics;
                              return server.Messages().size() >= sent.size() &&
                                     client.peer.GetStatistics(to, statistics) &&
                                     statistics.messagesWaitingForAck == 0;
                          }));
    EXPECT_EQ(sent, server.Messages());
    RakNetStatistics sender, receiver;
    ASSERT_TRUE(client.peer.GetStatistics(to, sender));
    ASSERT_TRUE(server.peer.GetStatistics(client.peer.GetInternalID(), receiver));
    EXPECT_EQ(100u, sender.messagesSent);
    EXPECT_EQ(100u, receiver.messagesReceived);
    EXPECT_GT(sender.messagesResent, 0u);
    EXPECT_GT(sender.datagramsLostBySimulator, 0u);
    EXPECT_GE(sender.bytesSent, 100u * sent.front().size());
    EXPECT_EQ(sender.datagramsSent - sender.datagramsLostBySimulator, receiver.datagramsReceived);
    EXPECT_FALSE(client.peer.GetStatistics(Loopback(1), sender));

    char text[8000];
    StatisticsToString(sender, text, sizeof(text), 1);
    EXPECT_NE(std::string::npos, std::string(text).find("Messages sent: 100\n"));
    EXPECT_NE(std::string::npos, std::string(text).find("Messages resent: " + std::to_string(sender.messagesResent)));
    StatisticsToString(sender, text, 20, 1);
    EXPECT_EQ(19u, strlen(text)); // cut to the buffer
}

TEST(RakPeer, AnUnreliableMessageOlderThanOneDeliveredIsDroppedAndNeverResent)
{
    Node server, client;
    StartServer(server, 4);
    Connect(client, server);
    const SystemAddress to = Loopback(server.Port());
    // The first unreliable message claims sequence 5, so the next one (1) comes too late; the third
    // claims 6. (Sent outside a send pass, each leaves in a datagram of its own: magic, kind, then the
    // record's type and its sequence number, low byte at 6.)
    int unreliable = 0;
    client.peer.SetSendFilter(
        [&unreliable](std::vector<uint8_t>& datagram)
        {
            std::vector<RakPeer::MessageRecord> records;
            if (RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records) && records.size() == 1 &&
                records[0].type == RakPeer::MessageRecord::kUnreliable)
            {
                ++unreliable;
                if (unreliable == 1)
                    datagram[6] = 5;
                if (unreliable == 3)
                    datagram[6] = 6;
            }
            return 1;
        });
    for (const char* text : {"first", "second", "third"})
    {
        std::vector<uint8_t> message(1, ID_USER_PACKET_ENUM);
        message.insert(message.end(), text, text + strlen(text));
        ASSERT_TRUE(client.peer.Send(message.data(), message.size(), to, false, UNRELIABLE_SEQUENCED));
    }
    ASSERT_TRUE(SendText(client.peer, "end", to));
    ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return !server.Messages().empty() && server.Messages().back() == "end"; }));
    EXPECT_EQ((std::vector<std::string>{"first", "third", "end"}), server.Messages());
    EXPECT_EQ(3, unreliable);
}

namespace
{
uint64_t ReadU64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | in[i];
    return value;
}
// A message that begins with the sender's time stamp: ID_TIMESTAMP, the u64 time, then the text.
std::vector<uint8_t> Stamped(uint64_t time, const std::string& text)
{
    std::vector<uint8_t> message(1, ID_TIMESTAMP);
    for (int i = 0; i < 8; ++i)
        message.push_back(uint8_t(time >> (56 - 8 * i)));
    message.insert(message.end(), text.begin(), text.end());
    return message;
}
const Packet* FindPacket(const Node& node, uint8_t id, const std::string& tail = "")
{
    for (const Packet& packet : node.packets)
        if (!packet.data.empty() && packet.data[0] == id &&
            std::string(packet.data.begin(), packet.data.end()).find(tail) != std::string::npos)
            return &packet;
    return nullptr;
}
// Whether each side of the connection has had one of its clock pings answered.
bool BothKnowTheirClocks(const Node& a, const Node& b)
{
    int64_t differential = 0;
    return a.peer.GetClockDifferential(b.peer.GetInternalID(), differential) &&
           b.peer.GetClockDifferential(a.peer.GetInternalID(), differential);
}
} // namespace

// A stamp was handed out in the sender's clock, so a receiver could not tell how old it was.
TEST(RakPeer, AStampArrivesInTheReceiversClockWithinHalfTheMeasuredRoundTrip)
{
    struct Case
    {
        const char* name;
        int64_t serverOffset;
        int64_t clientOffset;
        unsigned clientDelayMs;
    };
    // The clocks an hour and a day apart either way, and one that wraps past 2^64 during the run;
    // the client's datagrams 100 ms late, so that its pings take the whole round trip on the way out.
    const int64_t nearTheTop = -int64_t(GetRakTime()) - 20;
    const Case cases[] = {
        {"server an hour ahead", 3600000, 0, 0},
        {"client a day ahead", -5000, 86400000, 0},
        {"server's clock wraps", nearTheTop, 7, 0},
        {"client's way out slow", 3600000, 0, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Node server, client;
        server.peer.SetClockOffset(c.serverOffset);
        client.peer.SetClockOffset(c.clientOffset);
        client.peer.ApplyNetworkSimulator(0, c.clientDelayMs, 0);
        StartServer(server, 4);
        Connect(client, server);
        ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return BothKnowTheirClocks(client, server); }));

        // Each way, a stamped message of each kind and a stamped call.
        for (Node* from : {&server, &client})
        {
            Node& to = from == &server ? client : server;
            const SystemAddress toAddress = from == &server ? client.peer.GetInternalID() : Loopback(server.Port());
            const SystemAddress fromAddress = from == &server ? Loopback(server.Port()) : client.peer.GetInternalID();
            int64_t differential = 0;
            uint64_t roundTrip = 0;
            ASSERT_TRUE(to.peer.GetClockDifferential(fromAddress, differential, &roundTrip));
            const int64_t slack = int64_t(roundTrip + 1) / 2;
            // How far the sender's clock is ahead, to within half the round trip.
            const int64_t ahead = from == &server ? c.serverOffset - c.clientOffset : c.clientOffset - c.serverOffset;
            EXPECT_LE(std::abs(differential - ahead), slack) << differential << " for " << ahead;
            to.packets.clear();
            const uint64_t before = to.peer.GetLocalTime();
            const std::vector<uint8_t> reliable = Stamped(from->peer.GetLocalTime(), "reliable");
            const std::vector<uint8_t> unreliable = Stamped(from->peer.GetLocalTime(), "unreliable");
            const uint64_t callStamp = from->peer.GetLocalTime();
            ASSERT_TRUE(from->peer.Send(reliable.data(), reliable.size(), toAddress));
            ASSERT_TRUE(from->peer.Send(unreliable.data(), unreliable.size(), toAddress, false, UNRELIABLE_SEQUENCED));
            const uint8_t parameters[] = {4, 5};
            ASSERT_TRUE(from->peer.RPC("Hit", parameters, sizeof(parameters), toAddress, &callStamp));
            ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return to.packets.size() == 3; }));
            const uint64_t after = to.peer.GetLocalTime();

            std::vector<RecordedCall> calls;
            to.peer.RegisterAsRemoteProcedureCall("Hit", &RecordCall, &calls);
            const Packet* call = FindPacket(to, ID_RPC);
            ASSERT_NE(nullptr, call);
            ASSERT_EQ("", to.peer.HandleRPCPacket(call->data.data(), call->data.size(), call->systemAddress));
            ASSERT_EQ(1u, calls.size());
            EXPECT_EQ(std::vector<uint8_t>(parameters, parameters + sizeof(parameters)), calls[0].data);
            const Packet* first = FindPacket(to, ID_TIMESTAMP, "unreliable");
            const Packet* second = FindPacket(to, ID_TIMESTAMP, "reliable");
            ASSERT_NE(nullptr, first);
            ASSERT_NE(nullptr, second);
            // The stamp's error is that of the differential: at most half the round trip it came from.
            for (const uint64_t stamp :
                 {ReadU64(first->data.data() + 1), ReadU64(second->data.data() + 1), calls[0].timestamp})
            {
                EXPECT_GE(int64_t(stamp - before), -slack) << stamp << " before " << before;
                EXPECT_GE(int64_t(after - stamp), -slack) << stamp << " after " << after;
            }
            // Only the stamp changed.
            EXPECT_EQ(std::string("unreliable"), std::string(first->data.begin() + 9, first->data.end()));
            EXPECT_EQ(std::vector<uint8_t>(reliable.begin() + 9, reliable.end()),
                      std::vector<uint8_t>(second->data.begin() + 9, second->data.end()));
        }
    }
}

TEST(RakPeer, StampsPassAsSentUntilAPingIsAnsweredAndTheDifferentialFollowsTheNewestAnswers)
{
    Node server, client;
    server.peer.SetClockOffset(1000000);
    StartServer(server, 4);
    // The server answers no clock ping of the client's: the client never knows the server's clock.
    server.peer.SetSendFilter([](std::vector<uint8_t>& datagram)
                              { return datagram.size() > 1 && datagram[1] == 14 ? 0 : 1; });
    Connect(client, server);
    const SystemAddress to = Loopback(server.Port());
    ASSERT_TRUE(PumpUntil({&client, &server},
                          [&]
                          {
                              int64_t differential = 0;
                              return server.peer.GetClockDifferential(client.peer.GetInternalID(), differential);
                          }));
    int64_t differential = 0;
    EXPECT_FALSE(client.peer.GetClockDifferential(to, differential));
    EXPECT_FALSE(client.peer.GetClockDifferential(Loopback(1), differential));
    const std::vector<uint8_t> stamped = Stamped(0x0102030405060708ull, "as sent");
    ASSERT_TRUE(server.peer.Send(stamped.data(), stamped.size(), client.peer.GetInternalID()));

    // A server that knows the client's clock takes messages too short to hold a stamp, a long call
    // without one and bytes behind another identifier unchanged.
    const uint8_t parameters[] = {1, 2, 3, 4};
    const std::vector<std::vector<uint8_t>> unstamped = {
        {ID_TIMESTAMP, 1, 2, 3, 4, 5, 6, 7},
        {ID_RPC, 1, 0, 0, 0, 0, 0, 0, 0},
        RakPeer::MakeRPCMessage("HitHitHit", parameters, sizeof(parameters), nullptr),
        {ID_USER_PACKET_ENUM, 0, 0, 0, 0, 0, 0, 0, 9, 'x'},
    };
    for (const std::vector<uint8_t>& message : unstamped)
        ASSERT_TRUE(client.peer.Send(message.data(), message.size(), to));
    ASSERT_TRUE(
        PumpUntil({&client, &server},
                  [&] { return client.Count(ID_TIMESTAMP) == 1 && server.packets.size() >= 1 + unstamped.size(); }));
    EXPECT_EQ(stamped, FindPacket(client, ID_TIMESTAMP)->data);
    std::vector<std::vector<uint8_t>> arrived;
    for (const Packet& packet : server.packets)
        if (packet.data[0] != ID_NEW_INCOMING_CONNECTION)
            arrived.push_back(packet.data);
    EXPECT_EQ(unstamped, arrived);

    // With occasional pings, a clock that is set forward is followed once the older answers have
    // given way to newer ones.
    server.peer.SetSendFilter(nullptr);
    client.peer.SetOccasionalPingInterval(5);
    client.peer.SetOccasionalPing(true);
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.peer.GetClockDifferential(to, differential); }));
    uint64_t roundTrip = 0;
    const auto near = [&](int64_t wanted)
    {
        return client.peer.GetClockDifferential(to, differential, &roundTrip) &&
               std::abs(differential - wanted) <= int64_t(roundTrip + 1) / 2;
    };
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return near(1000000); })) << differential;
    server.peer.SetClockOffset(1000000 + 60000);
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return near(1060000); })) << differential;

    // An answer that arrives twice measures once: the copy is dropped.
    const uint64_t dropped = server.peer.GetDroppedDatagramCount();
    client.peer.SetSendFilter([](std::vector<uint8_t>& datagram)
                              { return datagram.size() > 1 && datagram[1] == 14 ? 2 : 1; });
    server.peer.SetOccasionalPingInterval(5);
    server.peer.SetOccasionalPing(true);
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return server.peer.GetDroppedDatagramCount() >= dropped + 3; }));
}

// A peer whose clock pings go unanswered asks a bounded number of times: 12 tries, 250 ms or more
// apart, and then nothing until occasional pings are switched on (each interval apart, while they
// stay on). Without the bound it pinged every 250 ms for as long as the connection lasted.
TEST(RakPeer, UnansweredClockPingsStopAfterTwelveTriesAndComeBackOnlyWhileOccasionalPingsAreOn)
{
    Node server, client;
    StartServer(server, 4);
    server.peer.SetSendFilter([](std::vector<uint8_t>& datagram)
                              { return datagram.size() > 1 && datagram[1] == 14 ? 0 : 1; });
    // When the client sent each of its clock pings.
    std::vector<uint64_t> pings;
    client.peer.SetSendFilter(
        [&pings](std::vector<uint8_t>& datagram)
        {
            if (datagram.size() > 1 && datagram[0] == 0xA7 && datagram[1] == 13)
                pings.push_back(GetRakTime());
            return 1;
        });
    Connect(client, server);
    const SystemAddress to = Loopback(server.Port());
    const auto gapsAtLeast = [&pings](size_t from, uint64_t ms)
    {
        for (size_t i = from + 1; i < pings.size(); ++i)
            if (pings[i] - pings[i - 1] < ms)
                return false;
        return true;
    };
    // Pumps for the span after the last ping: none may follow in it.
    const auto quietFor = [&](uint64_t ms)
    {
        const size_t count = pings.size();
        const uint64_t until = pings.back() + ms;
        EXPECT_TRUE(PumpUntil(
            {&client, &server}, [&] { return GetRakTime() >= until; }, int(ms) + 10000));
        return pings.size() == count;
    };

    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return pings.size() >= 12; }));
    EXPECT_TRUE(gapsAtLeast(0, 250));
    // Four retry intervals after the twelfth: no thirteenth, and the connection is still there.
    EXPECT_TRUE(quietFor(1000)) << pings.size() << " pings";
    EXPECT_EQ(12u, pings.size());
    int64_t differential = 0;
    EXPECT_FALSE(client.peer.GetClockDifferential(to, differential));
    EXPECT_EQ(0, client.Count(ID_CONNECTION_LOST));

    client.peer.SetOccasionalPingInterval(120);
    client.peer.SetOccasionalPing(true);
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return pings.size() >= 12 + 3; }));
    EXPECT_TRUE(gapsAtLeast(12, 120));
    client.peer.SetOccasionalPing(false);
    EXPECT_TRUE(quietFor(4 * 120)) << pings.size() << " pings";
}

// An address set from a host name, or with a port after a colon, was left unassigned: scripts
// setting the master server to "host:port" never reached it.
TEST(SystemAddressText, DottedTextHostNamesAndAPortAfterAColonSetTheAddressAndAnythingElseLeavesItUnassigned)
{
    const struct
    {
        const char* text;
        const char* address;
        unsigned short port;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7", 1234},
        {"192.0.2.7:4500", "192.0.2.7", 4500},
        {"localhost", "127.0.0.1", 1234},
        {"localhost:80", "127.0.0.1", 80},
        // Looked up, as the local name table has it whatever its case.
        {"LOCALHOST:65535", "127.0.0.1", 65535},
        {"192.0.2.7:0", "UNASSIGNED_SYSTEM_ADDRESS", 1234},
        {"192.0.2.7:65536", "UNASSIGNED_SYSTEM_ADDRESS", 1234},
        {"192.0.2.7:", "UNASSIGNED_SYSTEM_ADDRESS", 1234},
        {"192.0.2.7:80x", "UNASSIGNED_SYSTEM_ADDRESS", 1234},
        {"", "UNASSIGNED_SYSTEM_ADDRESS", 1234},
        {":80", "UNASSIGNED_SYSTEM_ADDRESS", 1234},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SystemAddress address;
        address.SetBinaryAddress("198.51.100.1");
        address.port = 1234;
        address.SetBinaryAddress(c.text);
        const bool unassigned = address.binaryAddress == UNASSIGNED_SYSTEM_ADDRESS.binaryAddress;
        EXPECT_EQ(c.address, unassigned ? std::string("UNASSIGNED_SYSTEM_ADDRESS") : address.ToString(false));
        EXPECT_EQ(c.port, address.port);
    }
    SystemAddress none;
    none.SetBinaryAddress(nullptr);
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, none.binaryAddress);
}
