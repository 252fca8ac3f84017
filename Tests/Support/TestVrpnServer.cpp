/*
 * Listens on a loopback TCP port and writes the same bytes to each connection it has accepted. The
 * constructor opens the listener, but connections join the client list only through AcceptPending
 * or WaitForClient, so one of them must run before Send reaches anybody. Accepted sockets stay in
 * the list until the destructor closes them.
 */
#include "Tests/Support/TestVrpnServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TestVrpnServer::TestVrpnServer()
{
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in the address is still zero, which lets the system choose one; getsockname then
    // reads it back. Any failure leaves m_Port at 0.
    if (m_Listener < 0 || bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_Listener, 16) != 0 || getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_Port = ntohs(address.sin_port);
}

TestVrpnServer::~TestVrpnServer()
{
    for (int client : m_Clients)
        close(client);
    if (m_Listener >= 0)
        close(m_Listener);
}

std::string TestVrpnServer::Address() const
{
    return "127.0.0.1:" + std::to_string(m_Port);
}

size_t TestVrpnServer::AcceptPending()
{
    for (;;)
    {
        // The listener is non-blocking, so an empty queue makes this fail and ends the loop.
        const int client = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            break;
        m_Clients.push_back(client);
    }
    return m_Clients.size();
}

size_t TestVrpnServer::WaitForClient(int timeoutMs)
{
    pollfd waiting{m_Listener, POLLIN, 0};
    // The result is not needed: after a timeout AcceptPending finds nobody and returns the earlier
    // count.
    poll(&waiting, 1, timeoutMs);
    return AcceptPending();
}

void TestVrpnServer::Send(const std::vector<uint8_t>& bytes)
{
    for (int client : m_Clients)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
            // the test process.
            const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
    }
}
