/*
 * Drives broadcast discovery over real loopback sockets at two levels: one NetLibraryManager
 * announcing to hosts of another, and a single Host fed hand-built datagrams from a plain UDP
 * socket. In both, a datagram reaches a listening port, is compared with the credentials set on
 * that host, surfaces as a broadcast event from a pop, and only then do the getters give its
 * sender and payload. Order matters: the tests set credentials before sending, pop before using a
 * getter, and use the getters before the next pop. Waits for events have a deadline, so a missing
 * one fails the test rather than hanging it.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/NetLibraryManager.h"
#include "Runtime/Transport/TransportTime.h"
#include "Tests/Support/LogCapture.h"

namespace SKIV
{
namespace
{
// The packet size stays at its default of 1500 bytes, which the cut-off datagram case further down
// depends on.
SKIVHostTopology Topology()
{
    SKIVConnectionConfig config;
    config.AddChannel(kSKIVReliable);
    return SKIVHostTopology(config, 2);
}

// Only the awake timeout is changed. The maximum packet size keeps its default of 2000, from which
// the payload limits below are worked out.
SKIVGlobalProfile Fast()
{
    SKIVGlobalProfile profile;
    profile.ThreadAwakeTimeout = 1;
    return profile;
}

const uint32_t kLoopback[] = {htonl(INADDR_LOOPBACK)};

// The host's next broadcast event within 10 s (other events are passed over); false without one.
bool NextBroadcast(NetLibraryManager& net, int host, uint32_t within = 10000)
{
    const uint32_t start = GetCurrentTimeStamp();
    // The unsigned difference stays right when the timestamp wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    while (GetCurrentTimeStamp() - start < within)
    {
        int connection = 0, channel = 0, size = 0;
        uint8_t error = 0;
        // No buffer is needed to learn that a broadcast came; its payload is read afterwards with
        // GetBroadcastConnectionMessage. Each pop consumes its event, so a caller that also needs
        // other events cannot use this helper.
        if (net.PopDataFromHost(host, &connection, &channel, nullptr, 0, &size, &error) == kHostBroadcastEvent)
            return true;
        net.WaitForEvent(host, 50);
    }
    return false;
}

TEST(TransportBroadcastDiscovery, ParametersAndPayloadSizesAreCheckedBeforeAnnouncing)
{
    LogCapture log;
    NetLibraryManager net(Fast());
    net.SetBroadcastAddressesForTests(kLoopback, 1);
    const int host = net.AddHost(Topology(), "127.0.0.1", 0, 0, 0);
    // The first host gets index 0, so index 9, used further down, names no host.
    ASSERT_EQ(0, host);
    // One byte more than the largest payload allowed, so the same buffer serves both the refused
    // size 1952 and the accepted 1951.
    const std::vector<uint8_t> payload(1952, 7);
    struct Case
    {
        int port, key, size;
        uint8_t error;
        const char* text;
    };
    const char* parameters = "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, "
                             "version, subversion < 0xFFFFFFFF";
    // Each row breaks one rule and keeps the rest valid, so its error has a single cause. Port
    // 65535 is the first value too high, and key -1 is 0xFFFFFFFF when taken as 32 unsigned bits.
    const Case cases[] = {
        {0, 1, 0, kErrorInvalidOperation, parameters},
        {65535, 1, 0, kErrorInvalidOperation, parameters},
        {47777, -1, 0, kErrorInvalidOperation, parameters},
        // MaxPacketSize 2000 leaves 1951 bytes after the 49-byte header.
        {47777, 1, 1952, kErrorMessageTooLarge, "Broadcast message is too long to be sent"},
        {47777, 1, -1, kErrorMalformedMessage, "Broadcast message size cannot be negative: -1"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        uint8_t error = 0;
        EXPECT_FALSE(net.StartBroadcastDiscovery(host, c.port, c.key, 1, 1, payload.data(), c.size, 1000, &error));
        EXPECT_EQ(c.error, error) << c.port << " " << c.size;
        // Position 0 means the log begins with this text; whatever follows it is not compared.
        EXPECT_EQ(0u, log.Text().find(c.text)) << log.Text();
        // A refused call must leave discovery idle, or the next row would be refused for already
        // running instead of for its own fault.
        EXPECT_FALSE(net.IsBroadcastDiscoveryRunning());
    }
    uint8_t error = 0;
    EXPECT_FALSE(net.StartBroadcastDiscovery(9, 47777, 1, 1, 1, nullptr, 0, 1000, &error));
    EXPECT_EQ(kErrorBadHost, error);
    // The largest payload that fits: 49 + 1951 = 2000 bytes.
    ASSERT_TRUE(net.StartBroadcastDiscovery(host, 47777, 1, 1, 1, payload.data(), 1951, 1000, &error));
    EXPECT_EQ(kErrorNone, error);
    EXPECT_TRUE(net.IsBroadcastDiscoveryRunning());
    log.Clear();
    // The error code is the same as for bad parameters, so the logged line is what tells the two
    // refusals apart.
    EXPECT_FALSE(net.StartBroadcastDiscovery(host, 47777, 1, 1, 1, nullptr, 0, 1000, &error));
    EXPECT_EQ(kErrorInvalidOperation, error);
    EXPECT_EQ(0u, log.Text().find("Broadcast discovery has been already running. Stop discovery first before repeat "
                                  "this call"))
        << log.Text();
}

// A server announces itself; a listener with its key sees the sender and the payload (no more of
// it than the listener's buffer), one with another key prints the credentials line and sees
// nothing; after a stop the server starts again.
TEST(TransportBroadcastDiscovery, ListenersWithTheKeySeeTheServerAndOthersIgnoreIt)
{
    // Fault guarded: a payload longer than the listener's buffer would be copied past its end.
    NetLibraryManager server(Fast());
    server.SetBroadcastAddressesForTests(kLoopback, 1);
    NetLibraryManager listeners(Fast());
    // Port 0 lets the system choose a free port; GetHostPort supplies the real one wherever it is
    // needed.
    const int serverHost = server.AddHost(Topology(), "127.0.0.1", 0, 0, 0);
    const int right = listeners.AddHost(Topology(), "127.0.0.1", 0, 0, 0);
    const int wrong = listeners.AddHost(Topology(), "127.0.0.1", 0, 0, 0);
    ASSERT_GE(serverHost, 0);
    ASSERT_GE(right, 0);
    ASSERT_GE(wrong, 0);
    uint8_t error = 0;
    ASSERT_TRUE(listeners.SetBroadcastCredentials(right, 1234, 2, 3, &error));
    // Only the key differs from the other listener's; version and subversion are equal, so the key
    // alone decides the outcome.
    ASSERT_TRUE(listeners.SetBroadcastCredentials(wrong, 1235, 2, 3, &error));
    const std::string payload = "game at the harbour";
    // Announcements go to a single port, here that of the listener with the right key. The other
    // listener hears nothing until discovery is restarted with its port.
    ASSERT_TRUE(server.StartBroadcastDiscovery(serverHost, listeners.GetHostPort(right), 1234, 2, 3, payload.data(),
                                               int(payload.size()), 20, &error));
    ASSERT_TRUE(NextBroadcast(listeners, right));
    char address[64] = {};
    int port = 0;
    ASSERT_TRUE(listeners.GetBroadcastConnectionInfo(right, address, sizeof address, &port, &error));
    EXPECT_EQ(std::string("127.0.0.1"), address);
    EXPECT_EQ(server.GetHostPort(serverHost), port);
    // The payload is 19 bytes, so the small buffer is one byte short at 18.
    std::vector<char> small(payload.size() - 1), whole(payload.size());
    int received = 0;
    // A buffer that is too small is refused as a whole: the needed size is reported, nothing is
    // written, and the broadcast stays readable, so the second call with 19 bytes succeeds.
    EXPECT_FALSE(listeners.GetBroadcastConnectionMessage(right, small.data(), int(small.size()), &received, &error));
    EXPECT_EQ(kErrorMessageTooLarge, error);
    EXPECT_EQ(int(payload.size()), received);
    EXPECT_EQ(std::vector<char>(small.size(), 0), small);
    EXPECT_TRUE(listeners.GetBroadcastConnectionMessage(right, whole.data(), int(whole.size()), &received, &error));
    EXPECT_EQ(payload, std::string(whole.begin(), whole.end()));

    // Stopped: the reactor's next pass makes it idle, and it starts again on the other port.
    server.StopBroadcastDiscovery();
    const uint32_t start = GetCurrentTimeStamp();
    while (server.IsBroadcastDiscoveryRunning() && GetCurrentTimeStamp() - start < 10000)
        server.WaitForEvent(serverHost, 5);
    // A start while discovery is still running would be refused, so the restart depends on this.
    ASSERT_FALSE(server.IsBroadcastDiscoveryRunning());
    LogCapture log;
    ASSERT_TRUE(
        server.StartBroadcastDiscovery(serverHost, listeners.GetHostPort(wrong), 1234, 2, 3, nullptr, 0, 20, &error));
    const uint32_t waited = GetCurrentTimeStamp();
    while (log.Text().find("incoming broadcast packet has wrong credentials") == std::string::npos &&
           GetCurrentTimeStamp() - waited < 10000)
        listeners.WaitForEvent(wrong, 5);
    EXPECT_NE(std::string::npos, log.Text().find("Warning: incoming broadcast packet has wrong credentials\n"));
    // The window is five times the announcement interval of 20, so further announcements arrive
    // during it and none may become an event.
    EXPECT_FALSE(NextBroadcast(listeners, wrong, 100));
}
// Fault guarded: a broadcast's payload is taken from the datagram only when the whole datagram
// was read (one longer than the host's largest packet lost its end in the receive buffer) and its
// header is complete.
TEST(TransportBroadcastDiscovery, OnlyWholeBroadcastDatagramsWithTheCredentialsAreReported)
{
    // There is no manager here: the test itself calls UpdateReceive and PopData, so each datagram
    // is handled at a known moment.
    Host host(Topology(), "127.0.0.1", 0, GetCurrentTimeStamp());
    ASSERT_TRUE(host.IsOpen());
    host.SetBroadcastCredentials(1234, 2, 3);
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(host.GetPort());
    // Builds a datagram with a 49-byte header. Bytes 3 and 4 hold the sender's port, 0x1234, the
    // key ends at byte 8, and the version and subversion end at bytes 44 and 48, matching the
    // credentials 1234, 2, 3.
    const auto packet = [](size_t payload)
    {
        std::vector<uint8_t> p(kBroadcastHeaderSize + payload, 0x5A);
        // Clears the 0x5A filler from the header, so that the high bytes of the key and versions
        // are zero and only the payload keeps the filler.
        std::fill(p.begin(), p.begin() + kBroadcastHeaderSize, 0);
        p[2] = 9;
        p[3] = 0x12;
        p[4] = 0x34;
        p[7] = 0x04; // key 1234 = 0x000004D2, big-endian
        p[8] = 0xD2;
        p[44] = 2;
        p[48] = 3;
        return p;
    };
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool reported;
    };
    std::vector<uint8_t> shortHeader = packet(0);
    // Leaves 48 bytes: the subversion loses its last byte.
    shortHeader.pop_back();
    const Case cases[] = {
        {packet(5), true},
        {packet(0), true},
        {shortHeader, false},
        // Past the topology's 1500-byte packets: cut off in the receive buffer.
        {packet(1500), false},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(ssize_t(c.bytes.size()),
                  sendto(raw, c.bytes.data(), c.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
        // Waits for the datagram to arrive first; a receive made too early would find nothing and
        // look like a rejection.
        ASSERT_TRUE(host.WaitForData(10000));
        uint16_t budget = 10;
        host.UpdateReceive(GetCurrentTimeStamp(), budget);
        uint16_t slot = 0, received = 0;
        uint8_t channel = 0, error = 0;
        const HostEventKind kind = host.PopData(&slot, &channel, nullptr, 0, &received, &error);
        // A rejected datagram yields no event at all, not an error event.
        EXPECT_EQ(c.reported ? kHostBroadcastEvent : kHostNothing, kind) << c.bytes.size();
        if (!c.reported)
            continue;
        EXPECT_EQ(c.bytes.size() - kBroadcastHeaderSize, received);
        char address[32] = {};
        uint16_t port = 0;
        EXPECT_TRUE(host.GetBroadcastConnectionInfo(address, sizeof address, &port, &error));
        // The port comes from the header, not from the raw socket's own address.
        EXPECT_EQ(0x1234, port);
    }
    close(raw);
}

// The getters read the broadcast the last pop returned, and only until the next pop: without one
// they refuse with error 8 and their line, and never hand out an older broadcast's sender.
TEST(TransportBroadcastDiscovery, TheGettersAnswerOnlyForTheBroadcastJustPopped)
{
    Host host(Topology(), "127.0.0.1", 0, GetCurrentTimeStamp());
    ASSERT_TRUE(host.IsOpen());
    host.SetBroadcastCredentials(1234, 2, 3);
    LogCapture log;
    // Run once before any broadcast and once after it has expired. It clears the log each time, so
    // the lines found belong to this run.
    const auto refused = [&](const char* when)
    {
        SCOPED_TRACE(when);
        log.Clear();
        char address[32] = {};
        char payload[8] = {};
        uint16_t port = 0, received = 0;
        uint8_t error = 0;
        EXPECT_FALSE(host.GetBroadcastConnectionInfo(address, sizeof address, &port, &error));
        EXPECT_EQ(kErrorInvalidOperation, error);
        EXPECT_FALSE(host.GetBroadcastConnectionMessage(payload, sizeof payload, &received, &error));
        EXPECT_EQ(kErrorInvalidOperation, error);
        EXPECT_EQ(0, received);
        // One error from each getter.
        const std::string text = log.Text();
        // Matched letter for letter, so this text and the logged one must change together.
        const std::string line = "No diecovery message received\n";
        const size_t first = text.find(line);
        EXPECT_EQ(0u, first) << text;
        // Searching from one past the first match finds only a second copy of the line.
        EXPECT_NE(std::string::npos, text.find(line, first + 1)) << text;
    };
    refused("before any broadcast");

    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(host.GetPort());
    // The same header layout as in the previous test, with three payload bytes. The port bytes
    // stay zero, since only the sender's address is compared here.
    std::vector<uint8_t> packet(kBroadcastHeaderSize + 3, 0);
    packet[2] = 9;
    packet[7] = 0x04;
    packet[8] = 0xD2;
    packet[44] = 2;
    packet[48] = 3;
    ASSERT_EQ(ssize_t(packet.size()),
              sendto(raw, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    close(raw);
    ASSERT_TRUE(host.WaitForData(10000));
    uint16_t budget = 10;
    host.UpdateReceive(GetCurrentTimeStamp(), budget);
    uint16_t slot = 0, received = 0;
    uint8_t channel = 0, error = 0;
    ASSERT_EQ(kHostBroadcastEvent, host.PopData(&slot, &channel, nullptr, 0, &received, &error));
    char address[32] = {};
    uint16_t port = 0;
    EXPECT_TRUE(host.GetBroadcastConnectionInfo(address, sizeof address, &port, &error));
    EXPECT_EQ(std::string("127.0.0.1"), address);

    // Even a pop that finds nothing ends the time in which the broadcast can be read.
    EXPECT_EQ(kHostNothing, host.PopData(&slot, &channel, nullptr, 0, &received, &error));
    refused("after the next pop");
}
} // namespace
} // namespace SKIV
