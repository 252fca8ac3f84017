/*
 * Runs the start-up configuration dialog, which lives in a plug-in library, and supplies the
 * callbacks through which it reads and changes key bindings, resolution, quality and monitor.
 * DisplayVindralIfNecessary decides whether to show it, applies the stored bindings, registers the
 * callbacks and opens the X display that captures need while the dialog runs. Choices are written
 * to PlayerPrefs, and new bindings also go straight into the live input axes. Input and display
 * code is reached through a replaceable table of function pointers, each of which may be null.
 */
#include "Platform/Linux/LauncherDialog.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "Platform/Linux/InputLinux.h"
#include "Platform/Linux/JoystickManagerLinux.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/SelectDataFolder.h"
#include "Platform/Linux/TavloDisplayManager.h"
#include "Platform/Linux/X11InputEvents.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
// Preference keys: each prefix is followed directly by the axis name.
const char* const kKeyPrefixes[4] = {"__Input Key Pos", "__Input Key Neg", "__Input Key Alt Pos",
                                     "__Input Key Alt Neg"};
// These two prefixes end in a space while the key prefixes do not: for an axis "Fire1" the names
// are "__Input Joystick Number Fire1" and "__Input Key PosFire1". Changing either form would
// orphan the values players have already stored.
const char* const kJoystickNumberPrefix = "__Input Joystick Number ";
const char* const kJoystickAxisPrefix = "__Input Joystick Axis ";
const char* const kWidthKey = "Screenmanager Resolution Width";
const char* const kHeightKey = "Screenmanager Resolution Height";
// Stored as 1 for fullscreen and 0 for windowed, the reverse of the flag the dialog passes.
const char* const kFullscreenKey = "Screenmanager Is Fullscreen mode";
const char* const kQualityKey = "TavloGraphicsQuality";
const char* const kMonitorKey = "TavloSelectMonitor";

// A joystick axis is taken only when it moved more than this from where it rested.
constexpr float kAxisCaptureThreshold = 0.3f;
constexpr useconds_t kCapturePassSleep = 20000; // 0.02 s
// Mouse button n has the key code 323 + n. A right click arrives as X button 3, becomes engine
// button 1 and gives 324.
constexpr int kFirstMouseButtonKey = 323;
// X11's ClientMessage type. Such events have no mask bit, so they must be fetched by type and not
// by mask.
constexpr int kClientMessageEvent = 33;

// The plug-in receives the addresses of these lists, so they have to outlive the callback that
// returns them.
LauncherResolutionList s_FittingResolutions;
LauncherNameList s_QualityNames;
LauncherNameList s_MonitorNames;
// All known sizes, including those larger than the screen; the list offered to the dialog holds
// only the fitting ones.
ScreenManager::Resolutions s_CandidateResolutions;
Display* s_DialogDisplay = nullptr;

// Points at the input manager's own axes, so a captured binding takes effect without being copied
// back.
std::vector<InputAxis>* PlayerInputAxes()
{
    return &GetInputManager().GetInputAxes();
}

void PlayerInputEndFrame()
{
    GetInputManager().InputEndFrame();
}

// X numbers the right button 3 and the middle one 2; the engine's mouse buttons are left 0,
// right 1, middle 2.
int PlayerEventButton(int xButton)
{
    if (xButton == 1)
        return 0;
    if (xButton == 3)
        return 1;
    // The middle button, 2, is the same in both numberings; higher numbers also pass through
    // unchanged.
    return xButton;
}

std::string PlayerKeyToString(int key)
{
    return KeyToString(key);
}

bool PlayerConfigureButton(int* key)
{
    return GetInputManager().ConfigureButton(*key);
}

// TranslateXKey wants a buffer for the typed text; only the key code is of use here, so the text
// is dropped.
int PlayerTranslateXKey(XKeyEvent* event)
{
    char text[kXKeyTextBufferSize] = {};
    return TranslateXKey(event, text, nullptr, nullptr);
}

// Returns a copy, so a snapshot taken at the start of a capture does not change when the joysticks
// are polled again.
std::vector<std::vector<float>> PlayerJoystickPositions()
{
    const InputManager& input = GetInputManager();
    std::vector<std::vector<float>> positions(InputManager::kJoystickRows);
    for (int joystick = 0; joystick < InputManager::kJoystickRows; ++joystick)
        for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
            positions[size_t(joystick)].push_back(input.GetJoystickPosition(joystick, axis));
    return positions;
}

// The name the display manager listed (empty for a display found without RandR).
std::string PlayerDisplayName(int index)
{
    const DisplayDevice* device = TavloDisplayManager_GetDisplayDeviceAt(index);
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    return device != nullptr ? std::string(device->name, strnlen(device->name, sizeof(device->name))) : std::string();
}

// Filled by position, so the order must follow the members of LauncherServices. Several entries
// share the type void (*)(), and swapping two of those would still compile.
const LauncherServices kPlayerServices = {&PlayerInputAxes,
                                          &PlayerKeyToString,
                                          &StringToKey,
                                          &GetNiceKeyname,
                                          &PlayerConfigureButton,
                                          &PlayerTranslateXKey,
                                          &PlayerEventButton,
                                          &InputProcess,
                                          &PollJoysticks,
                                          &InputInit,
                                          &PlayerInputEndFrame,
                                          &PlayerJoystickPositions,
                                          &TavloDisplayManager_DisplayCount,
                                          &PlayerDisplayName};
// Never null, because SetLauncherServices replaces null with the player's table; only the entries
// need testing.
const LauncherServices* s_Services = &kPlayerServices;

// Falls back to a shared empty list, so callers can loop without testing for a missing service.
// Nothing may be added to that list.
std::vector<InputAxis>& Axes()
{
    static std::vector<InputAxis> s_None;
    std::vector<InputAxis>* axes = s_Services->inputAxes != nullptr ? s_Services->inputAxes() : nullptr;
    return axes != nullptr ? *axes : s_None;
}

std::string KeyName(int key)
{
    return s_Services->keyToString != nullptr ? s_Services->keyToString(key) : std::string();
}

std::string NiceKeyName(int key)
{
    return s_Services->niceKeyName != nullptr ? s_Services->niceKeyName(key) : std::string();
}

void Run(void (*function)())
{
    if (function != nullptr)
        function();
}

std::vector<std::vector<float>> JoystickPositions()
{
    return s_Services->joystickPositions != nullptr ? s_Services->joystickPositions()
                                                    : std::vector<std::vector<float>>();
}

// The plug-in's buffers hold kLauncherTextBufferSize bytes.
void CopyText(char* buffer, const std::string& text)
{
    if (buffer == nullptr)
        return;
    // One byte is kept back for the terminator, so longer text is cut. A null buffer is ignored
    // above.
    const size_t length = std::min(text.size(), size_t(kLauncherTextBufferSize - 1));
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Axes of other types have no line in the dialog and do not advance the entry index.
bool GivesEntries(const InputAxis& axis)
{
    return axis.type == InputAxis::kKeyOrMouseButton || axis.type == InputAxis::kJoystickAxis;
}

// The order must match kKeyPrefixes, since the same number, 0 to 3, picks both the field and its
// preference name.
int* KeyField(InputAxis& axis, int prefix)
{
    int* const fields[4] = {&axis.positiveButton, &axis.negativeButton, &axis.altPositiveButton,
                            &axis.altNegativeButton};
    return fields[prefix];
}

// Writes all four bindings, not just the changed one. Key names are stored instead of codes, and
// ApplyStoredInputConfiguration turns them back into codes.
void StoreKeyNames(InputAxis& axis)
{
    for (int prefix = 0; prefix < 4; ++prefix)
        PlayerPrefs::SetString(kKeyPrefixes[prefix] + axis.m_Name, KeyName(*KeyField(axis, prefix)));
}

// For a window that still exists. After a close request TakeCaptureEvent has already destroyed it,
// and that path must not come through here.
void CloseCapture(Display* display, Window window)
{
    UnmapWindow(display, window);
    DestroyWindow(display, window);
    Run(s_Services->inputEndFrame);
}

// The pending key or button press of the prompt window, as an engine key; -1 when none came.
// A close request destroys the window and says so through closed.
int TakeCaptureEvent(Display* display, Window window, bool* closed)
{
    // The X checks return at once when nothing is queued, so this never waits. Client messages
    // other than a close request are discarded and the search goes on until a press is found or
    // the queue has nothing more for this window.
    XEvent event;
    for (;;)
    {
        if (CheckWindowEvent(display, window, KeyPressMask | ButtonPressMask, &event))
        {
            if (event.type == ButtonPress)
            {
                const int button =
                    s_Services->eventButton != nullptr ? s_Services->eventButton(int(event.xbutton.button)) : 0;
                return kFirstMouseButtonKey + button;
            }
            if (event.type == KeyPress)
                return s_Services->translateXKey != nullptr ? s_Services->translateXKey(&event.xkey) : 0;
            continue;
        }
        if (CheckTypedWindowEvent(display, window, kClientMessageEvent, &event))
        {
            if (IsDeleteWindowMessage(display, &event))
            {
                DestroyWindow(display, window);
                *closed = true;
                return -1;
            }
            continue;
        }
        return -1;
    }
}

// The joystick axis that moved most (more than the threshold) since the reference; the first
// found on ties. Joystick 0, the merge of all, is not a choice.
bool FindMovedAxis(const std::vector<std::vector<float>>& reference, const std::vector<std::vector<float>>& current,
                   int* joystick, int* axis)
{
    // Starting at the threshold does two jobs: smaller movements never win, and the strict
    // comparison keeps the first axis on a tie. If joystick 1 moved by 0.35 and joystick 2 by 0.8,
    // the first is taken and then replaced by the second.
    float largest = kAxisCaptureThreshold;
    bool found = false;
    // Bounded by both snapshots, which may differ in size or be empty when the service is missing.
    for (size_t j = 1; j < reference.size() && j < current.size(); ++j)
        for (size_t a = 0; a < reference[j].size() && a < current[j].size(); ++a)
        {
            // Measured from the resting position and not from zero, so a trigger that rests at -1
            // counts as unmoved until it is pulled.
            const float moved = std::fabs(reference[j][a] - current[j][a]);
            if (moved > largest)
            {
                largest = moved;
                *joystick = int(j);
                *axis = int(a);
                found = true;
            }
        }
    return found;
}

Window OpenCaptureWindow(Display* display, const std::string& prompt)
{
    const Window window = CreateDialogWindow(display, prompt.c_str());
    SetWindowTitle(display, window, prompt.c_str());
    MapWindow(display, window);
    int centerX = 0, centerY = 0;
    GetScreenCenter(display, &centerX, &centerY);
    int width = 0, height = 0;
    GetWindowSize(display, window, &width, &height);
    // The position is the top left corner: with the centre at 960, 540 and a window of 400 by 100,
    // it goes to 760, 490.
    MoveWindow(display, window, centerX - width / 2, centerY - height / 2);
    return window;
}

// A size is offered only if it fits the root window in both directions. On a 1920 by 1080 screen
// 1280 by 1024 fits, while 1600 by 1200 is left out for its height.
void GatherResolutions(Display* display)
{
    int width = 0, height = 0;
    GetWindowSize(display, GetScreenRoot(display), &width, &height);
    ScreenManagerLinux::AppendStandardResolutions(width, height, s_CandidateResolutions);
    for (const ScreenManager::Resolution& resolution : s_CandidateResolutions)
        if (resolution.width <= width && resolution.height <= height)
            s_FittingResolutions.emplace_back(resolution.width, resolution.height);
}

// dlerror clears the message as it returns it, so it is read once. It can return null, which must
// not reach the %s of the log line.
const char* LastLoaderError()
{
    const char* error = dlerror();
    return error != nullptr ? error : "";
}
} // namespace

const LauncherServices& GetLauncherServices()
{
    return *s_Services;
}

// Null restores the player's own table. Only the pointer is kept, so a table passed in must live
// as long as it is in use.
void SetLauncherServices(const LauncherServices* services)
{
    s_Services = services != nullptr ? services : &kPlayerServices;
}

const ScreenManager::Resolutions& GetLauncherCandidateResolutions()
{
    return s_CandidateResolutions;
}

void SetLauncherCandidateResolutions(const ScreenManager::Resolutions& resolutions)
{
    s_CandidateResolutions = resolutions;
}

// The display is only borrowed; ResetLauncherState forgets it without closing it.
void SetLauncherDialogDisplay(Display* display)
{
    s_DialogDisplay = display;
}

// The service table is not touched; SetLauncherServices(nullptr) restores that.
void ResetLauncherState()
{
    s_FittingResolutions.clear();
    s_QualityNames.clear();
    s_MonitorNames.clear();
    s_CandidateResolutions.clear();
    s_DialogDisplay = nullptr;
}

bool DisplayVindralIfNecessary()
{
    return DisplayVindralIfNecessary(SelectDataFolder());
}

// Every path returns true. A plug-in that is absent or lacks a function is logged, not reported to
// the caller.
bool DisplayVindralIfNecessary(const std::string& dataFolder)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return true;
    const std::string title = std::string(settings->productName.c_str()) + " Configuration";
    const int mode = settings->displayResolutionDialog;
    // Mode 1 shows the dialog at every start, mode 2 only with the show-screen-selector argument,
    // and any other value not at all.
    if (mode != 1 && !(mode == 2 && HasARGV("show-screen-selector")))
        return true;
    // Done before the dialog opens, so its list starts from the player's saved bindings and not
    // from the project's defaults.
    ApplyStoredInputConfiguration();

    // The suffix is added to the joined path, giving <dataFolder>/Plugins/x86_64/Vindral.so.
    const std::string pluginPath = AppendPathName(AppendPathName(dataFolder, "Plugins/x86") + "_64", "Vindral.so");
    const std::string image = AppendPathName(dataFolder, "Resources/TavloPlayer.png");
    const std::string secondImage = AppendPathName(dataFolder, "Vindral.png");
    // The library stays loaded: the dialog may leave threads or handlers of its own behind.
    void* library = dlopen(pluginPath.c_str(), RTLD_NOW);
    // RTLD_NOW resolves every function the library needs during loading, so one that is missing
    // shows up here and not in the middle of the dialog.
    if (library == nullptr)
    {
        printf_console("Error loading %s: %s\n", pluginPath.c_str(), LastLoaderError());
        return true;
    }
    // Neither the compiler nor the loader checks this cast: the type must match the plug-in's real
    // signature.
    const auto setup = reinterpret_cast<SetupTavloCallbacksFunc>(dlsym(library, "SetupTavloCallbacks"));
    if (setup == nullptr)
    {
        printf_console("Error looking up %s: %s\n", "SetupTavloCallbacks", LastLoaderError());
        return true;
    }
    // Registered before the window is loaded, because the dialog fills its lists through these
    // functions. They are matched by position.
    setup(&LauncherGetInputEntry, &LauncherCaptureInput, &LauncherGetResolutions, &LauncherGetResolution,
          &LauncherSetResolution, &LauncherGetQualityNames, &LauncherGetQuality, &LauncherSetQuality,
          &LauncherGetMonitorNames, &LauncherGetMonitor, &LauncherSetMonitor);
    const auto load = reinterpret_cast<LoadVindralWindowFunc>(dlsym(library, "LoadVindralWindow"));
    if (load == nullptr)
    {
        printf_console("Error looking up %s: %s\n", "LoadVindralWindow", LastLoaderError());
        return true;
    }

    // If this fails the dialog still runs, but the fitting sizes are not gathered and
    // LauncherCaptureInput returns false.
    s_DialogDisplay = OpenDisplay(nullptr);
    if (s_DialogDisplay != nullptr)
        GatherResolutions(s_DialogDisplay);
    load(library, title, image, secondImage);
    if (s_DialogDisplay != nullptr)
        CloseDisplay(s_DialogDisplay);
    // The library stays loaded, so a late callback has to find null here and not a closed display.
    s_DialogDisplay = nullptr;
    return true;
}

void ApplyStoredInputConfiguration()
{
    for (InputAxis& axis : Axes())
    {
        if (axis.type == InputAxis::kKeyOrMouseButton)
        {
            for (int prefix = 0; prefix < 4; ++prefix)
            {
                const std::string name = PlayerPrefs::GetString(kKeyPrefixes[prefix] + axis.m_Name);
                const int key = s_Services->stringToKey != nullptr ? s_Services->stringToKey(name) : 0;
                // Key 0 means that the name gave no key, and the axis then keeps the binding it
                // has.
                if (key != 0)
                    *KeyField(axis, prefix) = key;
            }
        }
        else if (axis.type == InputAxis::kJoystickAxis)
        {
            const std::string number = PlayerPrefs::GetString(kJoystickNumberPrefix + axis.m_Name);
            // Number and index are checked separately, so a missing or malformed value leaves just
            // that field as it was.
            if (IsStringNumber(number))
                axis.joyNum = StringToInt(number);
            const std::string index = PlayerPrefs::GetString(kJoystickAxisPrefix + axis.m_Name);
            if (IsStringNumber(index))
                axis.axis = StringToInt(index);
        }
    }
}

// Each listed axis gives one entry, and a second one if it has a negative key. With "Horizontal"
// having one and "Fire1" not, index 0 is Horizontal positive, 1 Horizontal negative, 2 Fire1, and
// 3 gives null. The negative flag is written only when an entry is found.
InputAxis* FindInputEntry(int index, bool* negative)
{
    int entry = 0;
    for (InputAxis& axis : Axes())
    {
        if (!GivesEntries(axis))
            continue;
        if (entry++ == index)
        {
            *negative = false;
            return &axis;
        }
        // The order of the two tests matters: an axis without a negative key must not advance the
        // count.
        if (axis.negativeButton != 0 && entry++ == index)
        {
            *negative = true;
            return &axis;
        }
    }
    return nullptr;
}

void LauncherGetInputEntry(int index, char* name, char* primary, char* secondary)
{
    bool negative = false;
    const InputAxis* axis = FindInputEntry(index, &negative);
    // An index outside the list clears all three buffers, so the dialog never shows text left from
    // an earlier entry.
    if (axis == nullptr)
    {
        CopyText(name, std::string());
        CopyText(primary, std::string());
        CopyText(secondary, std::string());
        return;
    }
    CopyText(name, axis->GetDescriptiveName(negative));
    if (axis->type == InputAxis::kJoystickAxis)
        CopyText(primary, Format("joystick %d axis %d", axis->joyNum, axis->axis));
    else
        CopyText(primary, NiceKeyName(negative ? axis->negativeButton : axis->positiveButton));
    CopyText(secondary, NiceKeyName(negative ? axis->altNegativeButton : axis->altPositiveButton));
}

// Runs its own loop until something is captured or the prompt is closed or cancelled. True means
// that the binding was changed and stored.
bool LauncherCaptureInput(int index, bool alternate)
{
    bool negative = false;
    InputAxis* axis = FindInputEntry(index, &negative);
    if (axis == nullptr)
        return false;
    Display* display = s_DialogDisplay;
    if (display == nullptr)
        return false; // only while the dialog runs
    const std::string name = axis->GetDescriptiveName(negative);
    const bool joystickAxis = axis->type == InputAxis::kJoystickAxis;
    const std::string prompt = joystickAxis ? Format("Move the joystick axis for %s or press escape", name.c_str())
                                            : Format("Press a button or key for %s", name.c_str());
    const Window window = OpenCaptureWindow(display, prompt);

    std::vector<std::vector<float>> reference;
    int key = -1;
    for (bool firstPass = true;; firstPass = false)
    {
        bool closed = false;
        // Fetched first but acted on only at the end of the pass, so a joystick movement or a
        // button found in the same pass takes precedence.
        const int eventKey = TakeCaptureEvent(display, window, &closed);
        if (closed)
            return false;
        // The loop drives input itself, since each pass needs fresh joystick positions and button
        // states to compare.
        Run(s_Services->inputProcess);
        Run(s_Services->pollJoysticks);
        // The first pass only resets the input and records where the axes rest; the tests start
        // with the second. A key or mouse press can end the capture in either.
        if (firstPass)
        {
            Run(s_Services->inputInit);
            reference = JoystickPositions();
        }
        else if (joystickAxis)
        {
            int joystick = 0, moved = 0;
            if (FindMovedAxis(reference, JoystickPositions(), &joystick, &moved))
            {
                CloseCapture(display, window);
                // The positive and negative entries of an axis share one joystick assignment, so
                // neither the negative nor the alternate flag matters here.
                axis->joyNum = joystick;
                axis->axis = moved;
                PlayerPrefs::SetString(kJoystickNumberPrefix + axis->m_Name, IntToString(joystick));
                PlayerPrefs::SetString(kJoystickAxisPrefix + axis->m_Name, IntToString(moved));
                return true;
            }
        }
        else
        {
            int held = 0;
            if (s_Services->configureButton != nullptr && s_Services->configureButton(&held))
            {
                CloseCapture(display, window);
                key = held;
                break;
            }
        }
        usleep(kCapturePassSleep);
        if (eventKey != -1)
        {
            CloseCapture(display, window);
            if (joystickAxis)
                return false; // any key or button, Escape included, cancels an axis capture
            key = eventKey;
            break;
        }
    }

    // Only key axes get here, as a joystick capture has returned by now. A negative entry with
    // alternate set changes altNegativeButton.
    if (negative)
        (alternate ? axis->altNegativeButton : axis->negativeButton) = key;
    else
        (alternate ? axis->altPositiveButton : axis->positiveButton) = key;
    StoreKeyNames(*axis);
    return true;
}

// Filled when the dialog's display is opened, and empty until then.
LauncherResolutionList* LauncherGetResolutions()
{
    return &s_FittingResolutions;
}

void LauncherGetResolution(int* width, int* height, bool* windowed)
{
    // The dialog runs after the player settings loaded; before that, their initial values answer.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    const int defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    const bool defaultFullscreen = settings != nullptr ? settings->defaultIsFullScreen : true;
    *width = PlayerPrefs::GetInt(kWidthKey, defaultWidth);
    *height = PlayerPrefs::GetInt(kHeightKey, defaultHeight);
    *windowed = PlayerPrefs::GetInt(kFullscreenKey, defaultFullscreen ? 1 : 0) == 0;
    // Replaces the stored size with the closest known one, as the preference may date from another
    // screen. With no candidates the stored numbers are returned as they are.
    if (!s_CandidateResolutions.empty())
        ScreenManager::FindClosestResolution(s_CandidateResolutions, *width, *height, *width, *height);
}

// Only stores the choice; LauncherGetResolution matches it to a known size when it is read.
void LauncherSetResolution(int width, int height, bool windowed)
{
    PlayerPrefs::SetInt(kWidthKey, width);
    PlayerPrefs::SetInt(kHeightKey, height);
    PlayerPrefs::SetInt(kFullscreenKey, windowed ? 0 : 1);
}

// Rebuilt on each call, so names taken from an earlier call must not be held on to.
LauncherNameList* LauncherGetQualityNames()
{
    s_QualityNames.clear();
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        for (const core::string& name : quality->GetQualitySettingsNames())
            s_QualityNames.emplace_back(name.c_str());
    return &s_QualityNames;
}

// A stored choice comes before the level currently in use; without quality settings the fallback
// is 0.
int LauncherGetQuality()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return PlayerPrefs::GetInt(kQualityKey, quality != nullptr ? quality->GetCurrentIndex() : 0);
}

void LauncherSetQuality(int quality)
{
    PlayerPrefs::SetInt(kQualityKey, quality);
}

// A display without a name still gets an entry, an empty one, so that positions in the list stay
// equal to display indices.
LauncherNameList* LauncherGetMonitorNames()
{
    s_MonitorNames.clear();
    const int count = s_Services->displayCount != nullptr ? s_Services->displayCount() : 0;
    for (int i = 0; i < count; ++i)
        s_MonitorNames.push_back(s_Services->displayName != nullptr ? s_Services->displayName(i) : std::string());
    return &s_MonitorNames;
}

int LauncherGetMonitor()
{
    return PlayerPrefs::GetInt(kMonitorKey, 0);
}

void LauncherSetMonitor(int monitor)
{
    PlayerPrefs::SetInt(kMonitorKey, monitor);
}
