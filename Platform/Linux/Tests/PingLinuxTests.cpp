#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>

#include "Platform/Linux/PingLinux.h"
#include "Runtime/LegacyNetwork/Ping.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
const char kSummary[] = "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n\n"
                        "--- 127.0.0.1 ping statistics ---\n"
                        "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n";

// A ping double: a shell script that records its arguments and then does what the test says.
class PingLinuxTest : public LogCaptureTest
{
protected:
    void TearDown() override
    {
        SetPingProgram("/bin/ping");
        SetPingPollInterval(500000);
    }

    void UseScript(const std::string& body)
    {
        const std::string path =
            m_Folder.WriteFile("ping", "#!/bin/sh\necho \"$@\" > '" + m_Folder.PathOf("arguments") + "'\n" + body);
        chmod(path.c_str(), 0700);
        SetPingProgram(path);
    }

    // Runs a ping as the ping thread would and returns its time, keeping a reference to read it.
    int32_t RunPing(const std::string& address)
    {
        Ping* ping = new Ping(address);
        ping->Retain(); // the thread's reference, released by PingImpl
        PingImpl(ping);
        EXPECT_TRUE(ping->GetIsDone());
        const int32_t time = ping->GetTime();
        ping->Release();
        return time;
    }

    static void ExpectNoChildLeft()
    {
        errno = 0;
        EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
        EXPECT_EQ(ECHILD, errno);
    }

    std::string Arguments() const { return TemporaryFolder::ReadFile(m_Folder.PathOf("arguments")); }

    TemporaryFolder m_Folder;
};

TEST_F(PingLinuxTest, TakesTheMinimumFromTheSummaryTruncated)
{
    struct Case
    {
        const char* summary;
        int32_t time;
    } cases[] = {
        {"rtt min/avg/max/mdev = 0.045/0.045/0.045/0.000 ms\n", 0},
        {"rtt min/avg/max/mdev = 12.97/13.5/14.0/0.4 ms\n", 12},
        // The last " = " is the one read.
        {"note = 99\nrtt min/avg/max/mdev = 7.5/8/9/1 ms\n", 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.summary);
        UseScript(std::string("printf '%s' '") + kSummary + c.summary + "'\n");
        m_Log.Clear();
        EXPECT_EQ(c.time, RunPing("127.0.0.1"));
        EXPECT_EQ("-qnc 1 127.0.0.1\n", Arguments());
        EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
        ExpectNoChildLeft();
    }
}

TEST_F(PingLinuxTest, FailureLogsTheOutputAndLeavesNoTime)
{
    UseScript("echo 'ping: unknown host nowhere'\nexit 2\n");
    EXPECT_EQ(-1, RunPing("nowhere"));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_NE(std::string::npos, m_Log.Text().find("ping: unknown host nowhere\n"));
    ExpectNoChildLeft();
}

TEST_F(PingLinuxTest, UnreadableSummaryIsAParseError)
{
    UseScript(std::string("printf '%s' '") + kSummary + "'\n");
    EXPECT_EQ(-1, RunPing("127.0.0.1"));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_NE(std::string::npos, m_Log.Text().find(std::string("Error parsing ping output!\n") + kSummary));
}

TEST_F(PingLinuxTest, MissingProgramReportsWhatFailed)
{
    SetPingProgram(m_Folder.PathOf("no-such-ping"));
    EXPECT_EQ(-1, RunPing("127.0.0.1"));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_NE(std::string::npos, m_Log.Text().find("Error spawning child process '" + m_Folder.PathOf("no-such-ping") +
                                                   "'! (No such file or directory, 2)"));
    ExpectNoChildLeft();
}

TEST_F(PingLinuxTest, PingThatNeverEndsIsKilledAndReaped)
{
    // Twelve looks 250 ms apart instead of half a second: the sleeper outlives them all, and the
    // shell has three seconds to say it started, however loaded the machine is (at 20 ms apart, a
    // shell started beside a sanitizer suite at twice the core count had not printed yet).
    SetPingPollInterval(250000);
    UseScript("echo started\nexec sleep 10\n");
    EXPECT_EQ(-1, RunPing("10.255.255.1"));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_NE(std::string::npos, m_Log.Text().find("started\n"));
    ExpectNoChildLeft();
}

TEST_F(PingLinuxTest, AddressThatPingCouldReadAsAnOptionIsRefused)
{
    UseScript("echo 'rtt min/avg/max/mdev = 1/1/1/0 ms'\n");
    for (const char* address : {"-f", "--help", "", "host name", "a\tb", "x\ny", "a\x7f"})
    {
        SCOPED_TRACE(address);
        m_Log.Clear();
        EXPECT_EQ(-1, RunPing(address));
        EXPECT_EQ(1u, m_Log.Count());
        EXPECT_EQ("", Arguments()); // the program never ran
    }
}
} // namespace
