// The sample game on Marrowyn over the stand-in: its script's preferences are saved to the user
// defaults and read back by the next start, its cursor texture reaches the system's cursor call,
// top row first, with the script's hot spot, and the file system has the macOS folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
bool MakeGameBundle(const TemporaryFolder& folder, const char* behaviour, std::string& bundle)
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

// One start of the game with the user defaults of the file; at quit it reports the cursors the
// system was asked to make.
[[noreturn]] void RunGame(const std::string& bundle, const std::string& defaults)
{
    dup2(2, 1);
    StandInMacPlatform platform;
    platform.bundlePath = bundle;
    platform.userDefaultsFile = defaults;
    platform.homeDirectory = "/Users/someone";
    platform.LoadUserDefaultsFile();
    platform.At(1.0,
                [&platform]
                {
                    for (const auto& [id, image] : platform.cursorsMade)
                    {
                        if (image.width != 8)
                            continue;
                        fprintf(stderr, "cursor %dx%d hot spot %g,%g top %02x%02x%02x%02x bottom %02x%02x%02x%02x\n",
                                image.width, image.height, image.hotspotX, image.hotspotY, image.rgba[0], image.rgba[1],
                                image.rgba[2], image.rgba[3], image.rgba[96], image.rgba[97], image.rgba[98],
                                image.rgba[99]);
                    }
                    fprintf(stderr, "folders %s %s\n", GetFileSystem().GetUserAppCacheFolder().c_str(),
                            GetFileSystem().GetApplicationManagedPath().c_str());
                    GetInputManager().QuitApplication();
                });
    platform.runUntil = 5.0;
    char* arguments[] = {const_cast<char*>("Marrowyn"), const_cast<char*>("-batchmode"),
                         const_cast<char*>("-nographics")};
    PlayerMain(3, arguments);
    std::_Exit(3);
}

TEST(MarrowynPrefsCursor, TheGameReadsBackWhatItSavedAndItsCursorReachesTheSystem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    std::string bundle;
    ASSERT_TRUE(MakeGameBundle(folder, "PrefsAndCursorProbe", bundle));
    // Each death-test child runs the test again in a folder of its own: the user defaults' file is
    // the parent's, handed down in the environment.
    if (getenv("MARROWYN_TEST_USER_DEFAULTS") == nullptr)
        setenv("MARROWYN_TEST_USER_DEFAULTS", folder.PathOf("defaults").c_str(), 1);
    const std::string defaults = getenv("MARROWYN_TEST_USER_DEFAULTS");
    EXPECT_EXIT(RunGame(bundle, defaults), testing::ExitedWithCode(0),
                "PrefsAndCursorProbe runs 0 last \\[none\\](.|\n)*"
                "cursor 8x4 hot spot 3,1 top ff0000ff bottom 0000ffff\n(.|\n)*"
                "folders /Users/someone/Library/Caches/com.tavlo3d.TavloEditor [^ ]*/Game.app/Contents/Managed\n");
    EXPECT_EXIT(RunGame(bundle, defaults), testing::ExitedWithCode(0), "PrefsAndCursorProbe runs 1 last \\[run 1\\]");
    EXPECT_EXIT(RunGame(bundle, defaults), testing::ExitedWithCode(0), "PrefsAndCursorProbe runs 2 last \\[run 2\\]");
    // The store keeps the key as the user defaults hold it.
    EXPECT_NE(std::string::npos, TemporaryFolder::ReadFile(defaults).find("runs_count"));
    unsetenv("MARROWYN_TEST_USER_DEFAULTS");
}
} // namespace
