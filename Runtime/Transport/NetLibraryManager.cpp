#include "Runtime/Transport/NetLibraryManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__) && !defined(TRANSPORT_PLAIN_SOCKET_CALLS)
#define TRANSPORT_BATCHED_SOCKET_CALLS 1
#include <sys/eventfd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"

namespace SKIV
{
namespace
{
enum WireKind : uint8_t
{
    kWireConnectRequest = 1,
    kWireConnectAccepted = 2,
    kWireDisconnect = 3,
    kWireData = 4,
    kWireAck = 5,
    kWireHeartbeat = 6,
    kWireAckThrough = 7,
};

constexpr int kDataHeaderSize = 1 + 2 + 4 + 4 + 1 + 2 + 2;
constexpr uint32_t kConnectRetryMs = 250;
constexpr uint32_t kFirstResendMs = 30;
constexpr uint32_t kLongestResendMs = 500;
// Datagrams held back for a gap before them: more than any message's fragments at the smallest
// fragment size a peer could make us hold.
constexpr uint32_t kReceiveWindow = 8192;
// Bytes held back for gaps on one connection, at most: a peer that leaves a gap and sends on with
// datagrams of 64 KB would otherwise have us hold half a gigabyte of its window. What does not fit
// is not acknowledged, so an honest peer sends it again once the gap is filled.
constexpr size_t kHeldBackBytesAtMost = size_t(256) * kMaxMessageSize;

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
bool TimeReached(uint32_t now, uint32_t when)
{
    return int32_t(now - when) >= 0;
}

struct Event
{
    uint8_t type;
    int connection;
    int channel;
    std::vector<uint8_t> data;
};

struct Pending
{
    std::vector<uint8_t> datagram;
    uint32_t nextResend;
    uint32_t interval;
};

struct Early
{
    uint8_t channel;
    uint16_t index;
    uint16_t count;
    std::vector<uint8_t> bytes;
};

struct Connection
{
    bool used = false;
    bool connected = false;
    sockaddr_in peer{};
    uint16_t remoteId = 0;
    uint32_t nextSendSeq = 1;
    uint32_t expectedSeq = 1;
    // What arrived in order is acknowledged all at once: in the next data datagram to the peer, or
    // on the network thread's next round when none goes.
    bool ackOwed = false;
    std::map<uint32_t, Pending> unacked;
    std::map<uint32_t, Early> early;
    size_t earlyBytes = 0;
    std::vector<uint8_t> partial;
    uint16_t partialNext = 0;
    uint16_t partialCount = 0;
    uint8_t partialChannel = 0;
    uint32_t started = 0;
    uint32_t lastHeard = 0;
    uint32_t lastSent = 0;
    uint32_t nextConnectTry = 0;
};

struct UdpHost
{
    int fd = -1;
    int port = 0;
    SKIVConnectionConfig config;
    std::vector<Connection> connections;
    std::deque<Event> events;
    // False once the system has refused to cut one of this host's sends into datagrams.
    bool segmentationWorks = true;
};

// Datagrams a system call: Linux takes and hands over a batch in one call; elsewhere the same
// batch goes one datagram a call.
#if TRANSPORT_BATCHED_SOCKET_CALLS
using DatagramHeader = mmsghdr;
int ReceiveDatagrams(int fd, DatagramHeader* headers, unsigned count)
{
    return recvmmsg(fd, headers, count, MSG_DONTWAIT, nullptr);
}
int SendDatagrams(int fd, DatagramHeader* headers, unsigned count)
{
    return sendmmsg(fd, headers, count, 0);
}
#else
struct DatagramHeader
{
    msghdr msg_hdr;
    unsigned msg_len;
};
int ReceiveDatagrams(int fd, DatagramHeader* headers, unsigned count)
{
    unsigned got = 0;
    for (; got < count; ++got)
    {
        const ssize_t length = recvmsg(fd, &headers[got].msg_hdr, MSG_DONTWAIT);
        if (length < 0)
            break;
        headers[got].msg_len = unsigned(length);
    }
    return got > 0 ? int(got) : -1;
}
int SendDatagrams(int fd, DatagramHeader* headers, unsigned count)
{
    unsigned sent = 0;
    for (; sent < count; ++sent)
    {
        const ssize_t length = sendmsg(fd, &headers[sent].msg_hdr, 0);
        if (length < 0)
            break;
        headers[sent].msg_len = unsigned(length);
    }
    return sent > 0 ? int(sent) : -1;
}
#endif

// What wakes a caller that polls its host's socket: an event counter where the system has one,
// else a pipe; either is read empty before the next wait.
struct WakeSignal
{
    int readFd = -1;
    int writeFd = -1;

    bool Open()
    {
#if TRANSPORT_BATCHED_SOCKET_CALLS
        readFd = writeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        return readFd >= 0;
#else
        int ends[2];
        if (pipe(ends) != 0)
            return false;
        for (int end : ends)
        {
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
            fcntl(end, F_SETFD, FD_CLOEXEC);
        }
        readFd = ends[0];
        writeFd = ends[1];
        return true;
#endif
    }
    void Raise() const
    {
        const uint64_t one = 1;
        (void)!write(writeFd, &one, sizeof(one));
    }
    void Clear() const
    {
        uint64_t count[8];
        while (read(readFd, count, sizeof(count)) > 0)
        {
        }
    }
    void Close()
    {
        if (writeFd >= 0 && writeFd != readFd)
            close(writeFd);
        if (readFd >= 0)
            close(readFd);
        readFd = writeFd = -1;
    }
};

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
} // namespace

struct NetLibraryManager::Impl
{
    SKIVGlobalProfile profile;
    std::mutex lock;
    // Written whenever an event is queued while a caller waits, so a wait that polls its host's
    // socket also ends for an event that the network thread queued (a time-out, a read of its own).
    WakeSignal raised;
    int waiters = 0;
    UdpHost* hosts[kMaxHosts] = {};
    Thread thread;
    bool running = false;
    // Under the lock: the receive buffers of whichever thread reads, a batch of datagrams a call.
    static constexpr unsigned kBatch = 8;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(kBatch) * 65536);
    // Under the lock: the headers of one Send's datagrams, kept from one call to the next.
    std::vector<DatagramHeader> sendMessages;
    std::vector<iovec> sendParts;
    // What the network thread's round sends (acknowledgements, resends, heartbeats, answers): kept
    // while the round holds the lock and sent after it lets go, so a caller never waits for those
    // system calls. Null outside the round, when datagrams go at once.
    struct RoundSend
    {
        int fd;
        sockaddr_in peer;
        std::vector<uint8_t> datagram;
    };
    std::vector<RoundSend>* roundSends = nullptr;
    // The hosts' sockets, for the network thread to see which have datagrams waiting before it
    // takes the lock: set once as a host is added (hosts are only ever added).
    std::atomic<int> hostSockets[kMaxHosts];

    UdpHost* FindHost(int id) { return id >= 0 && id < kMaxHosts ? hosts[id] : nullptr; }
    // Under the lock.
    void Raise(UdpHost& host, Event event)
    {
        host.events.push_back(std::move(event));
        if (waiters > 0)
            raised.Raise();
    }
    static Connection* FindConnection(UdpHost& host, int id)
    {
        if (id < 1 || id > int(host.connections.size()))
            return nullptr;
        Connection& c = host.connections[size_t(id - 1)];
        return c.used ? &c : nullptr;
    }

    void SendRaw(UdpHost& host, Connection& c, const std::vector<uint8_t>& datagram, uint32_t now)
    {
        c.lastSent = now;
        if (roundSends != nullptr)
        {
            roundSends->push_back(RoundSend{host.fd, c.peer, datagram});
            return;
        }
        sendto(host.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&c.peer),
               sizeof(c.peer));
    }
    void SendSmall(UdpHost& host, Connection& c, uint8_t kind, uint32_t extra, bool withExtra, uint32_t now)
    {
        std::vector<uint8_t> d;
        d.push_back(kind);
        Put16(d, c.remoteId);
        if (withExtra)
            Put32(d, extra);
        SendRaw(host, c, d, now);
    }
    void SendConnectRequest(UdpHost& host, Connection& c, int id, uint32_t now)
    {
        std::vector<uint8_t> d{kWireConnectRequest};
        Put16(d, uint16_t(id));
        SendRaw(host, c, d, now);
        c.nextConnectTry = now + kConnectRetryMs;
    }
    void Drop(UdpHost& host, int id, bool tellPeer, bool raiseEvent, uint32_t now)
    {
        Connection& c = host.connections[size_t(id - 1)];
        if (tellPeer && c.connected)
            for (int i = 0; i < 3; ++i)
                SendSmall(host, c, kWireDisconnect, 0, false, now);
        if (raiseEvent)
            Raise(host, Event{kSKIVDisconnectEvent, id, 0, {}});
        c = Connection();
    }

    void Deliver(UdpHost& host, Connection& c, int id, uint8_t channel, uint16_t index, uint16_t count,
                 const uint8_t* bytes, size_t size)
    {
        if (index == 0)
        {
            c.partial.clear();
            // Later fragments are at most this one's size, and no message is longer than the largest.
            c.partial.reserve(std::min(size_t(count) * size, size_t(kMaxMessageSize)));
            c.partialCount = count;
            c.partialNext = 0;
            c.partialChannel = channel;
        }
        if (index != c.partialNext || count != c.partialCount || channel != c.partialChannel ||
            c.partial.size() + size > size_t(kMaxMessageSize))
        {
            c.partialCount = 0; // a broken message: wait for the next first fragment
            c.partialNext = 0xFFFF;
            return;
        }
        c.partial.insert(c.partial.end(), bytes, bytes + size);
        ++c.partialNext;
        if (c.partialNext == c.partialCount)
        {
            Raise(host, Event{kSKIVDataEvent, id, channel, std::move(c.partial)});
            c.partial.clear();
            c.partialNext = 0xFFFF;
        }
    }

    void Receive(UdpHost& host, const uint8_t* p, size_t n, const sockaddr_in& from, uint32_t now)
    {
        if (n < 3)
            return;
        const uint8_t kind = p[0];
        const uint16_t id = Get16(p + 1);
        if (kind == kWireConnectRequest)
        {
            for (size_t i = 0; i < host.connections.size(); ++i)
            {
                Connection& c = host.connections[i];
                if (c.used && c.connected && c.remoteId == id && SameAddress(c.peer, from))
                {
                    std::vector<uint8_t> d{kWireConnectAccepted};
                    Put16(d, id);
                    Put16(d, uint16_t(i + 1));
                    SendRaw(host, c, d, now);
                    return;
                }
            }
            for (size_t i = 0; i < host.connections.size(); ++i)
            {
                Connection& c = host.connections[i];
                if (c.used)
                    continue;
                c = Connection();
                c.used = c.connected = true;
                c.peer = from;
                c.remoteId = id;
                c.lastHeard = now;
                std::vector<uint8_t> d{kWireConnectAccepted};
                Put16(d, id);
                Put16(d, uint16_t(i + 1));
                SendRaw(host, c, d, now);
                Raise(host, Event{kSKIVConnectEvent, int(i + 1), 0, {}});
                return;
            }
            return; // full: the peer's attempts run out
        }
        Connection* c = FindConnection(host, id);
        if (c == nullptr || !SameAddress(c->peer, from))
            return;
        c->lastHeard = now;
        switch (kind)
        {
        case kWireConnectAccepted:
            if (n >= 5 && !c->connected)
            {
                c->connected = true;
                c->remoteId = Get16(p + 3);
                Raise(host, Event{kSKIVConnectEvent, id, 0, {}});
            }
            break;
        case kWireDisconnect:
            if (c->connected)
                Drop(host, id, false, true, now);
            break;
        case kWireAck:
            if (n >= 7)
                c->unacked.erase(Get32(p + 3));
            break;
        case kWireAckThrough:
            if (n >= 7)
                AckThrough(*c, Get32(p + 3));
            break;
        case kWireData:
        {
            if (n < size_t(kDataHeaderSize) || !c->connected)
                return;
            const uint32_t seq = Get32(p + 3);
            const uint32_t through = Get32(p + 7);
            const uint8_t channel = p[11];
            const uint16_t index = Get16(p + 12);
            const uint16_t count = Get16(p + 14);
            if (channel >= host.config.Channels.size() || count == 0 || index >= count)
                return;
            AckThrough(*c, through);
            if (int32_t(seq - c->expectedSeq) < 0)
            {
                c->ackOwed = true; // a repeat: our acknowledgement was lost
                return;
            }
            if (seq - c->expectedSeq >= kReceiveWindow)
                return; // far beyond what we hold back
            if (seq != c->expectedSeq)
            {
                // Held back for a gap: acknowledged on its own at once, so it is not sent again.
                const size_t bytes = n - size_t(kDataHeaderSize);
                if (c->early.count(seq) == 0)
                {
                    if (bytes > kHeldBackBytesAtMost - c->earlyBytes)
                        return;
                    c->early.emplace(seq,
                                     Early{channel, index, count, std::vector<uint8_t>(p + kDataHeaderSize, p + n)});
                    c->earlyBytes += bytes;
                }
                SendSmall(host, *c, kWireAck, seq, true, now);
                return;
            }
            c->ackOwed = true;
            Deliver(host, *c, id, channel, index, count, p + kDataHeaderSize, n - kDataHeaderSize);
            ++c->expectedSeq;
            for (auto it = c->early.find(c->expectedSeq); it != c->early.end(); it = c->early.find(c->expectedSeq))
            {
                Deliver(host, *c, id, it->second.channel, it->second.index, it->second.count, it->second.bytes.data(),
                        it->second.bytes.size());
                c->earlyBytes -= it->second.bytes.size();
                c->early.erase(it);
                ++c->expectedSeq;
            }
            break;
        }
        default:
            break;
        }
    }

    // The peer has every datagram up to and including `through`.
    static void AckThrough(Connection& c, uint32_t through)
    {
        while (!c.unacked.empty() && int32_t(c.unacked.begin()->first - through) <= 0)
            c.unacked.erase(c.unacked.begin());
    }

    // Every datagram waiting in the host's socket, read and handled now, on the calling thread.
    void Drain(UdpHost& host, uint32_t now)
    {
        sockaddr_in from[kBatch];
        iovec parts[kBatch];
        DatagramHeader messages[kBatch];
        // Where the system hands several datagrams over as one buffer, the size each was cut to.
        alignas(cmsghdr) char control[kBatch][CMSG_SPACE(sizeof(int))];
        for (unsigned i = 0; i < kBatch; ++i)
        {
            parts[i] = iovec{buffer.data() + size_t(i) * 65536, 65536};
            messages[i] = DatagramHeader{};
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        for (;;)
        {
            for (unsigned i = 0; i < kBatch; ++i)
            {
                messages[i].msg_hdr.msg_namelen = sizeof(from[i]);
                messages[i].msg_hdr.msg_control = control[i];
                messages[i].msg_hdr.msg_controllen = sizeof(control[i]);
            }
            const int got = ReceiveDatagrams(host.fd, messages, kBatch);
            for (int i = 0; i < got; ++i)
            {
                const uint8_t* bytes = static_cast<const uint8_t*>(parts[i].iov_base);
                const size_t length = messages[i].msg_len;
                const size_t segment = SegmentSize(messages[i].msg_hdr);
                if (segment == 0)
                {
                    // A datagram longer than the buffer is no datagram of ours.
                    if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) == 0)
                        Receive(host, bytes, length, from[i], now);
                    continue;
                }
                // Cut back into its datagrams; one that the buffer cut short is lost (and resent).
                const bool cut = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
                for (size_t at = 0; at < length; at += segment)
                    if (!cut || length - at >= segment)
                        Receive(host, bytes + at, std::min(segment, length - at), from[i], now);
            }
            // A short batch emptied the socket: no call only to hear that it is empty.
            if (got < int(kBatch))
                return;
        }
    }

    // The size of the datagrams that a received buffer joins, 0 for a single datagram.
    static size_t SegmentSize(msghdr& message)
    {
#ifdef UDP_GRO
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO)
            {
                int size = 0;
                memcpy(&size, CMSG_DATA(c), std::min(sizeof(size), size_t(c->cmsg_len - CMSG_LEN(0))));
                return size > 0 ? size_t(size) : 0;
            }
#endif
        (void)message;
        return 0;
    }

    // A message's fragments (each of `segment` bytes but the last) as one buffer that the system
    // cuts into datagrams: one pass through the network stack for all of them. False when the
    // system cannot (no segmentation offload, too many or too long), and nothing went.
    bool SendSegmented(UdpHost& host, iovec* parts, int count, int segment, sockaddr_in& peer)
    {
#ifdef UDP_SEGMENT
        constexpr int kSegmentsAtMost = 64;
        constexpr size_t kLengthAtMost = 65000;
        size_t length = 0;
        for (int i = 0; i < count; ++i)
            length += parts[i].iov_len;
        if (count < 2 || count > kSegmentsAtMost || length > kLengthAtMost || !host.segmentationWorks)
            return false;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
        msghdr message{};
        message.msg_name = &peer;
        message.msg_namelen = sizeof(peer);
        message.msg_iov = parts;
        message.msg_iovlen = size_t(count);
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_UDP;
        header->cmsg_type = UDP_SEGMENT;
        header->cmsg_len = CMSG_LEN(sizeof(uint16_t));
        const uint16_t size = uint16_t(segment);
        memcpy(CMSG_DATA(header), &size, sizeof(size));
        if (sendmsg(host.fd, &message, 0) >= 0)
            return true;
        // A system without it, or a route whose datagrams are smaller than a segment, says so at
        // once and every time: the host's sends go batched from then on. Any other failure is a
        // send the socket did not take.
        const bool refused = errno == EINVAL || errno == EIO || errno == ENOPROTOOPT || errno == EOPNOTSUPP;
        if (refused)
            host.segmentationWorks = false;
        return !refused;
#else
        (void)host, (void)parts, (void)count, (void)segment, (void)peer;
        return false;
#endif
    }

    void Service(UdpHost& host, uint32_t now)
    {
        for (size_t i = 0; i < host.connections.size(); ++i)
        {
            Connection& c = host.connections[i];
            if (!c.used)
                continue;
            const int id = int(i + 1);
            const uint32_t silentSince = c.connected ? c.lastHeard : c.started;
            if (TimeReached(now, silentSince + host.config.DisconnectTimeout))
            {
                Drop(host, id, true, true, now);
                continue;
            }
            if (!c.connected)
            {
                if (TimeReached(now, c.nextConnectTry))
                    SendConnectRequest(host, c, id, now);
                continue;
            }
            for (auto& [seq, pending] : c.unacked)
                if (TimeReached(now, pending.nextResend))
                {
                    SendRaw(host, c, pending.datagram, now);
                    pending.interval = std::min(pending.interval * 2, kLongestResendMs);
                    pending.nextResend = now + pending.interval;
                }
            if (c.ackOwed)
            {
                SendSmall(host, c, kWireAckThrough, c.expectedSeq - 1, true, now);
                c.ackOwed = false;
            }
            if (TimeReached(now, c.lastSent + host.config.PingTimeout))
                SendSmall(host, c, kWireHeartbeat, 0, false, now);
        }
    }

    // A round every ThreadAwakeTimeout: every host's socket, owed acknowledgements, resends,
    // heartbeats and silent peers. A caller may have read its host's socket earlier (then the read
    // here finds it empty); one whose thread is busy elsewhere leaves it to this round, so what its
    // peer sent is acknowledged without waiting for that thread. A round that finds the lock taken
    // (a caller reading) waits for the next one, a few times at most, so a caller reading every
    // frame does not wait behind the thread.
    void Run()
    {
        constexpr int kRoundsSkippedAtMost = 4;
        int skipped = 0;
        std::vector<RoundSend> sends;
        pollfd waiting[kMaxHosts];
        while (!thread.IsQuitSignaled())
        {
            poll(nullptr, 0, int(std::max<uint32_t>(profile.ThreadAwakeTimeout, 1)));
            // Which sockets hold datagrams, asked before the lock is taken: a round that finds
            // none (a caller read them) makes no system call under it.
            for (int i = 0; i < kMaxHosts; ++i)
                waiting[i] = pollfd{hostSockets[i].load(std::memory_order_acquire), POLLIN, 0};
            poll(waiting, kMaxHosts, 0);
            std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
            if (!guard.owns_lock())
            {
                if (++skipped < kRoundsSkippedAtMost)
                    continue;
                guard.lock();
            }
            skipped = 0;
            roundSends = &sends;
            const uint32_t now = GetNetworkTimestamp();
            for (int i = 0; i < kMaxHosts; ++i)
                if (UdpHost* host = hosts[i])
                {
                    // A socket added since the look above is read on the next round.
                    if (waiting[i].fd == host->fd && (waiting[i].revents & POLLIN) != 0)
                        Drain(*host, now);
                    Service(*host, now);
                }
            roundSends = nullptr;
            guard.unlock();
            for (const RoundSend& send : sends)
                sendto(send.fd, send.datagram.data(), send.datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&send.peer), sizeof(send.peer));
            sends.clear();
        }
    }
    static void* Entry(void* self)
    {
        static_cast<Impl*>(self)->Run();
        return nullptr;
    }
};

NetLibraryManager::NetLibraryManager(const SKIVGlobalProfile& profile) : m_Impl(new Impl)
{
    m_Impl->profile = profile;
    for (std::atomic<int>& socket : m_Impl->hostSockets)
        socket.store(-1, std::memory_order_relaxed);

    m_Impl->thread.SetName("SKIV network");
    m_Impl->running = m_Impl->raised.Open() && m_Impl->thread.Run(&Impl::Entry, m_Impl);
}

NetLibraryManager::~NetLibraryManager()
{
    if (m_Impl->running)
        m_Impl->thread.WaitForExit(true);
    const uint32_t now = GetNetworkTimestamp();
    for (UdpHost*& host : m_Impl->hosts)
    {
        if (host == nullptr)
            continue;
        for (size_t i = 0; i < host->connections.size(); ++i)
            if (host->connections[i].used)
                m_Impl->Drop(*host, int(i + 1), true, false, now);
        close(host->fd);
        delete host;
        host = nullptr;
    }
    m_Impl->raised.Close();
    delete m_Impl;
}

void NetLibraryManager::WaitForEvent(int hostId, uint32_t maxMilliseconds)
{
    std::unique_lock<std::mutex> guard(m_Impl->lock);
    UdpHost* host = m_Impl->FindHost(hostId);
    const uint32_t start = GetNetworkTimestamp();
    for (;;)
    {
        const uint32_t now = GetNetworkTimestamp();
        if (host != nullptr && host->events.empty())
            m_Impl->Drain(*host, now);
        const uint32_t waited = now - start;
        if ((host != nullptr && !host->events.empty()) || waited >= maxMilliseconds)
            return;
        // Hosts are only ever added, so the socket outlives the unlocked poll.
        pollfd fds[2] = {{host != nullptr ? host->fd : -1, POLLIN, 0}, {m_Impl->raised.readFd, POLLIN, 0}};
        ++m_Impl->waiters;
        guard.unlock();
        poll(fds, 2, int(maxMilliseconds - waited));
        guard.lock();
        --m_Impl->waiters;
        if (fds[1].revents & POLLIN)
            m_Impl->raised.Clear();
    }
}

bool NetLibraryManager::IsRunning() const
{
    return m_Impl->running;
}

int NetLibraryManager::AddHost(const SKIVHostTopology& topology, const char* ip, int port, int, int)
{
    if (!m_Impl->running || topology.DefaultMaxConnections == 0 || topology.DefaultConfig.Channels.empty() ||
        port < 0 || port > 65535)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (ip != nullptr && inet_pton(AF_INET, ip, &address.sin_addr) != 1)
        return -1;
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    int slot = -1;
    for (int i = 0; i < kMaxHosts && slot < 0; ++i)
        if (m_Impl->hosts[i] == nullptr)
            slot = i;
    if (slot < 0)
        return -1;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(fd);
        return -1;
    }
#ifdef UDP_GRO
    // Datagrams that arrive together from one peer may come up as one buffer (see Drain).
    const int joined = 1;
    (void)setsockopt(fd, SOL_UDP, UDP_GRO, &joined, sizeof(joined));
#endif
    UdpHost* host = new UdpHost;
    host->fd = fd;
    host->port = ntohs(address.sin_port);
    host->config = topology.DefaultConfig;
    host->connections.resize(topology.DefaultMaxConnections);
    m_Impl->hosts[slot] = host;
    m_Impl->hostSockets[slot].store(fd, std::memory_order_release);
    return slot;
}

int NetLibraryManager::GetHostPort(int hostId)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    UdpHost* host = m_Impl->FindHost(hostId);
    return host != nullptr ? host->port : 0;
}

int NetLibraryManager::Connect(int hostId, const char* ip, int port, int, uint8_t* error)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    UdpHost* host = m_Impl->FindHost(hostId);
    *error = kSKIVOk;
    if (host == nullptr)
    {
        *error = kSKIVWrongHost;
        return 0;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(uint16_t(port));
    if (ip == nullptr || port <= 0 || port > 65535 || inet_pton(AF_INET, ip, &peer.sin_addr) != 1)
    {
        *error = kSKIVBadMessage;
        return 0;
    }
    for (size_t i = 0; i < host->connections.size(); ++i)
    {
        Connection& c = host->connections[i];
        if (c.used)
            continue;
        const uint32_t now = GetNetworkTimestamp();
        c = Connection();
        c.used = true;
        c.peer = peer;
        c.started = now;
        m_Impl->SendConnectRequest(*host, c, int(i + 1), now);
        return int(i + 1);
    }
    *error = kSKIVNoResources;
    return 0;
}

bool NetLibraryManager::Disconnect(int hostId, int connectionId, uint8_t* error)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    UdpHost* host = m_Impl->FindHost(hostId);
    *error = host == nullptr ? kSKIVWrongHost : kSKIVOk;
    if (host == nullptr)
        return false;
    if (Impl::FindConnection(*host, connectionId) == nullptr)
    {
        *error = kSKIVWrongConnection;
        return false;
    }
    m_Impl->Drop(*host, connectionId, true, false, GetNetworkTimestamp());
    return true;
}

bool NetLibraryManager::Send(int hostId, int connectionId, int channelId, const void* data, int size, uint8_t* error)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    UdpHost* host = m_Impl->FindHost(hostId);
    *error = kSKIVOk;
    if (host == nullptr)
        *error = kSKIVWrongHost;
    else if (size <= 0)
    {
        ErrorString("Cannot send message of 0 bytes length");
        *error = kSKIVBadMessage;
    }
    else if (size > kMaxMessageSize)
    {
        ErrorString(Format("Max message size cannot be greater than %d", kMaxMessageSize).c_str());
        *error = kSKIVMessageToLong;
    }
    if (*error != kSKIVOk)
        return false;
    Connection* c = Impl::FindConnection(*host, connectionId);
    if (c == nullptr || !c->connected)
    {
        *error = kSKIVWrongConnection;
        return false;
    }
    if (channelId < 0 || channelId >= int(host->config.Channels.size()))
    {
        *error = kSKIVWrongChannel;
        return false;
    }
    const int packetRoom = std::max(int(host->config.PacketSize) - kDataHeaderSize, 1);
    const bool fragmented = host->config.Channels[size_t(channelId)] == 4;
    // A message that fits one packet travels whole on every channel: splitting it would only send
    // more datagrams. A longer one goes in fragments on the fragmented channel alone.
    if (size > packetRoom && !fragmented)
    {
        *error = kSKIVMessageToLong;
        return false;
    }
    const int piece = size <= packetRoom ? packetRoom : std::clamp(int(host->config.FragmentSize), 1, packetRoom);
    const int count = (size + piece - 1) / piece;
    const uint32_t now = GetNetworkTimestamp();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    c->ackOwed = false; // carried by every datagram below
    std::vector<DatagramHeader>& messages = m_Impl->sendMessages;
    std::vector<iovec>& parts = m_Impl->sendParts;
    messages.resize(size_t(count));
    parts.resize(size_t(count));
    for (int index = 0; index < count; ++index)
    {
        const int offset = index * piece;
        const int length = std::min(piece, size - offset);
        const uint32_t seq = c->nextSendSeq++;
        std::vector<uint8_t> d;
        d.reserve(size_t(kDataHeaderSize + length)); // the one block the datagram needs
        d.push_back(kWireData);
        Put16(d, c->remoteId);
        Put32(d, seq);
        Put32(d, c->expectedSeq - 1);
        d.push_back(uint8_t(channelId));
        Put16(d, uint16_t(index));
        Put16(d, uint16_t(count));
        d.insert(d.end(), bytes + offset, bytes + offset + length);
        const std::vector<uint8_t>& kept =
            c->unacked.emplace(seq, Pending{std::move(d), now + kFirstResendMs, kFirstResendMs}).first->second.datagram;
        parts[size_t(index)] = iovec{const_cast<uint8_t*>(kept.data()), kept.size()};
        messages[size_t(index)].msg_hdr = msghdr{};
        messages[size_t(index)].msg_hdr.msg_name = &c->peer;
        messages[size_t(index)].msg_hdr.msg_namelen = sizeof(c->peer);
        messages[size_t(index)].msg_hdr.msg_iov = &parts[size_t(index)];
        messages[size_t(index)].msg_hdr.msg_iovlen = 1;
    }
    // Every fragment in one call; what the socket does not take now is resent like a lost one.
    if (!m_Impl->SendSegmented(*host, parts.data(), count, kDataHeaderSize + piece, c->peer))
        SendDatagrams(host->fd, messages.data(), unsigned(count));
    c->lastSent = now;
    return true;
}

int NetLibraryManager::PopDataFromHost(int hostId, int* connectionId, int* channelId, void* buffer, uint16_t bufferSize,
                                       int* receivedSize, uint8_t* error)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    UdpHost* host = m_Impl->FindHost(hostId);
    *error = kSKIVOk;
    *receivedSize = 0;
    if (host == nullptr)
    {
        *error = kSKIVWrongHost;
        return kSKIVNothing;
    }
    if (host->events.empty())
        m_Impl->Drain(*host, GetNetworkTimestamp());
    if (host->events.empty())
        return kSKIVNothing;
    Event& event = host->events.front();
    *connectionId = event.connection;
    *channelId = event.channel;
    if (event.type == kSKIVDataEvent)
    {
        *receivedSize = int(event.data.size());
        if (event.data.size() > bufferSize)
        {
            *error = kSKIVMessageToLong;
            return kSKIVNothing;
        }
        memcpy(buffer, event.data.data(), event.data.size());
    }
    const int type = event.type;
    host->events.pop_front();
    return type;
}

uint32_t NetLibraryManager::GetNetworkTimestamp()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace SKIV
