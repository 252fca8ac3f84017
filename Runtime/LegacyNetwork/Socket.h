#pragma once
// A thin layer over the system's sockets: one descriptor with error reporting, blocking control and
// readiness waits, a UDP socket, a TCP connect with a time-out, and the address helpers the
// transport uses (a dual-stack UDP socket, numeric addresses to socket addresses and back, the
// machine's IPv4 broadcast addresses, a socket's local port). No locks: each socket is used by one
// thread at a time; the last error is the calling thread's errno.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

struct SendUserData
{
    int flags = 0;
    const sockaddr* address = nullptr;
    socklen_t addressLength = 0;
};

struct RecvUserData
{
    int flags = 0;
    sockaddr* address = nullptr;
    socklen_t addressLength = 0;
};

class Socket
{
public:
    Socket(int family, int type, int protocol);
    explicit Socket(int descriptor);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int GetDescriptor() const { return m_Descriptor; }

    bool SetBlocking(bool blocking);
    static bool SetBlocking(int descriptor, bool blocking);
    bool SetIgnoreSIGPIPE(bool ignore);
    int SetSocketOption(int level, int option, const void* value, socklen_t length);
    int SetSocketOption(int level, int option, bool value);
    bool SetReuseAddress(bool reuse);

    int Send(const void* data, size_t length, const SendUserData* userData);
    int Recv(void* buffer, size_t length, RecvUserData* userData);
    bool WaitForAvailableSendBuffer(int milliseconds);
    bool WaitForAvailableRecvData(int milliseconds);
    // Waits until a datagram or a byte can be read, with poll so that any descriptor number works
    // (the select-based waits above stop at FD_SETSIZE). A negative time-out waits without limit.
    // False on time-out, on an interrupted wait, and for a socket that is not open.
    bool WaitForReadable(int milliseconds) const;
    // The address the socket is bound to (any family) and its length; false for a socket that is
    // not open or that the system cannot name.
    bool GetLocalAddress(sockaddr_storage& address, socklen_t& length) const;

    static bool WouldBlockError();
    static bool InterruptedError();
    static int GetError();
    static void SetError(int code);
    static int Close(int descriptor);
    // True when result reports an error other than ignoredError; logged when a message is given.
    static bool CheckError(long result, const char* message = nullptr, int ignoredError = 0, int identifier = 0);
    // A connected, non-blocking TCP descriptor or -1. A time-out of -1 returns at once (a connect
    // still in progress counts as success).
    static int Connect(const char* ipv4, uint16_t port, int timeoutMilliseconds, bool quiet, bool logFailure);
    static int Connect(const sockaddr* address, socklen_t length, int timeoutMilliseconds, bool quiet, bool logFailure);
    // 0 once the pending connect succeeded, else -1 with errno telling why (EINPROGRESS: timed out).
    static int PollAsyncConnection(int descriptor, int milliseconds);

protected:
    int m_Descriptor;
    int m_Flags;
};

// A listening TCP socket (reuse address on). Accepted descriptors belong to the caller.
class ServerSocket : public Socket
{
public:
    ServerSocket(int family = AF_INET, int type = SOCK_STREAM, int protocol = IPPROTO_TCP);

    bool IsListening() const { return m_Listening; }
    // Binds and listens (backlog 5); false with the failure logged, "already listening" the second time.
    bool StartListening(const sockaddr* address, socklen_t length, bool blocking);
    bool StartListening(uint16_t port, bool blocking);
    bool StartListening(const char* ipv4, uint16_t port, bool blocking);
    // The bound port, -1 when the socket has none.
    int GetPort() const;
    // A new descriptor or -1 ("accept failed" logged unless the call would block).
    int Accept();
    int Accept(sockaddr* address, socklen_t* length);

private:
    bool m_Listening;
};

// The identifier that tags an address's console errors (removed once a connect succeeds).
int ComputeIdentifier(const sockaddr* address);
std::string GetSocketErrorMsg(int code);

class UdpSocket : public Socket
{
public:
    UdpSocket();
    explicit UdpSocket(bool);
    explicit UdpSocket(int descriptor);

    bool IsOpen() const { return m_Open; }
    int GetFamily() const { return m_Family; }

    bool Open(const char* ipv4, uint16_t port);
    void Close();
    int Send(const void* data, size_t length, const sockaddr* address, socklen_t addressLength);
    int Recv(void* buffer, size_t size, sockaddr* address, socklen_t* addressLength);
    bool SetBroadcast();

private:
    bool m_Open;
    SendUserData m_SendData;
    RecvUserData m_RecvData;
    int m_Family;
};

// A bound UDP descriptor (IPv6 serving IPv4 as well where the machine has it), left blocking; -1
// when none could be bound. The family taken goes to family.
int CreateUdpSocket(const char* host, uint16_t port, int* family);
// Length of the socket address of a numeric host, or -1. For AF_INET6 an IPv4 text becomes the
// IPv4-mapped address.
int PrepareUDPAddress(const char* host, uint16_t port, sockaddr* address, size_t capacity, int family,
                      uint8_t unused = 0);
// "host:port", or "xxxx:xx" when the address cannot be read.
std::string ConvertAddressToString(const sockaddr* address, socklen_t length);
// The numeric host into host (at most hostSize bytes, terminated) and the port, -1 on failure.
void ExtractAddress(const sockaddr* address, socklen_t length, char* host, size_t hostSize, int* port);
// Writes at most capacity distinct broadcast addresses (network byte order) of the interfaces that
// are up, not loopback and not point-to-point; their count, or -1 when the interfaces are unknown.
int GetHostBroadcastAddresses(uint32_t* output, int capacity);
// The local port, 65535 when the descriptor has none.
uint16_t GetSocketPort(int descriptor);

// An IPv4 UDP socket that sends to and receives from one multicast group (reuse address on).
class MulticastSocket : public Socket
{
public:
    MulticastSocket();

    // Sets the blocking mode and remembers the group; false when the mode cannot be set.
    bool Initialize(const char* groupIPv4, uint16_t port, bool blocking);
    // Binds to the group's port on first use, then joins the group on any interface.
    bool Join();
    bool Disband();
    bool SetTTL(uint8_t ttl);
    bool SetLoop(bool loop);
    bool SetBroadcast(bool broadcast);
    int Send(const void* data, size_t length);
    int Recv(void* buffer, size_t length, RecvUserData* userData);
    bool IsBound() const { return m_Bound; }

private:
    bool m_Bound;
    sockaddr_in m_Group;
};
