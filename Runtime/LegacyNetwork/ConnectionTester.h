#pragma once
// The connection test of the network manager: on a peer of its own, asks a connection-tester
// service either to connect back to the game's port (the public-address test) or to classify the
// router in front of this machine (the NAT test). Main thread: RunTest from the scripts' call,
// Update once a frame from the network manager.
//
// Status codes: -2 failed (a failed test blocks new ones for 60 seconds, even forced ones), -1 no
// result yet or running, 2 incoming connections work, 3 public address but unreachable, 4 public
// address but no server to test, 5 port-restricted NAT, 6 symmetric NAT, 7 full-cone NAT, 8
// address-restricted NAT.
//
// Every reply of the service is read within the bytes that arrived; the peer is shut down after
// each final reply, so the next test starts it again.
#include <cstdint>
#include <ctime>

#include "Kits/RakNet/RakNetTypes.h"

class NatTypeDetectionClient;
class NetworkManager;
class RakPeer;
struct Packet;

enum ConnectionTesterMessage : uint8_t
{
    // Engine → tester: connect back to this machine on the big-endian int32 port that follows.
    kConnTesterRequestPublicTest = 253,
    // Tester → engine: it could not connect back.
    kConnTesterCannotConnectBack = 254,
};

class ConnectionTester
{
public:
    // Resolves an unset address first (the default host, which ships empty: logged as unresolvable).
    ConnectionTester(NetworkManager& manager, SystemAddress& testerAddress);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    int RunTest(bool forceNATType);
    int Update();
    // The tester connected back to the game's own peer.
    void ReportTestSucceeded();
    // Aborts a running test: status -1.
    void SetAddress(const SystemAddress& address);
    const SystemAddress& GetAddress() const { return m_Address; }
    int GetStatus() const { return m_Status; }
    int GetTestMode() const { return m_TestMode; }
    RakPeer& GetPeer() { return *m_Peer; }
    // Handles one packet as Update does; true when it ended the test (and shut the peer down).
    bool HandlePacket(const Packet& packet);

    // Tests: the clock of the 60-second limits (null: time()).
    using Clock = time_t (*)();
    static void SetClockForTests(Clock clock);

private:
    enum TestMode
    {
        kNoTest = 0,
        kNATTest = 1,
        kPublicAddressTest = 2,
    };
    void StartTest();
    void FinishTest(int status);
    int RefuseTest(time_t now);
    void ShutdownPeer();
    bool ConnectToTester();

    NetworkManager& m_Manager;
    int32_t m_Status = -1;
    int32_t m_TestMode = kNoTest;
    RakPeer* m_Peer = nullptr;
    NatTypeDetectionClient* m_NatTypeDetection = nullptr;
    SystemAddress m_Address;
    time_t m_TestStartTime = 0;
};
