#pragma once
// A small relay server for the transport's tests, on 127.0.0.1: hosts register and get a node
// identifier (their relay slot), connections ask for a relay slot of their own, and every other
// datagram starts with the sender's and the receiver's relay slot, by which the server forwards
// the rest to whoever holds the receiver's slot. Served on the caller's thread by Serve.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

class TestRelayServer
{
public:
    TestRelayServer()
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        m_Address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &m_Address.sin_addr);
        socklen_t length = sizeof(m_Address);
        if (m_Socket < 0 || bind(m_Socket, reinterpret_cast<sockaddr*>(&m_Address), sizeof(m_Address)) != 0 ||
            getsockname(m_Socket, reinterpret_cast<sockaddr*>(&m_Address), &length) != 0)
        {
            if (m_Socket >= 0)
                close(m_Socket);
            m_Socket = -1;
        }
    }
    ~TestRelayServer()
    {
        if (m_Socket >= 0)
            close(m_Socket);
    }
    TestRelayServer(const TestRelayServer&) = delete;
    TestRelayServer& operator=(const TestRelayServer&) = delete;

    bool IsOpen() const { return m_Socket >= 0; }
    int Port() const { return ntohs(m_Address.sin_port); }

    // Handles every datagram waiting; returns how many it forwarded.
    int Serve()
    {
        int forwarded = 0;
        for (;;)
        {
            uint8_t in[4096];
            sockaddr_in from = {};
            socklen_t length = sizeof(from);
            const ssize_t got =
                recvfrom(m_Socket, in, sizeof(in), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0)
                return forwarded;
            const size_t size = size_t(got);
            if (size == 27 && in[0] == 0 && in[1] == 0 && in[2] == 5)
            {
                // Registration (slot 0) or a connection's request: a fresh relay slot either way.
                const uint16_t slot = uint16_t(in[25] << 8 | in[26]);
                const uint16_t given = uint16_t(in[23] << 8 | in[24]);
                const uint16_t assigned = m_Next++;
                m_Routes[assigned] = from;
                ++registrations;
                // A host gets A = B = its node; a connection B = its slot, A = the node it named.
                const uint16_t a = slot == 0 ? assigned : given;
                const uint8_t reply[10] = {0,
                                           0,
                                           5,
                                           0,
                                           uint8_t(slot >> 8),
                                           uint8_t(slot),
                                           uint8_t(a >> 8),
                                           uint8_t(a),
                                           uint8_t(assigned >> 8),
                                           uint8_t(assigned)};
                sendto(m_Socket, reply, sizeof(reply), 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
                continue;
            }
            if (size == 5 && in[0] == 0 && in[1] == 0 && (in[2] == 6 || in[2] == 7))
            {
                const uint16_t node = uint16_t(in[3] << 8 | in[4]);
                if (in[2] == 6)
                {
                    m_Routes.erase(node);
                    ++leaves;
                }
                else
                    ++keepAlives;
                continue;
            }
            if (size < 4)
                continue;
            const uint16_t source = uint16_t(in[0] << 8 | in[1]);
            const uint16_t destination = uint16_t(in[2] << 8 | in[3]);
            // A sender's relay slot follows it (the accepting side answers from its host's node).
            m_Routes[source] = from;
            const auto route = m_Routes.find(destination);
            if (route == m_Routes.end())
                continue;
            sendto(m_Socket, in + 4, size - 4, 0, reinterpret_cast<const sockaddr*>(&route->second),
                   sizeof(route->second));
            ++forwarded;
        }
    }

    int registrations = 0;
    int leaves = 0;
    int keepAlives = 0;

private:
    struct Less
    {
        bool operator()(uint16_t a, uint16_t b) const { return a < b; }
    };
    int m_Socket = -1;
    sockaddr_in m_Address = {};
    uint16_t m_Next = 100;
    std::map<uint16_t, sockaddr_in, Less> m_Routes;
};
