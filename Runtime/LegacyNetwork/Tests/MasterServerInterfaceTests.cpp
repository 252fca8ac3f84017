// The master-server client against a master server on loopback: registration with the host
// record's columns, updates as players join, host lists as HostData, unregistering, failures as
// script messages; and the replies a master server may send, read without trusting them.
#include <arpa/inet.h>

#include <memory>

#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"
#include "Runtime/LegacyNetwork/Tests/TestMasterServer.h"

namespace mastertests
{
namespace
{
using legacynettests::EventRecordingManager;
using legacynettests::NetworkManagerTest;

// Keeps the script messages as "name argument" strings, for example "OnMasterServerEvent 3", in
// the order sent. Tests clear the list before a step whose messages they compare exactly.
class RecordingMasterServer : public MasterServerInterface
{
public:
    std::vector<std::string> events;
    bool Heard(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

protected:
    void SendToAllNetworkViews(const MessageIdentifier& message, int argument) override
    {
        events.push_back(std::string(message.messageName) + " " + std::to_string(argument));
    }
};

// Seconds for the interface's own limits, the update interval and the pause between registrations.
// Connections and the bound in Pump run on real time, so moving this clock does not make them
// expire.
time_t s_MasterClockNow = 1000000;
time_t MasterTestClock()
{
    return s_MasterClockNow;
}

// How many addresses the machine pretends to have; tests set 12 to exceed the record's limit and 0
// for a machine without any.
int s_MasterAddressCount = 2;
bool MasterMachineAddresses(std::vector<InterfaceAddressEntry>& entries)
{
    for (int i = 0; i < s_MasterAddressCount; ++i)
    {
        InterfaceAddressEntry entry;
        entry.name = "eth" + std::to_string(i);
        entry.address = htonl(0x0A000001u + uint32_t(i));
        entries.push_back(entry);
    }
    return true;
}

// Joins a game server, the interface under test and a small master server in one thread. Nothing
// moves by itself: requests and replies travel only while a test pumps.
class MasterServerTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        s_MasterClockNow = 1000000;
        s_MasterAddressCount = 2;
        MasterServerInterface::SetClockForTests(&MasterTestClock);
        SetInterfaceAddressSourceForTests(&MasterMachineAddresses);
        m_Master = std::make_unique<RecordingMasterServer>();
        // Tests use m_Master directly while other code finds the interface through the
        // process-wide pointer; both must be the same object, and m_Server must be the manager it
        // describes.
        SetMasterServerInterface(m_Master.get());
        SetNetworkManager(&m_Server);
        // A failure here skips the test body, but TearDown still runs and removes the hooks.
        ASSERT_TRUE(m_MasterServer.Start());
        m_Master->GetMasterServerAddress() = m_MasterServer.Address();
        // Connection attempts to nobody fail within a second.
        m_Master->GetQueryPeer()->SetTimeouts(10, 2000);
    }
    void TearDown() override
    {
        // The global pointers are cleared before the interface is destroyed, so nothing can reach
        // it through them afterwards.
        SetMasterServerInterface(nullptr);
        SetNetworkManager(nullptr);
        m_Master.reset();
        MasterServerInterface::SetClockForTests(nullptr);
        SetInterfaceAddressSourceForTests(nullptr);
        NetworkManagerTest::TearDown();
    }
    // Pumps the managers, the interface and the master server until the condition holds.
    bool Pump(const std::function<bool()>& done, std::vector<NetworkManager*> managers = {})
    {
        // The host is part of each round, so callers name only the additional managers.
        managers.insert(managers.begin(), &m_Server);
        const uint64_t deadline = GetRakTime() + 10000;
        for (;;)
        {
            for (NetworkManager* manager : managers)
                manager->NetworkUpdate();
            // One round runs in this order: managers, interface, master server. The condition
            // comes after it, so at least one full round is made even if it already held, and the
            // deadline is looked at only when it does not hold.
            m_Master->NetworkUpdate();
            m_MasterServer.Pump();
            if (done())
                return true;
            if (GetRakTime() > deadline)
                return false;
            m_MasterServer.peer.WaitForDatagram(2);
        }
    }
    // Brings the host to the state most tests start from: registered as row 1 with one update
    // received. The virtual clock is not moved, so a test that needs another registration must
    // first add more than two seconds.
    void Register()
    {
        StartServer(m_Server);
        m_Master->RegisterHost("race", "Friday race", "bring snacks");
        ASSERT_TRUE(m_Master->IsRegistrationPending());
        // The first row of a fresh master server gets identifier 1, and its arrival ends the
        // pending state.
        ASSERT_TRUE(Pump([&] { return m_Master->GetRowIdentifier() == 1; }));
        ASSERT_EQ(1u, m_MasterServer.updates.size());
    }
    // Hands a message straight to ProcessPacket as if the configured master server had sent it. No
    // connection is needed, so a test can give bytes that the test server would never produce.
    void Reply(const std::vector<uint8_t>& bytes)
    {
        Packet packet;
        packet.systemAddress = m_Master->GetMasterServerAddress();
        packet.data = bytes;
        m_Master->ProcessPacket(packet);
    }

    EventRecordingManager m_Server;
    std::unique_ptr<RecordingMasterServer> m_Master;
    TestMasterServer m_MasterServer;
    LogCapture m_Log;
};

std::string AddressSlot(const std::vector<char>& cell, size_t slot)
{
    return std::string(&cell[slot * 16], strnlen(&cell[slot * 16], 16));
}

TEST_F(MasterServerTest, ARegisteredHostSendsItsRecordUpdatesItAsPlayersJoinAndIsListedAndUnregistered)
{
    Register();
    EXPECT_TRUE(m_Master->Heard("OnMasterServerEvent 3"));
    EXPECT_TRUE(m_Master->IsRegistered());
    // This reference is used only until the next update arrives, since adding an element may move
    // the earlier ones.
    const DatabaseRowUpdate& first = m_MasterServer.updates[0];
    EXPECT_EQ(std::vector<uint8_t>({2, 0, 0}), std::vector<uint8_t>(first.version, first.version + 3));
    EXPECT_EQ("race", first.tableName);
    EXPECT_EQ(RUM_UPDATE_OR_ADD_ROW, first.mode);
    // A first registration has no row yet, so it asks the server to add one; the identifier comes
    // back in the reply.
    EXPECT_FALSE(first.hasRowId);
    ASSERT_EQ(8u, first.cells.size());
    // The order is part of the record: the checks below, like the interface's column constants,
    // find a cell by its position.
    const char* const names[] = {
        "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    const Table::ColumnType types[] = {Table::NUMERIC, Table::STRING, Table::NUMERIC, Table::NUMERIC,
                                       Table::NUMERIC, Table::BINARY, Table::NUMERIC, Table::STRING};
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(names[i], first.cells[i].columnName) << i;
        EXPECT_EQ(types[i], first.cells[i].columnType) << i;
        EXPECT_FALSE(first.cells[i].cellValue.isEmpty) << i;
    }
    EXPECT_EQ(0.0, first.cells[0].cellValue.i);
    // A string cell counts its terminating zero.
    EXPECT_EQ(12.0, first.cells[1].cellValue.i);
    EXPECT_EQ("Friday race", first.cells[1].cellValue.Text());
    // The host counts itself unless dedicated.
    EXPECT_EQ(1.0, first.cells[2].cellValue.i);
    // The limit includes the host, just as the count of 1 above does.
    EXPECT_EQ(9.0, first.cells[3].cellValue.i);
    EXPECT_EQ(0.0, first.cells[4].cellValue.i);
    // Two addresses at 16 bytes each.
    ASSERT_EQ(32u, first.cells[5].cellValue.c.size());
    EXPECT_EQ("10.0.0.1", AddressSlot(first.cells[5].cellValue.c, 0));
    EXPECT_EQ("10.0.0.2", AddressSlot(first.cells[5].cellValue.c, 1));
    EXPECT_EQ(double(m_Server.GetPort()), first.cells[6].cellValue.i);
    EXPECT_EQ("bring snacks", first.cells[7].cellValue.Text());

    // Two players join; the next periodic update carries the row identifier and the new count.
    EventRecordingManager a, b;
    Join(a, m_Server);
    Join(b, m_Server);
    // One second past the default update interval of 10, so the next frame may send.
    s_MasterClockNow += 11;
    ASSERT_TRUE(Pump([&] { return m_MasterServer.updates.size() == 2; }, {&a, &b}));
    const DatabaseRowUpdate& second = m_MasterServer.updates[1];
    EXPECT_TRUE(second.hasRowId);
    EXPECT_EQ(1u, second.rowId);
    // The host and its two players make 3.
    EXPECT_EQ(3.0, second.cells[2].cellValue.i);
    // Nothing changed since: no further update, however many frames pass.
    s_MasterClockNow += 11;
    for (int i = 0; i < 20; ++i)
        m_Master->NetworkUpdate();
    // Takes in whatever might have been sent; without it the unchanged count would prove nothing.
    m_MasterServer.Pump();
    EXPECT_EQ(2u, m_MasterServer.updates.size());
    EXPECT_FALSE(m_Master->PopulateUpdate());

    m_Master->QueryHostList("race");
    ASSERT_TRUE(Pump([&] { return m_Master->Heard("OnMasterServerEvent 4"); }, {&a, &b}));
    const std::vector<HostData> hosts = m_Master->PollHostList();
    ASSERT_EQ(1u, hosts.size());
    EXPECT_EQ("race", hosts[0].gameType);
    EXPECT_EQ("Friday race", hosts[0].gameName);
    EXPECT_EQ(0, hosts[0].useNat);
    EXPECT_EQ(3, hosts[0].connectedPlayers);
    EXPECT_EQ(9, hosts[0].playerLimit);
    EXPECT_EQ(std::vector<std::string>({"10.0.0.1", "10.0.0.2"}), hosts[0].IP);
    EXPECT_EQ(m_Server.GetPort(), hosts[0].port);
    EXPECT_FALSE(hosts[0].passwordProtected);
    EXPECT_EQ("bring snacks", hosts[0].comment);
    // The identifier is none of the eight cells the host sent, yet the list carries it, and it
    // must be that of the host's peer.
    EXPECT_EQ(m_Server.GetGUID(), hosts[0].guid);
    // Polling hands out copies; the list stays.
    EXPECT_EQ(1u, m_Master->PollHostList().size());

    m_Master->UnregisterHost();
    ASSERT_TRUE(Pump([&] { return m_MasterServer.removals.size() == 1; }, {&a, &b}));
    EXPECT_EQ(1u, m_MasterServer.removals[0].rowId);
    EXPECT_EQ(0u, m_MasterServer.tables["race"].GetRowCount());
    EXPECT_EQ(-1, m_Master->GetRowIdentifier());
    EXPECT_FALSE(m_Master->IsRegistered());
    // The event of the first query would otherwise satisfy the wait at once, and the old list
    // would be read.
    m_Master->events.clear();
    m_Master->QueryHostList("race");
    ASSERT_TRUE(Pump([&] { return m_Master->Heard("OnMasterServerEvent 4"); }, {&a, &b}));
    EXPECT_TRUE(m_Master->PollHostList().empty());
}

TEST_F(MasterServerTest, RefusedRegistrationsSendTheirEventAndChangeNothing)
{
    struct Case
    {
        // Whether the server should run for this case. The loop starts or stops it accordingly, so
        // each case has one thing wrong.
        bool running;
        const char* type;
        const char* name;
        const char* event;
        const char* text;
    };
    const Case cases[] = {
        {true, "", "name", "OnMasterServerEvent 0", "Empty game type given during host registration, aborting"},
        {true, "type", "", "OnMasterServerEvent 1", "Empty game name given during host registration, aborting"},
        {false, "type", "name", "OnMasterServerEvent 2", "It's not possible to register a host until it is running."},
    };
    for (const Case& c : cases)
    {
        if (c.running && !m_Server.IsServer())
            StartServer(m_Server);
        if (!c.running)
            m_Server.Disconnect(0, true);
        m_Master->events.clear();
        m_Log.Clear();
        m_Master->RegisterHost(c.type, c.name, "comment");
        // Compares the whole list, so a refusal that sent a second event would fail too.
        EXPECT_EQ(std::vector<std::string>({c.event}), m_Master->events) << c.event;
        EXPECT_NE(std::string::npos, m_Log.Text().find(c.text)) << c.event;
        EXPECT_FALSE(m_Master->IsRegistrationPending()) << c.event;
        EXPECT_FALSE(m_Master->IsRegistered()) << c.event;
        // A refusal comes before anything is stored, so even the valid name of the third case
        // leaves no trace.
        EXPECT_EQ("", m_Master->GetGameName()) << c.event;
    }
    EXPECT_TRUE(m_MasterServer.updates.empty());
}

TEST_F(MasterServerTest, RegisteringWithinTwoSecondsOfAnUpdateDoesNothingAndAOneLetterNameIsNeverUpdated)
{
    StartServer(m_Server);
    m_Master->RegisterHost("race", "R", "");
    ASSERT_TRUE(Pump([&] { return m_Master->GetRowIdentifier() == 1; }));
    m_Master->events.clear();
    // The clock has stood still since the first update, so this call is zero seconds after it. It
    // is dropped silently, without an event, and the first name stays.
    m_Master->RegisterHost("race", "Other", "");
    EXPECT_TRUE(m_Master->events.empty());
    EXPECT_EQ("R", m_Master->GetGameName());
    // A changed record is due, but a name this short gets no periodic update.
    EventRecordingManager a;
    Join(a, m_Server);
    // Far beyond the interval of 10, and the join has changed the player count. The name's length
    // is the one thing left to stop an update.
    s_MasterClockNow += 60;
    for (int i = 0; i < 20; ++i)
        m_Master->NetworkUpdate();
    m_MasterServer.Pump();
    EXPECT_EQ(1u, m_MasterServer.updates.size());
}

TEST_F(MasterServerTest, TheRecordCountsADedicatedServerWithoutItselfAndHoldsAtMostTenAddresses)
{
    StartServer(m_Server, 8);
    m_Master->m_IsDedicatedServer = true;
    // Two more than the record holds: the cell ends at 10 * 16 = 160 bytes.
    s_MasterAddressCount = 12;
    // Works on the local record without a registration. The result tells whether anything differs
    // from the record before, so the first call is true and the same call repeated below is false.
    ASSERT_TRUE(m_Master->PopulateUpdate("game", "comment"));
    // Points into the interface's own record, so later calls to PopulateUpdate show through it
    // without fetching it again.
    const DatabaseCellUpdate* record = m_Master->GetHostRecord();
    EXPECT_EQ(0.0, record[MasterServerInterface::kColumnConnectedPlayers].cellValue.i);
    EXPECT_EQ(8.0, record[MasterServerInterface::kColumnPlayerLimit].cellValue.i);
    EXPECT_EQ(160u, record[MasterServerInterface::kColumnIPAddress].cellValue.c.size());
    EXPECT_FALSE(m_Master->PopulateUpdate("game", "comment"));
    EXPECT_TRUE(m_Master->PopulateUpdate("game", "other comment"));
    EXPECT_TRUE(m_Master->PopulateUpdate("renamed", "other comment"));
    EXPECT_EQ("renamed", record[MasterServerInterface::kColumnGameName].cellValue.Text());
    // The role alone changes the record: the count goes from 0 to 1 and the limit from 8 to 9,
    // with name and comment as before.
    m_Master->m_IsDedicatedServer = false;
    ASSERT_TRUE(m_Master->PopulateUpdate("renamed", "other comment"));
    EXPECT_EQ(1.0, record[MasterServerInterface::kColumnConnectedPlayers].cellValue.i);
    EXPECT_EQ(9.0, record[MasterServerInterface::kColumnPlayerLimit].cellValue.i);
    // A machine without addresses says so once, not at every update.
    s_MasterAddressCount = 0;
    m_Log.Clear();
    // Without addresses the record counts as changed at both calls, though the arguments are the
    // same; the message is still logged only once.
    EXPECT_TRUE(m_Master->PopulateUpdate("renamed", "other comment"));
    EXPECT_TRUE(m_Master->PopulateUpdate("renamed", "other comment"));
    EXPECT_EQ(1u, m_Log.Count());
    EXPECT_NE(std::string::npos,
              m_Log.Text().find("Could not retrieve internal IP address. Host registration failed."));
}

TEST_F(MasterServerTest, AQueryToAMasterServerThatDoesNotAnswerReachesTheFailureMessage)
{
    // Starting a peer and shutting it down yields an address with nobody behind it. The address
    // has to be read while the peer still runs.
    RakPeer gone;
    ASSERT_TRUE(gone.Startup(1, 0));
    const SystemAddress nobody = gone.GetInternalID();
    gone.Shutdown(0);
    m_Master->GetMasterServerAddress() = nobody;
    m_Master->QueryHostList("race");
    EXPECT_TRUE(m_Master->IsQueryPending());
    // The query peer's short timeouts from SetUp let the attempt fail well inside the ten seconds
    // of Pump.
    ASSERT_TRUE(Pump([&] { return m_Master->Heard("OnFailedToConnectToMasterServer 15"); }));
    EXPECT_NE(std::string::npos, m_Log.Text().find("Failed to connect to master server at " + nobody.ToString()));
    // The failed attempt leaves the query pending: later queries return at once.
    EXPECT_TRUE(m_Master->IsQueryPending());
    m_Master->events.clear();
    m_Master->QueryHostList("race");
    EXPECT_TRUE(m_Master->events.empty());
}

TEST_F(MasterServerTest, AnEmptyQueryIsRefusedAndAnUnknownGameTypeIsLogged)
{
    m_Master->QueryHostList("");
    EXPECT_NE(std::string::npos, m_Log.Text().find("Empty game type given in QueryHostList(), aborting query."));
    EXPECT_FALSE(m_Master->IsQueryPending());
    m_Master->QueryHostList("nobody plays this");
    ASSERT_TRUE(Pump([&] { return m_Log.Text().find("Unkown game type") != std::string::npos; }));
    EXPECT_EQ(1u, m_MasterServer.queries.size());
    // A reply ends the query even when it says the type is unknown; a failed connection, as in the
    // test before, does not.
    EXPECT_FALSE(m_Master->IsQueryPending());
}

TEST_F(MasterServerTest, ReplyRowsBecomeHostsAndUnusableRowsAndAddressCellsAreSkippedWithTheirTexts)
{
    // Four rows, of which two survive. A missing name or port drops the whole row, while a bad
    // address cell costs only the addresses.
    Table table = MakeHostTable();
    HostRow good;
    good.nat = 1;
    good.ips = {"10.1.1.1", "10.1.1.2"};
    good.passwordProtected = 1;
    // Far outside an int. The count must be clamped to INT32_MAX, since converting such a double
    // directly is undefined.
    good.connectedPlayers = 1e300;
    // An empty comment is valid, unlike the empty name in the next row.
    good.comment = "";
    AddHostRow(table, 1, good);
    HostRow noName;
    noName.gameName = "";
    AddHostRow(table, 2, noName);
    HostRow noPort;
    noPort.port = 0;
    AddHostRow(table, 3, noPort);
    HostRow oddAddresses;
    oddAddresses.gameName = "odd";
    AddHostRow(table, 4, oddAddresses);
    // Replaces the address cell with 20 bytes, which is not a multiple of 16. The cell is refused
    // as a whole, so its first full slot is not used either.
    table.GetRows().back().cells[9].Set("0123456789abcdefghij", 20);
    m_Master->QueryHostList("race");
    // Cleared after the query, so the lines counted below come from the reply.
    m_Log.Clear();
    Reply(QueryReply(table));
    const std::vector<HostData> hosts = m_Master->PollHostList();
    ASSERT_EQ(2u, hosts.size());
    EXPECT_EQ(1, hosts[0].useNat);
    EXPECT_EQ("race", hosts[0].gameType);
    EXPECT_TRUE(hosts[0].passwordProtected);
    EXPECT_EQ(INT32_MAX, hosts[0].connectedPlayers);
    EXPECT_EQ(std::vector<std::string>({"10.1.1.1", "10.1.1.2"}), hosts[0].IP);
    EXPECT_EQ("", hosts[0].comment);
    EXPECT_EQ("1234", hosts[0].guid);
    EXPECT_EQ("odd", hosts[1].gameName);
    EXPECT_TRUE(hosts[1].IP.empty());
    const std::string malformed = "Received malformed data in the host list from the master server\n";
    EXPECT_EQ(std::vector<std::string>({"OnMasterServerEvent 4"}), m_Master->events);
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    int malformedCount = 0;
    // Adds one for each matching line; the expected 2 are the row without a name and the row
    // without a port.
    for (const LogCapture::Line& line : lines)
        malformedCount += line.text.find(malformed) != std::string::npos;
    EXPECT_EQ(2, malformedCount);
    EXPECT_NE(std::string::npos, m_Log.Text().find("Malformed data inside IP information packet. Size was 20.000000"));
}

// A query reply whose row count, cell or string length lies about the bytes that follow: the
// client sized its host list from the master server's counts.
TEST_F(MasterServerTest, AnUnreadableReplyIsOneErrorEmptiesTheListAndStillSendsItsEvent)
{
    Table table = MakeHostTable();
    AddHostRow(table, 1, HostRow());
    const std::vector<uint8_t> whole = QueryReply(table);
    std::vector<uint8_t> lyingRows = QueryReply(MakeHostTable());
    // The row count is the reply's last four bytes for a table without rows.
    std::fill(lyingRows.end() - 4, lyingRows.end(), 0xFF);
    // Cuts into the last string: its length still says 5, but two bytes are left of "1234" and its
    // zero.
    const std::vector<uint8_t> truncated(whole.begin(), whole.end() - 3);
    std::vector<uint8_t> hugeString = whole;
    // The GUID cell's length: the last cell is a flag, a length and "1234\0".
    const size_t lengthAt = hugeString.size() - 5 - 4;
    hugeString[lengthAt] = 0x7F;
    // The last reply is the identifier alone, without even the start of a table.
    const std::vector<uint8_t> replies[] = {lyingRows, truncated, hugeString, {ID_DATABASE_QUERY_REPLY}};
    for (const std::vector<uint8_t>& reply : replies)
    {
        // Puts one host in the list first; otherwise an empty list afterwards would not show that
        // the reply cleared it.
        m_Master->SetHostList({HostData()});
        m_Master->events.clear();
        m_Log.Clear();
        // The ceiling is 64 MiB, so sizing a list or a string from one of the false counts would
        // fail here. This run leaves no mark on the test's own state: the reply is given again
        // below, and exactly one event is expected.
        const int status = RunUnderAddressSpaceCeiling(size_t(64) << 20,
                                                       [&]
                                                       {
                                                           Reply(reply);
                                                           return m_Master->PollHostList().empty() ? 0 : 1;
                                                       });
        EXPECT_EQ(0, status);
        Reply(reply);
        EXPECT_TRUE(m_Master->PollHostList().empty());
        EXPECT_EQ(std::vector<std::string>({"OnMasterServerEvent 4"}), m_Master->events);
        size_t errors = 0;
        // Counts errors alone, so lines of other types do not matter.
        for (const LogCapture::Line& line : m_Log.Lines())
            errors += line.type == kLogTypeError;
        EXPECT_EQ(1u, errors);
    }
}

TEST_F(MasterServerTest, TheMasterServersOwnMessagesAndNoticesLogTheirTexts)
{
    DatabaseWriter text;
    text.U8(kMasterServerText);
    text.U32(5);
    text.Bytes("hello", 5);
    DatabaseWriter empty;
    empty.U8(kMasterServerText);
    empty.U32(0);
    DatabaseWriter lying;
    // Says 2147483647 bytes follow where there are two. The text must be refused, not read past
    // the end or cut to fit.
    lying.U8(kMasterServerText);
    lying.U32(0x7FFFFFFF);
    lying.Bytes("ab", 2);
    DatabaseWriter row;
    row.U8(kMasterServerRowIdentifier);
    row.U32(42);
    struct Case
    {
        // A null text means that nothing at all may be logged, and a null event that no script
        // message may be sent.
        std::vector<uint8_t> message;
        const char* text;
        const char* event;
    };
    // The broken row identifier, with one byte instead of four, comes after the valid 42 on
    // purpose: the check after the loop shows that it did not replace it.
    const Case cases[] = {
        {text.Get(), "Message from master server: hello", nullptr},
        {empty.Get(), nullptr, nullptr},
        {lying.Get(), "Received a broken message from the master server.", nullptr},
        {row.Get(), nullptr, "OnMasterServerEvent 3"},
        {{kMasterServerRowIdentifier, 1}, "Received a broken row identifier from the master server.", nullptr},
        {{ID_DATABASE_INCORRECT_PASSWORD}, "Incorrect master server password", nullptr},
        {{ID_CONNECTION_BANNED}, "Temporarily banned from the master server", "OnFailedToConnectToMasterServer 22"},
        {{ID_ALREADY_CONNECTED},
         "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt "
         "disconnection.",
         "OnFailedToConnectToMasterServer 16"},
        {{ID_DISCONNECTION_NOTIFICATION}, nullptr, "OnDisconnectedFromMasterServer 19"},
        {{ID_CONNECTION_LOST}, "Connection with master server lost", "OnDisconnectedFromMasterServer 20"},
        {{99}, "Unknown message from master server (", nullptr},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        m_Master->events.clear();
        Reply(c.message);
        const std::string label = std::to_string(int(c.message[0]));
        if (c.text != nullptr)
            EXPECT_NE(std::string::npos, m_Log.Text().find(c.text)) << label;
        else
            EXPECT_EQ(0u, m_Log.Count()) << label << m_Log.Text();
        if (c.event != nullptr)
            EXPECT_EQ(std::vector<std::string>({c.event}), m_Master->events) << label;
        else
            EXPECT_TRUE(m_Master->events.empty()) << label;
    }
    EXPECT_EQ(42, m_Master->GetRowIdentifier());
}

TEST_F(MasterServerTest, LosingTheMasterServerAsAServerReconnectsAndRegistersAgain)
{
    // Shortens the time until a silent peer counts as lost, so the loss is noticed within the ten
    // seconds of Pump.
    m_Server.GetPeer().SetTimeouts(10, 1000);
    Register();
    m_Master->events.clear();
    // The master server forgets the host without a word; the host's peer loses the connection.
    m_MasterServer.peer.CloseConnection(m_Server.GetPeer().GetInternalID(), false);
    // Passes the two seconds in which a new registration after an update would be ignored.
    s_MasterClockNow += 3;
    // Row 2 shows a new registration, not an update of the old row, and for the same reason the
    // second update carries no identifier.
    ASSERT_TRUE(Pump([&] { return m_MasterServer.updates.size() == 2 && m_Master->GetRowIdentifier() == 2; }));
    EXPECT_FALSE(m_MasterServer.updates[1].hasRowId);
    EXPECT_TRUE(m_Master->IsRegistered());
    EXPECT_FALSE(m_Master->IsRegistrationPending());
    // A server's lost connection is not reported to the game; the new registration is.
    EXPECT_EQ(std::vector<std::string>({"OnMasterServerEvent 3"}), m_Master->events);
}

// Builds a redirect with the same address in both places, master server and facilitator. Address
// bytes are complemented and the port goes high byte first, 13 bytes in all.
std::vector<uint8_t> RedirectTo(const SystemAddress& to)
{
    std::vector<uint8_t> redirect(1, kMasterServerRedirect);
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t complemented = ~to.binaryAddress;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&complemented);
        redirect.insert(redirect.end(), bytes, bytes + 4);
        redirect.push_back(uint8_t(to.port >> 8));
        redirect.push_back(uint8_t(to.port));
    }
    return redirect;
}

TEST_F(MasterServerTest, ARedirectOnAServerMovesTheRegistrationToTheNewMasterServer)
{
    Register();
    TestMasterServer next;
    ASSERT_TRUE(next.Start());
    const SystemAddress to = next.Address();
    const std::vector<uint8_t> redirect = RedirectTo(to);
    m_Master->events.clear();
    s_MasterClockNow += 3;
    // Sent over the network to the game's own peer, since a host registers through that peer and
    // not through the query peer.
    ASSERT_TRUE(m_MasterServer.Send(redirect, m_Server.GetPeer().GetInternalID()));
    ASSERT_TRUE(Pump(
        [&]
        {
            // Pump serves only the fixture's master server, so the second one has to be served
            // from inside the condition.
            next.Pump();
            return next.updates.size() == 1 && m_Master->Heard("OnMasterServerEvent 3");
        }));
    EXPECT_EQ(to, m_Master->GetMasterServerAddress());
    EXPECT_FALSE(next.updates[0].hasRowId);
    EXPECT_EQ("race", next.updates[0].tableName);
    EXPECT_FALSE(m_Server.GetPeer().IsConnected(m_MasterServer.Address()));
    // The move itself is silent: leaving the old server sends no disconnect message, and the game
    // hears just of the new registration.
    EXPECT_EQ(std::vector<std::string>({"OnMasterServerEvent 3"}), m_Master->events);
}

TEST_F(MasterServerTest, ARedirectOnAClientSendsTheQueryToTheNewMasterServer)
{
    TestMasterServer next;
    ASSERT_TRUE(next.Start());
    Table table = MakeHostTable();
    HostRow host;
    host.gameName = "elsewhere";
    AddHostRow(table, 5, host);
    // Only the new server has this row, so a list with one host can come from nowhere else.
    next.tables["race"] = table;
    m_Master->QueryHostList("race");
    // Waits for a recorded connection as well as the query, because the redirect is sent to the
    // last entry of that list.
    ASSERT_TRUE(Pump([&] { return m_MasterServer.queries.size() == 1 && !m_MasterServer.connected.empty(); }));
    ASSERT_TRUE(m_MasterServer.Send(RedirectTo(next.Address()), m_MasterServer.connected.back()));
    ASSERT_TRUE(Pump(
        [&]
        {
            next.Pump();
            return m_Master->PollHostList().size() == 1;
        }));
    EXPECT_EQ(next.Address(), m_Master->GetMasterServerAddress());
    EXPECT_EQ("elsewhere", m_Master->PollHostList()[0].gameName);
    // The client repeated its query by itself, and once; the test does not ask again.
    EXPECT_EQ(1u, next.queries.size());
}

TEST_F(MasterServerTest, AQueryAfterTheMasterServerHungUpRestartsTheQueryPeerAndStillGetsItsList)
{
    // A known type without rows still gets a reply, and an empty list sends event 4 like a full
    // one.
    m_MasterServer.tables["race"] = MakeHostTable();
    m_Master->QueryHostList("race");
    ASSERT_TRUE(Pump([&] { return m_Master->Heard("OnMasterServerEvent 4"); }));
    // With a notice this time, so the client reports 19, a disconnection, and not 20, a lost
    // connection.
    m_MasterServer.peer.CloseConnection(m_MasterServer.connected.back(), true);
    ASSERT_TRUE(Pump([&] { return m_Master->Heard("OnDisconnectedFromMasterServer 19"); }));
    // The hang-up ends the connection but not the peer, which is what the next query runs into.
    EXPECT_TRUE(m_Master->GetQueryPeer()->IsActive());
    m_Master->events.clear();
    // The peer still runs, so its start is refused (and said), and it connects again as it is.
    m_Master->QueryHostList("race");
    // The refusal is reported inside QueryHostList, before any pumping, and does not stop the
    // query: the list arrives below.
    EXPECT_EQ(std::vector<std::string>({"OnFailedToConnectToMasterServer -2"}), m_Master->events);
    ASSERT_TRUE(Pump([&] { return m_Master->Heard("OnMasterServerEvent 4"); }));
    EXPECT_EQ(2u, m_MasterServer.queries.size());
}

TEST_F(MasterServerTest, ApplicationQuitForgetsTheHostStateAndSettings)
{
    Register();
    // Both settings are moved off their defaults, 10 and false, so that the reset can be seen.
    m_Master->m_UpdateRate = 3;
    m_Master->m_IsDedicatedServer = true;
    m_Master->NetworkOnApplicationQuit();
    // The address becomes unset, but the default port stays in place.
    EXPECT_EQ(SystemAddress(0, 23466), m_Master->GetMasterServerAddress());
    EXPECT_EQ("", m_Master->GetQueriedGameType());
    EXPECT_FALSE(m_Master->IsRegistered());
    EXPECT_EQ(-1, m_Master->GetRowIdentifier());
    EXPECT_EQ(10, m_Master->m_UpdateRate);
    EXPECT_FALSE(m_Master->m_IsDedicatedServer);
}
} // namespace
} // namespace mastertests
