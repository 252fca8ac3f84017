// Two headless players of one game on the transport: the server announces itself by broadcast on
// the local network, the client finds it by its key, connects and sends 100 messages on a reliable
// sequenced channel and 100 fragmented ones of 3000 bytes; the test lays the two logs side by side.
//
// A broadcast leaves through the machine's interfaces, so the players run in a network of their
// own: a thread of the test moves into a new network namespace (its children follow it), brings
// its loopback up and makes one tap interface with an address and a broadcast address there. The
// datagrams never leave that namespace. Where no namespace or tap device can be made the test
// skips, saying why.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
constexpr const char* kTapName = "tavlo0";
constexpr const char* kTapAddress = "10.251.0.1";

bool SetAddress(int s, unsigned long request, const char* text)
{
    ifreq r = {};
    strncpy(r.ifr_name, kTapName, IFNAMSIZ - 1);
    sockaddr_in* address = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
    address->sin_family = AF_INET;
    inet_pton(AF_INET, text, &address->sin_addr);
    return ioctl(s, request, &r) == 0;
}

bool BringUp(int s, const char* name)
{
    ifreq r = {};
    strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFFLAGS, &r) != 0)
        return false;
    r.ifr_flags |= IFF_UP | IFF_RUNNING;
    return ioctl(s, SIOCSIFFLAGS, &r) == 0;
}

// On the calling thread: a new network namespace with loopback and a tap interface at kTapAddress
// (/24, broadcast .255). Returns the tap's descriptor (the interface lives while it is open), or -1
// with why in the text.
int MakePrivateNetwork(std::string* why)
{
    if (unshare(CLONE_NEWNET) != 0)
    {
        *why = std::string("no network namespace: ") + strerror(errno);
        return -1;
    }
    const int tap = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tap < 0)
    {
        *why = std::string("no tap device: ") + strerror(errno);
        return -1;
    }
    ifreq r = {};
    strncpy(r.ifr_name, kTapName, IFNAMSIZ - 1);
    r.ifr_flags = IFF_TAP | IFF_NO_PI;
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool made = ioctl(tap, TUNSETIFF, &r) == 0 && s >= 0 && BringUp(s, "lo") &&
                      SetAddress(s, SIOCSIFADDR, kTapAddress) && SetAddress(s, SIOCSIFNETMASK, "255.255.255.0") &&
                      SetAddress(s, SIOCSIFBRDADDR, "10.251.0.255") && BringUp(s, kTapName);
    if (!made)
        *why = std::string("the private network could not be set up: ") + strerror(errno);
    if (s >= 0)
        close(s);
    if (!made)
    {
        close(tap);
        return -1;
    }
    return tap;
}

// The lines of a log that start with the prefix, the prefix cut off, in their order.
std::vector<std::string> LinesAfter(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

std::vector<std::string> OnChannel(const std::vector<std::string>& lines, const char* channel, bool sorted)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.find(channel) == 0)
            kept.push_back(line);
    if (sorted)
        std::sort(kept.begin(), kept.end());
    return kept;
}

class TransportPlayersGame : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        SampleGameOptions options;
        options.linkRuntime = true;
        options.extraAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.extraNamespace = "PlayerScripts";
        options.extraScriptedObjects = {{"Transport", {"TransportPlayersProbe"}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    ProgramResult Play(const std::string& role)
    {
        ProgramOptions run;
        run.environment = {{"HOME", m_Folder.PathOf("home-" + role)},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config-" + role)},
                           {"DISPLAY", ":255"},
                           {"TAVLO_LOG_FILE", ""},
                           {"TRANSPORT_ROLE", role},
                           {"TRANSPORT_BROADCAST_PORT", "47777"}};
        // Each script quits by itself, or gives up after a minute; the limit is for a hung player.
        run.timeoutSeconds = 150;
        return RunProgram(m_Executable, {"-batchmode", "-nographics", "-logfile"}, run);
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(TransportPlayersGame, AClientFindsTheServerByBroadcastAndEveryMessageArrivesWhole)
{
    std::string skipped;
    ProgramResult server, client;
    // Only this thread and the players it starts are in the private network.
    std::thread network(
        [&]
        {
            const int tap = MakePrivateNetwork(&skipped);
            if (tap < 0)
                return;
            std::thread serving([&] { server = Play("server"); });
            client = Play("client");
            serving.join();
            close(tap);
        });
    network.join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    const std::string serverSaid = server.output + server.errors;
    const std::string clientSaid = client.output + client.errors;
    ASSERT_FALSE(server.timedOut) << serverSaid;
    ASSERT_FALSE(client.timedOut) << clientSaid;
    EXPECT_EQ(0, server.exitCode) << serverSaid;
    EXPECT_EQ(0, client.exitCode) << clientSaid;

    EXPECT_NE(std::string::npos, serverSaid.find("Server announcing [True 0]")) << serverSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("Client listening [True 0]")) << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("network simulation allowed only for editor or developer build or "
                                                 "in debug mode only"))
        << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("Simulated connection [0]")) << clientSaid;
    EXPECT_NE(std::string::npos, clientSaid.find(std::string("Found [") + kTapAddress + "] [harbour game]"))
        << clientSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Server connected")) << serverSaid;
    EXPECT_NE(std::string::npos, clientSaid.find("Client heard [all 200]")) << clientSaid;
    EXPECT_NE(std::string::npos, serverSaid.find("Server saw the client leave")) << serverSaid;

    const std::vector<std::string> sent = LinesAfter(clientSaid, "Sent ");
    const std::vector<std::string> arrived = LinesAfter(serverSaid, "Arrived ");
    ASSERT_EQ(200u, sent.size()) << clientSaid;
    // The sequenced channel keeps the order; the fragmented one only brings every message whole.
    EXPECT_EQ(OnChannel(sent, "[channel 0]", false), OnChannel(arrived, "[channel 0]", false));
    EXPECT_EQ(OnChannel(sent, "[channel 1]", true), OnChannel(arrived, "[channel 1]", true));
    EXPECT_EQ(100u, OnChannel(arrived, "[channel 1]", false).size());
}
} // namespace
