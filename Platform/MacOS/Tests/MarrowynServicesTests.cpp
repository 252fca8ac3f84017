// A game's scripts on Marrowyn over the stand-in: SystemInfo tells them the system's facts,
// Application the bundle's folders and the per-user ones named after the bundle's identifier,
// Display lists the system's screens (and activating the second one switches the window to full
// screen), and the legacy download goes through the proxy of the system's settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
bool MakeServicesGameBundle(const TemporaryFolder& folder, const char* behaviour, std::string& bundle)
{
    const char* binaries = getenv("TAVLO_TEST_BINARY_DIR");
    if (binaries == nullptr)
        return false;
    bundle = folder.PathOf("Game.app");
    return system(("mkdir -p '" + bundle + "/Contents/Resources' && '" + std::string(binaries) +
                   "/Tests/Support/MakeSampleGame' '" + bundle + "/Contents/Resources/Data' --behaviour " + behaviour +
                   " > /dev/null")
                      .c_str()) == 0;
}

MacPlatform::ScreenInfo ProbeScreen(uint32_t number, double x, double width, double height, bool isMain)
{
    MacPlatform::ScreenInfo screen;
    screen.number = number;
    screen.isMain = isMain;
    screen.x = x;
    screen.width = width;
    screen.height = height;
    return screen;
}

// One run of the probe game with the system's facts, the screens (the main one, then a second one
// when asked) and the server as the system's proxy; once the server has the download's request it
// reports it and the window requests, and quits.
[[noreturn]] void RunProbe(const std::string& bundle, LoopbackHttpServer& server, bool secondScreen,
                           const std::string& user)
{
    dup2(2, 1);
    // The per-user folders the game's own folders go under.
    setenv("HOME", (user + "/home").c_str(), 1);
    setenv("TMPDIR", (user + "/tmp").c_str(), 1);
    // The environment's proxy settings would come before the system's.
    unsetenv("TAVLO_PROXYSERVER");
    unsetenv("TAVLO_NOPROXY");
    setenv("MAC_SERVICES_URL", "http://game.invalid/level.txt", 1);
    StandInMacPlatform platform;
    platform.bundlePath = bundle;
    platform.bundleIdentifier = "com.example.probe";
    platform.homeDirectory = "/Users/someone";
    platform.systemVersion[0] = 10;
    platform.systemVersion[1] = 14;
    platform.systemVersion[2] = 6;
    platform.sysctlStrings["hw.model"] = "MacBookPro15,2";
    platform.sysctlIntegers["hw.ncpu"] = 6;
    platform.physicalMemoryMB = 8192;
    platform.machineName = "Game Mac";
    platform.preferredLanguage = "de-AT";
    platform.screens = {ProbeScreen(5, 0, 1680, 1050, true)};
    if (secondScreen)
        platform.screens.push_back(ProbeScreen(8, 1680, 2560, 1440, false));
    MacPlatform::ProxyEntry proxy;
    proxy.type = "kCFProxyTypeHTTP";
    proxy.hasHost = proxy.hasPort = true;
    proxy.host = "127.0.0.1";
    const std::string base = server.Url("");
    proxy.port = int32_t(atoi(base.c_str() + base.rfind(':') + 1));
    platform.proxies = {proxy};
    platform.At(1.0,
                [&platform, &server]
                {
                    if (server.WaitForRequests(1))
                    {
                        const LoopbackHttpServer::Request request = server.Requests()[0];
                        fprintf(stderr, "proxy request %s %s\n", request.method.c_str(), request.target.c_str());
                    }
                    for (const auto& window : platform.windowRequests)
                        fprintf(stderr, "window %dx%d%s\n", window.width, window.height,
                                window.fullScreen ? " full screen" : "");
                    GetInputManager().QuitApplication();
                });
    platform.runUntil = 5.0;
    // A windowed run: a batch run opens no windows, for displays or otherwise.
    char* arguments[] = {const_cast<char*>("Marrowyn"), const_cast<char*>("-popupwindow"),
                         const_cast<char*>("-nographics")};
    PlayerMain(3, arguments);
    std::_Exit(3);
}

// The end of the run's report: nothing more, or the leak checker's summary that an instrumented
// build prints at exit.
#define kNoFurtherLine "($|-----)"

// The scripts' SystemInfo and Display and the web layer's proxy reached Lumbrel's answers on
// Marrowyn (the engine library's own, not the system's), and Application's folders were empty.
TEST(MarrowynServices, TheScriptsLearnTheSystemsFactsAndDisplaysAndDownloadThroughItsProxy)
{
#if defined(__SANITIZE_THREAD__)
    // The death test's child starts the loopback server again and ends with the player, its
    // thread never joined: the race detector reports that thread and changes the exit status.
    GTEST_SKIP() << "the child's test server thread is reported as leaked by the race detector";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    std::string bundle;
    ASSERT_TRUE(MakeServicesGameBundle(folder, "MacServicesProbe", bundle));
    LoopbackHttpServer server;
    LoopbackHttpServer::Response response;
    response.body = "level through the proxy";
    server.SetResponse(response);
    // The game's own window, then the full-screen switch of the second display's activation.
    EXPECT_EXIT(RunProbe(bundle, server, true, folder.PathOf("user")), testing::ExitedWithCode(0),
                "MacServicesProbe system \\[Mac OS X 10\\.14\\.6\\] family MacOSX model \\[MacBookPro15,2\\] "
                "name \\[Game Mac\\] processors 6 memory 8192 platform 1 language 15\n(.|\n)*"
                "MacServicesProbe folders \\[[^]]*/Game\\.app/Contents\\] "
                "\\[[^]]*/user/home/Library/Application Support/com\\.example\\.probe\\] "
                "\\[[^]]*/user/tmp/com\\.example\\.probe\\] "
                "\\[[^]]*/Game\\.app/Contents/Resources/Data/StreamingAssets\\]\n(.|\n)*"
                "MacServicesProbe displays 2 1680x1050 2560x1440\n(.|\n)*"
                "proxy request GET http://game\\.invalid/level\\.txt\n"
                "window 2880x1800 full screen\n"
                "window 2880x1800 full screen\n" kNoFurtherLine);
    // One screen: nothing to activate, the game's window alone.
    EXPECT_EXIT(RunProbe(bundle, server, false, folder.PathOf("user")), testing::ExitedWithCode(0),
                "MacServicesProbe displays 1 1680x1050\n(.|\n)*"
                "proxy request GET http://game\\.invalid/level\\.txt\n"
                "window 2880x1800 full screen\n" kNoFurtherLine);
}
} // namespace
