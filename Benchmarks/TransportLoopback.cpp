// 1000-byte reliable messages from one transport host to another on loopback beside plain UDP
// sendto/recvfrom of the same datagrams (the kernel's cost, the physical limit). The hosts run on a
// clock that the loop advances one send interval per step, so the figure is the hosts' own cost per
// message (headers, windows, acknowledgements, events) and not the pacing of the interval. Each run
// first checks that every message arrives with its bytes.
//
// The reactor runs: 16 receiving hosts of one library manager and 16 sending hosts of another,
// 64 connections between them, each manager's hosts served by its one network thread, beside 16
// plain receiving sockets read by one epoll thread that hands each datagram to the caller through
// a lock-free queue (the same hand-over as the transport's buses) and 16 plain sending sockets.
// Both are timed in the process's CPU time, every thread counted: the figure is the CPU each
// message costs, not the loopback's speed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/NetLibraryManager.h"
#include "Runtime/Transport/SpscQueue.h"

namespace
{
constexpr size_t kMessageSize = 1000;
constexpr uint32_t kMessagesPerRun = 1000;

void Fail(const char* what)
{
    fprintf(stderr, "TransportLoopback: %s\n", what);
    abort();
}

std::vector<uint8_t> Pattern()
{
    std::vector<uint8_t> message(kMessageSize);
    // The product is cut to a byte: index 37 gives 259, stored as 3. As 7 is odd, any 256 bytes in
    // a row hold every value once, so shifted bytes do not compare equal.
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i * 7);
    return message;
}

// Two transport hosts on loopback with one reliable channel, connected both ways; each step moves
// their shared clock one send interval and lets both receive and send.
struct ConnectedHosts
{
    // Members are initialised in the order they are declared, and both hosts are built from config
    // and now, so these two must stay above them.
    SKIVConnectionConfig config = ReliableConfig();
    uint32_t now = 1000;
    // Port 0 lets the system choose a free port; the constructor asks b for the one it got.
    SKIV::Host a{SKIVHostTopology(config, 2), "127.0.0.1", 0, now};
    SKIV::Host b{SKIVHostTopology(config, 2), "127.0.0.1", 0, now};
    // Each host has its own number for the connection: toB is what a sends with, toA what b sends
    // with. Zero means not connected yet.
    uint16_t toB = 0, toA = 0;

    // Static because it runs as a member initialiser, before the rest of the object exists.
    static SKIVConnectionConfig ReliableConfig()
    {
        SKIVConnectionConfig made;
        made.AddChannel(kSKIVReliable);
        return made;
    }
    ConnectedHosts()
    {
        uint8_t error = 0;
        // The result is not tested here: a connection that does not come about leaves toA at 0 and
        // is caught after the loop.
        toB = a.Connect("127.0.0.1", b.GetPort(), &error);
        std::vector<uint8_t> buffer(2000);
        uint16_t from = 0, received = 0;
        uint8_t channel = 0;
        // The handshake needs several exchanges, so the hosts are stepped until b reports the
        // connection, at most 100 times.
        for (int i = 0; i < 100 && toA == 0; ++i)
        {
            Step();
            if (b.PopData(&from, &channel, buffer.data(), 2000, &received, &error) == SKIV::kHostConnectEvent)
                toA = from;
            // Events on a's side are taken out as well and dropped, so they do not pile up in
            // front of later data.
            a.PopData(&from, &channel, buffer.data(), 2000, &received, &error);
        }
        if (toA == 0)
            Fail("no connection");
    }
    // Both hosts receive before either sends, so what one sends in a step reaches the other in the
    // next step at the earliest. A message and its answer therefore take several steps.
    void Step()
    {
        now += config.MinUpdateTimeout;
        uint16_t budget = 1000;
        a.UpdateReceive(now, budget);
        // Set again so that whatever a's receive did to the budget does not carry over to b.
        budget = 1000;
        b.UpdateReceive(now, budget);
        a.UpdateSend(now);
        b.UpdateSend(now);
    }
};

void BM_TransportLoopback_Hosts(benchmark::State& state)
{
    using namespace SKIV;
    ConnectedHosts hosts;
    Host& a = hosts.a;
    Host& b = hosts.b;
    const uint16_t slot = hosts.toB;
    std::vector<uint8_t> buffer(2000);
    uint16_t from = 0, received = 0;
    uint8_t channel = 0, error = 0;
    std::vector<uint8_t> message = Pattern();
    for (auto _ : state)
    {
        uint32_t got = 0;
        // The loop runs until everything has arrived, not until everything is sent: after the last
        // send it keeps stepping, so no message is left over for the next iteration.
        for (uint32_t sent = 0; got < kMessagesPerRun;)
        {
            // At most one message is sent per step, and none while 64 are queued, which keeps the
            // queue from growing without limit when the windows are full.
            if (sent < kMessagesPerRun && a.GetQueuedMessages(slot) < 64)
            {
                // The running number changes the first 4 bytes of the shared buffer. By the time a
                // message arrives the buffer may hold a later number, so the comparison below
                // starts at byte 4.
                memcpy(message.data(), &sent, sizeof(sent));
                if (!a.Send(slot, 0, message.data(), message.size(), &error))
                    Fail("send refused");
                ++sent;
            }
            hosts.Step();
            // Takes out all the data that the step brought. An event of another kind ends the loop
            // and is dropped.
            while (b.PopData(&from, &channel, buffer.data(), 2000, &received, &error) == kHostDataEvent)
            {
                if (received != kMessageSize || memcmp(buffer.data() + 4, message.data() + 4, kMessageSize - 4) != 0)
                    Fail("message changed on the way");
                ++got;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessagesPerRun * kMessageSize);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessagesPerRun);
}
BENCHMARK(BM_TransportLoopback_Hosts);

void BM_TransportLoopback_PlainUdp(benchmark::State& state)
{
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    const int rx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t length = sizeof(address);
    // Binding to port 0 lets the system choose, and getsockname writes the chosen port back into
    // address, which is then the target of every sendto.
    if (tx < 0 || rx < 0 || bind(rx, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(rx, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("no sockets");
    // The same datagram a host sends: a short header and the message.
    std::vector<uint8_t> datagram(kMessageSize + 17);
    for (size_t i = 0; i < datagram.size(); ++i)
        datagram[i] = uint8_t(i * 7);
    std::vector<uint8_t> in(2000);
    for (auto _ : state)
    {
        for (uint32_t n = 0; n < kMessagesPerRun; ++n)
        {
            // Each datagram is received before the next is sent, so at most one waits in the
            // socket and its buffer cannot overflow. The receive blocks until the datagram is
            // there.
            if (sendto(tx, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                       sizeof(address)) != ssize_t(datagram.size()))
                Fail("send failed");
            if (recv(rx, in.data(), in.size(), 0) != ssize_t(datagram.size()) ||
                memcmp(in.data(), datagram.data(), datagram.size()) != 0)
                Fail("datagram changed on the way");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMessagesPerRun * kMessageSize);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessagesPerRun);
    close(tx);
    close(rx);
}
BENCHMARK(BM_TransportLoopback_PlainUdp);
BENCHMARK_COMPARE("BM_TransportLoopback_Hosts", "BM_TransportLoopback_PlainUdp", "<=2");

constexpr int kReactorHosts = 16;
constexpr int kLinksPerHost = 4;
// 16 hosts with 4 links each give 64 links; at 64 messages a link, one iteration moves 4096
// messages.
constexpr int kLinks = kReactorHosts * kLinksPerHost;
constexpr uint32_t kMessagesPerLink = 64;
// Bounds what is under way to 64 * 16 = 1024 messages, 64 for each receiving host, so that the
// plain sockets of the peer are not flooded.
constexpr uint32_t kInFlightPerLink = 16;

// Message n of link l: the link and the count in front, the rest a pattern both ends know.
void FillMessage(std::vector<uint8_t>& message, uint32_t link, uint32_t n)
{
    // Only the first 8 bytes change, so one buffer serves all links and the rest keeps the pattern
    // that CheckMessage compares.
    memcpy(message.data(), &link, 4);
    memcpy(message.data() + 4, &n, 4);
}

bool CheckMessage(const uint8_t* data, size_t size, const std::vector<uint8_t>& pattern, uint32_t* link)
{
    // The size is tested first, so the comparison cannot read past a short message. It starts at
    // byte 8, behind the link and the count, which lets the caller pass its own send buffer as the
    // pattern.
    if (size != kMessageSize || memcmp(data + 8, pattern.data() + 8, kMessageSize - 8) != 0)
        return false;
    memcpy(link, data, 4);
    // The link comes from received bytes and the callers index their counters with it, so it must
    // be below 64.
    return *link < uint32_t(kLinks);
}

// One 1000-byte reliable message there and one back per iteration, beside a plain UDP datagram of
// the same size there and back. The hosts' clock moves one send interval per step, as above.
void BM_TransportLoopback_HostsRoundTrip(benchmark::State& state)
{
    using namespace SKIV;
    ConnectedHosts hosts;
    Host& a = hosts.a;
    Host& b = hosts.b;
    const uint16_t toB = hosts.toB, toA = hosts.toA;
    std::vector<uint8_t> buffer(2000);
    uint16_t from = 0, received = 0;
    uint8_t channel = 0, error = 0;
    std::vector<uint8_t> message = Pattern();
    // Steps until the host has the message back with its bytes; the step count bounds a lost one.
    const auto await = [&](Host& host, uint32_t n)
    {
        // Every pass steps both hosts and takes one event. Events other than data are dropped and
        // the stepping goes on.
        for (int i = 0; i < 1000; ++i)
        {
            hosts.Step();
            if (host.PopData(&from, &channel, buffer.data(), 2000, &received, &error) == kHostDataEvent)
            {
                // The number must be the one just sent, so a second copy or a late message from an
                // earlier trip fails the run.
                uint32_t got = 0;
                memcpy(&got, buffer.data(), 4);
                if (received != kMessageSize || got != n ||
                    memcmp(buffer.data() + 8, message.data() + 8, kMessageSize - 8) != 0)
                    Fail("message changed on the way");
                return;
            }
        }
        Fail("no answer");
    };
    // Counts on over all iterations, so no two trips carry the same number until it wraps.
    uint32_t n = 0;
    for (auto _ : state)
    {
        memcpy(message.data(), &n, 4);
        if (!a.Send(toB, 0, message.data(), message.size(), &error))
            Fail("send refused");
        await(b, n);
        // b answers from the same local buffer; await has just compared the number and the pattern
        // of what b received with it.
        if (!b.Send(toA, 0, message.data(), message.size(), &error))
            Fail("send refused");
        await(a, n);
        ++n;
    }
}
BENCHMARK(BM_TransportLoopback_HostsRoundTrip)->UseRealTime();

void BM_TransportLoopback_PlainUdpRoundTrip(benchmark::State& state)
{
    int sockets[2];
    sockaddr_in address[2] = {};
    // Each socket is bound to a port of its own choosing by the system, and its address is read
    // back, so that either can be the target.
    for (int i = 0; i < 2; ++i)
    {
        sockets[i] = socket(AF_INET, SOCK_DGRAM, 0);
        address[i].sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address[i].sin_addr);
        socklen_t length = sizeof(address[i]);
        if (sockets[i] < 0 || bind(sockets[i], reinterpret_cast<sockaddr*>(&address[i]), length) != 0 ||
            getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address[i]), &length) != 0)
            Fail("no sockets");
    }
    std::vector<uint8_t> datagram = Pattern();
    std::vector<uint8_t> in(2000);
    for (auto _ : state)
        for (int leg = 0; leg < 2; ++leg)
        {
            // Leg 0 goes from socket 0 to address 1 and leg 1 from socket 1 to address 0; 1 - leg
            // is the far end in both.
            if (sendto(sockets[leg], datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&address[1 - leg]),
                       sizeof(address[0])) != ssize_t(datagram.size()))
                Fail("send failed");
            if (recv(sockets[1 - leg], in.data(), in.size(), 0) != ssize_t(datagram.size()) ||
                memcmp(in.data(), datagram.data(), datagram.size()) != 0)
                Fail("datagram changed on the way");
        }
    close(sockets[0]);
    close(sockets[1]);
}
BENCHMARK(BM_TransportLoopback_PlainUdpRoundTrip)->UseRealTime();
BENCHMARK_COMPARE("BM_TransportLoopback_HostsRoundTrip/real_time", "BM_TransportLoopback_PlainUdpRoundTrip/real_time",
                  "");

void BM_TransportLoopback_Reactor(benchmark::State& state)
{
    using namespace SKIV;
    SKIVGlobalProfile profile;
    profile.ThreadAwakeTimeout = 1;
    SKIVConnectionConfig config;
    config.AddChannel(kSKIVReliable);
    config.MinUpdateTimeout = 1;
    // Built after the channel and the timeout are set, since it takes its settings from config.
    const SKIVHostTopology topology(config, kLinksPerHost + 1);
    // Two managers, so the sending and the receiving hosts are served by different threads, as two
    // processes would be.
    NetLibraryManager servers(profile), clients(profile);
    int serverHosts[kReactorHosts], clientHosts[kReactorHosts];
    for (int i = 0; i < kReactorHosts; ++i)
    {
        serverHosts[i] = servers.AddHost(topology, "127.0.0.1", 0, 0, 0);
        clientHosts[i] = clients.AddHost(topology, "127.0.0.1", 0, 0, 0);
        if (serverHosts[i] < 0 || clientHosts[i] < 0)
            Fail("no host");
    }
    // Link l: client host l / 4 to server host (l / 4 + l % 4) % 16, so every host has four.
    int linkHost[kLinks], linkConnection[kLinks];
    uint8_t error = 0;
    for (int l = 0; l < kLinks; ++l)
    {
        linkHost[l] = clientHosts[l / kLinksPerHost];
        // Link 62 belongs to client host 15 and goes to server host (15 + 2) % 16 = 1. The shift
        // by l % 4 gives the four links of a client four different servers, and each server four
        // different clients.
        const int to = serverHosts[(l / kLinksPerHost + l % kLinksPerHost) % kReactorHosts];
        linkConnection[l] = clients.Connect(linkHost[l], "127.0.0.1", servers.GetHostPort(to), 0, &error);
        if (linkConnection[l] <= 0)
            Fail("connect refused");
    }
    std::vector<uint8_t> buffer(2000);
    int host = 0, connection = 0, channel = 0, received = 0;
    int connected = 0, accepted = 0;
    const auto start = std::chrono::steady_clock::now();
    // Both ends have to report all 64 connections before data is sent. The deadline of 20 seconds
    // keeps a lost connection from hanging the run.
    while ((connected < kLinks || accepted < kLinks) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    {
        bool any = false;
        while (servers.PopData(&host, &connection, &channel, buffer.data(), 2000, &received, &error) ==
               kSKIVConnectEvent)
            ++accepted, any = true;
        while (clients.PopData(&host, &connection, &channel, buffer.data(), 2000, &received, &error) ==
               kSKIVConnectEvent)
            ++connected, any = true;
        // With no event on either side the thread waits a moment instead of spinning.
        if (!any)
            servers.WaitForEvent(serverHosts[0], 1);
    }
    // The loop may also have ended at the deadline, so the counts are tested again.
    if (connected < kLinks || accepted < kLinks)
        Fail("not every link connected");
    std::vector<uint8_t> message = Pattern();
    for (auto _ : state)
    {
        // Counted per link from zero in each iteration. That is sound because the loop below ends
        // only when all 4096 messages have arrived.
        uint32_t sent[kLinks] = {}, got[kLinks] = {};
        uint32_t total = 0;
        while (total < kLinks * kMessagesPerLink)
        {
            // Fills every link up to its window. Both ends live in this thread, so got comes
            // straight from the receiving side: with 20 sent and 4 received the link waits for the
            // next arrival. got never passes sent unless a message arrives twice, so the unsigned
            // difference is the number under way.
            for (int l = 0; l < kLinks; ++l)
                while (sent[l] < kMessagesPerLink && sent[l] - got[l] < kInFlightPerLink)
                {
                    FillMessage(message, uint32_t(l), sent[l]);
                    if (!clients.Send(linkHost[l], linkConnection[l], 0, message.data(), int(message.size()), &error))
                        Fail("send refused");
                    ++sent[l];
                }
            bool any = false;
            int kind;
            // Drains everything that has arrived. The connect events were used up above, so any
            // kind but data, a disconnect for instance, fails the run.
            while ((kind = servers.PopData(&host, &connection, &channel, buffer.data(), 2000, &received, &error)) !=
                   kSKIVNothing)
            {
                uint32_t link = 0;
                if (kind != kSKIVDataEvent || !CheckMessage(buffer.data(), size_t(received), message, &link))
                    Fail("message changed on the way");
                ++got[link];
                ++total;
                any = true;
            }
            // The servers send no messages, so any event on the client side means that something
            // went wrong, such as a dropped connection.
            while (clients.PopData(&host, &connection, &channel, buffer.data(), 2000, &received, &error) !=
                   kSKIVNothing)
                Fail("a sender heard from its peer");
            // Waiting matters for the figure: a spinning caller would be counted as CPU time of
            // the messages.
            if (!any)
                servers.WaitForEvent(serverHosts[0], 1);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLinks * kMessagesPerLink);
    state.SetBytesProcessed(int64_t(state.iterations()) * kLinks * kMessagesPerLink * kMessageSize);
}
// Counts the CPU time of every thread, the managers' network threads included, where the default
// would see the calling thread alone.
BENCHMARK(BM_TransportLoopback_Reactor)->MeasureProcessCPUTime();

// The peer: the epoll thread reads every datagram that is there into a buffer the caller gave
// back (or a new one), queues it and wakes the caller once per pass, as the reactor does.
void BM_TransportLoopback_Epoll(benchmark::State& state)
{
    int rx[kReactorHosts], tx[kReactorHosts];
    sockaddr_in address[kReactorHosts] = {};
    const int poller = epoll_create1(0);
    if (poller < 0)
        Fail("no epoll");
    for (int i = 0; i < kReactorHosts; ++i)
    {
        // The receiving sockets do not block, because the reader empties each until recv fails.
        // The sending ones do block, so a full send buffer makes sendto wait rather than fail.
        rx[i] = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        tx[i] = socket(AF_INET, SOCK_DGRAM, 0);
        address[i].sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address[i].sin_addr);
        socklen_t length = sizeof(address[i]);
        epoll_event event = {};
        event.events = EPOLLIN;
        // The index of the socket travels with the event and is what the reader uses to find it in
        // rx.
        event.data.u32 = uint32_t(i);
        if (rx[i] < 0 || tx[i] < 0 || bind(rx[i], reinterpret_cast<sockaddr*>(&address[i]), length) != 0 ||
            getsockname(rx[i], reinterpret_cast<sockaddr*>(&address[i]), &length) != 0 ||
            epoll_ctl(poller, EPOLL_CTL_ADD, rx[i], &event) != 0)
            Fail("no sockets");
    }
    struct Datagram
    {
        uint8_t bytes[2000];
        ssize_t size;
    };
    // Each queue has one thread at either end: the reader pushes to arrived and pops from
    // returned, the caller does the reverse. A datagram belongs to whoever popped it until it is
    // pushed again.
    SKIV::SpscQueue<Datagram> arrived, returned;
    std::mutex lock;
    std::condition_variable signal;
    // Counts the passes that queued something. It is read and written under lock, which lets the
    // caller tell whether anything came since it last looked.
    uint64_t generation = 0;
    std::atomic<bool> stop{false};
    std::thread reader(
        [&]
        {
            epoll_event events[kReactorHosts];
            Datagram* spare = nullptr;
            // Relaxed order is enough, since the flag announces no other data and the join does
            // the synchronising. The timeout of 1 ms in epoll_wait bounds how long a stop goes
            // unnoticed.
            while (!stop.load(std::memory_order_relaxed))
            {
                const int ready = epoll_wait(poller, events, kReactorHosts, 1);
                bool queued = false;
                for (int e = 0; e < ready; ++e)
                    for (;;)
                    {
                        // A returned buffer is used before a new one is made, so allocation ceases
                        // once enough are going round. A spare left from a failed receive is used
                        // before either.
                        if (spare == nullptr && (spare = returned.Pop()) == nullptr)
                            spare = new Datagram;
                        spare->size = recv(rx[events[e].data.u32], spare->bytes, sizeof spare->bytes, 0);
                        // A negative result means that the socket is empty, or has failed; either
                        // way the reader goes on to the next ready socket and keeps the spare.
                        if (spare->size < 0)
                            break;
                        arrived.Push(spare);
                        // The caller owns the buffer once it is pushed. Without this line the next
                        // receive would write over bytes that the caller may be reading.
                        spare = nullptr;
                        queued = true;
                    }
                if (queued)
                {
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        // Raised after the pushes of the pass, so a caller that sees the new value
                        // also finds the datagrams in the queue.
                        ++generation;
                    }
                    signal.notify_all();
                }
            }
            // At most one unused buffer is left in hand; deleting null is harmless when there is
            // none.
            delete spare;
        });
    std::vector<uint8_t> message = Pattern();
    for (auto _ : state)
    {
        uint32_t sent[kLinks] = {}, got[kLinks] = {};
        uint32_t total = 0;
        while (total < kLinks * kMessagesPerLink)
        {
            for (int l = 0; l < kLinks; ++l)
                while (sent[l] < kMessagesPerLink && sent[l] - got[l] < kInFlightPerLink)
                {
                    FillMessage(message, uint32_t(l), sent[l]);
                    // The same spread of links over hosts as in the reactor's run. The four links
                    // of a client share one sending socket, and the receiver tells them apart by
                    // the number in the message.
                    const sockaddr_in& to = address[(l / kLinksPerHost + l % kLinksPerHost) % kReactorHosts];
                    if (sendto(tx[l / kLinksPerHost], message.data(), message.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != ssize_t(message.size()))
                        Fail("send failed");
                    ++sent[l];
                }
            // Read before the queue is drained. A pass that queues datagrams after the drain then
            // changes generation, and the wait below ends at once; read after the drain, that
            // wake-up could be missed.
            uint64_t seen;
            {
                std::lock_guard<std::mutex> guard(lock);
                seen = generation;
            }
            bool any = false;
            while (Datagram* d = arrived.Pop())
            {
                uint32_t link = 0;
                if (!CheckMessage(d->bytes, size_t(d->size), message, &link))
                    Fail("datagram changed on the way");
                ++got[link];
                ++total;
                // Given back only after the check has read the bytes and copied the link, because
                // the reader may refill the buffer at once.
                returned.Push(d);
                any = true;
            }
            if (!any)
            {
                std::unique_lock<std::mutex> wait(lock);
                // The condition is tested before sleeping and after each wake-up, so a
                // notification sent earlier or a spurious one does no harm. The wait lasts 1 ms at
                // most.
                signal.wait_for(wait, std::chrono::milliseconds(1), [&] { return generation != seen; });
            }
        }
    }
    // The reader is stopped and joined first. After that no other thread touches the queues, so
    // this one may empty both and delete what is left, and the sockets can be closed without the
    // reader still using them.
    stop = true;
    reader.join();
    while (Datagram* d = arrived.Pop())
        delete d;
    while (Datagram* d = returned.Pop())
        delete d;
    for (int i = 0; i < kReactorHosts; ++i)
    {
        close(rx[i]);
        close(tx[i]);
    }
    close(poller);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLinks * kMessagesPerLink);
    state.SetBytesProcessed(int64_t(state.iterations()) * kLinks * kMessagesPerLink * kMessageSize);
}
BENCHMARK(BM_TransportLoopback_Epoll)->MeasureProcessCPUTime();
BENCHMARK_COMPARE("BM_TransportLoopback_Reactor/process_time", "BM_TransportLoopback_Epoll/process_time", "<=1.5");
} // namespace
