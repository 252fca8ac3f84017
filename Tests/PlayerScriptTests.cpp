// Game scripts in the real player, headless: what a game maker's own scripts and data folders meet.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class PlayerScripts : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        if (link(LUMBREL_PATH, m_Executable.c_str()) != 0)
        {
            std::ifstream in(LUMBREL_PATH, std::ios::binary);
            std::ofstream out(m_Executable, std::ios::binary);
            out << in.rdbuf();
        }
        chmod(m_Executable.c_str(), 0755);
    }

    // The sample game with these objects beside its own, each with scripts of the fixture assembly.
    void WriteGame(const std::vector<SampleGameOptions::ScriptedObject>& objects)
    {
        SampleGameOptions options;
        options.linkRuntime = true;
        options.extraAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.extraNamespace = "PlayerScripts";
        options.extraScriptedObjects = objects;
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    ProgramResult Run(int frames = 3)
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Folder.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                               {"DISPLAY", ":255"},
                               {"TAVLO_LOG_FILE", ""}};
        options.timeoutSeconds = 120;
        return RunProgram(m_Executable,
                          {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames",
                           std::to_string(frames)},
                          options);
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace

namespace
{
// A string or a game object sent to a method taking an int or a float was unboxed as a number
// before its kind was looked at: the runtime's own assertion ended the player.
TEST_F(PlayerScripts, ArgumentsThatFitNoNumberParameterAreLoggedAndTheGameGoesOn)
{
    WriteGame({{"Messages", {"MessageReceiver", "MessageSender"}}});
    const ProgramResult result = Run();
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    // The pairs that fit are converted.
    EXPECT_NE(std::string::npos, log.find("TakesInt got 2\n")) << log;
    EXPECT_NE(std::string::npos, log.find("TakesFloat got hundredths 300\n")) << log;
    EXPECT_NE(std::string::npos, log.find("MessageSender went on after every call\n")) << log;
    // The four that do not go by name through reflection, which finds no method to take them.
    EXPECT_EQ(2u, Count(log, "MissingMethodException: Method 'PlayerScripts.MessageReceiver.TakesInt' not found.\n"))
        << log;
    EXPECT_EQ(2u, Count(log, "MissingMethodException: Method 'PlayerScripts.MessageReceiver.TakesFloat' not found.\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "TakesInt got")) << log;
    EXPECT_EQ(1u, Count(log, "TakesFloat got")) << log;
}
} // namespace

namespace
{
// A behaviour stored without its script's fields (an older data folder) was read with the streamed
// reader past its bytes: the scene file reported as corrupted and every field zeroed.
TEST_F(PlayerScripts, FieldsAbsentFromTheStoredBehaviourKeepTheirClassDefaults)
{
    // Two objects, so that a comparison made once for all behaviours would show on the second too.
    WriteGame({{"First Defaults", {"FieldDefaults"}}, {"Second Defaults", {"FieldDefaults"}}});
    const ProgramResult result = Run();
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(2u, Count(log, "FieldDefaults count 7 label seven values 3 after 11\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("is corrupted")) << log;
    EXPECT_EQ(std::string::npos, log.find("different serialization layout")) << log;
}
} // namespace
