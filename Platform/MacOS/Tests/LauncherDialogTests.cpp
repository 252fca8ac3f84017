// The launcher dialog over the stand-in platform: what it shows from the screen manager, the
// quality settings and the stored choice, the input table, key and joystick-axis capture, and what
// its actions store, start or end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Platform/MacOS/Shell/HIDInput.h"
#include "Platform/MacOS/Shell/LauncherDialog.h"
#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MacInput.h"
#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Shell/Vindral.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// SetUp registers this as the factory, so InitScreenManager builds the macOS class. The tests'
// static_casts of GetScreenManager() to ScreenManagerOSX rely on that.
ScreenManager* MakeMacScreen()
{
    return new ScreenManagerOSX();
}

// The window server's virtual key that the key map turns into the engine key; -1 when none.
int VirtualKeyOf(int engineKey)
{
    // Searches upward, so when two codes map to the same engine key the lower one is returned. The
    // map has to be filled by InitCocoaScancodeToSDL first, which SetUp does.
    for (int code = 0; code < 128; ++code)
        if (MapCocoaScancodeToSDL(uint16_t(code)) == engineKey)
            return code;
    return -1;
}

// Puts its own screen manager, quality settings, player settings and input axes into the engine's
// globals, and TearDown puts them back. The globals hold raw pointers into m_Quality and
// m_Settings, so they must be cleared before the fixture is destroyed.
class LauncherDialogTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_SavedFactory = GetScreenManagerFactory();
        // The existing manager goes first and the factory is swapped next, so that
        // InitScreenManager makes a new manager through MakeMacScreen.
        ReleaseScreenManager();
        SetScreenManagerFactory(&MakeMacScreen);
        InitScreenManager();
        // Rows 0 to 2 of the resolution table come from these modes. Row 3, 2880 x 1800, is the
        // current mode, which the screen manager adds.
        m_Platform.displayModes[1] = {{800, 600, 60.0, true}, {1280, 720, 60.0, true}, {1920, 1080, 60.0, true}};
        // The second display starts at x 3000. A dialog left at 3100 is therefore on display 7,
        // and one at 100 is on display 1.
        m_Platform.displays[7] = {1920, 1080, 60.0, 3000, 0, 0};
        // An optional delays construction until the base class's SetUp has run; a plain member
        // would be built before it.
        m_Quality.emplace(kMemBaseObject, kCreateObjectDefault);
        SetLevels(3);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, &*m_Quality);
        m_Settings.emplace();
        m_Settings->productName = "Moor";
        // With 1 the dialog opens, as the Play and exit tests need. The key capture test changes
        // it to 2 to start the game without a dialog.
        m_Settings->displayResolutionDialog = 1;
        // With the native resolution off, the default size is 1280 x 720. The exit tests expect
        // exactly that size when nothing was saved.
        m_Settings->defaultIsNativeResolution = false;
        m_Settings->defaultScreenWidth = 1280;
        m_Settings->defaultScreenHeight = 720;
        SetPlayerSettingsPtr(&*m_Settings);
        InitCocoaScancodeToSDL(m_Platform);
        ResetHIDInput(m_Platform);
        std::vector<InputAxis>& axes = GetInputManager().GetInputAxes();
        // A copy, taken before the live list is overwritten through the reference below.
        m_SavedAxes = axes;
        InputAxis horizontal("Horizontal");
        // The keys go in as positive, negative, alternative positive, alternative negative. This
        // is the only axis here with a negative key, so it alone gets two table rows.
        horizontal.MakeAnalogKey(StringToKey("right"), StringToKey("left"), StringToKey("d"), StringToKey("a"));
        InputAxis fire("Fire1");
        fire.MakeButton(StringToKey("f"), 0);
        InputAxis mouse("Mouse X");
        mouse.MakeMouse(0);
        InputAxis look("Look");
        look.MakeJoystick(3);
        // The tests address axes by these indices. Horizontal fills table rows 0 and 1 and the
        // mouse axis none, so from Fire1 on the row and the axis index agree again: Fire1 is 2 in
        // both, Look is 3.
        axes = {horizontal, mouse, fire, look};
    }
    void TearDown() override
    {
        GetInputManager().GetInputAxes() = m_SavedAxes;
        GetInputManager().ResetInputAxes();
        // Both pointers are cleared while the objects still exist; m_Settings and m_Quality are
        // destroyed only after TearDown.
        SetPlayerSettingsPtr(nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        ReleaseScreenManager();
        // The saved factory returns between release and init, so that later tests get the kind of
        // manager they had before this fixture.
        SetScreenManagerFactory(m_SavedFactory);
        InitScreenManager();
        // Saved sizes, qualities and key bindings live in the shared user defaults and would
        // otherwise be read by the next test.
        GetStandardUserDefaults().Clear();
        RuntimeStartupTest::TearDown();
    }
    void SetLevels(int count)
    {
        std::vector<QualitySetting>& levels = m_Quality->GetQualitySettingsTable();
        // Replaces the whole table, so no level of an earlier, longer one survives. The index then
        // goes to 0, which is valid for any count above zero.
        levels.assign(size_t(count), QualitySetting());
        for (int i = 0; i < count; ++i)
            levels[size_t(i)].name = core::string(("Level " + std::to_string(i)).c_str());
        m_Quality->SetCurrentIndexRaw(0);
    }
    // The pressed keys are a bitmap with eight keys to a byte: code 13 is byte 13 / 8 = 1, bit 13
    // % 8 = 5. Only that bit changes, so several keys can be held at once.
    void PressVirtualKey(int engineKey, bool down)
    {
        const int code = VirtualKeyOf(engineKey);
        // Stops before a code of -1 could index the bitmap. A failed ASSERT leaves only this
        // helper; the calling test runs on.
        ASSERT_GE(code, 0);
        if (down)
            m_Platform.pressedKeys[code / 8] |= uint8_t(1u << (code % 8));
        else
            m_Platform.pressedKeys[code / 8] &= uint8_t(~(1u << (code % 8)));
    }
    long long UserDefault(const char* key) const
    {
        const MacPreferenceValue* value = GetStandardUserDefaults().ValueForKey(key);
        // A value of another kind reads as -1 too, just like a missing one, so comparing with the
        // expected number also checks that an integer was stored.
        return value != nullptr && value->kind == MacPreferenceValue::kInteger ? value->integer : -1;
    }
    // The index counts axes, not table rows. The reference points into the live list and ends when
    // that list is replaced.
    InputAxis& Axis(size_t index) { return GetInputManager().GetInputAxes()[index]; }

    StandInMacPlatform m_Platform;
    ScreenManagerFactory m_SavedFactory = nullptr;
    std::optional<QualitySettings> m_Quality;
    std::optional<PlayerSettings> m_Settings;
    std::vector<InputAxis> m_SavedAxes;
};

TEST_F(LauncherDialogTest, TheDialogAwakesWithTheModesTheStoredChoiceAndTheQualityLevels)
{
    // A stored 1300 x 700 selects row 1, 1280 x 720, as the closest mode. Quality is clamped to
    // the levels there are: 9 of three levels gives tag 2, and -4 gives tag 0. A stored width of
    // -1 means that no screen setting is written at all.
    struct Case
    {
        const char* name;
        int storedWidth, storedHeight, storedFullscreen;
        long long storedQuality; // -100: none stored
        int levels;
        int row;
        bool windowed;
        int qualityTag;
        bool sizedToFit;
    } kCases[] = {
        {"nothing stored", -1, -1, -1, -100, 3, 0, true, 0, false},
        {"the closest mode", 1300, 700, 1, 1, 3, 1, false, 1, false},
        {"a quality past the last level", 1920, 1080, 0, 9, 3, 2, true, 2, false},
        {"a negative quality", 800, 600, 0, -4, 3, 0, true, 0, false},
        {"seven levels fit the matrix", 800, 600, 0, 6, 7, 0, true, 6, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from empty defaults; otherwise the size or quality of the case before
        // would count as stored.
        GetStandardUserDefaults().Clear();
        SetLevels(c.levels);
        if (c.storedWidth >= 0)
        {
            PlayerPrefs::SetInt("Screenmanager Resolution Width", c.storedWidth);
            PlayerPrefs::SetInt("Screenmanager Resolution Height", c.storedHeight);
            PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", c.storedFullscreen);
        }
        if (c.storedQuality != -100)
        {
            // The quality is written straight to the user defaults under its own key, not through
            // PlayerPrefs like the screen settings.
            MacPreferenceValue quality;
            quality.integer = c.storedQuality;
            GetStandardUserDefaults().SetObject("TavloGraphicsQuality", quality);
        }
        Vindral dialog;
        dialog.AwakeFromNib();
        // The screen manager's list holds the current mode beside the display's own.
        ASSERT_EQ(4, dialog.NumberOfRowsInTableView(Vindral::kResolutionTable));
        EXPECT_EQ("800 x 600", dialog.ObjectValue(Vindral::kResolutionTable, 0, false, false));
        EXPECT_EQ("2880 x 1800", dialog.ObjectValue(Vindral::kResolutionTable, 3, false, false));
        // One past the last row answers with the text "null", and a table number the dialog does
        // not know has no rows.
        EXPECT_EQ("null", dialog.ObjectValue(Vindral::kResolutionTable, 4, false, false));
        EXPECT_EQ(0, dialog.NumberOfRowsInTableView(5));
        EXPECT_EQ(c.row, dialog.selectedResolutionRow);
        EXPECT_EQ(c.windowed, dialog.windowed);
        // Fatal on a mismatch, because the next checks index the cells.
        ASSERT_EQ(size_t(c.levels), dialog.qualityCells.size());
        EXPECT_EQ("Level 1", dialog.qualityCells[1].name);
        EXPECT_EQ(1, dialog.qualityCells[1].tag);
        EXPECT_EQ(c.qualityTag, dialog.selectedQualityTag);
        EXPECT_EQ(c.sizedToFit, dialog.qualityCellsSizedToFit);
    }
}

TEST_F(LauncherDialogTest, PlayStoresEachChosenModeTheWindowAndTheQualityAndTheGameOpensOnTheDialogsScreen)
{
    for (int row = 0; row < 4; ++row)
        for (bool windowed : {true, false})
        {
            SCOPED_TRACE(::testing::Message() << "row " << row << (windowed ? " windowed" : " full screen"));
            GetStandardUserDefaults().Clear();
            m_Platform.launcherStops = 0;
            // The last row's runs move the game to display 7. Going back to display 1 before each
            // run makes the move visible every time.
            static_cast<ScreenManagerOSX&>(GetScreenManager()).SetDisplayID(1);
            m_Platform.launcherScreenX = row == 3 ? 3100 : 100;
            // Plays the user while DisplayVindralIfNecessary has the dialog open. It has to end in
            // Play, since the other ways out would end the test process.
            m_Platform.launcherUser = [&](Vindral& dialog)
            {
                dialog.selectedResolutionRow = row;
                dialog.windowed = windowed;
                dialog.selectedQualityTag = 2;
                dialog.optionKey = true;
                dialog.Play();
            };
            EXPECT_TRUE(DisplayVindralIfNecessary());
            // In table order, so the row chosen above also picks the expected size.
            static const int kWidths[] = {800, 1280, 1920, 2880}, kHeights[] = {600, 720, 1080, 1800};
            EXPECT_EQ(kWidths[row], PlayerPrefs::GetInt("Screenmanager Resolution Width", -1));
            EXPECT_EQ(kHeights[row], PlayerPrefs::GetInt("Screenmanager Resolution Height", -1));
            EXPECT_EQ(windowed ? 0 : 1, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1));
            // The names and kinds the start-up reads back: integers in the user defaults.
            const MacPreferenceValue* width = GetStandardUserDefaults().ValueForKey("Screenmanager Resolution Width");
            ASSERT_NE(nullptr, width);
            EXPECT_EQ(MacPreferenceValue::kInteger, width->kind);
            EXPECT_EQ(2, UserDefault("TavloGraphicsQuality"));
            EXPECT_EQ(1, UserDefault("Screenmanager Press alt to display"));
            EXPECT_EQ(1, m_Platform.launcherStops);
            EXPECT_EQ(row == 3 ? 7u : 1u, static_cast<ScreenManagerOSX&>(GetScreenManager()).GetDisplayID());
        }
    // Four rows, each windowed and full screen, make eight runs, and each must have synced the
    // defaults at least once.
    EXPECT_GE(m_Platform.defaultsSyncs, 8);
}

TEST_F(LauncherDialogTest, SaveWithoutASelectedModeKeepsTheStoredSize)
{
    // No listed mode is 1024 wide, so a save that took any row would change the value.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1024);
    Vindral dialog;
    dialog.AwakeFromNib();
    // Covers both sides of the valid range: -1 for no selection, then 99, far past the four rows.
    dialog.selectedResolutionRow = -1;
    dialog.Save();
    dialog.selectedResolutionRow = 99;
    dialog.Save();
    EXPECT_EQ(1024, PlayerPrefs::GetInt("Screenmanager Resolution Width", -1));
}

// Each way out of the dialog but Play ends the process with status 1 before the game starts;
// Save and Quit has stored the choice by then.
TEST_F(LauncherDialogTest, QuitSaveAndQuitAndClosingTheWindowEndTheProcessBeforeTheGameStarts)
{
    // In this style the child process runs the test binary anew up to the death test, instead of
    // continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* name;
        void (*act)(Vindral&);
        const char* stderrText;
    } kCases[] = {
        // The registered defaults are all the process has without a save.
        {"Quit", [](Vindral& d) { d.Quit(); }, "stored 1280 x 720 windowed 0"},
        {"Save and Quit", [](Vindral& d) { d.SaveAndQuit(); }, "stored 1920 x 1080 windowed 0"},
        {"the close button", [](Vindral& d) { d.WindowWillClose(); }, "stored 1280 x 720 windowed 0"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so what a case stores never reaches the next one.
        // Both the exit status and the text on stderr must match.
        EXPECT_EXIT(
            {
                m_Platform.launcherUser = [&](Vindral& dialog)
                {
                    // Row 2 in full screen differs from the default size, so the printed text
                    // tells whether the choice was saved: 1920 x 1080 if it was, 1280 x 720 if
                    // not.
                    dialog.selectedResolutionRow = 2;
                    dialog.windowed = false;
                    // The handler prints what is stored as the process ends, after the action has
                    // done its work. std::_Exit below skips such handlers, so a dialog that
                    // wrongly returned would fail on the status and on the missing text.
                    std::atexit(
                        []
                        {
                            if (PlayerPrefs::HasKey("Screenmanager Resolution Width"))
                                fprintf(stderr, "stored %d x %d windowed %d",
                                        PlayerPrefs::GetInt("Screenmanager Resolution Width", -1),
                                        PlayerPrefs::GetInt("Screenmanager Resolution Height", -1),
                                        1 - PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1));
                        });
                    c.act(dialog);
                };
                DisplayVindralIfNecessary();
                std::_Exit(0); // the game would start here
            },
            ::testing::ExitedWithCode(1), c.stderrText);
    }
    // Closing the window after Play leaves the game to start.
    Vindral played;
    // This part runs in the test process itself. WindowWillClose has to see that Play was pressed,
    // or it would end the whole test run.
    played.AwakeFromNib();
    played.Play();
    played.WindowWillClose();
    EXPECT_TRUE(played.GetPlayPressed());
}

TEST_F(LauncherDialogTest, ReturnOrEnterInATablePlaysAndOtherKeysAreTheTables)
{
    Vindral dialog;
    dialog.AwakeFromNib();
    // False hands the key back to the table, and the dialog stays open.
    EXPECT_FALSE(dialog.TableKeyDown('a'));
    EXPECT_FALSE(dialog.GetPlayPressed());
    EXPECT_TRUE(dialog.TableKeyDown(13));
    EXPECT_TRUE(dialog.GetPlayPressed());
    Vindral other;
    other.AwakeFromNib();
    EXPECT_TRUE(other.TableKeyDown(3));
    // One stop for each dialog that was played; the 'a' added none.
    EXPECT_EQ(2, m_Platform.launcherStops);
}

TEST_F(LauncherDialogTest, TheInputTableListsKeyAndJoystickAxesWithANegativeRowWhereOneIsSet)
{
    Vindral dialog;
    dialog.AwakeFromNib();
    // Horizontal (+ and -), Fire1, Look; the mouse axis has no row.
    ASSERT_EQ(4, dialog.NumberOfRowsInTableView(Vindral::kInputTable));
    struct Row
    {
        int row;
        const char* name;
        bool negative;
        const char* label;
        const char* main;
        const char* alternative;
    } kRows[] = {
        {0, "Horizontal", false, "Horizontal (+)", "right", "d"},
        {1, "Horizontal", true, "Horizontal (-)", "left", "a"},
        {2, "Fire1", false, "Fire1", "f", ""},
        {3, "Look", false, "Look", "joystick axis 3", ""},
    };
    for (const Row& r : kRows)
    {
        SCOPED_TRACE(r.row);
        // Starts as the opposite of the expected answer, so the check below fails if GetRowAxis
        // leaves it unwritten.
        bool negative = !r.negative;
        const InputAxis* axis = GetRowAxis(r.row, negative);
        ASSERT_NE(nullptr, axis);
        EXPECT_EQ(r.name, axis->m_Name);
        EXPECT_EQ(r.negative, negative);
        // The first flag picks the key column over the name column, and the second picks the
        // alternative key within it.
        EXPECT_EQ(r.label, dialog.ObjectValue(Vindral::kInputTable, r.row, false, false));
        EXPECT_EQ(r.main, dialog.ObjectValue(Vindral::kInputTable, r.row, true, false));
        EXPECT_EQ(r.alternative, dialog.ObjectValue(Vindral::kInputTable, r.row, true, true));
    }
    bool negative = true;
    EXPECT_EQ(nullptr, GetRowAxis(4, negative));
    EXPECT_EQ(nullptr, GetRowAxis(-1, negative));
    EXPECT_EQ("null", dialog.ObjectValue(Vindral::kInputTable, 4, true, false));
}

TEST_F(LauncherDialogTest, ACapturedKeyReplacesTheCellsButtonStoresAllFourAndAppliesAtTheNextStart)
{
    // Held when the capture opens: released first, then "w" is pressed.
    PressVirtualKey(StringToKey("q"), true);
    // Pass 0 releases "q", pass 1 has no key down, and "w" comes in pass 2. A capture that took a
    // key already held would bind "q".
    m_Platform.keyConfigUser = [&](int pass)
    {
        if (pass == 0)
            PressVirtualKey(StringToKey("q"), false);
        if (pass == 2)
            PressVirtualKey(StringToKey("w"), true);
    };
    Vindral dialog;
    dialog.AwakeFromNib();
    // The alternative negative cell of Horizontal; "w" is no other axis' key.
    EXPECT_FALSE(dialog.ShouldEditTableColumn(Vindral::kInputTable, 1, true, true));
    EXPECT_EQ(std::vector<std::string>{"Press the button or key for \"Horizontal (-)\""}, m_Platform.keyConfigPrompts);
    EXPECT_FALSE(m_Platform.keyConfigSession);
    EXPECT_FALSE(m_Platform.keyConfigWindowOpen);
    // Row 1 is Horizontal's negative half, and the alternative flag narrows that to this one of
    // its four buttons.
    EXPECT_EQ(StringToKey("w"), Axis(0).altNegativeButton);
    // All four buttons are stored although only one was edited, and they are stored by name rather
    // than by key number.
    EXPECT_EQ("right", PlayerPrefs::GetString("__Input Key PosHorizontal"));
    EXPECT_EQ("left", PlayerPrefs::GetString("__Input Key NegHorizontal"));
    EXPECT_EQ("d", PlayerPrefs::GetString("__Input Key Alt PosHorizontal"));
    EXPECT_EQ("w", PlayerPrefs::GetString("__Input Key Alt NegHorizontal"));

    // The next start: the game's own binding, then the stored one before any dialog.
    Axis(0).altNegativeButton = StringToKey("a");
    // Nothing but the stored names can bring "w" back here: the axis was just reset to "a" and no
    // dialog opens.
    m_Settings->displayResolutionDialog = 2;
    EXPECT_TRUE(DisplayVindralIfNecessary());
    EXPECT_TRUE(m_Platform.launcherDialogs.empty());
    EXPECT_EQ(StringToKey("w"), Axis(0).altNegativeButton);
}

TEST_F(LauncherDialogTest, AKeyAnotherAxisUsesIsBoundHereAndStaysBoundThere)
{
    PressVirtualKey(StringToKey("right"), false);
    m_Platform.keyConfigUser = [&](int) { PressVirtualKey(StringToKey("f"), true); };
    Vindral dialog;
    dialog.AwakeFromNib();
    // Horizontal's positive key becomes Fire1's key; Fire1 keeps it, Horizontal's other keys stay.
    dialog.ShouldEditTableColumn(Vindral::kInputTable, 0, true, false);
    EXPECT_EQ(StringToKey("f"), Axis(0).positiveButton);
    EXPECT_EQ(StringToKey("left"), Axis(0).negativeButton);
    EXPECT_EQ(StringToKey("f"), Axis(2).positiveButton);
    EXPECT_EQ("f", PlayerPrefs::GetString("__Input Key PosHorizontal"));
    // Only the edited axis is written, so Fire1 keeps running on the game's own binding.
    EXPECT_FALSE(PlayerPrefs::HasKey("__Input Key PosFire1"));
}

TEST_F(LauncherDialogTest, AMissingCaptureWindowIsReportedAndTheCaptureStillWaits)
{
    m_Platform.keyConfigNib = false;
    m_Platform.keyConfigUser = [&](int) { PressVirtualKey(StringToKey("z"), true); };
    LogCapture log;
    // Without its window the capture has nowhere to show a prompt, but it still runs its passes
    // and returns the key.
    EXPECT_EQ(StringToKey("z"), GetConfigureButton("Jump"));
    EXPECT_NE(std::string::npos, log.Text().find("Can't show input window\n")) << log.Text();
    EXPECT_TRUE(m_Platform.keyConfigPrompts.empty());
}

TEST_F(LauncherDialogTest, JoystickAxisCaptureTakesTheFirstAxisPastTheNoiseAndEscapeOrTheMouseCancels)
{
    InputManager& input = GetInputManager();
    struct Case
    {
        const char* name;
        std::function<void(int)> user;
        bool taken;
        int joystick, axis;
    } kCases[] = {
        {"noise, then a real move",
         [&](int pass)
         {
             // The position counts, not the change. Going from 0.25 to -0.3 is a change of 0.55
             // and is still noise, while -0.45 on another joystick is taken. The sign does not
             // matter.
             input.SetJoystickPosition(2, 1, pass == 0 ? 0.25f : -0.3f);
             if (pass == 3)
                 input.SetJoystickPosition(3, 5, -0.45f);
         },
         true, 3, 5},
        {"row 0 alone is the merge", [&](int pass) { input.SetJoystickPosition(0, 0, pass > 0 ? 1.0f : 0.0f); }, false,
         0, 0},
        {"the left mouse button", [&](int pass) { input.SetKeyState(323, pass == 1); }, false, 0, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one input manager, and a joystick still at -0.45 from the first would
        // end the capture of the second.
        input.ResetInputAxes();
        m_Platform.keyConfigPasses = 0;
        // The mouse case expects joystick 0 as well, so the name is what tells the two apart. Only
        // the row 0 case needs escape; the mouse button ends its own capture.
        const bool byRowZero = !c.taken && c.joystick == 0 && std::string(c.name).find("row") != std::string::npos;
        m_Platform.keyConfigUser = [&](int pass)
        {
            c.user(pass);
            // By pass 4 row 0 has stood at 1.0 for three passes, so a capture that accepted it
            // would have returned already.
            if (byRowZero && pass == 4)
                input.SetKeyState(StringToKey("escape"), true);
        };
        int joystick = -1, axis = -1;
        EXPECT_EQ(c.taken, GetConfigureJoyAxis("Look", &joystick, &axis));
        if (c.taken)
        {
            EXPECT_EQ(c.joystick, joystick);
            EXPECT_EQ(c.axis, axis);
        }
        EXPECT_FALSE(m_Platform.keyConfigWindowOpen);
    }
    EXPECT_EQ("Move the Joystick Axis for \"Look\" or press escape.", m_Platform.keyConfigPrompts.back());

    // Through the table: the axis takes the joystick and both are stored.
    input.ResetInputAxes();
    // Look is a joystick axis, so editing its key cell opens the axis capture instead of the key
    // capture.
    m_Platform.keyConfigUser = [&](int) { input.SetJoystickPosition(4, 2, 0.9f); };
    Vindral dialog;
    dialog.AwakeFromNib();
    dialog.ShouldEditTableColumn(Vindral::kInputTable, 3, true, false);
    EXPECT_EQ(4, Axis(3).joyNum);
    EXPECT_EQ(2, Axis(3).axis);
    EXPECT_EQ("4", PlayerPrefs::GetString("__Input Joystick Number Look"));
    EXPECT_EQ("2", PlayerPrefs::GetString("__Input Joystick Axis Look"));
    // A cell that is not editable, or of another table, captures nothing.
    const size_t prompts = m_Platform.keyConfigPrompts.size();
    // The user callback is still set and would finish a capture at once, so one opened by mistake
    // shows up as an extra prompt and not as an endless wait.
    dialog.ShouldEditTableColumn(Vindral::kInputTable, 3, false, false);
    dialog.ShouldEditTableColumn(Vindral::kResolutionTable, 0, true, false);
    EXPECT_EQ(prompts, m_Platform.keyConfigPrompts.size());
}
} // namespace
