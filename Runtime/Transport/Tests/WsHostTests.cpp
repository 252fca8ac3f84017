#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/NetLibraryManager.h"
#include "Runtime/Transport/Tests/WsTestClient.h"
#include "Runtime/Transport/WsHost.h"
#include "Runtime/Transport/WsLibrary.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/WsPythonClient.h"

namespace
{
using SKIV::kWsHostId;

SKIVHostTopology WsTopology(uint16_t connections, uint32_t ping = 500, uint32_t disconnect = 2000)
{
    SKIVConnectionConfig config;
    config.PacketSize = 500;
    config.AddChannel(3);
    config.PingTimeout = ping;
    config.DisconnectTimeout = disconnect;
    return SKIVHostTopology(config, connections);
}

SKIVGlobalProfile WsProfile(uint8_t model = 0)
{
    SKIVGlobalProfile profile;
    profile.ThreadAwakeTimeout = 1;
    profile.ReactorModel = model;
    // A message limit of 500 * 128 + 20480 = 84480 bytes.
    profile.MaxPacketSize = 500;
    return profile;
}

struct WsEventSeen
{
    int type = kSKIVNothing;
    int connection = 0;
    int channel = 0;
    std::vector<uint8_t> data;
};

// The WebSocket host's next event, waited for on the manager's signal (bounded: a lost event
// fails the test instead of hanging it). In the poll model the wait runs the reactor's cycles.
WsEventSeen NextWsEvent(SKIV::NetLibraryManager& net, uint32_t maxMs = 8000)
{
    WsEventSeen seen;
    std::vector<uint8_t> buffer(90000);
    const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
    while (SKIV::NetLibraryManager::GetNetworkTimestamp() - start < maxMs)
    {
        int size = 0;
        uint8_t error = 0;
        seen.type = net.PopDataFromHost(kWsHostId, &seen.connection, &seen.channel, buffer.data(), uint16_t(65535),
                                        &size, &error);
        EXPECT_EQ(kSKIVOk, error);
        if (seen.type != kSKIVNothing)
        {
            seen.data.assign(buffer.begin(), buffer.begin() + size);
            return seen;
        }
        net.WaitForEvent(kWsHostId, 50);
    }
    return seen;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

class WsHostTest : public LogCaptureTest
{
protected:
    void Start(uint16_t connections = 4, uint32_t ping = 500, uint32_t disconnect = 2000, uint8_t model = 0)
    {
        m_Net.reset(new SKIV::NetLibraryManager(WsProfile(model)));
        ASSERT_EQ(kWsHostId, m_Net->AddWsHost(WsTopology(connections, ping, disconnect), "127.0.0.1", 0));
        m_Port = m_Net->GetHostPort(kWsHostId);
        ASSERT_GT(m_Port, 0);
    }

    // A client connected and its connect event taken; its connection id.
    int Join(WsTest::Client& client)
    {
        EXPECT_TRUE(client.Connect(m_Port)) << client.head;
        const WsEventSeen connected = NextWsEvent(*m_Net);
        EXPECT_EQ(kSKIVConnectEvent, connected.type);
        return connected.connection;
    }

    std::unique_ptr<SKIV::NetLibraryManager> m_Net;
    int m_Port = 0;
};

TEST_F(WsHostTest, ChannelMessagesTravelBothWaysAsBinaryFramesLedByTheChannel)
{
    Start();
    WsTest::Client client;
    const int connection = Join(client);
    EXPECT_EQ(1, connection);
    EXPECT_NE(std::string::npos, client.head.find("tavlogame")) << client.head;

    // Browser to host on three channels; a frame of one byte is an empty message on its channel.
    const std::vector<std::vector<uint8_t>> frames = {Bytes({0, 'a', 'b'}), Bytes({3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                                                      Bytes({200}), Bytes({7, 0xFF})};
    for (const auto& frame : frames)
        ASSERT_TRUE(client.SendFrame(WsTest::kBinary, frame));
    for (const auto& frame : frames)
    {
        const WsEventSeen got = NextWsEvent(*m_Net);
        ASSERT_EQ(kSKIVDataEvent, got.type);
        EXPECT_EQ(connection, got.connection);
        EXPECT_EQ(frame[0], got.channel);
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 1, frame.end()), got.data);
    }

    // Host to browser: a 10-byte message on channel 3 is an 11-byte binary frame starting with 3.
    const std::vector<uint8_t> ten = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    uint8_t error = 0xFF;
    ASSERT_TRUE(m_Net->Send(kWsHostId, connection, 3, ten.data(), int(ten.size()), &error));
    EXPECT_EQ(kSKIVOk, error);
    std::vector<uint8_t> big(70000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    EXPECT_FALSE(m_Net->Send(kWsHostId, connection, 1, big.data(), int(big.size()), &error)) << "over 65527";
    EXPECT_EQ(kSKIVMessageToLong, error);
    ASSERT_TRUE(m_Net->Send(kWsHostId, connection, 1, big.data(), 65527, &error));
    uint8_t opcode = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(client.ReadFrame(&opcode, &payload));
    EXPECT_EQ(WsTest::kBinary, opcode);
    ASSERT_EQ(11u, payload.size());
    EXPECT_EQ(3, payload[0]);
    EXPECT_EQ(ten, std::vector<uint8_t>(payload.begin() + 1, payload.end()));
    ASSERT_TRUE(client.ReadFrame(&opcode, &payload));
    ASSERT_EQ(65528u, payload.size());
    EXPECT_EQ(1, payload[0]);
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + 65527, payload.begin() + 1));
    EXPECT_EQ(1u, m_Log.Count()) << m_Log.Text();
    // Every frame's buffer goes back to the host's allocator once written or taken (the network
    // thread lets the last one go just after writing it).
    const SKIV::VirtualWsUserHost* host = m_Net->GetWsHost();
    ASSERT_NE(nullptr, host);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host->GetBuffersHeld() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(0u, host->GetBuffersHeld());
}

TEST_F(WsHostTest, MessageLargerThanTheCallersBufferIsKeptUntilABufferFits)
{
    Start();
    WsTest::Client client;
    const int connection = Join(client);
    ASSERT_TRUE(client.SendFrame(WsTest::kBinary, Bytes({5, 1, 2, 3, 4, 5, 6})));
    ASSERT_TRUE(m_Net->GetWsHost() != nullptr);
    uint8_t small[3];
    int size = 0, channel = 0, from = 0;
    uint8_t error = 0;
    int kind = kSKIVNothing;
    for (int i = 0; i < 200 && kind == kSKIVNothing; ++i)
    {
        m_Net->WaitForEvent(kWsHostId, 50);
        kind = m_Net->PopDataFromHost(kWsHostId, &from, &channel, small, sizeof(small), &size, &error);
    }
    EXPECT_EQ(kSKIVDataEvent, kind);
    EXPECT_EQ(kSKIVMessageToLong, error);
    EXPECT_EQ(6, size);
    const WsEventSeen again = NextWsEvent(*m_Net);
    EXPECT_EQ(kSKIVDataEvent, again.type);
    EXPECT_EQ(connection, again.connection);
    EXPECT_EQ(5, again.channel);
    EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6}), again.data);
}

TEST_F(WsHostTest, WithFourConnectionsAFourthClientIsAcceptedButIgnored)
{
    Start(4);
    WsTest::Client clients[4];
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(Join(clients[i]));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ids);
    // The library takes the fourth, the host has no identifier left for it.
    ASSERT_TRUE(clients[3].Connect(m_Port)) << clients[3].head;
    ASSERT_TRUE(clients[3].SendFrame(WsTest::kBinary, Bytes({1, 44})));
    ASSERT_TRUE(clients[2].SendFrame(WsTest::kBinary, Bytes({2, 33})));
    // Events keep their order: the third client's message comes next, nothing of the fourth.
    const WsEventSeen next = NextWsEvent(*m_Net);
    EXPECT_EQ(kSKIVDataEvent, next.type);
    EXPECT_EQ(3, next.connection);
    EXPECT_EQ(Bytes({33}), next.data);

    // A freed identifier goes to a later client; the ignored one still is not recorded.
    clients[0].Close();
    const WsEventSeen gone = NextWsEvent(*m_Net);
    EXPECT_EQ(kSKIVDisconnectEvent, gone.type);
    EXPECT_EQ(1, gone.connection);
    WsTest::Client late;
    const int reused = Join(late);
    EXPECT_EQ(4, reused) << "identifiers go round the ring";
}

TEST_F(WsHostTest, SilentClientIsDisconnectedAfterTheTimeoutWhileAPongingOneStays)
{
    Start(4, 100, 400);
    WsTest::Client silent, alive;
    silent.answerPings = false;
    const int silentId = Join(silent);
    const int aliveId = Join(alive);
    // The answering client reads (and pongs) while the host is watched.
    WsEventSeen gone;
    const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
    while (gone.type == kSKIVNothing && SKIV::NetLibraryManager::GetNetworkTimestamp() - start < 8000)
    {
        uint8_t code = 0;
        std::vector<uint8_t> body;
        EXPECT_FALSE(alive.ReadFrame(&code, &body, 5)) << "only pings come to the answering client";
        gone = NextWsEvent(*m_Net, 20);
    }
    EXPECT_EQ(kSKIVDisconnectEvent, gone.type);
    EXPECT_EQ(silentId, gone.connection);
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_GT(silent.pingsSeen, 0);
    // The answering client read its pings (and ponged) all along and can still talk.
    uint8_t error = 0;
    ASSERT_TRUE(m_Net->Send(kWsHostId, aliveId, 2, "hi", 2, &error));
    uint8_t opcode = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(alive.ReadFrame(&opcode, &payload));
    EXPECT_EQ(Bytes({2, 'h', 'i'}), payload);
    EXPECT_GT(alive.pingsSeen, 0);
}

TEST_F(WsHostTest, DisconnectClosesTheClientAndIsReportedOnce)
{
    Start();
    WsTest::Client client;
    const int connection = Join(client);
    uint8_t error = 0;
    EXPECT_TRUE(m_Net->Disconnect(kWsHostId, connection, &error));
    EXPECT_EQ(kSKIVOk, error);
    // Asked twice: the connection is no longer connected.
    EXPECT_FALSE(m_Net->Disconnect(kWsHostId, connection, &error));
    EXPECT_EQ(SKIV::kErrorInvalidOperation, error);
    EXPECT_TRUE(client.WaitClosed());
    const WsEventSeen gone = NextWsEvent(*m_Net);
    EXPECT_EQ(kSKIVDisconnectEvent, gone.type);
    EXPECT_EQ(connection, gone.connection);
    // A message to a connection that is gone is dropped by the network thread, not refused here.
    EXPECT_TRUE(m_Net->Send(kWsHostId, connection, 0, "x", 1, &error));
    EXPECT_EQ(kSKIVOk, error);
    EXPECT_EQ(kSKIVNothing, NextWsEvent(*m_Net, 100).type);
}

TEST_F(WsHostTest, HostileFramesAreBoundedAndTheConnectionKeepsWorking)
{
    Start();
    WsTest::Client client;
    const int connection = Join(client);
    SKIV::VirtualWsUserHost* ws = m_Net->GetWsHost();
    const uint32_t limit = ws->GetMaxMessageSize();
    ASSERT_EQ(84480u, limit);

    // Fault: a frame of length 0 has no channel byte, and reading one from it read past the frame.
    ASSERT_TRUE(client.SendFrame(WsTest::kBinary, {}));
    // One byte over the limit (channel byte included: limit + 2), sent as one frame.
    std::vector<uint8_t> over(limit + 2, 9);
    ASSERT_TRUE(client.SendFrame(WsTest::kBinary, over));
    // The same in pieces: the total is checked as it grows.
    std::vector<uint8_t> half(limit / 2 + 2, 4);
    ASSERT_TRUE(client.SendFrame(WsTest::kBinary, half, false));
    ASSERT_TRUE(client.SendFrame(WsTest::kContinuation, half, true));
    // The largest message a caller's buffer takes passes.
    std::vector<uint8_t> fits(65536, 6);
    fits[0] = 8;
    ASSERT_TRUE(client.SendFrame(WsTest::kBinary, fits));
    ASSERT_TRUE(client.SendFrame(WsTest::kBinary, Bytes({1, 'o', 'k'})));

    const WsEventSeen first = NextWsEvent(*m_Net);
    ASSERT_EQ(kSKIVDataEvent, first.type);
    EXPECT_EQ(connection, first.connection);
    EXPECT_EQ(8, first.channel);
    EXPECT_EQ(std::vector<uint8_t>(fits.begin() + 1, fits.end()), first.data);
    const WsEventSeen second = NextWsEvent(*m_Net);
    ASSERT_EQ(kSKIVDataEvent, second.type);
    EXPECT_EQ(Bytes({'o', 'k'}), second.data);
    EXPECT_EQ(1u, ws->GetEmptyFramesDropped());
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(2u, lines.size()) << m_Log.Text();
    for (const LogCapture::Line& line : lines)
        EXPECT_NE(std::string::npos, line.text.find("Received web socket message is too long to be handled. Max "
                                                    "message length should be <= {84480}"))
            << line.text;
}

TEST_F(WsHostTest, SmallReceiveBufferAndSendPoolStillCarryWholeMessages)
{
    // A sent message's event went back to the pool only after its frame had left, so a caller that
    // had read the frame could still find a pool of one event empty and its next send refused.
    // A receive buffer of 16 bytes hands the message over in pieces; a send pool of one event
    // still sends one message per pass.
    SKIVHostTopology topology = WsTopology(4);
    topology.DefaultConfig.WebSocketReceiveBufferMaxSize = 16;
    topology.SentMessagePoolSize = 1;
    m_Net.reset(new SKIV::NetLibraryManager(WsProfile()));
    ASSERT_EQ(kWsHostId, m_Net->AddWsHost(topology, "127.0.0.1", 0));
    m_Port = m_Net->GetHostPort(kWsHostId);
    WsTest::Client client;
    const int connection = Join(client);
    std::vector<uint8_t> frame(301);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 13 + 1);
    ASSERT_TRUE(client.SendFrame(WsTest::kBinary, frame));
    const WsEventSeen got = NextWsEvent(*m_Net);
    ASSERT_EQ(kSKIVDataEvent, got.type);
    EXPECT_EQ(frame[0], got.channel);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 1, frame.end()), got.data);
    for (int i = 0; i < 3; ++i)
    {
        const uint8_t value = uint8_t(i);
        uint8_t error = 0;
        ASSERT_TRUE(m_Net->Send(kWsHostId, connection, 2, &value, 1, &error)) << i;
        uint8_t opcode = 0;
        std::vector<uint8_t> payload;
        ASSERT_TRUE(client.ReadFrame(&opcode, &payload)) << i;
        EXPECT_EQ(Bytes({2, i}), payload);
    }
}

TEST_F(WsHostTest, ClientAskingForAnotherSubProtocolIsNotUpgraded)
{
    Start();
    WsTest::Client wrong;
    EXPECT_FALSE(wrong.Connect(m_Port, "chat")) << wrong.head;
    WsTest::Client right;
    EXPECT_EQ(1, Join(right)) << "the refused client took no identifier";
}

TEST_F(WsHostTest, ManagerRefusesUdpOperationsAndASecondWsHost)
{
    Start();
    uint8_t error = 0;
    EXPECT_EQ(-1, m_Net->AddWsHost(WsTopology(4), "127.0.0.1", 0));
    EXPECT_EQ(0, m_Net->Connect(kWsHostId, "127.0.0.1", 9, 0, &error));
    EXPECT_EQ(SKIV::kErrorBadHost, error);
    EXPECT_FALSE(m_Net->StartSendMulticast(kWsHostId, 0, "x", 1, &error));
    EXPECT_EQ(SKIV::kErrorBadHost, error);
    EXPECT_FALSE(m_Net->Send(kWsHostId, 1, 0, "x", 0, &error));
    EXPECT_EQ(SKIV::kErrorMalformedMessage, error);
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(4u, lines.size()) << m_Log.Text();
    EXPECT_EQ("web socket server has been already existed", lines[0].text.substr(0, 42));
    EXPECT_NE(std::string::npos,
              lines[1].text.find("the function called has not been supported for web sockets communication"));
    EXPECT_NE(std::string::npos,
              lines[2].text.find("the function called has not been supported for web sockets communication"));
    EXPECT_NE(std::string::npos, lines[3].text.find("Cannot send message of 0 bytes length"));
    m_Log.Clear();

    EXPECT_TRUE(m_Net->RemoveHost(kWsHostId));
    EXPECT_EQ(nullptr, m_Net->GetWsHost());
    EXPECT_FALSE(m_Net->RemoveHost(kWsHostId));
    int connection = 0, channel = 0, size = 0;
    EXPECT_EQ(kSKIVNothing, m_Net->PopDataFromHost(kWsHostId, &connection, &channel, nullptr, 0, &size, &error));
    EXPECT_EQ(SKIV::kErrorBadHost, error);
    const std::vector<LogCapture::Line> after = m_Log.Lines();
    ASSERT_EQ(2u, after.size()) << m_Log.Text();
    EXPECT_NE(std::string::npos, after[0].text.find("web socket host doesn't exist"));
    // The host is gone: its port listens no more and a new one can be added.
    WsTest::Client late;
    EXPECT_FALSE(late.Connect(m_Port, "tavlogame", 500));
    EXPECT_EQ(kWsHostId, m_Net->AddWsHost(WsTopology(4), "127.0.0.1", 0));
}

// The port is tried with a listening socket of the socket layer before the library is asked: one
// listened on already is refused with the layer's bind error, on the address given and on all
// interfaces (dual-stack); a free port is let go at once, so the host's own context takes it.
TEST_F(WsHostTest, PortAlreadyListenedOnIsRefused)
{
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(taken, 1));
    socklen_t length = sizeof(address);
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    for (const char* interfaces : {"127.0.0.1", ""})
    {
        m_Log.Clear();
        SKIV::NetLibraryManager net(WsProfile());
        EXPECT_EQ(-1, net.AddWsHost(WsTopology(4), interfaces, port)) << "'" << interfaces << "'";
        const std::string text = m_Log.Text();
        EXPECT_NE(std::string::npos, text.find("Socket: bind failed, error: " + std::string(strerror(EADDRINUSE)) +
                                               "(" + std::to_string(EADDRINUSE) + ")"))
            << text;
        EXPECT_NE(std::string::npos, text.find("libwebsocket init failed")) << text;
        EXPECT_NE(std::string::npos, text.find("Cannot initialize web socket server")) << text;
        EXPECT_EQ(nullptr, net.GetWsHost());
    }
    close(taken);

    m_Log.Clear();
    SKIV::NetLibraryManager net(WsProfile());
    ASSERT_EQ(kWsHostId, net.AddWsHost(WsTopology(4), "127.0.0.1", port)) << m_Log.Text();
    EXPECT_EQ(port, net.GetHostPort(kWsHostId));
    WsTest::Client client;
    EXPECT_TRUE(client.Connect(port));
    EXPECT_EQ(kSKIVConnectEvent, NextWsEvent(net).type);
    EXPECT_TRUE(net.RemoveHost(kWsHostId));
}

TEST_F(WsHostTest, PollModelServesTheHostFromTheCallersUpdate)
{
    Start(4, 500, 2000, 2);
    WsTest::Client client;
    client.pump = [this] { m_Net->Update(); };
    const int connection = Join(client);
    ASSERT_TRUE(client.SendFrame(WsTest::kBinary, Bytes({4, 'p'})));
    const WsEventSeen got = NextWsEvent(*m_Net);
    EXPECT_EQ(kSKIVDataEvent, got.type);
    EXPECT_EQ(4, got.channel);
    uint8_t error = 0;
    ASSERT_TRUE(m_Net->Send(kWsHostId, connection, 6, "q", 1, &error));
    uint8_t opcode = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(client.ReadFrame(&opcode, &payload));
    EXPECT_EQ(Bytes({6, 'q'}), payload);
    EXPECT_TRUE(m_Net->RemoveHost(kWsHostId));
}

// Browser clients of another WebSocket implementation (Python's websockets library), each in a
// process of its own, so that the host's frames, pings and close are read as a real peer reads them.
class WsHostPythonTest : public WsHostTest
{
protected:
    // A client started with the sub-protocol; a first line other than "open ..." fails the test.
    void Open(WsPythonClient& client, bool mute = false)
    {
        const std::string first = client.Start(m_Port, "tavlogame", mute);
        ASSERT_NE(0u, first.rfind("missing", 0)) << WsPythonClient::MissingModuleMessage(first);
        ASSERT_EQ("open tavlogame", first) << "the client's lines: " << Lines(client);
    }

    // A client connected and its connect event taken; its connection id (0 on failure).
    int JoinPython(WsPythonClient& client, bool mute = false)
    {
        Open(client, mute);
        if (HasFatalFailure())
            return 0;
        const WsEventSeen connected = NextWsEvent(*m_Net);
        EXPECT_EQ(kSKIVConnectEvent, connected.type);
        return connected.connection;
    }

    static std::string Lines(const WsPythonClient& client)
    {
        std::string text;
        for (const std::string& line : client.lines)
            text += "\n  " + line.substr(0, 200);
        return text;
    }
};

TEST_F(WsHostPythonTest, ChannelMessagesTravelBothWays)
{
    Start();
    WsPythonClient client;
    const int connection = JoinPython(client);
    ASSERT_EQ(1, connection);

    // Client to host: a one-byte frame is an empty message on its channel; a large message comes
    // to the host in pieces and is handed over whole.
    std::vector<uint8_t> large(60001);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = uint8_t(i * 31 + 5);
    large[0] = 7;
    const std::vector<std::vector<uint8_t>> frames = {Bytes({0, 'a', 'b'}), Bytes({3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                                                      Bytes({200}), large};
    for (const auto& frame : frames)
    {
        ASSERT_TRUE(client.Command("send " + WsHex(frame)));
        ASSERT_EQ("sent", client.Expect("sent")) << Lines(client);
    }
    for (const auto& frame : frames)
    {
        const WsEventSeen got = NextWsEvent(*m_Net);
        ASSERT_EQ(kSKIVDataEvent, got.type);
        EXPECT_EQ(connection, got.connection);
        EXPECT_EQ(frame[0], got.channel);
        EXPECT_TRUE(std::vector<uint8_t>(frame.begin() + 1, frame.end()) == got.data)
            << "channel " << int(frame[0]) << ": " << got.data.size() << " bytes of " << frame.size() - 1;
    }

    // Host to client: each message is one binary frame led by its channel (a 10-byte message on
    // channel 3 is an 11-byte frame starting with 3).
    std::vector<uint8_t> longest(65527);
    for (size_t i = 0; i < longest.size(); ++i)
        longest[i] = uint8_t(i * 7 + 1);
    const std::vector<std::pair<int, std::vector<uint8_t>>> messages = {
        {3, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}, {1, longest}, {255, Bytes({0, 0xFF})}};
    for (const auto& [channel, message] : messages)
    {
        uint8_t error = 0xFF;
        ASSERT_TRUE(m_Net->Send(kWsHostId, connection, channel, message.data(), int(message.size()), &error));
        EXPECT_EQ(kSKIVOk, error);
    }
    for (const auto& [channel, message] : messages)
    {
        std::vector<uint8_t> frame(1, uint8_t(channel));
        frame.insert(frame.end(), message.begin(), message.end());
        ASSERT_TRUE(client.Command("recv"));
        const std::string line = client.Expect("frame");
        EXPECT_TRUE("frame b " + WsHex(frame) == line)
            << "channel " << channel << ": " << line.substr(0, 40) << " (" << line.size() << " characters)";
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(WsHostPythonTest, SilentClientIsTimedOutWhileAnAnsweringOneStays)
{
    Start(4, 100, 400);
    WsPythonClient silent, answering;
    const int silentId = JoinPython(silent, true);
    const int answeringId = JoinPython(answering);
    ASSERT_FALSE(HasFatalFailure());

    const WsEventSeen gone = NextWsEvent(*m_Net);
    ASSERT_EQ(kSKIVDisconnectEvent, gone.type) << "the silent client was not timed out";
    EXPECT_EQ(silentId, gone.connection);
    ASSERT_TRUE(silent.Command("wait-close"));
    EXPECT_NE("", silent.Expect("closed")) << Lines(silent);
    EXPECT_GT(silent.pingsSeen, 0);
    // The host's ping carries "ping" and a zero byte.
    EXPECT_EQ("70696e6700", silent.lastPing);

    // The answering client is pinged on, well past the disconnect time-out (pings come at least
    // 100 ms apart, and it joined with the silent one), and still takes messages.
    while (answering.pingsSeen < 12)
        ASSERT_NE("", answering.Expect("ping")) << "pings stopped after " << answering.pingsSeen << Lines(answering);
    EXPECT_EQ(kSKIVNothing, NextWsEvent(*m_Net, 1).type) << "the answering client was dropped";
    uint8_t error = 0;
    ASSERT_TRUE(m_Net->Send(kWsHostId, answeringId, 2, "hi", 2, &error));
    ASSERT_TRUE(answering.Command("recv"));
    EXPECT_EQ("frame b 026869", answering.Expect("frame")) << Lines(answering);
}

TEST_F(WsHostPythonTest, WithFourConnectionsAFourthClientIsAcceptedButIgnored)
{
    Start(4);
    WsPythonClient clients[3];
    std::vector<int> ids;
    for (WsPythonClient& client : clients)
        ids.push_back(JoinPython(client));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ids);
    ASSERT_FALSE(HasFatalFailure());

    // The library upgrades the fourth; the host has no identifier left for it. Its ping's answer
    // shows that the host has read its message before the third client sends.
    WsPythonClient fourth;
    Open(fourth);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(fourth.Command("send 012c"));
    ASSERT_TRUE(fourth.Command("ping"));
    ASSERT_EQ("pong", fourth.Expect("pong")) << Lines(fourth);
    ASSERT_TRUE(clients[2].Command("send 0221"));
    const WsEventSeen next = NextWsEvent(*m_Net);
    EXPECT_EQ(kSKIVDataEvent, next.type);
    EXPECT_EQ(3, next.connection);
    EXPECT_EQ(Bytes({0x21}), next.data);

    // A freed identifier goes to a later client.
    ASSERT_TRUE(clients[0].Command("close"));
    EXPECT_NE("", clients[0].Expect("closed"));
    const WsEventSeen left = NextWsEvent(*m_Net);
    EXPECT_EQ(kSKIVDisconnectEvent, left.type);
    EXPECT_EQ(1, left.connection);
    WsPythonClient late;
    EXPECT_EQ(4, JoinPython(late)) << "identifiers go round the ring";
}

// The host speaks one sub-protocol: a client asking for another is not upgraded and takes no
// identifier; one asking for none is served by it (as a browser's plain WebSocket is).
TEST_F(WsHostPythonTest, ClientsAskingForAnotherSubProtocolOrNone)
{
    Start();
    struct Case
    {
        const char* protocol;
        const char* firstLine;
    };
    const Case cases[] = {
        {"chat", "refused "},
        {"-", "open -"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.protocol);
        WsPythonClient client;
        const std::string first = client.Start(m_Port, c.protocol);
        ASSERT_NE(0u, first.rfind("missing", 0)) << WsPythonClient::MissingModuleMessage(first);
        EXPECT_EQ(0u, first.rfind(c.firstLine, 0)) << first;
        if (first != "open -")
            continue;
        const WsEventSeen connected = NextWsEvent(*m_Net);
        EXPECT_EQ(kSKIVConnectEvent, connected.type);
        EXPECT_EQ(1, connected.connection) << "the refused client took no identifier";
        ASSERT_TRUE(client.Command("send 0978"));
        const WsEventSeen got = NextWsEvent(*m_Net);
        EXPECT_EQ(kSKIVDataEvent, got.type);
        EXPECT_EQ(9, got.channel);
        EXPECT_EQ(Bytes({0x78}), got.data);
    }
}

// Whether the process has the WebSocket library mapped (asked without loading it).
bool WsLibraryMapped()
{
    void* handle = dlopen("libwebsockets.so.17", RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// The library was linked into the engine, so every process mapped it (and the leak checker of
// every player met it at exit), not only those serving browsers.
TEST_F(WsHostTest, TheLibraryIsMappedOnlyWhileAWsHostExists)
{
    EXPECT_FALSE(WsLibraryMapped()) << "mapped before any WebSocket host was made";
    Start();
    EXPECT_TRUE(WsLibraryMapped());
    // A second holder keeps it mapped when the manager's host goes.
    SKIV::VirtualWsUserHost other(WsTopology(2), 1000);
    ASSERT_TRUE(other.Init("127.0.0.1", 0));
    EXPECT_TRUE(m_Net->RemoveHost(kWsHostId));
    EXPECT_TRUE(WsLibraryMapped());
    m_Net.reset();
    EXPECT_TRUE(WsLibraryMapped());
    EXPECT_TRUE(SKIV::IsWsLibraryLoaded());
}

TEST_F(WsHostTest, TheLibraryIsUnmappedWithTheLastHostAndLoadsAgainForTheNext)
{
    {
        SKIV::VirtualWsUserHost first(WsTopology(2), 1000);
        ASSERT_TRUE(first.Init("127.0.0.1", 0));
        EXPECT_TRUE(WsLibraryMapped());
    }
    EXPECT_FALSE(WsLibraryMapped());
    EXPECT_FALSE(SKIV::IsWsLibraryLoaded());
    // Loaded again, it serves a browser as before.
    Start();
    WsTest::Client client;
    EXPECT_EQ(1, Join(client));
    uint8_t error = 0;
    ASSERT_TRUE(m_Net->Send(kWsHostId, 1, 2, "ok", 2, &error));
    uint8_t opcode = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(client.ReadFrame(&opcode, &payload));
    EXPECT_EQ(Bytes({2, 'o', 'k'}), payload);
    m_Net.reset();
    EXPECT_FALSE(WsLibraryMapped());
}

TEST_F(WsHostTest, AMissingLibraryOrCallRefusesTheHostWithOneErrorAndTheManagerGoesOn)
{
    struct Case
    {
        const char* name;
        const char* fallback;
        bool served;
        const char* error;
    };
    // libz is on every system and has none of the calls.
    const Case cases[] = {
        {"libtavlo-no-such-websockets.so.17", nullptr, false,
         "Cannot load the WebSocket library libtavlo-no-such-websockets.so.17 ("},
        {"libz.so.1", nullptr, false, "The WebSocket library libz.so.1 has no lws_create_context"},
        {"libtavlo-no-such-websockets.so.17", "libwebsockets.so.17", true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " then " + (c.fallback ? c.fallback : "nothing"));
        m_Log.Clear();
        SKIV::NetLibraryManager net(WsProfile());
        SKIV::SetWsLibraryNamesForTesting(c.name, c.fallback);
        const int id = net.AddWsHost(WsTopology(4), "127.0.0.1", 0);
        SKIV::SetWsLibraryNamesForTesting(nullptr, nullptr);
        const std::vector<LogCapture::Line> lines = m_Log.Lines();
        if (c.served)
        {
            EXPECT_EQ(kWsHostId, id);
            EXPECT_TRUE(lines.empty()) << m_Log.Text();
            EXPECT_TRUE(net.RemoveHost(kWsHostId));
            continue;
        }
        EXPECT_EQ(-1, id);
        EXPECT_EQ(nullptr, net.GetWsHost());
        EXPECT_FALSE(WsLibraryMapped());
        ASSERT_EQ(2u, lines.size()) << m_Log.Text();
        EXPECT_EQ(0u, lines[0].text.find(c.error)) << lines[0].text;
        EXPECT_NE(std::string::npos, lines[1].text.find("Cannot initialize web socket server"));
        // The manager goes on: its UDP hosts work and a WebSocket host is made once the library is found.
        EXPECT_GE(net.AddHost(WsTopology(4), "127.0.0.1", 0, 0, 0), 0);
        EXPECT_EQ(kWsHostId, net.AddWsHost(WsTopology(4), "127.0.0.1", 0));
        EXPECT_TRUE(WsLibraryMapped());
    }
    EXPECT_FALSE(WsLibraryMapped());
}

TEST(WsLibrary, HoldersOnSeveralThreadsShareOneLoadAndTheLastUnloads)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&failures]
            {
                for (int n = 0; n < 50; ++n)
                {
                    const SKIV::WsLibrary* library = SKIV::AcquireWsLibrary();
                    if (library == nullptr || library->createContext == nullptr || library->write == nullptr)
                        failures.fetch_add(1);
                    if (library != nullptr)
                        SKIV::ReleaseWsLibrary();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_FALSE(SKIV::IsWsLibraryLoaded());
    EXPECT_FALSE(WsLibraryMapped());
}
} // namespace
