// Who runs a call, by mode and sender, among a server and two clients; what a late joiner gets from
// the buffer; and calls from a client that lies about them.
#include "Runtime/LegacyNetwork/NetworkManagerInternal.h"
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"

namespace legacynettests
{
namespace
{
class RPCRoutingTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        StartServer(m_Server);
        Join(m_A, m_Server);
        Join(m_B, m_Server);
        m_OnServer = Keep(MakeView(m_Server, kView));
        m_OnA = Keep(MakeView(m_A, kView));
        m_OnB = Keep(MakeView(m_B, kView));
    }
    // Which peers ran the named call ("S", "A", "B"), once every call sent before the marker from
    // the same sender has arrived: the marker goes to all, after the call on the same ordered paths.
    std::string RanOn(NetworkView& from, const std::string& name)
    {
        const std::string marker = name + "-end";
        NetworkManager::RegisterScriptRPC(marker.c_str());
        from.SendRPC(marker, 2, {});
        const auto markers = [&]
        {
            size_t count = 0;
            for (const Call& call : s_Calls)
                count += call.name == marker ? 1 : 0;
            return count;
        };
        EXPECT_TRUE(PumpUntil({&m_Server, &m_A, &m_B}, [&] { return markers() == 3; })) << name;
        std::string peers;
        for (const Call& call : s_Calls)
            if (call.name == name)
                peers += call.view == m_OnServer ? "S" : call.view == m_OnA ? "A" : "B";
        std::sort(peers.begin(), peers.end());
        return peers;
    }
    const NetworkViewID kView{0, 5, NetworkViewID::kSceneID};
    EventRecordingManager m_Server, m_A, m_B;
    NetworkView* m_OnServer = nullptr;
    NetworkView* m_OnA = nullptr;
    NetworkView* m_OnB = nullptr;
};

std::vector<std::string> Names(const std::vector<std::pair<std::string, int>>& calls)
{
    std::vector<std::string> names;
    for (const auto& call : calls)
        names.push_back(call.first + "/" + std::to_string(call.second));
    return names;
}
} // namespace

TEST_F(RPCRoutingTest, EachModeFromTheServerOrAClientRunsOnItsPeersAndALateJoinerGetsTheBufferedInOrder)
{
    struct Case
    {
        const char* name;
        bool fromServer;
        int mode; // -1: to the player "B" (or "A" from the server)
        const char* ranOn;
        bool buffered;
    };
    // Every call a server makes goes to all clients, whatever its target; a client's call runs on
    // the server and reaches the other client through it; "to all" runs on the caller too.
    const Case cases[] = {
        {"ClientServer", false, 0, "S", false},       {"ClientOthers", false, 1, "BS", false},
        {"ClientAll", false, 2, "ABS", false},        {"ClientOthersBuffered", false, 5, "BS", true},
        {"ClientAllBuffered", false, 6, "ABS", true}, {"ClientToB", false, -1, "B", false},
        {"ServerServer", true, 0, "AB", false},       {"ServerOthers", true, 1, "AB", false},
        {"ServerAll", true, 2, "ABS", false},         {"ServerOthersBuffered", true, 5, "AB", true},
        {"ServerAllBuffered", true, 6, "ABS", true},  {"ServerToA", true, -1, "A", false},
    };
    std::vector<std::string> buffered;
    for (const Case& c : cases)
    {
        NetworkView& from = c.fromServer ? *m_OnServer : *m_OnA;
        NetworkManager::RegisterScriptRPC(c.name);
        if (c.mode == -1)
            from.SendRPCToPlayer(c.name, c.fromServer ? m_A.GetPlayerID() : m_B.GetPlayerID(), {1, 2});
        else
            from.SendRPC(c.name, c.mode, {1, 2});
        EXPECT_EQ(c.ranOn, RanOn(from, c.name)) << c.name;
        if (c.buffered)
            buffered.push_back(std::string(c.name) + "/" + (c.fromServer ? "0" : "1"));
        s_Calls.clear();
    }
    EXPECT_EQ(buffered, Names(m_Server.GetBufferedRPCs()));

    // A late joiner gets the buffered calls in the order they were made, right after it joined,
    // whatever groups it takes (its switches are new).
    EventRecordingManager late;
    NetworkView* onLate = Keep(MakeView(late, kView));
    Join(late, m_Server);
    ASSERT_TRUE(PumpUntil({&m_Server, &late}, [&] { return CallsOn(*onLate).size() == buffered.size(); }));
    std::vector<std::string> replayed;
    for (const Call& call : s_Calls)
        replayed.push_back(call.name + "/" + std::to_string(call.sender));
    // The replay comes from the server, whoever made the call.
    std::vector<std::string> expected;
    for (const std::string& name : buffered)
        expected.push_back(name.substr(0, name.find('/')) + "/0");
    EXPECT_EQ(expected, replayed);
}

TEST_F(RPCRoutingTest, CallsThatLieAboutTheirModeOrViewAreRefusedWithOneErrorAndHonestCallsStillRun)
{
    // The fault: a client's call with a mode no view sends, a view nobody was given, or a buffered
    // call on another player's view was run, relayed and buffered by the server.
    const uint64_t now = GetRakTime();
    // The server's own allocated view, and one that nobody was ever given.
    const NetworkViewID serverOwned = m_Server.AllocateViewID();
    Keep(MakeView(m_Server, serverOwned));
    const NetworkViewID never{0, 9000000, NetworkViewID::kAllocatedID};
    struct Case
    {
        const char* name;
        NetworkViewID view;
        uint32_t mode;
        const char* error;
    };
    const Case cases[] = {
        {"BufferedToServer", kView, 4, "with call mode 4, which no view sends"},
        {"BufferedToOne", kView, 7, "with call mode 7, which no view sends"},
        {"NeverAllocated", never, 1, "was never allocated"},
        {"BufferedOnAnothersView", serverOwned, 6, "which it does not own"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> block;
        {
            BitstreamPacker out(block);
            NetworkViewID id = c.view;
            out.Serialize(id);
            out.WriteBits(c.mode, 3);
            if ((c.mode & 3) == 3)
                out.WriteBits(0, 1);
        }
        NetworkManager::RegisterScriptRPC(c.name);
        NetworkManager::RegisterScriptRPC((std::string(c.name) + "-honest").c_str());
        LogCapture log;
        ASSERT_TRUE(m_A.GetPeer().RPC(c.name, block.data(), block.size(), m_A.GetServerAddress(), &now));
        // An honest call after it, on the same ordered path, shows it has been handled.
        m_OnA->SendRPC(std::string(c.name) + "-honest", 0, {});
        ASSERT_TRUE(PumpUntil({&m_Server, &m_A, &m_B}, [&] { return CallsOn(*m_OnServer).size() == 1; })) << c.name;
        EXPECT_EQ(std::string(c.name) + "-honest", CallsOn(*m_OnServer).front()) << c.name;
        size_t errors = 0;
        for (const LogCapture::Line& line : log.Lines())
            errors += line.text.find(c.error) != std::string::npos ? 1 : 0;
        EXPECT_EQ(1u, errors) << c.name << ": " << log.Text();
        EXPECT_EQ(0u, m_Server.GetBufferedRPCCount()) << c.name;
        s_Calls.clear();
    }
    // Nothing of them reached the other client either.
    m_OnServer->SendRPC("Last", 1, {});
    ASSERT_TRUE(PumpUntil({&m_Server, &m_A, &m_B}, [&] { return CallsOn(*m_OnB).size() == 1; }));
    EXPECT_EQ(std::vector<std::string>{"Last"}, CallsOn(*m_OnB));
}

TEST_F(RPCRoutingTest, AClientBufferingWithoutEndKeepsOnlyItsNewestCallsAndOthersKeepTheirs)
{
    // The fault: every buffered call a client sent was kept, so a client could grow the server's
    // buffer until memory ran out.
    m_OnServer->SendRPC("ServerFirst", 6, {});
    const size_t total = NetworkManager::kMaxBufferedRPCsPerPlayer + 500;
    LogCapture log;
    for (size_t i = 0; i < total; ++i)
        m_OnA->SendRPC("Spam", 5, {uint8_t(i), uint8_t(i >> 8)});
    m_OnA->SendRPC("Done", 0, {});
    ASSERT_TRUE(PumpUntil(
        {&m_Server, &m_A, &m_B},
        [&]
        {
            const std::vector<std::string> ran = CallsOn(*m_OnServer);
            return !ran.empty() && ran.back() == "Done";
        },
        60000));
    const std::vector<std::pair<std::string, int>> calls = m_Server.GetBufferedRPCs();
    ASSERT_EQ(NetworkManager::kMaxBufferedRPCsPerPlayer + 1, calls.size());
    // The server's own call stays first; the client's newest are kept in order.
    EXPECT_EQ("ServerFirst", calls.front().first);
    size_t warnings = 0;
    for (const LogCapture::Line& line : log.Lines())
        warnings += line.text.find("oldest buffered calls were dropped") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1u, warnings);

    // A late joiner gets the server's call and the newest of the client's, the last one last.
    EventRecordingManager late;
    NetworkView* onLate = Keep(MakeView(late, kView));
    s_Calls.clear();
    Join(late, m_Server);
    ASSERT_TRUE(PumpUntil(
        {&m_Server, &late}, [&] { return CallsOn(*onLate).size() == calls.size(); }, 60000));
    const Call& last = s_Calls.back();
    EXPECT_EQ((std::vector<uint8_t>{uint8_t(total - 1), uint8_t((total - 1) >> 8)}), last.parameters);
    const Call& oldestKept = s_Calls[1];
    const size_t first = total - NetworkManager::kMaxBufferedRPCsPerPlayer;
    EXPECT_EQ((std::vector<uint8_t>{uint8_t(first), uint8_t(first >> 8)}), oldestKept.parameters);
}

TEST_F(NetworkManagerTest, TheBufferBoundsEachSendersShareByCountAndBytesAndRemovalGivesTheShareBack)
{
    // The fault: the buffer kept every call of a sender, however many and however large.
    EventRecordingManager server;
    StartServer(server);
    const NetworkViewID view{0, 1, NetworkViewID::kSceneID};
    // A hundred thousand calls of one sender cost no more than the share.
    for (int i = 0; i < 100000; ++i)
        server.AddRPC("Many", 3, view, 0, {uint8_t(i)});
    EXPECT_EQ(NetworkManager::kMaxBufferedRPCsPerPlayer, server.GetBufferedRPCCount());
    // Large calls are bounded by bytes: a share holds four of a mebibyte.
    const std::vector<uint8_t> big(1u << 20, 0xAB);
    for (int i = 0; i < 10; ++i)
        server.AddRPC("Big", 4, view, 0, big);
    EXPECT_EQ(NetworkManager::kMaxBufferedRPCsPerPlayer + 4, server.GetBufferedRPCCount());
    // One larger than a whole share is not kept at all.
    server.AddRPC("Huge", 5, view, 0, std::vector<uint8_t>(NetworkManager::kMaxBufferedRPCBytesPerPlayer + 1));
    EXPECT_EQ(NetworkManager::kMaxBufferedRPCsPerPlayer + 4, server.GetBufferedRPCCount());
    // Removed calls give their room back.
    server.RemoveRPCs(3, NetworkViewID::GetUnassignedViewID(), ~0u);
    for (int i = 0; i < 10; ++i)
        server.AddRPC("Again", 3, view, 0, {});
    EXPECT_EQ(4u + 10u, server.GetBufferedRPCCount());
    server.Disconnect(0, true);
    EXPECT_EQ(0u, server.GetBufferedRPCCount());
}
} // namespace legacynettests
