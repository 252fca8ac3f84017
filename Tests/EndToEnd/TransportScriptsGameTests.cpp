// Game scripts on the transport in the headless player: scene identifiers, the null-reference
// exceptions of calls before the library starts and on a disposed configuration, and two hosts of
// one library that connect and carry a message, with a script's sizes bounded by its arrays.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Transport/ConnectionConfigInternal.h"
#include "Runtime/Transport/TransportPacket.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RawUdpPeer.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// A UDP port on loopback that was free a moment ago.
int FreeUdpPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

class TransportScriptsGame : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
    }

    // The sample game with one object running the probe class.
    void WriteProbeGame(const char* probe)
    {
        SampleGameOptions options;
        options.linkRuntime = true;
        options.extraAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.extraNamespace = "PlayerScripts";
        options.extraScriptedObjects = {{"Transport", {probe}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(TransportScriptsGame, ScriptsConnectTwoHostsAndTheirSizesAreBoundedByTheirArrays)
{
    // A script's size past its array was read past the array, a negative receive size became a 64 KB
    // buffer, and a call before Init read a null library.
    WriteProbeGame("TransportScriptsProbe");
    if (HasFatalFailure())
        return;
    const int port = FreeUdpPort();
    ASSERT_NE(0, port);
    ProgramOptions run;
    run.environment = {{"HOME", m_Folder.PathOf("home")},
                       {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                       {"DISPLAY", ":255"},
                       {"TAVLO_LOG_FILE", ""},
                       {"TRANSPORT_SERVER_PORT", std::to_string(port)}};
    run.timeoutSeconds = 120;
    const ProgramResult result =
        RunProgram(m_Executable,
                   {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "450"}, run);
    ASSERT_FALSE(result.timedOut) << result.output;
    const std::string said = result.output + result.errors;
    EXPECT_EQ(0, result.exitCode) << said;
    const char* expected[] = {
        "Scene ids [1 2 3]",
        "Scene ids after 10 [11 12]",
        "Before init [False] [NullReferenceException: Before using the library you should call Init() and do not "
        "forget to call Shutdown() afterwards]",
        "Disposed setter [NullReferenceException: GetRef]",
        "Removed [True]",
        "Started [True]",
        // Clamped to the array's five bytes; a negative size is error 5 either way.
        "Send past the array [True 0]",
        "Send negative [False 5]",
        "Receive negative [Nothing 5]",
        "Server got [hello] on channel 0",
        "After shutdown [False]",
    };
    for (const char* line : expected)
        EXPECT_NE(std::string::npos, said.find(line)) << line << "\n" << said;
}

// A script's connection configuration reaches the wire as the checksum both ends compare: read off
// the connect request by a peer that never answers, it is the known value for one channel of
// each of two kinds and the engine's own record's for three.
TEST_F(TransportScriptsGame, AScriptsConfigurationGoesOutAsTheChecksumOfItsChannels)
{
    WriteProbeGame("TransportChecksumProbe");
    if (HasFatalFailure())
        return;
    const auto checksumOf = [](std::initializer_list<uint8_t> types)
    {
        SKIVConnectionConfig config;
        for (uint8_t type : types)
            config.AddChannel(type);
        return SKIV::ConnectionConfig(config).GetCRC();
    };
    const struct
    {
        const char* channels;
        uint32_t checksum;
    } cases[] = {
        {"0", 0xB2679F3Cu},
        {"3", 0x99194583u},
        {"3,0,5", checksumOf({3, 0, 5})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.channels);
        RawUdpPeer peer;
        ASSERT_TRUE(peer.IsOpen());
        ProgramOptions run;
        run.environment = {{"HOME", m_Folder.PathOf("home")},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                           {"DISPLAY", ":255"},
                           {"TAVLO_LOG_FILE", ""},
                           {"TRANSPORT_CHANNELS", c.channels},
                           {"TRANSPORT_PEER_PORT", std::to_string(peer.Port())}};
        run.timeoutSeconds = 120;
        const ProgramResult result =
            RunProgram(m_Executable, {"-batchmode", "-nographics", "-logfile", "-quit-after-frames", "1000000"}, run);
        ASSERT_FALSE(result.timedOut) << result.output;
        const std::string said = result.output + result.errors;
        EXPECT_EQ(0, result.exitCode) << said;
        EXPECT_NE(std::string::npos, said.find("Checksum probe gave up [6]")) << said;
        std::vector<uint8_t> datagram;
        ASSERT_TRUE(peer.Receive(&datagram, 5000)) << "no connect request\n" << said;
        SKIV::ConnectRequest request;
        ASSERT_TRUE(SKIV::ParseConnectRequest(datagram.data(), datagram.size(), &request)) << datagram.size();
        EXPECT_EQ(c.checksum, request.crc) << std::hex << request.crc;
    }
}
} // namespace
