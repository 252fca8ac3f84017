/*
 * Wraps POSIX descriptors for UDP, TCP listening, TCP connecting and IPv4 multicast, and converts
 * between socket addresses and text. A Socket owns its descriptor, with -1 standing for none, and
 * closes it on destruction; the static Connect and the free CreateUdpSocket return raw descriptors
 * that the caller must close or wrap. Setup calls run their result through CheckError, which
 * returns true for a failure, so callers invert it. The reason travels in errno and has to be read
 * before another call changes it. Options and blocking mode are set before bind.
 */
#include "Runtime/LegacyNetwork/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace
{
#if defined(__APPLE__)
constexpr int kExtraFlags = 0;
#else
// Without this flag, sending on a connection the peer has closed raises SIGPIPE, which by default
// ends the process; with it the send fails with EPIPE.
constexpr int kExtraFlags = MSG_NOSIGNAL;
#endif

// The identifier tags the console entry, so that Connect can later remove the entries of an
// address that has become reachable.
void LogSocketError(const char* message, int identifier = 0)
{
    DebugStringToFile(message, 0, "", __LINE__, kLogModeError, 0, identifier);
}

// select() on one descriptor, resumed with the time left after an interruption.
bool WaitFor(int descriptor, int milliseconds, bool forWriting)
{
    using Clock = std::chrono::steady_clock;
    // FD_SET on a number outside 0 to FD_SETSIZE - 1 would write past the end of the set.
    if (descriptor < 0 || descriptor >= FD_SETSIZE)
        return false;
    // A negative time-out becomes 0, a check without waiting, whereas WaitForReadable takes it as
    // no limit.
    int left = milliseconds < 0 ? 0 : milliseconds;
    for (;;)
    {
        // select overwrites the set and may change the time-out, so both are built again on each
        // pass.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(descriptor, &set);
        // Whole seconds and the rest in microseconds: 1500 ms gives 1 and 500000.
        timeval timeout{left / 1000, (left % 1000) * 1000};
        const Clock::time_point start = Clock::now();
        const int ready =
            select(descriptor + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &timeout);
        if (ready >= 0)
            return ready == 1;
        if (errno != EINTR)
            return false;
        const long spent = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        // With 50 ms left and a signal after 20, the next pass waits 30; once the time is used up,
        // a last pass checks without waiting.
        left = spent >= left ? 0 : int(left - spent);
    }
}
} // namespace

// A failed socket() is logged and leaves -1 in m_Descriptor. The object still exists, and later
// calls on it report failure through the system.
Socket::Socket(int family, int type, int protocol) : m_Descriptor(socket(family, type, protocol)), m_Flags(0)
{
    if (CheckError(m_Descriptor, "unable to create socket"))
        return;
    SetIgnoreSIGPIPE(true);
}

// Takes over the descriptor: the destructor closes it, so the caller must not.
Socket::Socket(int descriptor) : m_Descriptor(descriptor), m_Flags(0)
{
    SetIgnoreSIGPIPE(true);
}

Socket::~Socket()
{
    // Code that closes the descriptor earlier has to store -1, or this would close the number
    // again after the system may have given it to something else.
    if (m_Descriptor >= 0)
        close(m_Descriptor);
}

bool Socket::SetBlocking(int descriptor, bool blocking)
{
    return fcntl(descriptor, F_SETFL, blocking ? 0 : O_NONBLOCK) == 0;
}

bool Socket::SetBlocking(bool blocking)
{
    // The bool is turned into 0 or -1 so that CheckError sees a system-style result and logs the
    // errno fcntl left.
    if (CheckError(SetBlocking(m_Descriptor, blocking) ? 0 : -1, "failed to set blocking mode"))
        return false;
    return true;
}

bool Socket::SetIgnoreSIGPIPE(bool ignore)
{
#if defined(__APPLE__)
    return !CheckError(SetSocketOption(SOL_SOCKET, SO_NOSIGPIPE, ignore), "failed to install NOSIGPIPE");
#else
    // Linux has no per-socket option: every send and receive carries the flag instead.
    m_Flags = ignore ? kExtraFlags : 0;
    return true;
#endif
}

int Socket::SetSocketOption(int level, int option, const void* value, socklen_t length)
{
    return setsockopt(m_Descriptor, level, option, value, length);
}

int Socket::SetSocketOption(int level, int option, bool value)
{
    // The system reads these options as an int, so the address of the one-byte bool cannot be
    // passed on.
    const int v = value ? 1 : 0;
    return SetSocketOption(level, option, &v, sizeof v);
}

// Has an effect on a later bind only, which is why ServerSocket and MulticastSocket call it in
// their constructors.
bool Socket::SetReuseAddress(bool reuse)
{
    if (CheckError(SetSocketOption(SOL_SOCKET, SO_REUSEADDR, reuse), "set reusable addr failed"))
        return false;
#if defined(__APPLE__)
    if (CheckError(SetSocketOption(SOL_SOCKET, SO_REUSEPORT, reuse), "set reusable port failed"))
        return false;
#endif
    return true;
}

int Socket::Send(const void* data, size_t length, const SendUserData* userData)
{
    // An address selects sendto. Without one, send is used, which needs a connected socket. The
    // flags of the caller are added to m_Flags in both cases.
    if (userData && userData->address)
        return int(
            sendto(m_Descriptor, data, length, m_Flags | userData->flags, userData->address, userData->addressLength));
    return int(send(m_Descriptor, data, length, m_Flags | (userData ? userData->flags : 0)));
}

int Socket::Recv(void* buffer, size_t length, RecvUserData* userData)
{
    // addressLength works both ways: the caller sets it to the room behind address, and the system
    // replaces it with the length of the sender's address. Without an address no length may be
    // asked for, hence the null.
    if (userData)
        return int(recvfrom(m_Descriptor, buffer, length, m_Flags | userData->flags, userData->address,
                            userData->address ? &userData->addressLength : nullptr));
    return int(recv(m_Descriptor, buffer, length, m_Flags));
}

bool Socket::WaitForAvailableSendBuffer(int milliseconds)
{
    return WaitFor(m_Descriptor, milliseconds, true);
}

bool Socket::WaitForAvailableRecvData(int milliseconds)
{
    return WaitFor(m_Descriptor, milliseconds, false);
}

bool Socket::WaitForReadable(int milliseconds) const
{
    // poll skips negative descriptors, so with a negative time-out this call would otherwise never
    // return.
    if (m_Descriptor < 0)
        return false;
    pollfd entry{m_Descriptor, POLLIN, 0};
    // A descriptor that was closed behind the socket's back reports POLLNVAL: never readable.
    return poll(&entry, 1, milliseconds) == 1 && (entry.revents & POLLNVAL) == 0;
}

bool Socket::GetLocalAddress(sockaddr_storage& address, socklen_t& length) const
{
    address = {};
    // getsockname reads the available room from length and writes back the size used, so it must
    // be set before the call.
    length = sizeof address;
    if (m_Descriptor < 0 || getsockname(m_Descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        length = 0;
        return false;
    }
    return true;
}

// Groups the codes that mean "try again later" rather than a broken socket. Ask directly after the
// failing call, while errno still belongs to it.
bool Socket::WouldBlockError()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS || errno == EINTR;
}

bool Socket::InterruptedError()
{
    return errno == EINTR;
}

int Socket::GetError()
{
    return errno;
}

void Socket::SetError(int code)
{
    errno = code;
}

int Socket::Close(int descriptor)
{
    return close(descriptor);
}

// Success clears errno, so a code from an earlier failure cannot be mistaken for a new one. With
// an ignored error the function returns false although result is negative, and errno keeps the
// code; Accept relies on this to return -1 without a log entry.
bool Socket::CheckError(long result, const char* message, int ignoredError, int identifier)
{
    if (result >= 0)
    {
        errno = 0;
        return false;
    }
    // Saved first because formatting and logging may themselves change errno.
    const int error = errno;
    if (error == ignoredError)
        return false;
    if (message)
        LogSocketError(Format("Socket: %s, error: %s(%d)", message, strerror(error), error).c_str(), identifier);
    return true;
}

// Waits until the descriptor becomes writable or fails, then asks the socket how the connect
// ended. Each way out with -1 is meant to be read together with errno, which Connect passes on
// through CheckError.
int Socket::PollAsyncConnection(int descriptor, int milliseconds)
{
    if (descriptor < 0 || descriptor >= FD_SETSIZE)
    {
        errno = EBADF;
        return -1;
    }
    // A signal does not end the wait: it goes on for the time left.
    using Clock = std::chrono::steady_clock;
    // A fixed deadline keeps the total bounded however often signals interrupt: at 100 ms, an
    // interruption after 30 leaves 70 for the next pass.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    int ready = -1;
    for (;;)
    {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(descriptor, &writable);
        FD_SET(descriptor, &failed);
        const long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        const long wait = left < 0 ? 0 : left;
        timeval timeout{wait / 1000, (wait % 1000) * 1000};
        // With less than a millisecond left, select still gets 10 microseconds instead of a zero
        // time-out.
        if (wait == 0)
            timeout.tv_usec = 10;
        ready = select(descriptor + 1, nullptr, &writable, &failed, &timeout);
        if (ready >= 0 || errno != EINTR)
            break;
    }
    if (ready == 0)
    {
        // select reports a time-out as 0 without setting errno, so the code that callers recognise
        // is set here.
        errno = EINPROGRESS;
        return -1;
    }
    if (ready != 1)
        return -1;
    // Writable only means that the attempt is over. SO_ERROR holds its outcome, 0 for connected or
    // a code such as ECONNREFUSED.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return -1;
    // Places the outcome where CheckError and GetError look for it.
    errno = error;
    return error == 0 ? 0 : -1;
}

int Socket::Connect(const char* ipv4, uint16_t port, int timeoutMilliseconds, bool quiet, bool logFailure)
{
    // Zeroed as a whole because ComputeIdentifier also hashes the padding behind the IPv4 address;
    // leftover bytes there would give one address several identifiers.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(ipv4 ? ipv4 : "");
    return Connect(reinterpret_cast<const sockaddr*>(&address), sizeof address, timeoutMilliseconds, quiet, logFailure);
}

// Starts a non-blocking connect and, unless the time-out is -1, waits for its result in
// PollAsyncConnection. The returned descriptor stays non-blocking and belongs to the caller; on
// failure it is closed here.
int Socket::Connect(const sockaddr* address, socklen_t length, int timeoutMilliseconds, bool quiet, bool logFailure)
{
    const int identifier = ComputeIdentifier(address);
    const int descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (descriptor < 0 && !quiet)
        CheckError(descriptor, "failed to create socket", 0, identifier);
    if (!SetBlocking(descriptor, false) && !quiet)
        LogSocketError("unable to set blocking mode", identifier);
    // A null message makes CheckError silent. logFailure governs only this entry with the errno
    // text; the plain "connect failed" further down depends on quiet alone.
    const char* message = !quiet && logFailure ? "connect failed" : nullptr;
    // A non-blocking connect normally returns -1 with EINPROGRESS, which is passed over here as
    // not yet a failure.
    bool failed = CheckError(connect(descriptor, address, length), message, EINPROGRESS, identifier);
    if (!failed && timeoutMilliseconds != -1)
        failed = CheckError(PollAsyncConnection(descriptor, timeoutMilliseconds), message, 0, identifier);
    if (!failed)
    {
        // The address answers again, or its connect is under way when the time-out is -1, so
        // entries from earlier attempts are dropped.
        RemoveErrorWithIdentifierFromConsole(identifier);
        return descriptor;
    }
    if (!quiet)
        LogSocketError("connect failed", identifier);
    if (descriptor >= 0)
        close(descriptor);
    return -1;
}

// Hashes the eight bytes from offset 4, then the two port bytes at offset 2. For IPv4 those eight
// are the address and four bytes of padding, so the same address and port give the same identifier
// if the padding is zero. Null gives 0, the untagged value.
int ComputeIdentifier(const sockaddr* address)
{
    if (!address)
        return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(address);
    uint32_t crc = CRCFeed(CRCBegin(), bytes + 4, 8);
    crc = CRCFeed(crc, bytes + 2, 2);
    return int(CRCDone(crc));
}

std::string GetSocketErrorMsg(int code)
{
    return strerror(code);
}

// Counts as open before any bind, so a failing Open closes the descriptor for good.
UdpSocket::UdpSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_Open(true), m_Family(AF_INET)
{
}

// The argument's value is ignored; it only selects this constructor. Starting as not open means
// that a failed Open keeps the descriptor for another try, and that Close does nothing until an
// Open has succeeded.
UdpSocket::UdpSocket(bool) : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_Open(false), m_Family(AF_INET)
{
}

// Wraps an existing descriptor and makes it non-blocking. If that fails, the descriptor is closed
// and replaced by -1, which also keeps the base destructor from closing it again. The family is
// not determined and stays 0.
UdpSocket::UdpSocket(int descriptor) : Socket(descriptor), m_Open(descriptor != -1), m_Family(0)
{
    if (SetBlocking(m_Descriptor, false))
        return;
    LogSocketError("failed to set blocking mode");
    if (m_Open)
        close(m_Descriptor);
    m_Descriptor = -1;
    printf_console("Error: cannot set socket in non block mode\n");
    m_Open = false;
}

// Binds to the given IPv4 address, or to all interfaces when ipv4 is null; port 0 lets the system
// choose one. The steps are chained through ok, so the first failure skips the rest and reaches
// the shared cleanup.
bool UdpSocket::Open(const char* ipv4, uint16_t port)
{
    if (m_Descriptor == -1)
    {
        LogSocketError("Socket doesn't exist");
        m_Open = false;
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = true;
    if (ipv4)
    {
        address.sin_addr.s_addr = inet_addr(ipv4);
        // INADDR_NONE is both the parser's error value and the all-ones broadcast address, so that
        // address is refused as well.
        if (address.sin_addr.s_addr == INADDR_NONE)
        {
            LogSocketError(Format("Wrong ip address {%s}", ipv4).c_str());
            ok = false;
        }
    }
    if (ok && !SetBlocking(false))
    {
        LogSocketError("Cannot switch socket to unblock mode");
        ok = false;
    }
    if (ok && bind(m_Descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    {
        m_Open = true;
        return true;
    }
    // Reached by failures only. A socket that counted as open loses its descriptor, and the next
    // Open then stops at "Socket doesn't exist".
    if (m_Open)
    {
        close(m_Descriptor);
        m_Descriptor = -1;
    }
    m_Open = false;
    return false;
}

void UdpSocket::Close()
{
    if (!m_Open)
        return;
    close(m_Descriptor);
    m_Descriptor = -1;
    m_Open = false;
}

int UdpSocket::Send(const void* data, size_t length, const sockaddr* address, socklen_t addressLength)
{
    // Only the pointer is kept, so m_SendData.address is valid no longer than the caller's
    // address.
    m_SendData.address = address;
    m_SendData.addressLength = addressLength;
    return int(sendto(m_Descriptor, data, length, m_Flags, address, addressLength));
}

int UdpSocket::Recv(void* buffer, size_t size, sockaddr* address, socklen_t* addressLength)
{
    m_RecvData.address = address;
    // An address without a length pointer is given a room of 0, so the system stores none of the
    // sender's address in it.
    m_RecvData.addressLength = addressLength ? *addressLength : 0;
    const int received =
        int(recvfrom(m_Descriptor, buffer, size, m_Flags, address, address ? &m_RecvData.addressLength : nullptr));
    if (addressLength)
        *addressLength = m_RecvData.addressLength;
    return received;
}

bool UdpSocket::SetBroadcast()
{
    return SetSocketOption(SOL_SOCKET, SO_BROADCAST, true) == 0;
}

namespace
{
int OpenCandidate(const addrinfo* entry)
{
    const int descriptor = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
#if defined(__APPLE__)
    if (descriptor >= 0)
    {
        // This descriptor is created outside the Socket class, so its constructor does not install
        // the option.
        const int on = 1;
        setsockopt(descriptor, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
    }
#endif
    return descriptor;
}

// Lets an IPv6 socket receive IPv4 datagrams too, and has to run before bind. On failure the
// descriptor is already closed, so the caller must drop it and move on.
bool ServeIPv4Too(int descriptor)
{
    const int off = 0;
    if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0)
        return true;
    printf_console("Cannot switch socket in dual mode");
    close(descriptor);
    return false;
}
} // namespace

// Picks one candidate in two passes, then binds just that one: a failed bind ends in -1 instead of
// trying the next entry. family is written once a candidate was chosen, even if its bind fails,
// and is left alone on the earlier errors.
int CreateUdpSocket(const char* host, uint16_t port, int* family)
{
    addrinfo hints{};
    // With a null host this yields the wildcard address, which bind needs; with a host the flag
    // has no effect.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = getaddrinfo(host, service.c_str(), &hints, &results);
    if (resolved != 0)
    {
        printf_console("getaddrinfo: %s\n", gai_strerror(resolved));
        return -1;
    }
    int descriptor = -1;
    const addrinfo* taken = nullptr;
    // IPv6 goes first whatever order the resolver used, as one dual-mode socket serves both
    // families.
    for (const addrinfo* entry = results; entry && !taken; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET6)
            continue;
        descriptor = OpenCandidate(entry);
        if (descriptor >= 0 && ServeIPv4Too(descriptor))
            taken = entry;
    }
    // Runs only if no IPv6 candidate worked. It takes the first entry that opens; an IPv4 one
    // needs no dual mode.
    for (const addrinfo* entry = results; entry && !taken; entry = entry->ai_next)
    {
        descriptor = OpenCandidate(entry);
        if (descriptor < 0)
            continue;
        if (entry->ai_family != AF_INET6 || ServeIPv4Too(descriptor))
            taken = entry;
    }
    if (!taken)
    {
        printf_console("Error: cannot bind socket\n");
        freeaddrinfo(results);
        return -1;
    }
    if (bind(descriptor, taken->ai_addr, taken->ai_addrlen) != 0)
    {
        printf_console("Socket: bind failed, error: Only one usage of each socket address (protocol/network "
                       "address/port) is normally permitted.\n");
        close(descriptor);
        descriptor = -1;
    }
    if (family)
        *family = taken->ai_family;
    freeaddrinfo(results);
    return descriptor;
}

int PrepareUDPAddress(const char* host, uint16_t port, sockaddr* address, size_t capacity, int family, uint8_t)
{
    if (!host)
        return -1;
    const std::string service = std::to_string(port);
    addrinfo hints{};
    // Accepts numeric text only, so no name lookup can hold up the caller.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    int resolved;
    if (family == AF_INET)
    {
        hints.ai_family = AF_INET;
        resolved = getaddrinfo(host, service.c_str(), &hints, &results);
    }
    else if (family == AF_INET6)
    {
        hints.ai_family = AF_INET6;
        resolved = getaddrinfo(host, service.c_str(), &hints, &results);
        if (resolved != 0)
        {
            char mapped[46];
            // The prefix has 7 characters and the longest dotted IPv4 text 15, which makes 23
            // bytes with the terminator and fits in 46.
            snprintf(mapped, sizeof mapped, "::FFFF:%s", host);
            resolved = getaddrinfo(mapped, service.c_str(), &hints, &results);
        }
    }
    else
    {
        printf_console("invalid address {%s} or port {%d}\n", host, int(port));
        return -1;
    }
    if (resolved != 0)
    {
        printf_console("getaddrinfo: %s\n", gai_strerror(resolved));
        return -1;
    }
    // Clears the bytes behind a shorter address, so an IPv4 result in a larger buffer leaves no
    // old content there.
    memset(address, 0, capacity);
    const size_t length = results->ai_addrlen;
    memcpy(address, results->ai_addr, length < capacity ? length : capacity);
    freeaddrinfo(results);
    // This is the resolver's length, not the number of bytes copied; capacity must hold the whole
    // address for the result to be usable.
    return int(length);
}

std::string ConvertAddressToString(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    const int result =
        getnameinfo(address, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    if (result != 0)
    {
        printf_console("getnameinfo: %s\n", gai_strerror(result));
        return "xxxx:xx";
    }
    return std::string(host) + ":" + service;
}

void ExtractAddress(const sockaddr* address, socklen_t length, char* host, size_t hostSize, int* port)
{
    // The numeric port has at most five digits, so 20 bytes are ample.
    char service[20];
    const int result = getnameinfo(address, length, host, socklen_t(hostSize), service, sizeof service,
                                   NI_NUMERICHOST | NI_NUMERICSERV);
    if (result != 0)
    {
        printf_console("getnameinfo: %s\n", gai_strerror(result));
        *port = -1;
        return;
    }
    *port = atoi(service);
}

int GetHostBroadcastAddresses(uint32_t* output, int capacity)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return -1;
    std::set<uint32_t> found;
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next)
    {
        // An interface can be listed without an address or netmask, so both pointers are tested
        // before the family is read.
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & (IFF_LOOPBACK | IFF_POINTOPOINT)) || !i->ifa_addr ||
            !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        // Sets every host bit. The operation works byte by byte, so network order needs no
        // conversion: under mask byte 0 an address byte of 20 becomes 255, under mask byte 255 it
        // stays 20.
        found.insert(address | ~mask);
    }
    freeifaddrs(interfaces);
    int written = 0;
    // The set has removed duplicates, such as two interfaces on one subnet, and yields ascending
    // raw values; those beyond capacity are dropped.
    for (uint32_t broadcast : found)
    {
        if (written >= capacity)
            break;
        output[written++] = broadcast;
    }
    return written;
}

uint16_t GetSocketPort(int descriptor)
{
    alignas(sockaddr_storage) uint8_t buffer[128];
    socklen_t length = sizeof buffer;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(buffer), &length) != 0)
        return 65535;
    // The port lies at offset 2 in network order: bytes 0x1F 0x90 become 8080. Copying it out
    // avoids reading the buffer through another type.
    uint16_t port;
    memcpy(&port, buffer + 2, sizeof port);
    return ntohs(port);
}

ServerSocket::ServerSocket(int family, int type, int protocol) : Socket(family, type, protocol), m_Listening(false)
{
    SetReuseAddress(true);
}

// Sets the blocking mode, binds, then listens, stopping at the first failure. m_Listening turns
// true only after the last step, so a failed call is not taken for a listening socket.
bool ServerSocket::StartListening(const sockaddr* address, socklen_t length, bool blocking)
{
    if (m_Listening)
    {
        LogSocketError("already listening");
        return false;
    }
    if (!SetBlocking(blocking))
        return false;
    if (CheckError(bind(m_Descriptor, address, length), "bind failed"))
        return false;
    if (CheckError(listen(m_Descriptor, 5), "listen failed"))
        return false;
    m_Listening = true;
    return true;
}

bool ServerSocket::StartListening(uint16_t port, bool blocking)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return StartListening(reinterpret_cast<const sockaddr*>(&address), sizeof address, blocking);
}

bool ServerSocket::StartListening(const char* ipv4, uint16_t port, bool blocking)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(ipv4 ? ipv4 : "");
    return StartListening(reinterpret_cast<const sockaddr*>(&address), sizeof address, blocking);
}

// -1 means that getsockname failed. After listening on port 0, this tells which port the system
// chose.
int ServerSocket::GetPort() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(m_Descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    // IPv4 and IPv6 keep the port at the same place.
    uint16_t port;
    memcpy(&port, reinterpret_cast<const uint8_t*>(&address) + 2, sizeof port);
    return ntohs(port);
}

int ServerSocket::Accept()
{
    return Accept(nullptr, nullptr);
}

int ServerSocket::Accept(sockaddr* address, socklen_t* length)
{
    const int descriptor = accept(m_Descriptor, address, length);
    // Called for its logging only. EAGAIN just means that no connection is pending on a
    // non-blocking socket.
    CheckError(descriptor, "accept failed", EAGAIN);
    return descriptor;
}

// Address reuse is switched on here because Join binds later; it lets several sockets on one
// machine share the group's port.
MulticastSocket::MulticastSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_Bound(false), m_Group{}
{
    SetReuseAddress(true);
}

// Must come before Join, Disband and Send, which all read m_Group.
bool MulticastSocket::Initialize(const char* groupIPv4, uint16_t port, bool blocking)
{
    if (!SetBlocking(blocking))
        return false;
    m_Group = {};
    m_Group.sin_family = AF_INET;
    m_Group.sin_port = htons(port);
    m_Group.sin_addr.s_addr = inet_addr(groupIPv4 ? groupIPv4 : "");
    return true;
}

bool MulticastSocket::Join()
{
    // A socket can be bound only once, so a Join after a Disband, or after a failed membership
    // request, skips this part.
    if (!m_Bound)
    {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = m_Group.sin_port;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (CheckError(bind(m_Descriptor, reinterpret_cast<const sockaddr*>(&any), sizeof any), "bind failed"))
            return false;
        m_Bound = true;
    }
    ip_mreq request{};
    request.imr_multiaddr = m_Group.sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return !CheckError(SetSocketOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request),
                       "unable to join multicast group");
}

// Repeats the group and interface used by Join so that the system finds the same membership. The
// socket stays bound to its port.
bool MulticastSocket::Disband()
{
    ip_mreq request{};
    request.imr_multiaddr = m_Group.sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return !CheckError(SetSocketOption(IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request),
                       "unable to disband multicast group");
}

bool MulticastSocket::SetTTL(uint8_t ttl)
{
    return !CheckError(SetSocketOption(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl), "failed to set TTL");
}

bool MulticastSocket::SetLoop(bool loop)
{
    return !CheckError(SetSocketOption(IPPROTO_IP, IP_MULTICAST_LOOP, loop), "failed to set loop mode");
}

bool MulticastSocket::SetBroadcast(bool broadcast)
{
    return !CheckError(SetSocketOption(SOL_SOCKET, SO_BROADCAST, broadcast), "failed to set broadcast mode");
}

int MulticastSocket::Send(const void* data, size_t length)
{
    // Sending needs no Join: the group is simply the destination given to sendto.
    SendUserData to;
    to.address = reinterpret_cast<const sockaddr*>(&m_Group);
    to.addressLength = sizeof m_Group;
    return Socket::Send(data, length, &to);
}

int MulticastSocket::Recv(void* buffer, size_t length, RecvUserData* userData)
{
    return Socket::Recv(buffer, length, userData);
}
