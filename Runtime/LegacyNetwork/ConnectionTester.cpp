/*
 * Finds out how this machine can be reached by asking an outside tester, either for its NAT type
 * or for a connection back to the manager's port. RunTest picks the kind of test and begins
 * connecting; the rest happens in Update, which must be called repeatedly to receive the packets
 * that start the test and deliver its result. m_TestMode says which test is under way and m_Status
 * holds the outcome: -1 while undecided, -2 after a failure. Both paths share one RakNet peer,
 * which is shut down when a result arrives.
 */
#include "Runtime/LegacyNetwork/ConnectionTester.h"

#include "Kits/RakNet/NatTypeDetection.h"
#include "Kits/RakNet/RakPeer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkUtility.h"

namespace
{
ConnectionTester::Clock s_Clock = nullptr;
const time_t kTestLimitSeconds = 60;
const char kCannotResolveTester[] = "Cannot resolve connection tester address, you must be connected to the internet "
                                    "before performing this or set the address to something accessible to you.";

time_t Now()
{
    // With no clock set, or after setting null, the system time is used.
    return s_Clock != nullptr ? s_Clock() : time(nullptr);
}

int StatusOfNATType(uint8_t type)
{
    switch (type)
    {
    case NAT_TYPE_NONE:
        return 2;
    case NAT_TYPE_FULL_CONE:
        return 7;
    case NAT_TYPE_ADDRESS_RESTRICTED:
        return 8;
    case NAT_TYPE_PORT_RESTRICTED:
        return 5;
    case NAT_TYPE_SYMMETRIC:
        return 6;
    default:
        // An unknown type becomes the failure status, so HandlePacket reports it and RunTest
        // applies its retry wait.
        return -2;
    }
}
} // namespace

void ConnectionTester::SetClockForTests(Clock clock)
{
    s_Clock = clock;
}

ConnectionTester::ConnectionTester(NetworkManager& manager, SystemAddress& testerAddress) : m_Manager(manager)
{
    ResolveAddress(testerAddress, kDefaultConnectionTesterHost, kDefaultConnectionTesterHost, kCannotResolveTester);
    // A copy: later changes to the caller's address do not reach the tester, which is redirected
    // through SetAddress.
    m_Address = testerAddress;
    m_Peer = new RakPeer;
    m_NatTypeDetection = new NatTypeDetectionClient;
    m_NatTypeDetection->OnAttach(m_Peer);
}

ConnectionTester::~ConnectionTester()
{
    // Detached and deleted before the peer it is attached to, in the reverse order of
    // construction.
    m_NatTypeDetection->OnDetach();
    delete m_NatTypeDetection;
    delete m_Peer;
}

void ConnectionTester::ShutdownPeer()
{
    m_Peer->Shutdown(200);
}

bool ConnectionTester::ConnectToTester()
{
    // An unresolved address is refused here: the unspecified address would reach this machine.
    if (m_Address.binaryAddress == 0 || m_Address == UNASSIGNED_SYSTEM_ADDRESS)
        return false;
    return m_Peer->Connect(m_Address.ToString(false).c_str(), m_Address.port, nullptr, 0);
}

int ConnectionTester::RunTest(bool forceNATType)
{
    const time_t now = Now();
    if (m_Status == -2)
    {
        // No flood of the service from a script that retries a failed test in a loop.
        if (now - m_TestStartTime <= kTestLimitSeconds)
            return -2;
        m_TestStartTime = now;
        m_Status = -1;
    }
    if (m_Status < -1)
        return m_Status;
    // While a test runs, repeated calls neither restart it nor reset its time limit. Once it has
    // ended with a result, the next call begins a new one.
    if (m_TestMode > kNoTest)
        return -1;
    // FinishTest shuts the peer down, so a later test has to start it again; a peer that is still
    // active is reused.
    if (!m_Peer->IsActive() && !m_Peer->Startup(2, 0))
    {
        ErrorString("Failed to initialize network connection before NAT test.");
        return RefuseTest(now);
    }
    // The time limit counts from here and so covers connecting as well as the test itself.
    m_TestStartTime = now;
    if (!forceNATType && CheckForPublicAddress())
    {
        m_Manager.NetworkInfo(0, "Starting public address connection test.");
        // The public test is about the manager's port, so without a server it ends at once with
        // status 4 and the tester is not contacted.
        if (!m_Manager.IsServer())
        {
            m_Status = 4;
            m_TestMode = kNoTest;
            ShutdownPeer();
            return 4;
        }
        if (!ConnectToTester())
        {
            ErrorString("Failed to connect the connection tester.");
            return RefuseTest(now);
        }
        // Connect only begins the attempt. When the acceptance arrives in Update, StartTest
        // chooses the request by this mode.
        m_TestMode = kPublicAddressTest;
        m_Status = -1;
        return -1;
    }
    if (m_Peer->IsConnected(m_Address))
    {
        m_TestMode = kNATTest;
        m_Status = -1;
        return -1;
    }
    m_Manager.NetworkInfo(0, Format("Connecting to connection tester at %s", m_Address.ToString().c_str()));
    if (!ConnectToTester())
    {
        ErrorString("Failed to connect to connection tester during NAT test.");
        return RefuseTest(now);
    }
    m_TestMode = kNATTest;
    m_Status = -1;
    return -1;
}

int ConnectionTester::Update()
{
    if (m_TestMode > kNoTest && Now() - m_TestStartTime > kTestLimitSeconds)
    {
        LogString("Timeout during connection test");
        m_TestMode = kNoTest;
        return -2;
    }
    if (!m_Peer->IsActive() || m_TestMode == kNoTest)
        return m_Status;
    while (Packet* packet = m_Peer->Receive())
    {
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
    return m_Status;
}

// Returns true when the message ended the test. Cases that break out of the switch are failures
// and share the -2 ending at the bottom; an unknown message is only logged and the test goes on.
bool ConnectionTester::HandlePacket(const Packet& packet)
{
    const std::vector<uint8_t>& data = packet.data;
    if (data.empty())
        return false;
    const std::string from = m_Address.ToString();
    switch (data[0])
    {
    case ID_CONNECTION_REQUEST_ACCEPTED:
        StartTest();
        return false;
    case ID_ALREADY_CONNECTED:
        m_Manager.NetworkInfo(0, "Already connected to connection tester, attempting to trigger new test.");
        StartTest();
        return false;
    case ID_CONNECTION_ATTEMPT_FAILED:
        m_Manager.NetworkInfo(0, Format("Failed to connect to connection tester at %s", from.c_str()));
        break;
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        m_Manager.NetworkError(0, "The connection tester is not accepting new connections, test finished.");
        break;
    case ID_DISCONNECTION_NOTIFICATION:
        m_Manager.NetworkInfo(0, "Disconnected from connection tester.");
        break;
    case ID_CONNECTION_LOST:
        m_Manager.NetworkError(0, "Lost connection to connection tester.");
        break;
    case ID_CONNECTION_BANNED:
        m_Manager.NetworkInfo(0, "The connection tester has banned this connection.");
        break;
    case ID_NAT_TYPE_DETECTION_RESULT:
    {
        // A short answer reads as an invalid type, never past the packet.
        const int status = data.size() >= 2 ? StatusOfNATType(data[1]) : -2;
        if (status == -2)
            m_Manager.NetworkError(0, "Connection Tester returned invalid NAT type.");
        FinishTest(status);
        return true;
    }
    case kConnTesterCannotConnectBack:
        FinishTest(3);
        return true;
    default:
        m_Manager.NetworkInfo(
            0, Format("Received invalid message type %d from connection tester at %s", int(data[0]), from.c_str()));
        return false;
    }
    FinishTest(-2);
    return true;
}

void ConnectionTester::StartTest()
{
    if (m_TestMode == kNATTest)
    {
        m_Manager.NetworkInfo(0, "Starting NAT connection test.");
        // The answer comes back later as an ID_NAT_TYPE_DETECTION_RESULT packet, handled in
        // HandlePacket.
        m_NatTypeDetection->DetectNATType(m_Address);
        return;
    }
    const int32_t port = m_Manager.GetPort();
    // The port goes out as four bytes, highest first: 25000 (0x61A8) is sent as 00 00 61 A8.
    const uint8_t request[5] = {kConnTesterRequestPublicTest, uint8_t(uint32_t(port) >> 24),
                                uint8_t(uint32_t(port) >> 16), uint8_t(uint32_t(port) >> 8), uint8_t(port)};
    m_Peer->Send(request, sizeof(request), m_Address);
    m_Manager.NetworkInfo(0, Format("Connection Tester requesting test on external IP and port %d", port));
}

int ConnectionTester::RefuseTest(time_t now)
{
    // Stored as a failed test, so that a script asking every frame is not told again each frame.
    m_Status = -2;
    m_TestMode = kNoTest;
    m_TestStartTime = now;
    return -2;
}

// Leaves m_TestStartTime alone, so the wait after a failure counts from the start of the test: one
// begun at second 100 that fails at 130 can be retried at 161.
void ConnectionTester::FinishTest(int status)
{
    m_Status = status;
    m_TestMode = kNoTest;
    ShutdownPeer();
}

// Ends with status 2, the same value a NAT_TYPE_NONE answer gives.
void ConnectionTester::ReportTestSucceeded()
{
    m_Status = 2;
    m_TestMode = kNoTest;
    ShutdownPeer();
}

void ConnectionTester::SetAddress(const SystemAddress& address)
{
    m_Address = address;
    // Clearing a stored failure also lifts the retry wait, so the new address can be tested at
    // once.
    m_Status = -1;
    m_TestMode = kNoTest;
    ShutdownPeer();
}
