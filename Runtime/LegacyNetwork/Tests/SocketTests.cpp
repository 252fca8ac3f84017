/*
 * Runs the socket classes and the free address functions against real kernel sockets, mostly on
 * loopback and with ports the system picks. Raw system calls or a RawUdpPeer play the far side,
 * and LogCapture shows which failures write a message and which stay quiet. The signal tests pair
 * ThreadAlarm, which sends one SIGALRM to the thread that built it, with SignalCounter, whose
 * handler raises a global count and posts a global semaphore. Helper threads wait on that
 * semaphore, so they act only after the interruption. Because these globals are shared, only one
 * SignalCounter may live at a time.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Runtime/LegacyNetwork/Socket.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RawUdpPeer.h"

namespace
{
sockaddr_in Loopback4(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

TEST(Socket, DualStackSocketReceivesAnIPv4Datagram)
{
    int family = 0;
    // family reports which kind of socket was made; both are accepted, and the form of the
    // sender's address checked below depends on it.
    const int descriptor = CreateUdpSocket(nullptr, 0, &family);
    ASSERT_GE(descriptor, 0);
    UdpSocket receiver(descriptor);
    ASSERT_TRUE(receiver.IsOpen());
    const uint16_t port = GetSocketPort(descriptor);
    ASSERT_NE(0, port);
    // 65535 is what -1 becomes in a uint16_t, so it is ruled out as well as 0.
    ASSERT_NE(65535, port);

    UdpSocket sender;
    const sockaddr_in to = Loopback4(port);
    const char payload[] = "hello";
    // sizeof counts the terminator, so 6 bytes travel and the receive buffer, which is not
    // cleared, can be compared as a string.
    ASSERT_EQ(int(sizeof payload),
              sender.Send(payload, sizeof payload, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    ASSERT_TRUE(receiver.WaitForAvailableRecvData(5000));
    char buffer[64];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    ASSERT_EQ(int(sizeof payload),
              receiver.Recv(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLength));
    EXPECT_STREQ(payload, buffer);
    // An IPv6 socket sees the IPv4 sender as an IPv4-mapped address.
    if (family == AF_INET6)
        EXPECT_EQ(0u, ConvertAddressToString(reinterpret_cast<sockaddr*>(&from), fromLength).find("::ffff:127.0.0.1:"));
    else
        EXPECT_EQ(AF_INET, family);

    // Nothing more: the wait times out.
    EXPECT_FALSE(receiver.WaitForAvailableRecvData(1));
    // An empty socket answers -1 at once because it does not block, and the error check must come
    // right after, before another call changes errno.
    EXPECT_EQ(-1, receiver.Recv(buffer, sizeof buffer, nullptr, nullptr));
    EXPECT_TRUE(Socket::WouldBlockError());
}

TEST(Socket, AddressesToTextAndBack)
{
    const sockaddr_in http = Loopback4(80);
    EXPECT_EQ("127.0.0.1:80", ConvertAddressToString(reinterpret_cast<const sockaddr*>(&http), sizeof http));

    sockaddr_storage mapped{};
    // 28 is the size of an IPv6 address structure: with AF_INET6 the IPv4 text is turned into its
    // mapped form.
    ASSERT_EQ(28, PrepareUDPAddress("10.0.0.1", 7000, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped, AF_INET6));
    EXPECT_EQ("::ffff:10.0.0.1:7000", ConvertAddressToString(reinterpret_cast<sockaddr*>(&mapped), 28));
    char host[64];
    int port = 0;
    ExtractAddress(reinterpret_cast<sockaddr*>(&mapped), 28, host, sizeof host, &port);
    EXPECT_STREQ("::ffff:10.0.0.1", host);
    EXPECT_EQ(7000, port);

    // The output is filled up to its capacity and no further.
    uint8_t small[8 + 4];
    memset(small, 0xAB, sizeof small);
    // The answer is the full 16 bytes an IPv4 address needs even though only 8 fit, so a caller
    // can compare it with its capacity to see the cut. small[8] is the first byte past that
    // capacity.
    EXPECT_EQ(16, PrepareUDPAddress("10.0.0.2", 1, reinterpret_cast<sockaddr*>(small), 8, AF_INET));
    EXPECT_EQ(0xAB, small[8]);

    // Only numeric addresses are taken: a host name, a null text and a family other than the two
    // internet ones each answer -1.
    EXPECT_EQ(-1, PrepareUDPAddress("localhost", 1, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped, AF_INET));
    EXPECT_EQ(-1, PrepareUDPAddress(nullptr, 1, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped, AF_INET));
    EXPECT_EQ(-1, PrepareUDPAddress("10.0.0.1", 1, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped, AF_UNIX));
}

TEST(Socket, AnAddressOfAnUnknownFamilyHasNoPort)
{
    // Fault: an address of a family the system cannot print left the caller's port as it was.
    sockaddr_storage odd{};
    odd.ss_family = 0x7F;
    char host[64] = "unchanged";
    int port = 1234;
    ExtractAddress(reinterpret_cast<sockaddr*>(&odd), sizeof odd, host, sizeof host, &port);
    EXPECT_EQ(-1, port);
    EXPECT_EQ("xxxx:xx", ConvertAddressToString(reinterpret_cast<sockaddr*>(&odd), sizeof odd));
}

TEST(Socket, BroadcastAddressesStayWithinTheCallersCapacity)
{
    // Fault: the broadcast list was written whole, past a caller's array smaller than the list.
    std::vector<uint32_t> all(64, 0);
    const int count = GetHostBroadcastAddresses(all.data(), int(all.size()));
    ASSERT_GE(count, 0);
    // Strictly ascending neighbours rule out duplicates too. With no broadcast address or just
    // one, the loop does not run.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(all[size_t(i - 1)], all[size_t(i)]) << "ascending, each once";

    // The second element stands as a guard just past the capacity of 1 given below; a write beyond
    // it would change the marker.
    uint32_t guarded[2] = {0, 0xFEEDFACE};
    const int one = GetHostBroadcastAddresses(guarded, 1);
    EXPECT_EQ(count > 0 ? 1 : 0, one);
    EXPECT_EQ(0xFEEDFACEu, guarded[1]);
    if (count > 0)
    {
        EXPECT_EQ(all[0], guarded[0]);
    }
    // With no capacity nothing may be written, though the pointer aims right at the marker.
    EXPECT_EQ(0, GetHostBroadcastAddresses(guarded + 1, 0));
    EXPECT_EQ(0xFEEDFACEu, guarded[1]);
}

TEST(Socket, ConnectToAPortNobodyListensOnFails)
{
    LogCapture log;
    // A port the system just handed out and took back is closed.
    UdpSocket probe;
    ASSERT_TRUE(probe.Open("127.0.0.1", 0));
    const uint16_t port = GetSocketPort(probe.GetDescriptor());
    probe.Close();

    // The fourth argument silences the log: the same refusal writes a message with false and none
    // with true, and answers -1 both times.
    EXPECT_EQ(-1, Socket::Connect("127.0.0.1", port, 2000, false, true));
    EXPECT_NE(std::string::npos, log.Text().find("Socket: connect failed, error: Connection refused(111)"))
        << log.Text();
    log.Clear();
    EXPECT_EQ(-1, Socket::Connect("127.0.0.1", port, 2000, true, true));
    EXPECT_EQ(0u, log.Count());
}

TEST(Socket, OpenRefusesABadAddressAndCheckErrorClearsErrno)
{
    LogCapture log;
    UdpSocket socket(false);
    EXPECT_FALSE(socket.Open("300.1.2.3", 0));
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_NE(std::string::npos, log.Text().find("Wrong ip address {300.1.2.3}")) << log.Text();

    errno = EINVAL;
    // A result that is not negative is a success, and CheckError then sets errno to 0, so an old
    // error cannot be taken for a new one.
    EXPECT_FALSE(Socket::CheckError(3, "unused"));
    EXPECT_EQ(0, errno);
    errno = EINPROGRESS;
    // An error named as the third argument is expected by the caller and does not count as a
    // failure.
    EXPECT_FALSE(Socket::CheckError(-1, "ignored", EINPROGRESS));
    errno = EBADF;
    // A null message still reports the failure through the result but logs nothing, so the one
    // entry counted below is the one from Open.
    EXPECT_TRUE(Socket::CheckError(-1, nullptr));
    EXPECT_EQ(1u, log.Count()) << log.Text();
}
} // namespace

namespace
{
TEST(Socket, UdpSocketAnswersAHandCraftedDatagramFromItsSender)
{
    RawUdpPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    UdpSocket socket(false);
    ASSERT_TRUE(socket.Open("127.0.0.1", 0));
    const uint16_t port = GetSocketPort(socket.GetDescriptor());

    ASSERT_TRUE(peer.SendTo(port, {0, 0, 0xFF}));
    ASSERT_TRUE(socket.WaitForAvailableRecvData(5000));
    uint8_t buffer[16];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    ASSERT_EQ(3, socket.Recv(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLength));
    EXPECT_EQ(0xFF, buffer[2]);
    char host[64];
    int fromPort = 0;
    ExtractAddress(reinterpret_cast<sockaddr*>(&from), fromLength, host, sizeof host, &fromPort);
    EXPECT_STREQ("127.0.0.1", host);
    EXPECT_EQ(peer.Port(), fromPort);

    ASSERT_EQ(2, socket.Send("ok", 2, reinterpret_cast<sockaddr*>(&from), fromLength));
    std::vector<uint8_t> reply;
    ASSERT_TRUE(peer.Receive(&reply, 5000));
    EXPECT_EQ((std::vector<uint8_t>{'o', 'k'}), reply);
}
} // namespace

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Both are touched by the signal handler, hence an atomic and a semaphore: sem_post may be called
// from a handler, whereas locking a mutex or notifying a condition variable there may not.
std::atomic<int> g_SignalCount{0};
sem_t g_SignalSeen;

void CountSignal(int)
{
    g_SignalCount.fetch_add(1);
    sem_post(&g_SignalSeen);
}

// Installs a counting handler for a signal (without SA_RESTART, so blocking calls see EINTR) and
// restores the previous one when it goes.
class SignalCounter
{
public:
    explicit SignalCounter(int signal) : m_Signal(signal)
    {
        // The count and the semaphore are made ready before the handler is installed, since a
        // signal may run it at once.
        g_SignalCount = 0;
        sem_init(&g_SignalSeen, 0, 0);
        struct sigaction action
        {
        };
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(m_Signal, &action, &m_Previous);
    }
    ~SignalCounter()
    {
        // The old handler returns first; the other order would let a late signal post to a
        // destroyed semaphore.
        sigaction(m_Signal, &m_Previous, nullptr);
        sem_destroy(&g_SignalSeen);
    }

private:
    int m_Signal;
    struct sigaction m_Previous;
};

// Interrupts the calling thread once with SIGALRM after the given delay.
class ThreadAlarm
{
public:
    // Must be built on the thread that is to be interrupted, while a SignalCounter for SIGALRM is
    // alive: the default action of that signal ends the process. Destruction deletes the timer, so
    // declaring the alarm after the counter also makes it go first.
    explicit ThreadAlarm(int milliseconds)
    {
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        // The signal goes to this one thread by its kernel id. Sent to the process as a whole, it
        // could land on a helper thread and leave the wait undisturbed.
        event._sigev_un._tid = pid_t(syscall(SYS_gettid));
        m_Armed = timer_create(CLOCK_MONOTONIC, &event, &m_Timer) == 0;
        itimerspec when{};
        // The delay is split into seconds and nanoseconds: 50 gives 0 and 50000000, 1500 gives 1
        // and 500000000. The interval stays zero, so the timer fires once.
        when.it_value.tv_sec = milliseconds / 1000;
        when.it_value.tv_nsec = long(milliseconds % 1000) * 1000000L;
        m_Armed = m_Armed && timer_settime(m_Timer, 0, &when, nullptr) == 0;
    }
    ~ThreadAlarm() { timer_delete(m_Timer); }
    bool Armed() const { return m_Armed; }

private:
    timer_t m_Timer{};
    bool m_Armed = false;
};

long MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

TEST(Socket, ConnectWithoutATimeOutReturnsTheConnectStillInProgress)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = Loopback4(0);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(listener, 4));
    const uint16_t port = GetSocketPort(listener);

    LogCapture log;
    // -1 asks for no waiting: the descriptor can come back before the outcome is known.
    // PollAsyncConnection then answers 0 for a connection made and -1, with the reason in errno,
    // for one that failed.
    const int descriptor = Socket::Connect("127.0.0.1", port, -1, false, true);
    ASSERT_GE(descriptor, 0) << log.Text();
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // Handed back non-blocking, with its outcome for the caller to poll.
    EXPECT_NE(0, fcntl(descriptor, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(0, Socket::PollAsyncConnection(descriptor, 5000));
    const int accepted = accept(listener, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    if (accepted >= 0)
        close(accepted);
    close(descriptor);

    // A refusal seen at once still fails; one only known later is the poll's to report.
    close(listener);
    const int refused = Socket::Connect("127.0.0.1", port, -1, true, true);
    if (refused >= 0)
    {
        EXPECT_EQ(-1, Socket::PollAsyncConnection(refused, 5000));
        EXPECT_EQ(ECONNREFUSED, errno);
        close(refused);
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

TEST(Socket, SendToAClosedPeerRaisesNoSIGPIPE)
{
    // The counter also takes the place of the default action, which would end the test program at
    // the second send below.
    SignalCounter counter(SIGPIPE);
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    // A Unix socket pair fails on the first send after the close. Over TCP the first could still
    // succeed, and only a later one would report EPIPE.
    close(pair[1]);
    Socket socket(pair[0]);
    errno = 0;
    EXPECT_EQ(-1, socket.Send("x", 1, nullptr));
    EXPECT_EQ(EPIPE, errno);
    EXPECT_EQ(0, g_SignalCount.load());

    // The same send without the protection is what the signal comes from.
    ASSERT_TRUE(socket.SetIgnoreSIGPIPE(false));
    EXPECT_EQ(-1, socket.Send("x", 1, nullptr));
    EXPECT_EQ(1, g_SignalCount.load());
}

TEST(Socket, AWaitInterruptedByASignalGoesOnForTheTimeLeft)
{
    SignalCounter counter(SIGALRM);
    UdpSocket socket(false);
    ASSERT_TRUE(socket.Open("127.0.0.1", 0));
    const uint16_t port = GetSocketPort(socket.GetDescriptor());

    // Nothing arrives: the wait lasts its whole time though a signal came in the middle.
    {
        ThreadAlarm alarm(50);
        ASSERT_TRUE(alarm.Armed());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(socket.WaitForAvailableRecvData(400));
        // A wait that ended at the signal would return after about 50 ms. Asking for 350 rather
        // than 400 leaves room for rounding and still tells the two apart.
        EXPECT_GE(MillisecondsSince(start), 350);
        EXPECT_EQ(1, g_SignalCount.load());
    }

    // A datagram sent once the signal was taken still ends the wait.
    g_SignalCount = 0;
    // Takes away the post left by the first alarm; otherwise the sender below would not wait for
    // the second one, and its datagram could arrive before the interruption.
    while (sem_trywait(&g_SignalSeen) == 0)
    {
    }
    RawUdpPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    std::thread sender(
        [&]
        {
            // sem_wait can itself be interrupted and return an error, so it is repeated until a
            // post is really taken.
            while (sem_wait(&g_SignalSeen) != 0)
            {
            }
            peer.SendTo(port, {1, 2, 3});
        });
    {
        ThreadAlarm alarm(50);
        ASSERT_TRUE(alarm.Armed());
        EXPECT_TRUE(socket.WaitForAvailableRecvData(10000));
    }
    sender.join();
    EXPECT_EQ(1, g_SignalCount.load());
}
} // namespace

namespace
{
// A connect waiting for its answer was given up when a signal interrupted the wait.
TEST(Socket, ConnectInterruptedByASignalWaitsOnForTheAnswer)
{
    SignalCounter counter(SIGALRM);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = Loopback4(0);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // One connection fills the queue; the next one's handshake is dropped until it is taken.
    ASSERT_EQ(0, listen(listener, 0));
    const uint16_t port = GetSocketPort(listener);
    const int first = Socket::Connect("127.0.0.1", port, 5000, true, true);
    ASSERT_GE(first, 0);

    std::thread taker(
        [&]
        {
            while (sem_wait(&g_SignalSeen) != 0)
            {
            }
            // This takes the first connection out of the queue, so that a repeated handshake of
            // the second one finds room. It happens only after the signal, so the second connect
            // is interrupted before its answer can come.
            const int accepted = accept(listener, nullptr, nullptr);
            if (accepted >= 0)
                close(accepted);
        });
    int second = -1;
    {
        LogCapture log;
        ThreadAlarm alarm(50);
        ASSERT_TRUE(alarm.Armed());
        second = Socket::Connect("127.0.0.1", port, 8000, false, true);
        EXPECT_GE(second, 0) << log.Text();
    }
    taker.join();
    EXPECT_EQ(1, g_SignalCount.load());
    if (second >= 0)
        close(second);
    close(first);
    close(listener);
}
} // namespace

namespace
{
TEST(Socket, AServerSocketAcceptsAConnectAndRefusesToListenTwice)
{
    LogCapture log;
    ServerSocket server;
    EXPECT_FALSE(server.IsListening());
    ASSERT_TRUE(server.StartListening("127.0.0.1", 0, false));
    EXPECT_TRUE(server.IsListening());
    const int port = server.GetPort();
    ASSERT_GT(port, 0);
    ASSERT_NE(65535, port);

    // Nobody waiting: a non-blocking accept fails without a message.
    EXPECT_EQ(-1, server.Accept());
    EXPECT_EQ(0u, log.Count()) << log.Text();

    const int client = Socket::Connect("127.0.0.1", uint16_t(port), 5000, false, true);
    ASSERT_GE(client, 0) << log.Text();
    ASSERT_TRUE(server.WaitForAvailableRecvData(5000));
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const int accepted = server.Accept(reinterpret_cast<sockaddr*>(&from), &fromLength);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), from.sin_addr.s_addr);
    // Both sides must name the same client port: the one the client is bound to, and the one the
    // server sees as the sender's, which arrives in network order.
    EXPECT_EQ(int(GetSocketPort(client)), int(ntohs(from.sin_port)));

    const char byte = 'x';
    ASSERT_EQ(1, int(write(client, &byte, 1)));
    char got = 0;
    ASSERT_EQ(1, int(read(accepted, &got, 1)));
    EXPECT_EQ('x', got);
    close(accepted);
    close(client);

    EXPECT_FALSE(server.StartListening(uint16_t(0), false));
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ(0u, log.Text().find("already listening\n")) << log.Text();
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
}

TEST(Socket, AServerSocketOnAPortInUseReportsTheBind)
{
    LogCapture log;
    ServerSocket first;
    ASSERT_TRUE(first.StartListening("127.0.0.1", 0, true));
    // Reuse of the address does not let a second listener take a port someone listens on.
    ServerSocket second;
    EXPECT_FALSE(second.StartListening("127.0.0.1", uint16_t(first.GetPort()), true));
    EXPECT_FALSE(second.IsListening());
    EXPECT_EQ(0u, log.Text().find("Socket: bind failed, error: ")) << log.Text();
}

TEST(Socket, AMulticastSocketHearsItsOwnGroup)
{
    LogCapture log;
    MulticastSocket socket;
    // A port the system just handed out and took back.
    uint16_t port = 0;
    {
        UdpSocket probe(false);
        ASSERT_TRUE(probe.Open("127.0.0.1", 0));
        port = GetSocketPort(probe.GetDescriptor());
    }
    ASSERT_TRUE(socket.Initialize("239.255.42.99", port, false));
    // Initialize leaves the socket unbound; the bind happens in Join, which is why the socket is
    // bound even where the membership is then refused.
    EXPECT_FALSE(socket.IsBound());
    if (!socket.Join())
    {
        // Machines without a multicast route refuse the membership; the bind itself must have held.
        EXPECT_TRUE(socket.IsBound());
        EXPECT_EQ(0u, log.Text().find("Socket: unable to join multicast group, error: ")) << log.Text();
        GTEST_SKIP() << "no multicast route: " << log.Text();
    }
    EXPECT_TRUE(socket.IsBound());
    // Looping group traffic back lets the socket receive its own datagram, and the TTL of 1 keeps
    // that datagram from passing a router.
    EXPECT_TRUE(socket.SetLoop(true));
    EXPECT_TRUE(socket.SetTTL(1));
    EXPECT_TRUE(socket.SetBroadcast(true));
    const char payload[] = "group";
    ASSERT_EQ(int(sizeof payload), socket.Send(payload, sizeof payload));
    ASSERT_TRUE(socket.WaitForAvailableRecvData(5000));
    char buffer[32] = {};
    sockaddr_in from{};
    RecvUserData user;
    user.address = reinterpret_cast<sockaddr*>(&from);
    user.addressLength = sizeof from;
    ASSERT_EQ(int(sizeof payload), socket.Recv(buffer, sizeof buffer, &user));
    EXPECT_STREQ(payload, buffer);
    EXPECT_TRUE(socket.Disband());
    // Leaving twice is refused by the system and reported.
    EXPECT_FALSE(socket.Disband());
    EXPECT_EQ(0u, log.Text().find("Socket: unable to disband multicast group, error: ")) << log.Text();
}
} // namespace

#include <sys/resource.h>

#include <condition_variable>
#include <mutex>

namespace
{
TEST(Socket, ABoundSocketNamesItsOwnAddress)
{
    // An ephemeral IPv4 port: the address read back is the one bound, and datagrams reach it.
    UdpSocket socket(false);
    ASSERT_TRUE(socket.Open("127.0.0.1", 0));
    sockaddr_storage address;
    // The call succeeds although 0 is passed in: length is purely an output here, not the capacity
    // that getsockname would expect.
    socklen_t length = 0;
    ASSERT_TRUE(socket.GetLocalAddress(address, length));
    ASSERT_EQ(socklen_t(sizeof(sockaddr_in)), length);
    const sockaddr_in& local = reinterpret_cast<const sockaddr_in&>(address);
    EXPECT_EQ(AF_INET, local.sin_family);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), local.sin_addr.s_addr);
    const uint16_t port = ntohs(local.sin_port);
    ASSERT_NE(0, port);
    EXPECT_EQ(GetSocketPort(socket.GetDescriptor()), port);
    EXPECT_EQ("127.0.0.1:" + std::to_string(port),
              ConvertAddressToString(reinterpret_cast<sockaddr*>(&address), length));
    RawUdpPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(peer.SendTo(port, {7}));
    EXPECT_TRUE(socket.WaitForReadable(10000));

    // The dual-stack socket names itself in its own family.
    int family = 0;
    const int descriptor = CreateUdpSocket(nullptr, 0, &family);
    ASSERT_GE(descriptor, 0);
    UdpSocket dual(descriptor);
    ASSERT_TRUE(dual.GetLocalAddress(address, length));
    EXPECT_EQ(family, address.ss_family);
    // The port sits at the same offset in the IPv4 and IPv6 structures, so this cast reads it in
    // either family.
    EXPECT_EQ(GetSocketPort(descriptor), ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
}

TEST(Socket, AWaitForReadableTimesOutOrWakesOnADatagram)
{
    UdpSocket socket(false);
    ASSERT_TRUE(socket.Open("127.0.0.1", 0));
    const uint16_t port = GetSocketPort(socket.GetDescriptor());

    // Nothing sent: a zero wait answers at once, a short one lasts its time.
    EXPECT_FALSE(socket.WaitForReadable(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(socket.WaitForReadable(60));
    EXPECT_GE(MillisecondsSince(start), 50);

    // A datagram sent while another thread waits (without limit) ends its wait.
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    bool woken = false;
    std::thread waiter(
        [&]
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The flag is set just before the wait, so the datagram may come before or during
                // it. The result is the same, because a queued datagram keeps the socket readable.
                waiting = true;
            }
            changed.notify_all();
            const bool readable = socket.WaitForReadable(-1);
            std::lock_guard<std::mutex> lock(mutex);
            woken = readable;
            changed.notify_all();
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting; }));
    }
    RawUdpPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(peer.SendTo(port, {1, 2, 3}));
    waiter.join();
    EXPECT_TRUE(woken);
    // The wait consumes nothing: the datagram is still there to read.
    uint8_t buffer[8];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    EXPECT_EQ(3, socket.Recv(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLength));
    EXPECT_FALSE(socket.WaitForReadable(0));
}

TEST(Socket, AWaitForReadableServesADescriptorPastTheSelectLimit)
{
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    // An fd_set holds descriptors below FD_SETSIZE, so with the usual 1024 this one is 1124. The
    // soft limit must be above that number, as the highest descriptor allowed is one less than the
    // limit.
    const int high = FD_SETSIZE + 100;
    if (limit.rlim_cur <= rlim_t(high))
        GTEST_SKIP() << "descriptors are limited to " << limit.rlim_cur;
    UdpSocket opened(false);
    ASSERT_TRUE(opened.Open("127.0.0.1", 0));
    const uint16_t port = GetSocketPort(opened.GetDescriptor());
    ASSERT_EQ(-1, fcntl(high, F_GETFD)); // free before we take it
    // Both numbers now refer to the same socket, so a datagram sent to the port of opened is
    // readable through high. dup2 would silently close a descriptor already there, hence the check
    // above.
    ASSERT_EQ(high, dup2(opened.GetDescriptor(), high));
    UdpSocket socket(high);
    RawUdpPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(peer.SendTo(port, {9}));
    EXPECT_TRUE(socket.WaitForReadable(10000));
    // The select-based wait cannot take this descriptor at all.
    EXPECT_FALSE(socket.WaitForAvailableRecvData(0));
    sockaddr_storage address;
    socklen_t length;
    ASSERT_TRUE(socket.GetLocalAddress(address, length));
    EXPECT_EQ(port, ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port));
}

TEST(Socket, ASocketThatIsNotOpenIsRefused)
{
    sockaddr_storage address;
    // 99 is a marker: a refused GetLocalAddress must set the length to 0.
    socklen_t length = 99;
    {
        // Adopting no descriptor is reported as it is made; the calls then refuse quietly.
        LogCapture log;
        UdpSocket none(-1);
        const size_t reported = log.Count();
        EXPECT_NE(std::string::npos, log.Text().find("failed to set blocking mode")) << log.Text();
        // No time limit is given, so a wait that did not refuse the descriptor first could block
        // for ever.
        EXPECT_FALSE(none.WaitForReadable(-1));
        EXPECT_FALSE(none.GetLocalAddress(address, length));
        EXPECT_EQ(0u, length);
        EXPECT_EQ(reported, log.Count()) << log.Text();
    }

    UdpSocket closed(false);
    ASSERT_TRUE(closed.Open("127.0.0.1", 0));
    closed.Close();
    EXPECT_FALSE(closed.WaitForReadable(-1));
    length = 99;
    EXPECT_FALSE(closed.GetLocalAddress(address, length));
    EXPECT_EQ(0u, length);

    // A descriptor closed behind the socket's back: the wait answers at once, and says no.
    const int high = FD_SETSIZE + 200;
    UdpSocket opened(false);
    ASSERT_TRUE(opened.Open("127.0.0.1", 0));
    if (dup2(opened.GetDescriptor(), high) != high)
        GTEST_SKIP() << "no descriptor " << high;
    // stale is not told of the raw close below and keeps the number, so the refusal has to come
    // from what the system answers.
    UdpSocket stale(high);
    ::close(high);
    EXPECT_FALSE(stale.WaitForReadable(10000));
    length = 99;
    EXPECT_FALSE(stale.GetLocalAddress(address, length));
}
} // namespace
