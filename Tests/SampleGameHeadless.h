#pragma once
// The fixture of the sample game's headless tests: the player placed beside a written data folder,
// run without a window, and the helpers its tests share.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <zlib.h>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/HumanoidMirror.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TrackerModuleWriter.h"

class SampleGameHeadless : public RuntimeStartupTest
{
protected:
    // Plays the real-time GI data game with a flat ambient of that grey and checks its lit texels.
    void CheckRealtimeGIDataGameTexels(float ambient, bool emissiveLamp = false);
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The player beside its data folder, "Game_Data", as a game ships them.
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        WriteGame({});
    }

    // The sample game with these objects beside its own, each with scripts of the player tests'
    // script assembly (written over the game that SetUp wrote).
    void WriteGame(const std::vector<SampleGameOptions::ScriptedObject>& objects, bool crate = false,
                   int fallingBoxes = 0)
    {
        SampleGameOptions options;
        options.linkRuntime = true;
        options.crate = crate;
        options.fallingBoxes = fallingBoxes;
        if (!objects.empty())
        {
            options.extraAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
            options.extraNamespace = "PlayerScripts";
            options.extraScriptedObjects = objects;
        }
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    ProgramResult Run(const std::vector<std::string>& extra, const std::map<std::string, std::string>& environment = {})
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Folder.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                               {"DISPLAY", ":255"},
                               {"TAVLO_LOG_FILE", ""}};
        options.environment.insert(environment.begin(), environment.end());
        options.timeoutSeconds = 120;
        std::vector<std::string> arguments = {"-batchmode", "-nographics", "-logfile"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunProgram(m_Executable, arguments, options);
    }

    // The web game with the script class, run against the server: "/greeting" answers with the
    // status, a header "X-Probe: yes" and a text, "/form" with "saved", "/big" with 200,000 bytes.
    ProgramResult RunWebGame(LoopbackHttpServer& server, const char* scriptClass, const char* greetingStatus,
                             const char* song = "/long.ogg")
    {
        LoopbackHttpServer::Response greeting;
        greeting.status = greetingStatus;
        greeting.headers = "X-Probe: yes\r\n";
        greeting.body = "hello from the loopback";
        server.SetResponse("/greeting", greeting);
        LoopbackHttpServer::Response saved;
        saved.body = "saved";
        server.SetResponse("/form", saved);
        LoopbackHttpServer::Response big;
        big.body.assign(200000, 'b');
        server.SetResponse("/big", big);
        std::string error;
        EXPECT_TRUE(WriteWebGame(m_Folder.PathOf("Game_Data"), &error, scriptClass)) << error;
        return Run({"-frame-step", "0.02", "-quit-after-frames", "3000"},
                   {{"WEB_PROBE_URL", server.Url("/greeting")}, {"WEB_PROBE_SONG", song}});
    }

    // RunWebGame, which must end by its script's quit with each of the lines in its output; the output.
    std::string RunWebGameFor(LoopbackHttpServer& server, const char* scriptClass, const char* greetingStatus,
                              std::initializer_list<const char*> lines)
    {
        const ProgramResult result = RunWebGame(server, scriptClass, greetingStatus);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        for (const char* line : lines)
            EXPECT_NE(std::string::npos, result.output.find(line)) << line << result.output;
        return result.output;
    }

    // The web game whose script takes the clip of the module served as "/song.xm".
    ProgramResult RunWebTrackerGame(const std::vector<uint8_t>& module)
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Response song;
        song.body.assign(module.begin(), module.end());
        server.SetResponse("/song.xm", song);
        return RunWebGame(server, "WebTrackerClipProbe", "200 OK");
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

// The tone's largest amplitude over the played file's windows of 0.1 s.
inline double LoudestTone(const std::vector<float>& file, float frequency)
{
    const size_t window = 4800;
    double loudest = 0;
    for (size_t from = 0; 2 * (from + window) <= file.size(); from += window)
        loudest = std::max(loudest, StereoToneAmplitude(file, from, window, frequency));
    return loudest;
}

inline size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

inline std::string SampleGameFixed(double value)
{
    char text[64];
    snprintf(text, sizeof(text), "%.3f", value);
    return text;
}
