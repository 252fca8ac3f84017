/*
 * Fills the launcher's model from stored preferences, answers its two tables and writes the
 * player's choices back when an action runs. Input rows are worked out from the live axis list at
 * every query and never cached, so counting and lookup have to walk that list in the same way.
 * Clicking an editable input cell blocks in a capture loop, which polls the devices itself and
 * stores the new binding at once, apart from Save. AwakeFromNib comes before the other methods,
 * because it builds the resolution list that the selected row indexes.
 */
#include "Platform/MacOS/Shell/LauncherDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Platform/MacOS/Shell/HIDInput.h"
#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
const char* const kPressAltKey = "Screenmanager Press alt to display";
const char* const kQualityKey = "TavloGraphicsQuality";
// The left mouse button's engine key: it cancels a joystick-axis capture.
const int kLeftMouseButton = 323;
// How far an axis must move from where it rested to be taken.
const float kAxisCaptureThreshold = 0.3f;

MacPreferenceValue IntegerValue(long long value)
{
    MacPreferenceValue preference;
    preference.kind = MacPreferenceValue::kInteger;
    preference.integer = value;
    return preference;
}

// A value of any kind but integer gives the fallback, just as a missing key does.
long long UserDefaultInteger(const char* key, long long fallback)
{
    const MacPreferenceValue* value = GetStandardUserDefaults().ValueForKey(key);
    return value != nullptr && value->kind == MacPreferenceValue::kInteger ? value->integer : fallback;
}

// CountInputRows and GetRowAxis share this test. If they filtered differently, the table would ask
// for rows that resolve to the wrong axis or to null.
bool HasInputRows(const InputAxis& axis)
{
    return axis.type == InputAxis::kKeyOrMouseButton || axis.type == InputAxis::kJoystickAxis;
}

// One poll of the capture loops: the frame's downs cleared, then the devices read again.
void PollInput(MacPlatform& platform)
{
    // The clearing has to come before the reads: done after them, it would wipe the downs this
    // poll had just collected.
    GetInputManager().InputEndFrame();
    InputReadMouseState(platform, true);
    InputReadMousePosition(platform);
    InputReadKeyboardState(platform);
    InputReadJoysticks(platform);
}

bool AnyButtonPressed(int& key)
{
    return GetInputManager().ConfigureButton(key);
}

void OpenCaptureWindow(MacPlatform& platform, const std::string& label, bool isJoystick)
{
    // Without the window the capture still waits for its key or axis.
    if (!platform.ShowKeyConfigWindow(KeyConfigPrompt(label, isJoystick)))
        printf_console("Can't show input window\n");
    // The session begins whether or not the window opened, so CloseCaptureWindow can end it on
    // every path.
    platform.BeginKeyConfigSession();
}

void CloseCaptureWindow(MacPlatform& platform)
{
    platform.EndKeyConfigSession();
    platform.CloseKeyConfigWindow();
}

// Writes all four keys even when one has changed, as names rather than codes. The axis name
// follows with no space, so "Fire1" is stored under "__Input Key PosFire1", while the joystick
// entries in ShouldEditTableColumn do have a space there.
void SaveKeyBindings(const InputAxis& axis)
{
    PlayerPrefs::SetString("__Input Key Pos" + axis.m_Name, KeyToString(axis.positiveButton));
    PlayerPrefs::SetString("__Input Key Neg" + axis.m_Name, KeyToString(axis.negativeButton));
    PlayerPrefs::SetString("__Input Key Alt Pos" + axis.m_Name, KeyToString(axis.altPositiveButton));
    PlayerPrefs::SetString("__Input Key Alt Neg" + axis.m_Name, KeyToString(axis.altNegativeButton));
}
} // namespace

// An axis with a negative button counts twice: three listed axes, one of them with a negative
// button, give 4 rows. Any change to this rule must be made in GetRowAxis as well.
int CountInputRows()
{
    int rows = 0;
    for (const InputAxis& axis : GetInputManager().GetInputAxes())
        if (HasInputRows(axis))
            rows += axis.negativeButton != 0 ? 2 : 1;
    return rows;
}

// Walks the axes with a running row number. With "Horizontal" (negative button set) followed by
// "Fire1" (none), row 0 is Horizontal positive, row 1 Horizontal negative, row 2 Fire1, and row 3
// gives null. The result points at the input manager's own axis, so writing through it changes the
// live binding.
InputAxis* GetRowAxis(int row, bool& negativeRow)
{
    // Cleared before any return, so a caller's old true cannot survive a positive row or a null
    // result.
    negativeRow = false;
    if (row < 0)
        return nullptr;
    int next = 0;
    for (InputAxis& axis : GetInputManager().GetInputAxes())
    {
        if (!HasInputRows(axis))
            continue;
        if (next == row)
            return &axis;
        ++next;
        if (axis.negativeButton != 0)
        {
            if (next == row)
            {
                negativeRow = true;
                return &axis;
            }
            ++next;
        }
    }
    return nullptr;
}

// Only the axis prompt offers escape, since the key capture has no cancel branch and takes
// whatever key is reported.
std::string KeyConfigPrompt(const std::string& controlName, bool isJoystick)
{
    return isJoystick ? "Move the Joystick Axis for \"" + controlName + "\" or press escape."
                      : "Press the button or key for \"" + controlName + "\"";
}

// Blocks the caller with no time limit and no way to cancel. The key returned is the one reported
// by the call that ends the second loop, not one seen while waiting for the release.
int GetConfigureButton(const std::string& label)
{
    MacPlatform& platform = *GetMacPlatform();
    OpenCaptureWindow(platform, label, false);
    int key = 0;
    // A key still held from the click or press that opened the capture is not the answer.
    PollInput(platform);
    while (AnyButtonPressed(key))
        PollInput(platform);
    // The modal session gets one turn per poll, so the capture window keeps handling its events.
    // The test sits between the two, so an answering press ends the loop without another turn.
    for (;;)
    {
        PollInput(platform);
        if (AnyButtonPressed(key))
            break;
        platform.RunKeyConfigSessionOnce();
    }
    CloseCaptureWindow(platform);
    return key;
}

// Writes both outputs only on success; a cancelled capture leaves the caller's values alone. When
// several axes have moved, the lowest joystick wins, then its lowest axis.
bool GetConfigureJoyAxis(const std::string& label, int* joystick, int* axis)
{
    MacPlatform& platform = *GetMacPlatform();
    OpenCaptureWindow(platform, label, true);
    InputManager& input = GetInputManager();
    int key = 0;
    PollInput(platform);
    while (AnyButtonPressed(key))
        PollInput(platform);
    // Movement is measured from this snapshot because some axes do not rest at 0. An axis resting
    // at -1 is ignored at -0.75 (moved by 0.25) and taken at -0.5 (moved by 0.5); measured from 0,
    // it would be taken at once.
    float rest[InputManager::kJoystickRows][InputManager::kJoystickAxes];
    for (int j = 0; j < InputManager::kJoystickRows; ++j)
        for (int a = 0; a < InputManager::kJoystickAxes; ++a)
            rest[j][a] = input.GetJoystickPosition(j, a);
    const int escape = StringToKey("escape");
    for (;;)
    {
        if (input.GetKey(kLeftMouseButton))
            break;
        // Row 0 merges the others: only a real joystick's row answers.
        for (int j = 1; j < InputManager::kJoystickRows; ++j)
            for (int a = 0; a < InputManager::kJoystickAxes; ++a)
                if (std::fabs(input.GetJoystickPosition(j, a) - rest[j][a]) > kAxisCaptureThreshold)
                {
                    *joystick = j;
                    *axis = a;
                    CloseCaptureWindow(platform);
                    return true;
                }
        // Polling follows the comparison, so the first pass compares the snapshot with the same
        // readings and cannot match.
        PollInput(platform);
        platform.RunKeyConfigSessionOnce();
        if (input.GetKey(escape))
            break;
    }
    CloseCaptureWindow(platform);
    return false;
}

void Vindral::AwakeFromNib()
{
    m_ResolutionList.clear();
    if (ScreenManager* screen = GetScreenManagerPtr())
        m_ResolutionList = screen->GetResolutions(0, false);
    // Reset on each load, so that a Play from an earlier showing does not make closing the window
    // look like a start.
    m_PlayPressed = false;
    // The row is an index into m_ResolutionList, so the list has to be filled first. A size that
    // was never stored is looked up as 0 x 0.
    selectedResolutionRow =
        ScreenManager::FindClosestResolution(m_ResolutionList, PlayerPrefs::GetInt("Screenmanager Resolution Width", 0),
                                             PlayerPrefs::GetInt("Screenmanager Resolution Height", 0));
    windowed = PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 0) == 0;
    // The Option box and the quality level live in the user defaults, while the size and window
    // mode live in PlayerPrefs. Save has to write each back to the store it is read from here.
    optionKey = UserDefaultInteger(kPressAltKey, 0) != 0;

    qualityCells.clear();
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        const std::vector<core::string> names = quality->GetQualitySettingsNames();
        for (size_t i = 0; i < names.size(); ++i)
            qualityCells.push_back({std::string(names[i].c_str()), int(i)});
    }
    qualityCellsSizedToFit = qualityCells.size() > 6;
    const long long stored = UserDefaultInteger(kQualityKey, 0);
    // An empty list gives 0 rather than -1, because clamp needs an upper bound no lower than its
    // lower one. With six levels the last tag is 5, so a stored 9 becomes 5 and a stored -2
    // becomes 0.
    const long long last = qualityCells.empty() ? 0 : (long long)qualityCells.size() - 1;
    selectedQualityTag = int(std::clamp<long long>(stored, 0, last));
}

int Vindral::NumberOfRowsInTableView(int tableTag) const
{
    if (tableTag == kResolutionTable)
        return int(m_ResolutionList.size());
    if (tableTag == kInputTable)
        return CountInputRows();
    return 0;
}

// Unknown tables and rows out of range answer with the word "null", which keeps them apart from a
// cell that is meant to be blank, such as the alternative column of a joystick axis.
std::string Vindral::ObjectValue(int tableTag, int row, bool editableColumn, bool columnHasIdentifier) const
{
    if (tableTag == kResolutionTable)
    {
        if (row < 0 || size_t(row) >= m_ResolutionList.size())
            return "null";
        // Two ints take at most 11 characters each, so with the separator and the terminator the
        // text fits well within 64.
        char text[64];
        snprintf(text, sizeof(text), "%d x %d", m_ResolutionList[size_t(row)].width,
                 m_ResolutionList[size_t(row)].height);
        return text;
    }
    if (tableTag != kInputTable)
        return "null";
    bool negative = false;
    const InputAxis* axis = GetRowAxis(row, negative);
    if (axis == nullptr)
        return "null";
    if (!editableColumn)
        return axis->GetDescriptiveName(negative);
    if (axis->type == InputAxis::kJoystickAxis)
        return columnHasIdentifier ? std::string() : GetJoystickAxisName(axis->joyNum, axis->axis);
    if (axis->type != InputAxis::kKeyOrMouseButton)
        return "null";
    if (columnHasIdentifier)
        return GetNiceKeyname(negative ? axis->altNegativeButton : axis->altPositiveButton);
    return GetNiceKeyname(negative ? axis->negativeButton : axis->positiveButton);
}

// Returns only after the capture has ended. The new binding goes to the live axis and to
// PlayerPrefs together, and neither Quit nor SaveAndQuit has a step that takes it back.
bool Vindral::ShouldEditTableColumn(int tableTag, int row, bool editableColumn, bool columnHasIdentifier)
{
    if (tableTag != kInputTable || !editableColumn)
        return false;
    bool negative = false;
    InputAxis* axis = GetRowAxis(row, negative);
    if (axis == nullptr)
        return false;
    // The capture loops read input; the axis list stays as it is, so the pointer stays valid.
    const std::string name = axis->m_Name;
    if (axis->type == InputAxis::kJoystickAxis)
    {
        int joystick = 0, joyAxis = 0;
        if (!GetConfigureJoyAxis(name, &joystick, &joyAxis))
            return false;
        // Never 0 here, because the capture skips the merged row.
        axis->joyNum = joystick;
        axis->axis = joyAxis;
        PlayerPrefs::SetString("__Input Joystick Number " + name, std::to_string(joystick));
        PlayerPrefs::SetString("__Input Joystick Axis " + name, std::to_string(joyAxis));
    }
    else if (axis->type == InputAxis::kKeyOrMouseButton)
    {
        // A key another axis (or the other half of this one) uses too stays bound there as well:
        // axes may share keys, as the game's own settings may.
        const int key = GetConfigureButton(axis->GetDescriptiveName(negative));
        // A reference, so the assignment below lands in the axis itself and SaveKeyBindings then
        // reads the new value. A negative row in the column with an identifier picks
        // altNegativeButton.
        int& button = columnHasIdentifier ? (negative ? axis->altNegativeButton : axis->altPositiveButton)
                                          : (negative ? axis->negativeButton : axis->positiveButton);
        button = key;
        SaveKeyBindings(*axis);
    }
    return false;
}

bool Vindral::TableKeyDown(int firstCharacter)
{
    if (firstCharacter != 13 && firstCharacter != 3)
        return false;
    Play();
    return true;
}

void Vindral::Save()
{
    // No selected row keeps the stored size.
    if (selectedResolutionRow >= 0 && size_t(selectedResolutionRow) < m_ResolutionList.size())
    {
        const ScreenManager::Resolution& chosen = m_ResolutionList[size_t(selectedResolutionRow)];
        PlayerPrefs::SetInt("Screenmanager Resolution Width", chosen.width);
        PlayerPrefs::SetInt("Screenmanager Resolution Height", chosen.height);
    }
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", windowed ? 0 : 1);
    MacUserDefaults& defaults = GetStandardUserDefaults();
    defaults.SetObject(kQualityKey, IntegerValue(selectedQualityTag));
    defaults.SetObject(kPressAltKey, IntegerValue(optionKey ? 1 : 0));

    // The game opens on the screen the dialog was on.
    MacPlatform& platform = *GetMacPlatform();
    // The display changes only if all three steps succeed: the dialog has a centre, a display lies
    // under it, and the screen manager is the macOS one. Otherwise the earlier display stays
    // chosen.
    double x = 0, y = 0;
    uint32_t display = 0;
    if (platform.GetLauncherScreenCentre(x, y) && platform.GetDisplayAtPoint(x, y, display))
        if (ScreenManagerOSX* screen = dynamic_cast<ScreenManagerOSX*>(GetScreenManagerPtr()))
            screen->SetDisplayID(display);
    // Comes last, so that the values set above are part of what is synchronized.
    platform.SynchronizeUserDefaults();
}

void Vindral::Play()
{
    // Set before the modal run stops: if the window closes as a result, WindowWillClose must
    // already see it, or it would end the process instead of letting the game start.
    m_PlayPressed = true;
    Save();
    GetMacPlatform()->StopLauncherModal();
}

void Vindral::SaveAndQuit()
{
    Save();
    GetMacPlatform()->Terminate(1);
}

void Vindral::Quit()
{
    GetMacPlatform()->Terminate(1);
}

void Vindral::WindowWillClose()
{
    if (!m_PlayPressed)
        GetMacPlatform()->Terminate(1);
}
