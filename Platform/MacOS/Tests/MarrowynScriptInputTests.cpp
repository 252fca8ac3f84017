// Marrowyn's input and clipboard as a game's scripts see them: the sample game's scene with one
// behaviour of the player scripts, run over the stand-in platform in batch mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Shell/UnicodeInputView.h"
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

[[noreturn]] void RunScriptInputGame(const std::string& bundle, const std::function<void(StandInMacPlatform&)>& script,
                                     const char* mode = "-batchmode")
{
    dup2(2, 1);
    StandInMacPlatform platform;
    platform.bundlePath = bundle;
    script(platform);
    char* arguments[] = {const_cast<char*>("Marrowyn"), const_cast<char*>(mode), const_cast<char*>("-nographics")};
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

namespace
{
MacEvent ScriptKey(MacEventType type, uint16_t keyCode, std::u16string characters)
{
    MacEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.characters = std::move(characters);
    return event;
}

// A windowed start of the sample game with a scripted run of the window system's events: typing,
// an input method composing and committing, the mouse moving and clicking, the full-screen item;
// the script's log of what it read follows them.
TEST(MarrowynScriptInput, AScriptedRunOfEventsReachesTheGamesScripts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    std::string bundle;
    ASSERT_TRUE(MakeScriptInputBundle(folder, "InputLogProbe", bundle));
    const auto events = [](StandInMacPlatform& platform)
    {
        const auto send = [](const MacEvent& event) { GetPlayerAppDelegate()->DidSendEvent(event); };
        platform.At(0.5, [send] { send(ScriptKey(MacEventType::kKeyDown, 0x00, u"a")); });
        platform.At(0.6, [send] { send(ScriptKey(MacEventType::kKeyUp, 0x00, u"a")); });
        // The input method composes on "n" and commits on return.
        platform.At(0.7,
                    [send]
                    {
                        GetPlayerAppDelegate()->GetPlayerView().interpretKeyEvents =
                            [](UnicodeInputView& view, const MacEvent&) { view.SetMarkedText(u"\u306b"); };
                        send(ScriptKey(MacEventType::kKeyDown, 0x2D, u"n"));
                    });
        platform.At(0.9,
                    [send]
                    {
                        GetPlayerAppDelegate()->GetPlayerView().interpretKeyEvents =
                            [](UnicodeInputView& view, const MacEvent&) { view.InsertText(u"\u306b"); };
                        send(ScriptKey(MacEventType::kKeyDown, 0x24, u"\u306b"));
                    });
        // The mouse at the centre of the display, then a click there.
        platform.At(1.1,
                    [&platform, send]
                    {
                        platform.mouseX = 1440;
                        platform.mouseY = 900;
                        MacEvent click;
                        click.type = MacEventType::kLeftMouseDown;
                        send(click);
                    });
        platform.At(1.2,
                    [send]
                    {
                        MacEvent release;
                        release.type = MacEventType::kLeftMouseUp;
                        send(release);
                    });
        platform.At(1.3, [] { GetPlayerAppDelegate()->ToggleFullscreen(); });
        platform.At(1.6, [] { GetInputManager().QuitApplication(); });
        platform.runUntil = 5.0;
    };
    // Full screen at the display's 2880 x 1800 first; the window then has its content at 100, 200 from
    // the bottom left of a first screen 900 high, so the mouse's global (1440, 900) is (1340, -200).
    const char* expected =
        "InputLogProbe input \\[\\] composition \\[\\] mouse \\(0, 1800\\) button False fullScreen True\n"
        "(.|\n)*InputLogProbe input \\[a\\] composition \\[\\] mouse \\(0, 1800\\) button False fullScreen True\n"
        "(.|\n)*InputLogProbe input \\[n\\] composition \\[\xE3\x81\xAB\\] mouse \\(0, 1800\\) button False fullScreen "
        "True\n"
        "(.|\n)*InputLogProbe input \\[\\] composition \\[\xE3\x81\xAB\\] mouse \\(0, 1800\\) button False fullScreen "
        "True\n"
        "(.|\n)*InputLogProbe input \\[\xE3\x81\xAB\\] composition \\[\\] mouse \\(0, 1800\\) button False fullScreen "
        "True\n"
        "(.|\n)*InputLogProbe input \\[\\] composition \\[\\] mouse \\(1440, 900\\) button True fullScreen True\n"
        "(.|\n)*InputLogProbe input \\[\\] composition \\[\\] mouse \\(1440, 900\\) button False fullScreen True\n"
        "(.|\n)*InputLogProbe input \\[\\] composition \\[\\] mouse \\(1340, -200\\) button False fullScreen False\n";
    EXPECT_EXIT(RunScriptInputGame(bundle, events, "-popupwindow"), testing::ExitedWithCode(0), expected);
}
} // namespace
