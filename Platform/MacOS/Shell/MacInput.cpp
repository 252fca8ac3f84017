/*
 * Connects the engine's platform input calls to the Mac: two 256-entry tables turn virtual key
 * codes and HID keyboard usages into engine keys, and a second thread keeps the HID device list
 * current. InstallMacPlatformInput hands over the callbacks; the init callback fills both tables,
 * hooks the reset to resolution switches and then blocks until the watch reports its first list.
 * The reset renews the full-screen mouse-button handler and drops gathered motion before it resets
 * the HID devices. Shutdown ends the thread before it clears the list, so the watch cannot refill
 * it.
 */
#include "Platform/MacOS/Shell/MacInput.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Platform/MacOS/Shell/HIDInput.h"
#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
int s_KeyMap[256] = {};
int s_HIDKeyMap[256] = {};
// Set once s_KeyMap holds at least the fixed entries; until then a lookup builds them itself.
std::atomic<bool> s_KeyMapBuilt{false};

// One table row: code is the index into either map, a virtual key code or a HID usage, and must
// lie in 0-255.
struct KeyEntry
{
    int code;
    int key;
};

// Engine keys of the keypad, the arrows and the function keys.
enum
{
    kKeypad0 = 256,
    kKeypadPeriod = 266,
    kKeypadDivide = 267,
    kKeypadMultiply = 268,
    kKeypadMinus = 269,
    kKeypadPlus = 270,
    kKeypadEnter = 271,
    kKeypadEquals = 272,
    kUp = 273,
    kDown = 274,
    kRight = 275,
    kLeft = 276,
    kInsert = 277,
    kHome = 278,
    kEnd = 279,
    kPageUp = 280,
    kPageDown = 281,
    // The function keys are consecutive, so kF1 + 14 = 296 is F15.
    kF1 = 282,
    kNumLock = 300,
    kCapsLock = 301,
    kScrollLock = 302,
    kRightShift = 303,
    kLeftShift = 304,
    kRightControl = 305,
    kLeftControl = 306,
    kRightAlt = 307,
    kLeftAlt = 308,
    kRightCommand = 309,
    kLeftCommand = 310,
    kPrint = 316,
    kPower = 320,
    kPause = 19,
    // World keys run from 160 to 255, just below kKeypad0.
    kWorld0 = 160,
};

// Kept apart from the other entries because it is stored twice: a layout gives keypad keys plain
// characters, so code 83 would become '1' (49) instead of kKeypad0 + 1 (257).
const KeyEntry kKeypadEntries[] = {
    {65, kKeypadPeriod}, {67, kKeypadMultiply}, {69, kKeypadPlus},  {75, kKeypadDivide}, {76, kKeypadEnter},
    {78, kKeypadMinus},  {81, kKeypadEquals},   {82, kKeypad0 + 0}, {83, kKeypad0 + 1},  {84, kKeypad0 + 2},
    {85, kKeypad0 + 3},  {86, kKeypad0 + 4},    {87, kKeypad0 + 5}, {88, kKeypad0 + 6},  {89, kKeypad0 + 7},
    {91, kKeypad0 + 8},  {92, kKeypad0 + 9},
};

// The platform's virtual key codes of the US layout. The right-hand modifiers (54, 60, 61, 62) have
// none: they arrive through the modifier-flags events only.
const KeyEntry kCocoaEntries[] = {
    {0, 'a'},           {1, 's'},         {2, 'd'},        {3, 'f'},
    {4, 'h'},           {5, 'g'},         {6, 'z'},        {7, 'x'},
    {8, 'c'},           {9, 'v'},         {11, 'b'},       {12, 'q'},
    {13, 'w'},          {14, 'e'},        {15, 'r'},       {16, 'y'},
    {17, 't'},          {18, '1'},        {19, '2'},       {20, '3'},
    {21, '4'},          {22, '6'},        {23, '5'},       {24, '='},
    {25, '9'},          {26, '7'},        {27, '-'},       {28, '8'},
    {29, '0'},          {30, ']'},        {31, 'o'},       {32, 'u'},
    {33, '['},          {34, 'i'},        {35, 'p'},       {36, 13},
    {37, 'l'},          {38, 'j'},        {39, '\''},      {40, 'k'},
    {41, ';'},          {42, '\\'},       {43, ','},       {44, '/'},
    {45, 'n'},          {46, 'm'},        {47, '.'},       {48, 9},
    {49, ' '},          {50, '`'},        {51, 8},         {53, 27},
    {55, kLeftCommand}, {56, kLeftShift}, {57, kCapsLock}, {58, kLeftAlt},
    {59, kLeftControl}, {71, kNumLock},   {96, kF1 + 4},   {97, kF1 + 5},
    {98, kF1 + 6},      {99, kF1 + 2},    {100, kF1 + 7},  {101, kF1 + 8},
    {103, kF1 + 10},    {105, kF1 + 12},  {107, kF1 + 13}, {109, kF1 + 9},
    {111, kF1 + 11},    {113, kF1 + 14},  {114, kInsert},  {115, kHome},
    {116, kPageUp},     {117, 127},       {118, kF1 + 3},  {119, kEnd},
    {120, kF1 + 1},     {121, kPageDown}, {122, kF1 + 0},  {123, kLeft},
    {124, kRight},      {125, kDown},     {126, kUp},      {127, kPower},
};

// Writes without a bounds check and leaves other slots alone; a later call wins where codes
// coincide.
void StoreEntries(int* map, const KeyEntry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        map[entries[i].code] = entries[i].key;
}

void BuildFixedCocoaMap()
{
    for (int& entry : s_KeyMap)
        entry = 0;
    StoreEntries(s_KeyMap, kCocoaEntries, sizeof(kCocoaEntries) / sizeof(kCocoaEntries[0]));
    StoreEntries(s_KeyMap, kKeypadEntries, sizeof(kKeypadEntries) / sizeof(kKeypadEntries[0]));
}

// --- The device-watch thread.
Thread s_WatchThread;
bool s_WatchStarted = false;
MacPlatform* s_WatchPlatform = nullptr;
// The watch's first list is there (or the watch ended without one).
std::mutex s_ArmedMutex;
std::condition_variable s_ArmedChanged;
bool s_Armed = false;

// The flag changes under the mutex, so a starter between its check and its wait cannot miss the
// wake-up. Repeated calls, one per device change, do no harm.
void MarkArmed()
{
    std::lock_guard<std::mutex> lock(s_ArmedMutex);
    s_Armed = true;
    s_ArmedChanged.notify_all();
}

// The thread's body; it lasts as long as RunHIDDeviceWatch does.
void* LookForNewDevices(void*)
{
    MacPlatform& platform = *s_WatchPlatform;
    // Every arrival and removal rebuilds the whole list; the main thread's next read resets input.
    platform.RunHIDDeviceWatch(
        [&platform]
        {
            // Rebuild first: the mark releases StartHIDDeviceWatch, whose caller expects the list
            // to be there.
            RebuildHIDDevices(platform);
            MarkArmed();
        });
    // Releases the starter even when the watch came back without ever calling the lambda;
    // otherwise it would wait forever.
    MarkArmed();
    return nullptr;
}

void ResetInput();

void InputInit()
{
    MacPlatform& platform = *GetMacPlatform();
    InitCocoaScancodeToSDL(platform);
    InitHIDScancodeToSDL();
    // Every resolution switch drops the input in flight.
    if (GetScreenManagerPtr() != nullptr)
        GetScreenManagerPtr()->RegisterDidSwitchResolutions(ResetInput);
    StartHIDDeviceWatch(platform);
}

// The reset drains the devices' pending values into the input manager's reset axes: nothing to
// reset before the manager exists.
// In full screen the presses of buttons 1-6 reach the engine's keys from the application's
// event handler as well.
void CarbonMouseDownHandler(int button, bool down)
{
    // Button 1 maps to kMouseButtonKeyBase itself and button 6 to the base plus 5; other numbers
    // are ignored.
    if (button >= 1 && button <= 6 && GetInputManagerPtr() != nullptr)
        GetInputManager().SetKeyState(kMouseButtonKeyBase - 1 + button, down);
}

// Removes the full-screen mouse-button handler if one is installed.
void CleanupMouseInputHandlers()
{
    if (MacPlatform* platform = GetMacPlatform())
        platform->RemoveMouseButtonHandler();
}

// Also runs on each resolution switch, which is how the handler follows the screen mode: it is
// removed every time and put back only in full screen.
void ResetInput()
{
    if (MacPlatform* platform = GetMacPlatform())
    {
        CleanupMouseInputHandlers();
        if (GetScreenManagerPtr() != nullptr && GetScreenManagerPtr()->IsFullScreen())
            platform->InstallMouseButtonHandler(CarbonMouseDownHandler);
    }
    ClearMouseMoveAccumulator();
    if (GetInputManagerPtr() != nullptr)
        ResetHIDInput(*GetMacPlatform());
}

void InputShutdown()
{
    // The full-screen mouse-button handler must not outlive the input it feeds.
    CleanupMouseInputHandlers();
    // Waits for the thread to end, so the clearing below cannot race with a rebuild.
    StopHIDDeviceWatch(*GetMacPlatform());
    ClearHIDDevices(*GetMacPlatform());
    if (GetScreenManagerPtr() != nullptr)
        GetScreenManagerPtr()->RegisterDidSwitchResolutions(nullptr);
}
} // namespace

// Works in layers, each overwriting the one before: fixed US entries, layout characters, keypad.
// Without layout data the fixed map stands.
void InitCocoaScancodeToSDL(MacPlatform& platform)
{
    BuildFixedCocoaMap();
    std::vector<std::u16string> characters;
    if (platform.GetKeyboardLayoutCharacters(characters))
    {
        int world = kWorld0;
        // World keys are handed out in key-code order, not by character: the first key with a
        // character of 128 or above gets 160, the next 161.
        for (size_t code = 0; code < 127 && code < characters.size(); ++code)
        {
            if (characters[code].empty())
                continue;
            const char16_t c = characters[code][0];
            // Only the first UTF-16 unit counts. Control characters below 32 match neither branch,
            // so return (code 36) keeps its fixed 13.
            if (c >= 128)
            {
                // The world keys end at 255; a layout with more such characters keeps the rest fixed.
                if (world <= 255)
                    s_KeyMap[code] = world++;
            }
            else if (c >= 32)
                s_KeyMap[code] = c;
        }
    }
    // Undoes what the layout wrote over the keypad's codes.
    StoreEntries(s_KeyMap, kKeypadEntries, sizeof(kKeypadEntries) / sizeof(kKeypadEntries[0]));
    s_KeyMapBuilt = true;
}

int MapCocoaScancodeToSDL(uint16_t keyCode)
{
    // A lookup before the input's start gets the fixed US map; InitCocoaScancodeToSDL later
    // rebuilds the table in full.
    if (!s_KeyMapBuilt)
    {
        BuildFixedCocoaMap();
        s_KeyMapBuilt = true;
    }
    return keyCode < 256 ? s_KeyMap[keyCode] : 0;
}

void InitHIDScancodeToSDL()
{
    for (int& entry : s_HIDKeyMap)
        entry = 0;
    // Letters are consecutive in both numberings: usage 4 is 'a' and usage 29 is 'z'.
    for (int usage = 4; usage <= 29; ++usage)
        s_HIDKeyMap[usage] = 'a' + (usage - 4);
    // Stops at '9' (usage 38), because HID puts zero after nine; '0' is in the table below.
    for (int usage = 30; usage <= 38; ++usage)
        s_HIDKeyMap[usage] = '1' + (usage - 30);
    for (int usage = 58; usage <= 69; ++usage)
        s_HIDKeyMap[usage] = kF1 + (usage - 58);
    // Keypad 1-9 become 257-265; the keypad's zero, usage 98, is in the table too.
    for (int usage = 89; usage <= 97; ++usage)
        s_HIDKeyMap[usage] = kKeypad0 + 1 + (usage - 89);
    // F13-F15 are separate from F1-F12 in the usages but follow them in the engine: usage 104
    // gives 282 + 12 = 294.
    for (int usage = 104; usage <= 106; ++usage)
        s_HIDKeyMap[usage] = kF1 + 12 + (usage - 104);
    const KeyEntry entries[] = {
        {39, '0'},
        {40, 13},
        {41, 27},
        {42, 8},
        {43, 9},
        {44, ' '},
        {45, '-'},
        {46, '='},
        {47, '['},
        {48, ']'},
        {49, '\\'},
        {51, ';'},
        {52, '\''},
        {53, '`'},
        {54, ','},
        {55, '.'},
        {56, '/'},
        {57, kCapsLock},
        {70, kPrint},
        {71, kScrollLock},
        {72, kPause},
        {73, kInsert},
        {74, kHome},
        {75, kPageUp},
        {77, kEnd},
        {78, kPageDown},
        {79, kRight},
        {80, kLeft},
        {81, kDown},
        {82, kUp},
        {83, kNumLock},
        {84, kKeypadDivide},
        {85, kKeypadMultiply},
        {86, kKeypadMinus},
        {87, kKeypadPlus},
        {88, kKeypadEnter},
        {98, kKeypad0},
        {99, kKeypadPeriod},
        {102, kPower},
        {103, kKeypadEquals},
        {224, kLeftControl},
        {225, kLeftShift},
        {226, kLeftAlt},
        {227, kLeftCommand},
        {228, kRightControl},
        {229, kRightShift},
        {230, kRightAlt},
        {231, kRightCommand},
    };
    StoreEntries(s_HIDKeyMap, entries, sizeof(entries) / sizeof(entries[0]));
}

// The range check covers negative usages too. Before InitHIDScancodeToSDL has run, every usage
// gives 0.
int MapHIDScancodeToSDL(int usage)
{
    return usage >= 0 && usage < 256 ? s_HIDKeyMap[usage] : 0;
}

bool StartHIDDeviceWatch(MacPlatform& platform)
{
    // A second start while the watch runs succeeds without a new thread.
    if (s_WatchStarted)
        return true;
    // Set before the thread runs, since its body reads the pointer at once.
    s_WatchPlatform = &platform;
    {
        std::lock_guard<std::mutex> lock(s_ArmedMutex);
        // Clears the mark a previous watch left, or a restart would not wait for its own first
        // list.
        s_Armed = false;
    }
    s_WatchThread.SetName("TavloLookForNewInputDevices");
    if (!s_WatchThread.Run(LookForNewDevices, nullptr))
    {
        ErrorString("Could not start the thread that watches for input devices");
        return false;
    }
    s_WatchStarted = true;
    // The first list is made before the engine goes on, so that its first frame sees the devices.
    std::unique_lock<std::mutex> lock(s_ArmedMutex);
    // The predicate covers a thread that armed before this wait began, as well as spurious
    // wake-ups.
    s_ArmedChanged.wait(lock, [] { return s_Armed; });
    return true;
}

void StopHIDDeviceWatch(MacPlatform& platform)
{
    if (!s_WatchStarted || s_WatchPlatform != &platform)
        return;
    // Makes RunHIDDeviceWatch return; the wait for the thread would not end without it.
    platform.StopHIDDeviceWatch();
    s_WatchThread.WaitForExit(false);
    // Lets a later StartHIDDeviceWatch create the thread again.
    s_WatchStarted = false;
}

void InstallMacPlatformInput()
{
    PlatformInputOperations operations;
    operations.init = InputInit;
    operations.reset = ResetInput;
    // A pause ends with the same full reset as any other.
    operations.resetAfterPause = ResetInput;
    operations.shutdown = InputShutdown;
    operations.mousePresent = [] { return true; };
    operations.touchCount = [] { return 0; };
    operations.getTouch = [](int, void*) { return false; };
    operations.touchPressureSupported = [] { return false; };
    operations.stylusTouchSupported = [] { return false; };
    operations.multiTouchEnabled = [] { return false; };
    operations.setMultiTouchEnabled = [](bool) {};
    operations.joystickNames = GetJoystickNames;
    SetPlatformInputOperations(&operations);
}
