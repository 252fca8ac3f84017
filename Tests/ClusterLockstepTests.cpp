// Players in lockstep: a master and two slaves, each a headless Lumbrel process on one data folder,
// over loopback UDP. A script on every node logs the frame count and a random number each frame;
// the slaves seed their generators apart, so only the master's state reaching them makes the logs
// agree.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <thread>

#include "Kits/VRPN/VRPN.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TestVrpnServer.h"

namespace
{
// A UDP port free at the moment, as the system hands one out: parallel runs do not collide.
int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialization, which makes bind choose a free one; getsockname
    // then reads it back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Closed before returning, so that the master can bind the port itself.
    close(fd);
    return ntohs(address.sin_port);
}

// Picks the per-frame lines out of a node's output, in order, so that whole logs can be compared.
// The probe's other lines, such as its role, lack the frame and value pattern and are skipped.
std::vector<std::string> ProbeLines(const std::string& output)
{
    std::vector<std::string> lines;
    static const std::regex line("ClusterProbe frame [0-9]+ value [^\n]+");
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        lines.push_back(it->str());
    return lines;
}

// Counts occurrences that do not overlap. The part must not be empty, as the search would then
// never advance.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Writes a fresh sample game for each test and runs its nodes as separate processes from that one
// copy. The nodes find each other through m_Master, which SetUp fills with a newly chosen port.
class ClusterLockstep : public RuntimeStartupTest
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
        SampleGameOptions::ScriptedObject probe;
        probe.name = "Cluster Probe";
        probe.classNames = {"ClusterProbe"};
        options.extraScriptedObjects = {probe};
        // The project's axis "Wand": channel 3 of the device Wand on the test's device server.
        options.clusterInputs = {{"Wand", "Wand", m_Server.Address(), 3, 1}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
        m_Master = "127.0.0.1:" + std::to_string(FreeUdpPort());
    }

    // One process of the cluster: its role arguments go in before Run, and its result may be read
    // once Run has returned.
    struct Node
    {
        std::vector<std::string> cluster;
        int frames = 40;
        // Left empty, the node runs until its frame count is reached.
        std::string killWhenOutputHas;
        ProgramResult result;
    };

    // Runs every node at once and waits for all of them to end; whileRunning runs on this thread
    // meanwhile.
    void Run(std::vector<Node>& nodes, const std::function<void()>& whileRunning = {})
    {
        std::vector<std::thread> runs;
        // Each thread takes its index by value and writes to its own element, so no lock is
        // needed. The vector must not be resized while the threads run.
        for (size_t i = 0; i < nodes.size(); ++i)
            runs.emplace_back(
                [this, &nodes, i]
                {
                    Node& node = nodes[i];
                    ProgramOptions options;
                    // A home folder per node keeps the processes from sharing files they store
                    // there.
                    const std::string home = m_Folder.PathOf("home" + std::to_string(i));
                    options.environment = {{"HOME", home},
                                           {"XDG_CONFIG_HOME", home + "/config"},
                                           {"DISPLAY", ":255"},
                                           {"TAVLO_LOG_FILE", ""}};
                    // Well above the longest waits in these tests, 20 seconds between nodes and 60
                    // for the device client, so those run out first.
                    options.timeoutSeconds = 150;
                    if (!node.killWhenOutputHas.empty())
                    {
                        options.signalWhenOutputHas = node.killWhenOutputHas;
                        // Signal 9 cannot be caught, so the node ends without a word to the
                        // others, who have to notice its silence.
                        options.signalNumber = 9;
                    }
                    std::vector<std::string> arguments = {"-batchmode",
                                                          "-nographics",
                                                          "-logfile",
                                                          "-frame-step",
                                                          "0.02",
                                                          "-quit-after-frames",
                                                          std::to_string(node.frames)};
                    arguments.insert(arguments.end(), node.cluster.begin(), node.cluster.end());
                    node.result = RunProgram(m_Executable, arguments, options);
                });
        // Runs after the threads are started and before they are joined, so it must return for Run
        // to end. An empty function is skipped, since calling it would throw.
        if (whileRunning)
            whileRunning();
        for (std::thread& run : runs)
            run.join();
    }

    TestVrpnServer m_Server;
    TemporaryFolder m_Folder;
    std::string m_Executable;
    std::string m_Master;
};

TEST_F(ClusterLockstep, EveryNodeDrawsTheMastersNumbersFrameByFrame)
{
    std::vector<Node> nodes(3);
    // The server's number is how many slaves it expects, the client's is its own node number. The
    // last argument is the wait in milliseconds, long here so that a slow start drops nobody. The
    // slaves write their port as 0 and as *, and both forms have to work.
    nodes[0].cluster = {"-server", "2", m_Master, "-", "20000"};
    nodes[1].cluster = {"-client", "1", m_Master, "127.0.0.1:0", "20000"};
    nodes[2].cluster = {"-client", "2", m_Master, "127.0.0.1:*", "20000"};
    Run(nodes);
    for (const Node& node : nodes)
    {
        // A node that ran out of time has no complete log, so comparing it further would be
        // pointless.
        ASSERT_FALSE(node.result.timedOut) << node.result.output;
        EXPECT_EQ(0, node.result.exitCode) << node.result.output << node.result.errors;
        EXPECT_NE(std::string::npos, node.result.output.find("Cluster Renderer Log : ARG list\n"))
            << node.result.output;
    }
    const std::string& master = nodes[0].result.output;
    EXPECT_NE(std::string::npos, master.find("ClusterProbe role master True node -1 disconnected False")) << master;
    EXPECT_NE(std::string::npos,
              nodes[1].result.output.find("ClusterProbe role master False node 1 disconnected False"))
        << nodes[1].result.output;
    EXPECT_NE(std::string::npos,
              nodes[2].result.output.find("ClusterProbe role master False node 2 disconnected False"))
        << nodes[2].result.output;

    const std::vector<std::string> expected = ProbeLines(master);
    // Two empty logs would also be equal, so most of the 40 frames must be there before the
    // comparison means anything.
    ASSERT_GE(expected.size(), 30u) << master;
    // A generator stuck on one number would make the nodes agree without any exchange. The
    // comparison starts at the value, as the frame numbers differ anyway.
    EXPECT_NE(expected.front().substr(expected.front().find(" value ")),
              expected.back().substr(expected.back().find(" value ")));
    // The custom input the master set in frame 4 is what every node reads in frame 5.
    EXPECT_NE(std::string::npos, master.find("ClusterProbe frame 1 value ")) << master;
    EXPECT_TRUE(std::regex_search(master, std::regex("ClusterProbe frame 5 value [0-9.E-]+ axis 4 wand "))) << master;
    for (size_t i = 1; i < nodes.size(); ++i)
    {
        const std::string& slave = nodes[i].result.output;
        // Comparing whole lists also catches a missing, extra or reordered frame.
        EXPECT_EQ(expected, ProbeLines(slave)) << slave;
        // Agreement has to come from a connection that held throughout, not from a node that went
        // on alone.
        EXPECT_EQ(std::string::npos, slave.find("timed out")) << slave;
    }
    EXPECT_EQ(std::string::npos, master.find("timed out")) << master;
}

TEST_F(ClusterLockstep, AKilledSlaveIsDroppedAndAKilledMasterFreesItsSlave)
{
    // The master waits 500 ms for the killed slave's answer, drops it and goes on with the other.
    {
        std::vector<Node> nodes(3);
        // Only the master gets the short wait. The slaves keep 20 seconds, so the surviving one
        // outlasts the master's pause over the killed one.
        nodes[0].cluster = {"-server", "2", m_Master, "-", "500"};
        nodes[1].cluster = {"-client", "1", m_Master, "127.0.0.1:0", "20000"};
        // The trailing space keeps the text from matching frame 100 and the like. Frame 10 of 40
        // leaves enough frames to show the cluster going on.
        nodes[1].killWhenOutputHas = "ClusterProbe frame 10 ";
        nodes[2].cluster = {"-client", "2", m_Master, "127.0.0.1:0", "20000"};
        Run(nodes);
        const std::string& master = nodes[0].result.output;
        EXPECT_EQ(0, nodes[0].result.exitCode) << master << nodes[0].result.errors;
        // 128 plus signal 9: the slave was killed and did not finish early by itself.
        EXPECT_EQ(137, nodes[1].result.exitCode);
        // Exactly one such message: a dropped slave must not be waited for again in later frames.
        EXPECT_EQ(1u, Count(master, "Server timed out waiting for client's acknowledgement. Waited : ")) << master;
        EXPECT_NE(std::string::npos, master.find("milliseconds and left : 1 clients")) << master;
        // The remaining slave must match across the drop as well, without a lost or repeated
        // frame.
        EXPECT_EQ(ProbeLines(master), ProbeLines(nodes[2].result.output)) << nodes[2].result.output;
    }
    // The slave waits 500 ms for its killed master's state, says so once and runs on its own.
    m_Master = "127.0.0.1:" + std::to_string(FreeUdpPort());
    std::vector<Node> nodes(2);
    nodes[0].cluster = {"-server", "1", m_Master};
    nodes[0].killWhenOutputHas = "ClusterProbe frame 10 ";
    // Now the slave has the short wait, as it is the one left waiting.
    nodes[1].cluster = {"-client", "1", m_Master, "127.0.0.1:0", "500"};
    Run(nodes);
    const std::string& slave = nodes[1].result.output;
    EXPECT_EQ(137, nodes[0].result.exitCode);
    EXPECT_EQ(0, nodes[1].result.exitCode) << slave << nodes[1].result.errors;
    EXPECT_EQ(1u, Count(slave, "Client timed out waiting for server's data. Waited : ")) << slave;
    EXPECT_NE(std::string::npos, slave.find("ClusterProbe on its own at frame ")) << slave;
    // The slave logs all 40 frames, with its master and without. The values are not compared,
    // because the master's log breaks off.
    EXPECT_EQ(40u, ProbeLines(slave).size()) << slave;
}

TEST_F(ClusterLockstep, TheProjectsDeviceAxisReadOnTheMasterIsWhatEveryNodeReads)
{
    std::vector<Node> nodes(2);
    nodes[0].cluster = {"-server", "1", m_Master, "-", "20000"};
    nodes[0].frames = 60;
    nodes[1].cluster = {"-client", "1", m_Master, "127.0.0.1:0", "20000"};
    nodes[1].frames = 60;
    size_t connected = 0;
    Run(nodes,
        [&]
        {
            // Once the master's remote has connected: one report of 40 channels, channel 3 at 0.75.
            connected = m_Server.WaitForClient(60000);
            std::vector<double> channels(40);
            for (size_t i = 0; i < channels.size(); ++i)
                channels[i] = double(i) + 0.5;
            channels[3] = 0.75;
            m_Server.Send(vrpn_MakeAnalogReport("Wand", channels));
        });
    // Checked after Run because a failed assertion inside the lambda would leave just the lambda.
    ASSERT_EQ(1u, connected);
    const std::string& master = nodes[0].result.output;
    const std::string& slave = nodes[1].result.output;
    ASSERT_EQ(0, nodes[0].result.exitCode) << master << nodes[0].result.errors;
    ASSERT_EQ(0, nodes[1].result.exitCode) << slave << nodes[1].result.errors;
    // Only the master reads devices: the slave never connected.
    EXPECT_EQ(1u, m_Server.AcceptPending());
    EXPECT_NE(std::string::npos, master.find("ClusterProbe wand connected at frame ")) << master;
    EXPECT_EQ(std::string::npos, slave.find("ClusterProbe wand connected")) << slave;
    // The axis reads 0 before the report and 0.75 after it, alike on both nodes frame by frame.
    const std::vector<std::string> lines = ProbeLines(master);
    // One line per frame; this has to stop the test on failure, as front and back below need a
    // list that is not empty.
    ASSERT_EQ(60u, lines.size()) << master;
    EXPECT_TRUE(std::regex_search(lines.front(), std::regex(" wand 0$"))) << lines.front();
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex(" wand 0.75$"))) << lines.back();
    // The slave has no device connection of its own, so equal lines show that the axis value came
    // from the master.
    EXPECT_EQ(lines, ProbeLines(slave)) << slave;
}
} // namespace
