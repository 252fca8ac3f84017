/*
 * Exercises address splitting and the exchange between a master socket and its slaves over real
 * loopback sockets. The fixture's Connect brings all sockets through subscription and start; after
 * that a test plays each frame by hand: the master publishes, slaves listen and acknowledge, and
 * the master waits for the answers. The time limits are in milliseconds: long ones where an answer
 * is due, short ones where the wait is meant to run out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/ClusterRenderer/ClusterSocket.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(SplitIPAndPort, TakesTheIPAfterTheLastSlashAndRefusesWhatIsNoAddress)
{
    struct Case
    {
        const char* address;
        bool splits;
        const char* ip;
        int port;
        const char* error;
    };
    // The refused rows probe the limits: "1234567890.123456" has 17 characters and cannot fit a
    // 16-byte buffer, the port 123456 has six digits, and "8o" ends in a letter. A "*" or an empty
    // port reads as 0.
    const Case cases[] = {
        {"*:7000", true, "*", 7000, ""},
        {"10.0.0.2:*", true, "10.0.0.2", 0, ""},
        {"x/10.0.0.1:80", true, "10.0.0.1", 80, ""},
        {"udp://a/b/127.0.0.1:9", true, "127.0.0.1", 9, ""},
        {":", true, "", 0, ""},
        {"host.example:80", false, "", 0, "Invalid IP or Port"},
        {"10.0.0.1:8o", false, "", 0, "Invalid IP or Port"},
        {"10.0.0.1", false, "", 0, "Invalid IP format"},
        {"1234567890.123456:80", false, "", 0, "Invalid IP or Port"},
        {"10.0.0.1:123456", false, "", 0, "Invalid IP or Port"},
        {"10.0.0.1:80/x", false, "", 0, "Invalid IP or Port"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        char ip[16] = "unchanged";
        int port = -5;
        EXPECT_EQ(c.splits, SplitIPAndPort(c.address, ip, port)) << c.address;
        if (c.splits)
        {
            EXPECT_STREQ(c.ip, ip) << c.address;
            EXPECT_EQ(c.port, port) << c.address;
            EXPECT_EQ(0u, log.Count()) << log.Text();
        }
        else
            EXPECT_EQ(0u, log.Text().find(c.error)) << c.address << ": " << log.Text();
    }
}

// A master and its slaves in this process, on loopback ports the system chose.
class ClusterSockets : public LogCaptureTest
{
protected:
    void Connect(int slaves)
    {
        m_Master = std::make_unique<MasterSocket>("127.0.0.1:0", uint16_t(slaves), 3500, 3000);
        ASSERT_TRUE(m_Master->IsOpen());
        // The master was opened on port 0, so the port to connect to is known only after it is
        // open.
        const std::string address = "127.0.0.1:" + std::to_string(m_Master->GetListenPort());
        for (int i = 0; i < slaves; ++i)
            m_Slaves.push_back(std::make_unique<SlaveSocket>(address.c_str(), "*:*", 3500, 3000));
        // The master's side of the handshake runs on a thread of its own while this thread plays
        // the slaves.
        std::thread master(
            [&]
            {
                m_Master->WaitForSubscription(slaves);
                m_Master->PublishStart();
            });
        // Every slave subscribes before the first one listens for the start, because the master
        // publishes it only after waiting for all of them. The checks in these loops are EXPECT,
        // not ASSERT: an early return would destroy a thread that is still joinable, which ends
        // the program.
        for (auto& slave : m_Slaves)
            EXPECT_TRUE(slave->Subscribe());
        for (auto& slave : m_Slaves)
            EXPECT_TRUE(slave->ListenToStart());
        // Joined before the subscriber list is read, so that the two threads do not use the master
        // at once.
        master.join();
        ASSERT_EQ(size_t(slaves), m_Master->GetSubscribers().size());
    }
    dynamic_array<uint8_t> Message(size_t size)
    {
        dynamic_array<uint8_t> message;
        // Neighbouring bytes differ (0x5A, 0x5B, 0x58 and so on), so a shifted or partly copied
        // message does not compare equal. The pattern repeats every 256 bytes.
        for (size_t i = 0; i < size; ++i)
            message.push_back(uint8_t(i ^ 0x5A));
        return message;
    }

    std::unique_ptr<MasterSocket> m_Master;
    std::vector<std::unique_ptr<SlaveSocket>> m_Slaves;
};

TEST_F(ClusterSockets, TheReceiveBufferGrowsToATenthMoreThanTheMessageAndStaysCapped)
{
    Connect(1);
    SlaveSocket& slave = *m_Slaves[0];
    EXPECT_EQ(64u, slave.GetReceiveSize());
    const dynamic_array<uint8_t> state = Message(200);
    // 200 bytes do not fit the initial 64, so this Listen has to enlarge the buffer: 200 + 20 =
    // 220.
    m_Master->Publish(state);
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(slave.Listen(buffer, 10000));
    EXPECT_EQ(220u, slave.GetReceiveSize());
    EXPECT_EQ(220u, buffer.size());
    // The buffer comes back at the receive size, not the message size, so only the first 200 bytes
    // are compared.
    EXPECT_TRUE(std::equal(state.begin(), state.end(), buffer.begin()));
    slave.SendAck();
    m_Master->WaitForAck(10000);
    EXPECT_EQ(1u, m_Master->GetSubscribers().size());

    // Past 59,577 bytes a tenth more no longer fits the transport's 16-bit buffer size.
    const dynamic_array<uint8_t> large = Message(65000);
    m_Master->Publish(large);
    ASSERT_TRUE(slave.Listen(buffer, 10000));
    // 65000 + 6500 would be 71500, so the size stops at 65535, which still holds the message.
    EXPECT_EQ(65535u, slave.GetReceiveSize());
    EXPECT_TRUE(std::equal(large.begin(), large.end(), buffer.begin()));
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(ClusterSockets, SilentSlavesAreDroppedAndALateAckOfADroppedOneCountsNot)
{
    Connect(3);
    SlaveSocket& a = *m_Slaves[0];
    SlaveSocket& b = *m_Slaves[1];
    SlaveSocket& c = *m_Slaves[2];
    dynamic_array<uint8_t> buffer;
    const dynamic_array<uint8_t> state = Message(10);

    // Every slave answers: the wait ends without a time-out.
    m_Master->Publish(state);
    for (auto& slave : m_Slaves)
    {
        ASSERT_TRUE(slave->Listen(buffer, 10000));
        slave->SendAck();
    }
    m_Master->WaitForAck(10000);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();

    // a does not answer in time: it is dropped and reported among those left out.
    m_Master->Publish(state);
    // a reads this message as well, although it will not answer; left unread, it could satisfy the
    // Listen further down that has to fail.
    for (auto& slave : m_Slaves)
        ASSERT_TRUE(slave->Listen(buffer, 10000));
    b.SendAck();
    c.SendAck();
    m_Master->WaitForAck(200);
    EXPECT_NE(std::string::npos, m_Log.Text().find("milliseconds and left : 2 clients")) << m_Log.Text();
    EXPECT_EQ(2u, m_Master->GetSubscribers().size());

    // a's late answer, and c leaving, do not stand for b's answer: the wait runs out with none left.
    m_Log.Clear();
    m_Master->Publish(state);
    ASSERT_TRUE(b.Listen(buffer, 10000));
    ASSERT_TRUE(c.Listen(buffer, 10000));
    // a is no longer a subscriber, so nothing of this frame reaches it and the short wait runs
    // out.
    EXPECT_FALSE(a.Listen(buffer, 50));
    a.SendAck();
    // With a gone, b stands at index 0 and c at 1. The identifier is read before c leaves, since
    // the list is empty by the end.
    const int leaving = m_Master->GetSubscribers()[1];
    c.Unsubscribe();
    // Only b still owes an answer. If a's acknowledgement or c's departure were counted in its
    // place, the wait would end early without the time-out message.
    m_Master->WaitForAck(300);
    const std::string text = m_Log.Text();
    EXPECT_NE(std::string::npos,
              text.find("Server gets a disconnection signal from client " + std::to_string(leaving) + "."))
        << text;
    EXPECT_NE(std::string::npos, text.find("Server timed out waiting for client's acknowledgement. Waited : ")) << text;
    EXPECT_NE(std::string::npos, text.find("milliseconds and left : 0 clients")) << text;
    EXPECT_TRUE(m_Master->GetSubscribers().empty());
}

TEST_F(ClusterSockets, ASlaveThatCannotReachItsMasterSaysSoAndDoesNotWait)
{
    // Must outlive the table below, which keeps only a pointer to its characters.
    const std::string longAddress(128, '1');
    const char* cases[][2] = {
        {"127.0.0.1", "Invalid IP format"},
        {longAddress.c_str(), "Invalid IP or Port"},
    };
    for (const auto& c : cases)
    {
        m_Log.Clear();
        SlaveSocket slave(c[0], "127.0.0.1:0", 3500, 3000);
        EXPECT_FALSE(slave.CanReachMaster());
        EXPECT_FALSE(slave.Subscribe());
        EXPECT_EQ(0u, m_Log.Text().find(c[1])) << m_Log.Text();
    }
    m_Log.Clear();
    // Here the master's address is well formed and the slave's own listen address is the bad one.
    SlaveSocket noHost("127.0.0.1:9", "nowhere:1", 3500, 3000);
    EXPECT_FALSE(noHost.CanReachMaster());
    EXPECT_NE(std::string::npos, m_Log.Text().find("Slave : Failed to open socket.")) << m_Log.Text();
    m_Log.Clear();
    // The port has an acceptable number of digits but lies above 65535, the largest port there is.
    MasterSocket master("*:99999", 1, 3500, 3000);
    EXPECT_FALSE(master.IsOpen());
    EXPECT_NE(std::string::npos, m_Log.Text().find("Master : Failed to open socket.")) << m_Log.Text();
}

TEST_F(ClusterSockets, ATimedOutListenSaysHowLongItWaited)
{
    Connect(1);
    dynamic_array<uint8_t> buffer;
    EXPECT_FALSE(m_Slaves[0]->Listen(buffer, 30));
    const std::string text = m_Log.Text();
    // The measured time varies from run to run, so only the text around it is compared.
    EXPECT_EQ(0u, text.find("Client timed out waiting for server's data. Waited : ")) << text;
    EXPECT_NE(std::string::npos, text.find(" milliseconds.")) << text;
}
} // namespace
