#pragma once
// A bare UDP endpoint on 127.0.0.1 for tests that play a peer by hand: it sends whatever bytes a
// test crafts (truncated, oversized, lying about their lengths) to a port and reads what comes
// back, with a bounded wait so a missing reply fails the test instead of hanging it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

class RawUdpPeer
{
public:
    RawUdpPeer()
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any = Loopback(0);
        if (m_Socket >= 0 && bind(m_Socket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
        {
            close(m_Socket);
            m_Socket = -1;
        }
    }
    ~RawUdpPeer()
    {
        if (m_Socket >= 0)
            close(m_Socket);
    }
    RawUdpPeer(const RawUdpPeer&) = delete;
    RawUdpPeer& operator=(const RawUdpPeer&) = delete;

    bool IsOpen() const { return m_Socket >= 0; }

    uint16_t Port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        return ntohs(address.sin_port);
    }

    bool SendTo(uint16_t port, const std::vector<uint8_t>& bytes) const
    {
        const sockaddr_in to = Loopback(port);
        return sendto(m_Socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               ssize_t(bytes.size());
    }

    // The next datagram, or false after waitMilliseconds without one.
    bool Receive(std::vector<uint8_t>* bytes, int waitMilliseconds, uint16_t* fromPort = nullptr) const
    {
        pollfd p{m_Socket, POLLIN, 0};
        if (poll(&p, 1, waitMilliseconds) != 1)
            return false;
        bytes->resize(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(m_Socket, bytes->data(), bytes->size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return false;
        bytes->resize(size_t(n));
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        return true;
    }

private:
    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int m_Socket;
};
