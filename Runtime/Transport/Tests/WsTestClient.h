/*
 * Speaks raw WebSocket over a loopback TCP socket, so a test can send correct or deliberately
 * wrong bytes and watch how the server reacts. Connect comes first; after it, frames go out
 * through SendRaw and replies gather in m_In through Fill. Connect takes the HTTP head off the
 * front of that buffer and ReadFrame takes one whole frame at a time, so between calls it starts
 * at a frame boundary. Waits for incoming bytes count down to a deadline fixed at the start of the
 * call, and m_Eof tells an ended stream from a time-out.
 */
#pragma once
// A browser-side WebSocket client of the tests' own over a TCP socket: the upgrade request with a
// chosen sub-protocol, masked frames of any length (also lying ones) and reading the server's
// frames with a deadline. Pings are answered with pongs unless the test wants a silent peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace WsTest
{
// The values are the low four bits of a frame's first byte, so they are written and compared
// without translation.
enum Opcode : uint8_t
{
    kContinuation = 0,
    kText = 1,
    kBinary = 2,
    kClose = 8,
    kPing = 9,
    kPong = 10,
};

class Client
{
public:
    Client() = default;
    ~Client() { Close(); }
    // The client owns its descriptor; a copy would close the same one a second time.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // When false, pings are still taken off the stream and counted, but no pong goes out.
    bool answerPings = true;
    // Run between short waits while the client waits for the server (the poll model's cycles).
    std::function<void()> pump;
    // Grows only while ReadFrame runs, directly or through WaitClosed; pings that nobody has read
    // yet are not in it.
    int pingsSeen = 0;

    // True when the server answered the upgrade with 101; the answer's head is kept.
    bool Connect(int port, const char* protocol = "tavlogame", int timeoutMs = 5000)
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        if (m_Socket < 0)
            return false;
        const int one = 1;
        // Without this, small frames could be held back to be merged with later ones, which would
        // blur a test's timing.
        setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return false;
        std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        // A null protocol leaves the header out altogether, while an empty string still sends it
        // with no value.
        if (protocol != nullptr)
            request += std::string("Sec-WebSocket-Protocol: ") + protocol + "\r\n";
        request += "\r\n";
        if (!SendRaw(request.data(), request.size()))
            return false;
        // The clock starts here, so timeoutMs covers the wait for the answer, not the connect or
        // the send before it.
        const auto deadline = Deadline(timeoutMs);
        size_t end;
        while ((end = Find("\r\n\r\n")) == std::string::npos)
            if (!Fill(deadline))
                return false;
        head.assign(m_In.begin(), m_In.begin() + long(end + 4));
        // Only the head is removed: the server's first frames may arrive in the same read, and
        // they must stay for ReadFrame.
        m_In.erase(m_In.begin(), m_In.begin() + long(end + 4));
        return head.compare(0, 12, "HTTP/1.1 101") == 0;
    }

    bool SendRaw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        while (size > 0)
        {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
            // closed connection into a failed call instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = send(m_Socket, p, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }

    // A frame's head with the length it claims (masked, fixed mask), without its payload.
    static std::vector<uint8_t> Head(uint8_t opcode, uint64_t length, bool final = true)
    {
        std::vector<uint8_t> frame;
        frame.push_back(uint8_t((final ? 0x80 : 0) | opcode));
        // The shortest length form is chosen: up to 125 it sits in the second byte, up to 65535 in
        // two more bytes, above that in eight, high byte first. A length of 300 gives 0xFE, 0x01,
        // 0x2C.
        if (length < 126)
            frame.push_back(uint8_t(0x80 | length));
        else if (length <= 0xFFFF)
        {
            frame.push_back(0x80 | 126);
            frame.push_back(uint8_t(length >> 8));
            frame.push_back(uint8_t(length));
        }
        else
        {
            frame.push_back(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.push_back(uint8_t(length >> shift));
        }
        for (uint8_t m : kMask)
            frame.push_back(m);
        return frame;
    }

    static std::vector<uint8_t> Frame(uint8_t opcode, const std::vector<uint8_t>& payload, bool final = true)
    {
        std::vector<uint8_t> frame = Head(opcode, payload.size(), final);
        // The mask repeats every four bytes, counted from the payload's start: a first byte of
        // 0x48 becomes 0x48 ^ 0x12 = 0x5A.
        for (size_t i = 0; i < payload.size(); ++i)
            frame.push_back(uint8_t(payload[i] ^ kMask[i % 4]));
        return frame;
    }

    bool SendFrame(uint8_t opcode, const std::vector<uint8_t>& payload, bool final = true)
    {
        const std::vector<uint8_t> frame = Frame(opcode, payload, final);
        return SendRaw(frame.data(), frame.size());
    }

    // The server's next data or close frame within the time; pings in between are counted (and
    // answered when asked to). False on time-out or a closed socket.
    bool ReadFrame(uint8_t* opcode, std::vector<uint8_t>* payload, int timeoutMs = 5000)
    {
        const auto deadline = Deadline(timeoutMs);
        while (true)
        {
            if (!Need(2, deadline))
                return false;
            const uint8_t code = m_In[0] & 0x0F;
            uint64_t length = m_In[1] & 0x7F;
            size_t headSize = 2;
            if (length == 126)
            {
                // The counts given to Need are totals from the frame's start, so 4 means the two
                // basic bytes plus the two length bytes. 0x01, 0x2C then reads as 300.
                if (!Need(4, deadline))
                    return false;
                length = (uint64_t(m_In[2]) << 8) | m_In[3];
                headSize = 4;
            }
            else if (length == 127)
            {
                if (!Need(10, deadline))
                    return false;
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | m_In[size_t(2 + i)];
                headSize = 10;
            }
            if (!Need(headSize + size_t(length), deadline))
                return false;
            // The payload is copied out before the erase, which would invalidate what the
            // iterators point at.
            std::vector<uint8_t> body(m_In.begin() + long(headSize), m_In.begin() + long(headSize + length));
            m_In.erase(m_In.begin(), m_In.begin() + long(headSize + length));
            if (code == kPing)
            {
                ++pingsSeen;
                if (answerPings && !SendFrame(kPong, body))
                    return false;
                // The deadline is not renewed, so a server that only pings cannot keep the call
                // waiting past its time.
                continue;
            }
            *opcode = code;
            *payload = std::move(body);
            return true;
        }
    }

    // True once the server closed the connection (a close frame or the end of the stream).
    bool WaitClosed(int timeoutMs = 5000)
    {
        const auto deadline = Deadline(timeoutMs);
        while (true)
        {
            uint8_t code = 0;
            std::vector<uint8_t> body;
            // Each read gets just the time that remains, so data frames skipped on the way don't
            // extend the total wait.
            const int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count());
            if (left <= 0)
                return false;
            // A false read can also be a time-out, with the connection still open; m_Eof separates
            // the two.
            if (!ReadFrame(&code, &body, left))
                return m_Eof;
            if (code == kClose)
                return true;
        }
    }

    void Close()
    {
        if (m_Socket >= 0)
            close(m_Socket);
        // The -1 makes a second Close harmless and makes Fill fail at once.
        m_Socket = -1;
    }

    std::string head;

private:
    static constexpr uint8_t kMask[4] = {0x12, 0x34, 0x56, 0x78};

    static std::chrono::steady_clock::time_point Deadline(int ms)
    {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }

    size_t Find(const char* text) const
    {
        const std::string in(m_In.begin(), m_In.end());
        return in.find(text);
    }

    bool Need(size_t count, std::chrono::steady_clock::time_point deadline)
    {
        while (m_In.size() < count)
            if (!Fill(deadline))
                return false;
        return true;
    }

    bool Fill(std::chrono::steady_clock::time_point deadline)
    {
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || m_Socket < 0)
            return false;
        pollfd p{m_Socket, POLLIN, 0};
        if (pump)
        {
            // With a pump, the socket is polled without blocking and the pump runs whenever
            // nothing is there. Blocking here would starve a server that advances only inside
            // pump, and its answer would never come.
            int ready;
            while ((ready = poll(&p, 1, 0)) == 0)
            {
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                pump();
            }
            if (ready < 0)
                return false;
        }
        else if (poll(&p, 1, left) <= 0)
            return false;
        uint8_t chunk[65536];
        const ssize_t n = recv(m_Socket, chunk, sizeof(chunk), 0);
        // Zero is an orderly end of the stream and a negative value an error such as a reset; both
        // count as closed.
        if (n <= 0)
        {
            m_Eof = true;
            return false;
        }
        m_In.insert(m_In.end(), chunk, chunk + n);
        return true;
    }

    int m_Socket = -1;
    std::vector<uint8_t> m_In;
    bool m_Eof = false;
};
} // namespace WsTest
