// Marrowyn's input and clipboard as a game's scripts see them: the sample game's scene with one
// behaviour of the player scripts, run over the stand-in platform in batch mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// A bundle of the sample game with one object of the behaviour; false when it cannot be made.
bool MakeScriptInputBundle(const TemporaryFolder& folder, const char* behaviour, std::string& bundle)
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

[[noreturn]] void RunScriptInputGame(const std::string& bundle, const std::function<void(StandInMacPlatform&)>& script)
{
    dup2(2, 1);
    StandInMacPlatform platform;
    platform.bundlePath = bundle;
    script(platform);
    char* arguments[] = {const_cast<char*>("Marrowyn"), const_cast<char*>("-batchmode"),
                         const_cast<char*>("-nographics")};
    PlayerMain(3, arguments);
    std::_Exit(3);
}

StandInHIDDevice ScriptPad(MacPlatform::HIDObject device)
{
    StandInHIDDevice info;
    info.device = device;
    info.usagePage = 1;
    info.usage = 5;
    info.elements = {{device * 10 + 1, 3, 48, 0, 255}};
    return info;
}

// A gamepad plugged in and pulled out while the game runs reaches Input.GetJoystickNames.
TEST(MarrowynScriptInput, JoysticksPluggedMidRunReachTheScriptsNames)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    std::string bundle;
    ASSERT_TRUE(MakeScriptInputBundle(folder, "JoystickNamesProbe", bundle));
    const auto plug = [](StandInMacPlatform& platform)
    {
        platform.hidDeviceNames[1] = {"Acme", "Pad"};
        platform.hidDeviceNames[2] = {"Other", "Stick"};
        platform.hidDevices = {ScriptPad(1)};
        platform.At(0.5, [&platform] { platform.PlugHIDDevices({ScriptPad(2), ScriptPad(1)}); });
        platform.At(1.0, [&platform] { platform.PlugHIDDevices({}); });
        platform.At(1.5, [] { GetInputManager().QuitApplication(); });
        platform.runUntil = 5.0;
    };
    EXPECT_EXIT(RunScriptInputGame(bundle, plug), testing::ExitedWithCode(0),
                "JoystickNamesProbe \\[Acme Pad\\](.|\n)*JoystickNamesProbe \\[Other Stick,Acme "
                "Pad\\](.|\n)*JoystickNamesProbe \\[\\]");
}

// GUIUtility.systemCopyBuffer is the system clipboard: the stand-in's pasteboard takes the script's
// text and gives it back.
TEST(MarrowynScriptInput, TheScriptsCopyBufferIsTheClipboard)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    std::string bundle;
    ASSERT_TRUE(MakeScriptInputBundle(folder, "ClipboardProbe", bundle));
    const auto clipboard = [](StandInMacPlatform& platform)
    {
        platform.pasteboardItems = {{{"public.utf8-plain-text", std::string("was\xFF here", 9)}}};
        platform.At(0.5,
                    [&platform]
                    {
                        fprintf(stderr, "pasteboard holds [%s]\n", std::get<2>(platform.pasteboardPuts.at(0)).c_str());
                        GetInputManager().QuitApplication();
                    });
        platform.runUntil = 5.0;
    };
    EXPECT_EXIT(RunScriptInputGame(bundle, clipboard), testing::ExitedWithCode(0),
                "Clipboard before \\[was\xEF\xBF\xBD here\\](.|\n)*Clipboard after \\[copied \xC3\xA9 "
                "text\\](.|\n)*pasteboard holds \\[copied \xC3\xA9 text\\]");
}
} // namespace
