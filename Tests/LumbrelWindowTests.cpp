#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/SerializedFileWriter.h"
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

// The lines of the player's standard error that its log holds too. Without its display the display
// manager opens every other local X server of this user; one that asks for authorization is refused,
// and the X library writes the server's reason (and a blank line) to standard error itself, never
// through the log. So what else stands there depends on the machine's other servers.
std::vector<std::string> LoggedLinesOf(const std::string& errors, const std::string& log)
{
    std::set<std::string> logged;
    std::istringstream logLines(log);
    for (std::string line; std::getline(logLines, line);)
        logged.insert(line);
    std::vector<std::string> lines;
    std::istringstream errorLines(errors);
    for (std::string line; std::getline(errorLines, line);)
        if (!line.empty() && logged.count(line) != 0)
            lines.push_back(line);
    return lines;
}

// Started without a display and without "-logfile", the player ended with status 255 and a silent
// terminal: the reason was only in Player.log.
TEST(LumbrelWindow, AFatalStartupErrorAlsoReachesStandardError)
{
    WindowedGame game;
    // Empty, so that it names no server another program of the machine may have started.
    game.m_Options.environment["DISPLAY"] = "";
    const ProgramResult result = RunProgram(game.m_Executable, {}, game.m_Options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(255, result.exitCode) << result.output << result.errors;
    const std::string log =
        TemporaryFolder::ReadFile(game.m_Folder.PathOf("config/tavlo3d/unknown/unknown/Player.log"));
    EXPECT_NE(std::string::npos, log.find("Display is invalid\nFailed to initialize ScreenManager\n")) << log;
    // Of the log, the fatal line alone, and last.
    EXPECT_EQ(std::vector<std::string>{"Failed to initialize ScreenManager"}, LoggedLinesOf(result.errors, log))
        << result.errors;
    const std::string fatal = "Failed to initialize ScreenManager\n";
    EXPECT_TRUE(result.errors.size() >= fatal.size() &&
                result.errors.compare(result.errors.size() - fatal.size(), fatal.size(), fatal) == 0)
        << result.errors;

    // When the console is the standard error already, the line is not repeated.
    const ProgramResult together =
        RunProgram("/bin/sh", {"-c", "exec \"$0\" -logfile 2>&1", game.m_Executable}, game.m_Options);
    EXPECT_EQ(255, together.exitCode) << together.output;
    const std::string line = "Failed to initialize ScreenManager\n";
    const size_t first = together.output.find(line);
    EXPECT_NE(std::string::npos, first) << together.output;
    EXPECT_EQ(std::string::npos, together.output.find(line, first + 1)) << together.output;
}

// Whether the screen's centre shows the colour (0xRRGGBB, each channel within 8 of it) at some
// moment before the flag is set or the time runs out.
bool ScreenCentreShows(const std::string& displayName, unsigned long colour, const std::atomic<bool>& stop)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
        return false;
    const Window root = DefaultRootWindow(display);
    const int x = DisplayWidth(display, DefaultScreen(display)) / 2;
    const int y = DisplayHeight(display, DefaultScreen(display)) / 2;
    const auto near = [](unsigned long a, unsigned long b, int shift)
    {
        const int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        return difference >= -8 && difference <= 8;
    };
    bool seen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!seen && !stop.load() && std::chrono::steady_clock::now() < end)
    {
        if (XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap))
        {
            const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
            seen = near(pixel, colour, 16) && near(pixel, colour, 8) && near(pixel, colour, 0);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return seen;
}

// The player never showed the splash screen its settings ask for: the first scene loaded at once.
TEST(LumbrelWindow, TheSplashScreenShowsUntilItsFadeAndThenTheFirstSceneLoads)
{
    if (!XvfbServer::IsAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    std::string reason;
    ASSERT_TRUE(server.Start(1024, 768, true, &reason)) << reason;
    WindowedGame game;
    // A magenta background and logo slots without sprites: the splash shows the plain background for
    // a slot's 3 s, then fades. Without the built-in resources (no engine logo sprite) the splash
    // starts without taking the first slot's time, so there are two.
    const double kLogoSeconds = 3.0;
    ASSERT_TRUE(WriteDefaultGlobalGameManagers(game.m_Folder.PathOf("Run_Data"), {"Assets/Scenes/Main.scene"},
                                               [&](PlayerSettings& player)
                                               {
                                                   PlayerSettingsSplashScreen& splash =
                                                       player.GetSplashScreenSettings();
                                                   splash.m_ShowTavloSplashScreen = true;
                                                   splash.m_ShowTavloSplashLogo = false;
                                                   splash.m_SplashScreenOverlayOpacity = 0.0f;
                                                   splash.m_SplashScreenBackgroundColor = ColorRGBAf(1, 0, 1, 1);
                                                   SplashScreenLogo slot;
                                                   slot.duration = float(kLogoSeconds);
                                                   splash.m_SplashScreenLogos.push_back(slot);
                                                   splash.m_SplashScreenLogos.push_back(slot);
                                               }));
    const std::vector<uint8_t> level = WriteTestSerializedFile(TestSerializedFile());
    game.m_Folder.WriteFile("Run_Data/level0", std::string(level.begin(), level.end()));
    game.m_Options.environment["DISPLAY"] = server.GetDisplayName();
    // The first scene's load ends with the clean-up that prints its time.
    game.m_Options.signalWhenOutputHas = "UnloadTime: ";

    std::atomic<bool> ended{false};
    bool sawSplash = false;
    std::thread watcher([&] { sawSplash = ScreenCentreShows(server.GetDisplayName(), 0xFF00FF, ended); });
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult result = RunProgram(
        game.m_Executable, {"-logfile", "-screen-width", "1024", "-screen-height", "768", "-screen-fullscreen", "1"},
        game.m_Options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ended.store(true);
    watcher.join();
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_TRUE(sawSplash) << result.output;
    // The scene loads once the fade begins, after the logo slot's time.
    EXPECT_NE(std::string::npos, result.output.find("UnloadTime: ")) << result.output;
    EXPECT_GE(seconds, kLogoSeconds) << result.output;
}
} // namespace
