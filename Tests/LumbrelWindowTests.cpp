#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// A game folder with its own link to the player and a data folder with the managed runtime.
class WindowedGame
{
public:
    WindowedGame()
    {
        m_Executable = m_Folder.PathOf("Run.x86_64");
        if (link(LUMBREL_PATH, m_Executable.c_str()) != 0)
        {
            std::ifstream in(LUMBREL_PATH, std::ios::binary);
            std::ofstream out(m_Executable, std::ios::binary);
            out << in.rdbuf();
        }
        chmod(m_Executable.c_str(), 0755);
        m_Folder.WriteFile("Run_Data/placeholder", "");
        WriteDefaultGlobalGameManagers(m_Folder.PathOf("Run_Data"));
        InstallManagedRuntime(m_Folder.PathOf("Run_Data"), true);
        m_Options.environment = {
            {"HOME", m_Folder.PathOf("home")}, {"XDG_CONFIG_HOME", m_Folder.PathOf("config")}, {"TAVLO_LOG_FILE", ""}};
        m_Options.timeoutSeconds = 60;
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
    ProgramOptions m_Options;
};

TEST(LumbrelWindow, OpensItsWindowWithAnOpenGLContextAndEndsWhenAskedToClose)
{
    if (!XvfbServer::IsAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    std::string reason;
    ASSERT_TRUE(server.Start(1024, 768, true, &reason)) << reason;
    WindowedGame game;
    game.m_Options.environment["DISPLAY"] = server.GetDisplayName();
    // The GL driver keeps a block through a library it has unloaded by exit, so the leak checker of
    // the sanitizer builds cannot name it; the window run checks the window, not leaks.
    game.m_Options.environment["LSAN_OPTIONS"] = "detect_leaks=0";
    game.m_Options.signalWhenOutputHas = "Default vsync count";
    const ProgramResult result = RunProgram(
        game.m_Executable, {"-logfile", "-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0"},
        game.m_Options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    for (const char* line :
         {"Desktop is 1024 x 768 @ 60 Hz\n", "\nSelecting FBConfig\n", "Renderer: ", "Setting maxVSyncInterval to ",
          "Default vsync count ", "requesting resize 640 x 480\n", "resizing window to 640 x 480\n"})
        EXPECT_NE(std::string::npos, result.output.find(line)) << line << "\n" << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("XError")) << result.output;
}

TEST(LumbrelWindow, WithoutAnXServerTheScreenManagerFails)
{
    WindowedGame game;
    game.m_Options.environment["DISPLAY"] = ":255";
    const ProgramResult result = RunProgram(game.m_Executable, {"-logfile"}, game.m_Options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(255, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("Display is invalid\nFailed to initialize ScreenManager\n"))
        << result.output;
}
} // namespace
