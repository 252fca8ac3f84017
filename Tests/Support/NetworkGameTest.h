#pragma once
// Games of several headless Lumbrel players on this machine talking over loopback UDP: a fixture
// that places the player beside a game folder its writer makes, runs it in a role (and with any
// other settings) the game's script reads from its environment, and retries a client while the
// server does not listen yet.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

// A UDP port nothing listens on at the moment of asking (0 when none can be had).
inline uint16_t UnusedLoopbackUdpPort()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

class NetworkGameTest : public RuntimeStartupTest
{
protected:
    using GameWriter = std::function<bool(const std::string& folder, std::string* error)>;
    // The game's script reads its role from <prefix>_ROLE and the server's port from <prefix>_PORT.
    NetworkGameTest(std::string prefix, GameWriter writer) : m_Prefix(std::move(prefix)), m_Writer(std::move(writer)) {}
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        std::string error;
        ASSERT_TRUE(m_Writer(m_Folder.PathOf("Game_Data"), &error)) << error;
    }
    ProgramResult Play(const std::string& role, uint16_t port)
    {
        return PlayWith(role, {{"PORT", std::to_string(port)}});
    }
    // The player in the role, and <prefix>_<name> set to each of the settings' values.
    ProgramResult PlayWith(const std::string& role, const std::map<std::string, std::string>& settings)
    {
        ProgramOptions run;
        run.environment = {{"HOME", m_Folder.PathOf("home-" + role)},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config-" + role)},
                           {"DISPLAY", ":255"},
                           {"TAVLO_LOG_FILE", ""},
                           {m_Prefix + "_ROLE", role}};
        for (const auto& [name, value] : settings)
            run.environment[m_Prefix + "_" + name] = value;
        run.timeoutSeconds = 120;
        // Each side quits by itself once it is done; the time limit ends a session that never began.
        return RunProgram(m_Executable, {"-batchmode", "-nographics", "-logfile"}, run);
    }
    // A client, tried again while the server does not listen yet (a refused attempt ends its run).
    ProgramResult Join(const std::string& role, uint16_t port)
    {
        ProgramResult client;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            client = Play(role, port);
            if ((client.output + client.errors).find("OnFailedToConnect") == std::string::npos)
                break;
        }
        return client;
    }

    // The sample game with one more object, named object, running the probe class of the player
    // scripts' fixture assembly.
    static GameWriter ProbeGame(const std::string& object, const std::string& probe)
    {
        return [object, probe](const std::string& folder, std::string* error)
        {
            SampleGameOptions options;
            options.linkRuntime = true;
            options.extraAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
            options.extraNamespace = "PlayerScripts";
            options.extraScriptedObjects = {{object, {probe}}};
            return WriteSampleGame(folder, options, error);
        };
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;

private:
    std::string m_Prefix;
    GameWriter m_Writer;
};
