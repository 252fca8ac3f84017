// The connection test against the tester service in a process of its own on loopback: each NAT
// answer, the public-address test with the service connecting back, the 60-second limits on a
// virtual clock, a port change in the middle of a test, and a master server's redirect to another
// facilitator.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kits/RakNet/RakPeer.h"
#include "Runtime/LegacyNetwork/ConnectionTester.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Tests/Support/ConnectionTesterProcess.h"
#include "Tests/Support/LogCapture.h"

namespace
{
const char kInvalidNATType[] = "Connection Tester returned invalid NAT type.";
const char kCannotResolve[] = "Cannot resolve connection tester address, you must be connected to the internet "
                              "before performing this or set the address to something accessible to you.";

// Seconds on the virtual clock. It moves only when a test adds to it, so a limit of 60 seconds can
// be crossed at once; SetUp puts it back to 1000000 because the variable outlives each test.
time_t s_Now = 1000000;
time_t VirtualNow()
{
    return s_Now;
}

// In network byte order, as inet_addr returns it. OneInterface reads it at the time of the call,
// so a test may change it after SetUp.
uint32_t s_InterfaceAddress = 0;
bool OneInterface(std::vector<InterfaceAddressEntry>& entries)
{
    InterfaceAddressEntry entry;
    entry.name = "eth0";
    entry.address = s_InterfaceAddress;
    entries.push_back(entry);
    return true;
}

// The tester service of these tests.
class TesterProcess : public ConnectionTesterProcess
{
public:
    explicit TesterProcess(const std::string& answer) : ConnectionTesterProcess(TEST_CONNECTION_TESTER_PATH, answer) {}
};

// Records script messages as text instead of delivering them to views. With pretendServer set,
// IsServer answers true although no server was initialized, which separates the role from a
// running peer.
class RecordingManager : public NetworkManager
{
public:
    std::vector<std::string> events;
    bool pretendServer = false;
    bool IsServer() override { return pretendServer || NetworkManager::IsServer(); }

protected:
    void SendToAllNetworkViews(const MessageIdentifier& message, int argument) override
    {
        events.push_back(std::string(message.messageName) + " " + std::to_string(argument));
    }
};

// Updates the manager until the unforced test reports; the result, or -1 after the bound.
int UpdateUntilReported(NetworkManager& manager, int natTest, int boundMs = 10000)
{
    // The bound is in real time, not on s_Now: the service answers over a real socket while the
    // virtual clock stands still.
    const uint64_t deadline = GetRakTime() + uint64_t(boundMs);
    while (GetRakTime() < deadline)
    {
        manager.NetworkUpdate();
        // Unforced, so asking again polls the test in progress and later returns its stored
        // result. -1 means still running, which is why the same value can also stand for the bound
        // being reached.
        const int status = manager.TestConnection(natTest != 0, false);
        if (status != -1)
            return status;
        // Both peers get a short wait for traffic, so the loop neither spins nor leaves one of
        // them unserved.
        manager.GetConnectionTester()->GetPeer().WaitForDatagram(2);
        manager.GetPeer().WaitForDatagram(1);
    }
    return -1;
}

// Puts the tester on a virtual clock and on a machine with one private address, 192.168.3.4. Tests
// of the public-address path replace that address before their first call to TestConnection.
class ConnectionTesterTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        s_Now = 1000000;
        ConnectionTester::SetClockForTests(&VirtualNow);
        SetInterface("192.168.3.4");
        SetInterfaceAddressSourceForTests(&OneInterface);
    }
    void TearDown() override
    {
        // Both hooks are shared by the whole process, so they are taken out again before another
        // fixture runs.
        SetInterfaceAddressSourceForTests(nullptr);
        ConnectionTester::SetClockForTests(nullptr);
    }
    static void SetInterface(const char* dotted) { s_InterfaceAddress = inet_addr(dotted); }
    bool Logged(const std::string& text) const { return m_Log.Text().find(text) != std::string::npos; }
};
} // namespace

TEST_F(ConnectionTesterTest, EachNATAnswerGivesItsStatusAndEndsTheTest)
{
    // Answers 0 to 4 map to statuses that do not follow their order: 0 gives 2, 1 gives 7, 3 gives
    // 5. Values outside that range and the "short" case end as -2.
    const struct
    {
        const char* answer;
        int status;
    } cases[] = {{"0", 2}, {"1", 7}, {"2", 8}, {"3", 5}, {"4", 6}, {"9", -2}, {"255", -2}, {"short", -2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // Without this, the invalid-type text of one failing case would still be found in the
        // next.
        m_Log.Clear();
        TesterProcess tester(c.answer);
        ASSERT_NE(0, tester.Port());
        RecordingManager manager;
        manager.SetConnTesterAddress(tester.Address());
        EXPECT_EQ(-1, manager.TestConnection(true, false));
        EXPECT_EQ(c.status, UpdateUntilReported(manager, 1));
        EXPECT_EQ("107", tester.NextLine(5000));
        // Compares two truth values, so it checks both ways: the text must be there for -2 and
        // must be absent for the other statuses.
        EXPECT_EQ(c.status == -2, Logged(kInvalidNATType)) << m_Log.Text();
        // The peer is shut down after the final answer, so the next test starts it again.
        EXPECT_FALSE(manager.GetConnectionTester()->GetPeer().IsActive());
        EXPECT_EQ(0, manager.GetConnectionTester()->GetTestMode());
        // The finished result is kept: an unforced call returns it instead of -1, which would mean
        // a new test had begun.
        EXPECT_EQ(c.status, manager.TestConnection(true, false));
    }
}

// A script retrying a failed test in a loop used to reach the service on every call: a forced test
// within 60 seconds of a failed one answers -2 without connecting.
TEST_F(ConnectionTesterTest, AForcedTestWithinAMinuteOfAFailureDoesNotConnect)
{
    // Answer 9 is not a valid type, so the test fails with -2 quickly and without moving the
    // clock.
    TesterProcess tester("9");
    RecordingManager manager;
    manager.SetConnTesterAddress(tester.Address());
    manager.TestConnection(true, true);
    ASSERT_EQ(-2, UpdateUntilReported(manager, 1));
    ASSERT_EQ("107", tester.NextLine(5000));

    // The clock has not moved since the failure at 1000000, so this is 1000059, one second inside
    // the limit.
    s_Now += 59;
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(-2, manager.TestConnection(true, true));
        manager.NetworkUpdate();
    }
    EXPECT_FALSE(manager.GetConnectionTester()->GetPeer().IsActive());
    // An empty line means the service reported nothing within the wait, so none of the 20 forced
    // calls reached it.
    EXPECT_EQ("", tester.NextLine(300));

    // 59 + 2 = 61 seconds after the failure. The forced call now starts a real test again: -1
    // first, then a second "107" at the service.
    s_Now += 2;
    EXPECT_EQ(-1, manager.TestConnection(true, true));
    EXPECT_EQ(-2, UpdateUntilReported(manager, 1));
    EXPECT_EQ("107", tester.NextLine(5000));
}

TEST_F(ConnectionTesterTest, APublicAddressWithoutAServerAnswersFourAtOnceAndKeepsIt)
{
    // A public address needs no NAT test. The service is started all the same, so that its silence
    // below proves that nobody contacted it.
    SetInterface("8.8.8.8");
    TesterProcess tester("0");
    RecordingManager manager;
    manager.SetConnTesterAddress(tester.Address());
    EXPECT_EQ(4, manager.TestConnection(false, false));
    for (int i = 0; i < 5; ++i)
    {
        manager.NetworkUpdate();
        EXPECT_EQ(4, manager.TestConnection(false, false));
    }
    EXPECT_FALSE(manager.GetConnectionTester()->GetPeer().IsActive());
    EXPECT_EQ("", tester.NextLine(200));
}

TEST_F(ConnectionTesterTest, TheTesterConnectsBackToARunningServer)
{
    SetInterface("8.8.8.8");
    TesterProcess tester("0");
    RecordingManager manager;
    // Port 0 lets the system choose a free port, so the expected lines are built from GetPort
    // rather than a fixed number.
    ASSERT_EQ(kNoError, manager.InitializeServer(4, 0, false));
    manager.SetConnTesterAddress(tester.Address());
    EXPECT_EQ(-1, manager.TestConnection(false, false));
    EXPECT_EQ(2, UpdateUntilReported(manager, 0));
    // The order matters: the service first reports the request, 253 with the game's port, and then
    // its own connection back to that port.
    EXPECT_EQ("253 " + std::to_string(manager.GetPort()), tester.NextLine(5000));
    EXPECT_EQ("connected back " + std::to_string(manager.GetPort()), tester.NextLine(5000));
}

TEST_F(ConnectionTesterTest, ThePublicTestAsksForPortZeroWhileTheGamesPeerIsNotRunning)
{
    SetInterface("8.8.8.8");
    TesterProcess tester("0");
    RecordingManager manager;
    // IsServer now says yes while the game's peer was never started. The test therefore goes to
    // the service, but with port 0, and ends as 3 instead of the 2 a reachable server gets.
    manager.pretendServer = true;
    manager.SetConnTesterAddress(tester.Address());
    EXPECT_EQ(-1, manager.TestConnection(false, false));
    EXPECT_EQ(3, UpdateUntilReported(manager, 0));
    EXPECT_EQ("253 0", tester.NextLine(5000));
}

TEST_F(ConnectionTesterTest, ChangingThePortKeepsTheAddressAndAbortsTheRunningTest)
{
    RecordingManager manager;
    // Nobody answers there: the test stays running.
    manager.SetConnTesterAddress(SystemAddress(inet_addr("127.0.0.1"), 9));
    ASSERT_EQ(-1, manager.TestConnection(true, false));
    manager.NetworkUpdate();
    ASSERT_EQ(1, manager.GetConnectionTester()->GetTestMode());

    // What the script's port property does.
    SystemAddress address = manager.m_ConnTesterAddress;
    // Changes the port in a copy and sets the whole address again, so the host part must come
    // through unchanged.
    address.port = 10738;
    manager.SetConnTesterAddress(address);
    EXPECT_EQ(SystemAddress(inet_addr("127.0.0.1"), 10738), manager.GetConnectionTester()->GetAddress());
    EXPECT_EQ(0, manager.GetConnectionTester()->GetTestMode());
    EXPECT_FALSE(manager.GetConnectionTester()->GetPeer().IsActive());
    // An abort is not a failure: the status goes back to -1, not -2.
    EXPECT_EQ(-1, manager.GetConnectionTester()->GetStatus());
}

TEST_F(ConnectionTesterTest, ARunningTestTimesOutAfterAMinuteForOneFrame)
{
    RecordingManager manager;
    manager.SetConnTesterAddress(SystemAddress(inet_addr("127.0.0.1"), 9));
    ASSERT_EQ(-1, manager.TestConnection(true, false));
    // One second past the limit of 60. Update is called directly, so that the return value of a
    // single step can be seen.
    s_Now += 61;
    EXPECT_EQ(-2, manager.GetConnectionTester()->Update());
    EXPECT_TRUE(Logged("Timeout during connection test"));
    EXPECT_EQ(0, manager.GetConnectionTester()->GetTestMode());
    // The timeout is returned by one Update only; the next finds no test running and gives -1
    // again.
    EXPECT_EQ(-1, manager.GetConnectionTester()->Update());
}

// A script asking for the test every frame with no tester set used to be told of the failed
// connect call every frame: it is told once, and the test fails.
TEST_F(ConnectionTesterTest, AnUnsetTesterAddressIsNotLookedUpAndTheTestFailsOnce)
{
    RecordingManager manager;
    for (int frame = 0; frame < 10; ++frame)
    {
        EXPECT_EQ(-2, manager.TestConnection(true, false));
        manager.NetworkUpdate();
    }
    EXPECT_TRUE(Logged(kCannotResolve)) << m_Log.Text();
    // Ten frames, two lines in total: one for the address and one for the failed connect. A count
    // of 20 would mean that each frame tried again.
    ASSERT_EQ(2u, m_Log.Count()) << m_Log.Text();
    EXPECT_TRUE(Logged("Failed to connect to connection tester during NAT test.")) << m_Log.Text();
    EXPECT_EQ(0u, manager.m_ConnTesterAddress.binaryAddress);
    EXPECT_EQ(10737, manager.m_ConnTesterAddress.port);
}

TEST_F(ConnectionTesterTest, ARedirectSwitchesTheFacilitatorConnectionAndTheOldOnesNoticeIsIgnored)
{
    // The facilitators are real peers on loopback. The two master addresses are mere labels here:
    // their packets are handed to ProcessPacket directly, so no peer is started for them.
    RakPeer oldFacilitator, newFacilitator;
    ASSERT_TRUE(oldFacilitator.Startup(4, 0));
    ASSERT_TRUE(newFacilitator.Startup(4, 0));
    oldFacilitator.SetMaximumIncomingConnections(4);
    newFacilitator.SetMaximumIncomingConnections(4);
    const SystemAddress oldAddress = oldFacilitator.GetInternalID();
    const SystemAddress newAddress = newFacilitator.GetInternalID();
    const SystemAddress oldMaster(inet_addr("127.0.0.1"), 23466);
    const SystemAddress newMaster(inet_addr("127.0.0.1"), 23467);

    RecordingManager manager;
    ASSERT_EQ(kNoError, manager.InitializeServer(4, 0, false));
    manager.GetFacilitatorAddress(false) = oldAddress;
    GetMasterServerInterface().GetMasterServerAddress() = oldMaster;
    ASSERT_TRUE(manager.GetPeer().Connect("127.0.0.1", oldAddress.port, nullptr, 0));
    std::vector<uint8_t> heardByOld, heardByNew;
    // Drives the manager's peer and drains both facilitators, noting the first byte of each
    // packet, its message identifier. The condition is asked once more at the end, so one met in
    // the last round still counts.
    const auto pump = [&](const std::function<bool()>& done)
    {
        const uint64_t deadline = GetRakTime() + 10000;
        while (!done() && GetRakTime() < deadline)
        {
            manager.GetPeer().Update();
            for (auto [peer, heard] :
                 {std::pair{&oldFacilitator, &heardByOld}, std::pair{&newFacilitator, &heardByNew}})
                while (Packet* packet = peer->Receive())
                {
                    heard->push_back(packet->data[0]);
                    // A packet goes back to the peer that handed it out, hence the pairing of each
                    // peer with its own list.
                    peer->DeallocatePacket(packet);
                }
            manager.GetPeer().WaitForDatagram(2);
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return manager.GetPeer().IsConnected(oldAddress); }));

    Packet redirect;
    // The redirect has to come from the current master server's address, which was set above.
    redirect.systemAddress = oldMaster;
    redirect.data = {201};
    for (const SystemAddress& address : {newMaster, newAddress})
    {
        const uint32_t complemented = ~address.binaryAddress;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&complemented);
        redirect.data.insert(redirect.data.end(), bytes, bytes + 4);
        redirect.data.push_back(uint8_t(address.port >> 8));
        redirect.data.push_back(uint8_t(address.port));
    }
    manager.ProcessPacket(redirect);
    EXPECT_EQ(newAddress, manager.GetFacilitatorAddress(false));
    EXPECT_EQ(oldAddress, manager.GetPreviousFacilitatorAddress());
    EXPECT_EQ(newMaster, GetMasterServerInterface().GetMasterServerAddress());
    // Checked before any pumping: ProcessPacket itself drops the old connection, while the new one
    // needs the pump below to complete.
    EXPECT_FALSE(manager.GetPeer().IsConnected(oldAddress));
    EXPECT_TRUE(pump([&] { return manager.GetPeer().IsConnected(newAddress); }));
    EXPECT_TRUE(pump(
        [&] { return std::count(heardByOld.begin(), heardByOld.end(), uint8_t(ID_DISCONNECTION_NOTIFICATION)) == 1; }));
    EXPECT_EQ(1, std::count(heardByNew.begin(), heardByNew.end(), uint8_t(ID_NEW_INCOMING_CONNECTION)));

    // The server hears nothing of the services it left.
    m_Log.Clear();
    // Both notices come from addresses the manager has just left, so they must not be taken for
    // the loss of a service in use.
    for (const SystemAddress& from : {oldAddress, oldMaster})
    {
        Packet notice;
        notice.systemAddress = from;
        notice.data = {ID_DISCONNECTION_NOTIFICATION};
        manager.ProcessPacket(notice);
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
    EXPECT_TRUE(manager.events.empty() || manager.events.back().find("Disconnect") == std::string::npos);

    // A redirect too short for its two addresses changes nothing.
    Packet broken;
    broken.systemAddress = newMaster;
    // Four bytes where 13 are needed. The sender is the current master server, so the length is
    // what is wrong with it.
    broken.data = {201, 1, 2, 3};
    manager.ProcessPacket(broken);
    EXPECT_EQ(newAddress, manager.GetFacilitatorAddress(false));
    EXPECT_EQ(newMaster, GetMasterServerInterface().GetMasterServerAddress());
    // The interface is shared by the whole process, so later tests must not inherit the address
    // set here.
    GetMasterServerInterface().GetMasterServerAddress() = SystemAddress();
}
