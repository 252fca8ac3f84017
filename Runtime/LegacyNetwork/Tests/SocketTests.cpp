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
    const int descriptor = CreateUdpSocket(nullptr, 0, &family);
    ASSERT_GE(descriptor, 0);
    UdpSocket receiver(descriptor);
    ASSERT_TRUE(receiver.IsOpen());
    const uint16_t port = GetSocketPort(descriptor);
    ASSERT_NE(0, port);
    ASSERT_NE(65535, port);

    UdpSocket sender;
    const sockaddr_in to = Loopback4(port);
    const char payload[] = "hello";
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
    EXPECT_EQ(-1, receiver.Recv(buffer, sizeof buffer, nullptr, nullptr));
    EXPECT_TRUE(Socket::WouldBlockError());
}

TEST(Socket, AddressesToTextAndBack)
{
    const sockaddr_in http = Loopback4(80);
    EXPECT_EQ("127.0.0.1:80", ConvertAddressToString(reinterpret_cast<const sockaddr*>(&http), sizeof http));

    sockaddr_storage mapped{};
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
    EXPECT_EQ(16, PrepareUDPAddress("10.0.0.2", 1, reinterpret_cast<sockaddr*>(small), 8, AF_INET));
    EXPECT_EQ(0xAB, small[8]);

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
    for (int i = 1; i < count; ++i)
        EXPECT_LT(all[size_t(i - 1)], all[size_t(i)]) << "ascending, each once";

    uint32_t guarded[2] = {0, 0xFEEDFACE};
    const int one = GetHostBroadcastAddresses(guarded, 1);
    EXPECT_EQ(count > 0 ? 1 : 0, one);
    EXPECT_EQ(0xFEEDFACEu, guarded[1]);
    if (count > 0)
    {
        EXPECT_EQ(all[0], guarded[0]);
    }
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
    EXPECT_FALSE(Socket::CheckError(3, "unused"));
    EXPECT_EQ(0, errno);
    errno = EINPROGRESS;
    EXPECT_FALSE(Socket::CheckError(-1, "ignored", EINPROGRESS));
    errno = EBADF;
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
