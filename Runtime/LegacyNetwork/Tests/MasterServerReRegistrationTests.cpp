// A registered server that has to connect to its master server again (it was redirected, or lost
// the connection) registers again as soon as that connection is accepted, however recently its
// last host update went out.
#include <arpa/inet.h>

#include <memory>

#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"
#include "Runtime/LegacyNetwork/Tests/TestMasterServer.h"

namespace masterreregistrationtests
{
namespace
{
using legacynettests::EventRecordingManager;
using legacynettests::NetworkManagerTest;
using mastertests::TestMasterServer;

class EventRecordingMasterServer : public MasterServerInterface
{
public:
    std::vector<std::string> events;

protected:
    void SendToAllNetworkViews(const MessageIdentifier& message, int argument) override
    {
        events.push_back(std::string(message.messageName) + " " + std::to_string(argument));
    }
};

// The clock stands still: everything below happens within the two seconds after the registration.
time_t StoppedClock()
{
    return 5000000;
}

bool OneMachineAddress(std::vector<InterfaceAddressEntry>& entries)
{
    InterfaceAddressEntry entry;
    entry.name = "eth0";
    entry.address = htonl(0x0A000001u);
    entries.push_back(entry);
    return true;
}

std::vector<uint8_t> RedirectMessage(const SystemAddress& to)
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

class MasterServerReRegistrationTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        MasterServerInterface::SetClockForTests(&StoppedClock);
        SetInterfaceAddressSourceForTests(&OneMachineAddress);
    }
    void TearDown() override
    {
        SetMasterServerInterface(nullptr);
        SetNetworkManager(nullptr);
        MasterServerInterface::SetClockForTests(nullptr);
        SetInterfaceAddressSourceForTests(nullptr);
        NetworkManagerTest::TearDown();
    }
};

// A registered host, its two master servers (it registered with the first) and the pumping of all.
struct RegisteredHost
{
    EventRecordingManager server;
    EventRecordingMasterServer master;
    TestMasterServer first;
    TestMasterServer second;

    ~RegisteredHost()
    {
        SetMasterServerInterface(nullptr);
        SetNetworkManager(nullptr);
    }
    bool Pump(const std::function<bool()>& done)
    {
        const uint64_t deadline = GetRakTime() + 10000;
        for (;;)
        {
            server.NetworkUpdate();
            master.NetworkUpdate();
            first.Pump();
            second.Pump();
            if (done())
                return true;
            if (GetRakTime() > deadline)
                return false;
            first.peer.WaitForDatagram(2);
        }
    }
};

TEST_F(MasterServerReRegistrationTest, AServerThatMustConnectAgainRegistersAgainWithinTwoSecondsOfItsLastUpdate)
{
    // Fault: the resumed registration went through the script call's two-second rule, so a redirect
    // or a lost connection right after an update left the host unregistered for good.
    enum Reason
    {
        kRedirected,
        kConnectionLost
    };
    for (Reason reason : {kRedirected, kConnectionLost})
    {
        SCOPED_TRACE(reason == kRedirected ? "redirected" : "connection lost");
        RegisteredHost host;
        SetMasterServerInterface(&host.master);
        SetNetworkManager(&host.server);
        ASSERT_TRUE(host.first.Start());
        ASSERT_TRUE(host.second.Start());
        host.master.GetMasterServerAddress() = host.first.Address();
        StartServer(host.server);
        host.server.GetPeer().SetTimeouts(10, 1000);
        host.master.RegisterHost("race", "Friday race", "bring snacks");
        ASSERT_TRUE(host.Pump([&] { return host.master.GetRowIdentifier() >= 1; }));
        ASSERT_EQ(1u, host.first.updates.size());
        host.master.events.clear();

        TestMasterServer& next = reason == kRedirected ? host.second : host.first;
        const SystemAddress self = host.server.GetPeer().GetInternalID();
        if (reason == kRedirected)
            ASSERT_TRUE(host.first.Send(RedirectMessage(host.second.Address()), self));
        else
            host.first.peer.CloseConnection(self, false);
        const size_t before = reason == kRedirected ? 0 : 1;
        ASSERT_TRUE(host.Pump([&] { return next.updates.size() == before + 1 && !host.master.events.empty(); }))
            << "updates at the master server: " << next.updates.size();
        EXPECT_EQ(next.Address(), host.master.GetMasterServerAddress());
        EXPECT_FALSE(next.updates.back().hasRowId);
        EXPECT_EQ("race", next.updates.back().tableName);
        EXPECT_EQ("Friday race", next.updates.back().cells[MasterServerInterface::kColumnGameName].cellValue.Text());
        EXPECT_TRUE(host.master.IsRegistered());
        EXPECT_FALSE(host.master.IsRegistrationPending());
        EXPECT_EQ(std::vector<std::string>({"OnMasterServerEvent 3"}), host.master.events);
    }
}

} // namespace
} // namespace masterreregistrationtests
