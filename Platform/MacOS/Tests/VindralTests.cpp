// The launcher's start-up half over the stand-in platform: when the dialog shows, the defaults it
// registers beside the user's own values, and the stored bindings every start applies.
#include <gtest/gtest.h>

#include <optional>

#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"
#include "Platform/MacOS/Shell/Vindral.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The settings are a member that the runtime sees through a plain pointer, so SetUp lends it out
// and TearDown takes it back before the member is destroyed.
class VindralTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Settings.emplace();
        m_Settings->productName = "Moor";
        // With the native resolution turned off, the 800 by 600 below is what gets registered as
        // the default size.
        m_Settings->defaultIsNativeResolution = false;
        m_Settings->defaultScreenWidth = 800;
        m_Settings->defaultScreenHeight = 600;
        SetPlayerSettingsPtr(&*m_Settings);
    }
    void TearDown() override
    {
        SetPlayerSettingsPtr(nullptr);
        // Preferences and the command line are shared by the whole process. Both are reset so that
        // no stored value or selector option reaches the next test.
        GetStandardUserDefaults().Clear();
        static const char* kNone[] = {"Marrowyn"};
        SetupArgv(1, kNone);
        RuntimeStartupTest::TearDown();
    }
    // Gives -1 when the key has no value at all, which keeps "nothing registered" apart from a
    // stored 0. A value of the user's hides the registered one here too.
    long long Registered(const char* key) const
    {
        const MacPreferenceValue* value = GetStandardUserDefaults().ValueForKey(key);
        return value != nullptr ? value->integer : -1;
    }
    StandInMacPlatform m_Platform;
    std::optional<PlayerSettings> m_Settings;
};

TEST_F(VindralTest, TheDialogShowsAsThePlayerSettingsTheOptionKeyAndTheCommandLineAsk)
{
    // Mode 0 ignores both the Option key and the command line, and registers nothing. Mode 1
    // registers 0 for press-alt and mode 2 registers 1. The user's own value wins over either: a
    // stored 1 hides the dialog in mode 1, and a stored 0 shows it in mode 2.
    struct Case
    {
        const char* name;
        int mode;
        bool optionKey, selectorOption;
        int userPressAlt; // -1: the user has no value
        bool shown;
        long long pressAltDefault;
    } kCases[] = {
        {"never", 0, true, true, -1, false, -1},
        {"at start", 1, false, false, -1, true, 0},
        {"hidden unless asked", 2, false, false, -1, false, 1},
        {"hidden, Option held", 2, true, false, -1, true, 1},
        {"hidden, the selector option", 2, false, true, -1, true, 1},
        {"the selector option at start", 1, false, true, 1, false, 1},
        {"hidden, the user turned press-alt off", 2, false, false, 0, true, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // A user value from the row before would beat this row's default, and the list of dialogs
        // only grows, so both are emptied first.
        GetStandardUserDefaults().Clear();
        m_Platform.launcherDialogs.clear();
        m_Settings->displayResolutionDialog = c.mode;
        m_Platform.optionKeyHeld = c.optionKey;
        static const char* kSelector[] = {"Marrowyn", "-show-screen-selector"};
        // The array always holds the option; a count of 1 keeps it out of sight.
        SetupArgv(c.selectorOption ? 2 : 1, kSelector);
        if (c.userPressAlt >= 0)
            PlayerPrefs::SetInt("Screenmanager Press alt to display", c.userPressAlt);
        // The result is true in every row, whether or not the dialog appeared, so it does not tell
        // the two apart.
        EXPECT_TRUE(DisplayVindralIfNecessary());
        EXPECT_EQ(c.shown ? std::vector<std::string>{"Moor Configuration"} : std::vector<std::string>{},
                  m_Platform.launcherDialogs);
        EXPECT_EQ(c.pressAltDefault, Registered("Screenmanager Press alt to display"));
        if (c.mode != 0)
        {
            EXPECT_EQ(800, Registered("Screenmanager Resolution Width"));
            EXPECT_EQ(600, Registered("Screenmanager Resolution Height"));
            EXPECT_EQ(1, Registered("Screenmanager Is Fullscreen mode"));
        }
    }
}

TEST_F(VindralTest, RegisteredDefaultsGiveWayToTheUsersAndAMissingDialogIsLogged)
{
    m_Settings->displayResolutionDialog = 1;
    // Only the width is the user's. The width must stay 1920 while the height falls through to the
    // registered 600.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1920);
    // Without its nib the dialog cannot load, yet the call still returns true and the start goes
    // on, with just a log line to show for it.
    m_Platform.launcherNib = false;
    LogCapture log;
    EXPECT_TRUE(DisplayVindralIfNecessary());
    EXPECT_EQ(1920, PlayerPrefs::GetInt("Screenmanager Resolution Width", -1));
    EXPECT_EQ(600, PlayerPrefs::GetInt("Screenmanager Resolution Height", -1));
    EXPECT_NE(std::string::npos, log.Text().find("Couldn't load Screen selector nib!\n")) << log.Text();
}

TEST_F(VindralTest, StoredBindingsReplaceTheAxesButtonsAndJoysticksWhereTheyNameOne)
{
    // This is the manager's own list, so the checks at the end see what LoadUserConfiguredInput
    // changed in place.
    std::vector<InputAxis>& axes = GetInputManager().GetInputAxes();
    axes.clear();
    InputAxis keys("Steer");
    keys.MakeAnalogKey(StringToKey("left"), StringToKey("right"), 0, 0);
    InputAxis stick("Look");
    stick.MakeJoystick(1);
    stick.joyNum = 0;
    InputAxis mouse("Mouse X");
    mouse.MakeMouse(0);
    axes = {keys, stick, mouse};
    // The axis name follows the key prefix directly for buttons, but after a space for joysticks.
    // A text that names no key leaves the axis as it was, so the negative button stays "right".
    PlayerPrefs::SetString("__Input Key PosSteer", "a");
    PlayerPrefs::SetString("__Input Key NegSteer", "no such key");
    PlayerPrefs::SetString("__Input Key Alt PosSteer", "joystick 2 button 3");
    PlayerPrefs::SetString("__Input Joystick Number Look", "3");
    PlayerPrefs::SetString("__Input Joystick Axis Look", "x");
    PlayerPrefs::SetString("__Input Key PosMouse X", "b");
    LoadUserConfiguredInput();
    EXPECT_EQ(StringToKey("a"), axes[0].positiveButton);
    EXPECT_EQ(StringToKey("right"), axes[0].negativeButton);
    EXPECT_EQ(StringToKey("joystick 2 button 3"), axes[0].altPositiveButton);
    // If the joystick name were unknown, both sides of the check above could be 0 and still agree;
    // this line rules that out.
    EXPECT_NE(0, axes[0].altPositiveButton);
    EXPECT_EQ(0, axes[0].altNegativeButton);
    EXPECT_EQ(3, axes[1].joyNum);
    EXPECT_EQ(1, axes[1].axis);
    EXPECT_EQ(0, axes[2].positiveButton); // a mouse axis takes no key
}
} // namespace
