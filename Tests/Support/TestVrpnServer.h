#pragma once
// A device server on a loopback TCP port the system chooses, for tests of the cluster input: it
// accepts clients when asked and sends every accepted client the reports it is given, in the wire
// form of Kits/VRPN. Driven from the test's thread; no thread of its own.
#include <cstdint>
#include <string>
#include <vector>

class TestVrpnServer
{
public:
    TestVrpnServer();
    ~TestVrpnServer();
    TestVrpnServer(const TestVrpnServer&) = delete;
    TestVrpnServer& operator=(const TestVrpnServer&) = delete;

    // "127.0.0.1:port".
    std::string Address() const;
    // Accepts the clients waiting; the number accepted so far.
    size_t AcceptPending();
    // Waits up to timeoutMs for a client to be waiting, then accepts; the number accepted so far.
    size_t WaitForClient(int timeoutMs);
    // Sends bytes to every accepted client.
    void Send(const std::vector<uint8_t>& bytes);

private:
    int m_Listener = -1;
    int m_Port = 0;
    std::vector<int> m_Clients;
};
