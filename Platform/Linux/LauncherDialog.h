#pragma once
// The launcher dialog: before the player window opens, a game may let the user pick the screen
// resolution, windowed or fullscreen, the quality level and the monitor, and rebind its input
// axes. The dialog is the plug-in Plugins/x86_64/Vindral.so of the data folder; this is the
// player's side of it: when it is shown, how the plug-in is started, and the eleven callbacks
// through which the dialog reads and writes the player's preferences. Everything the dialog
// decides goes to the preference store, which the start-up reads right after it closes. The
// plug-in stays loaded for the rest of the process. Main thread only.
#include <X11/Xlib.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Player/ScreenManager.h"

struct InputAxis;

// The lists the dialog receives by pointer: (width, height) pairs and names.
using LauncherResolutionList = std::vector<std::pair<int, int>>;
using LauncherNameList = std::vector<std::string>;

// The callbacks, in the order the plug-in's SetupTavloCallbacks receives them.
using LauncherGetInputEntryFunc = void (*)(int index, char* name, char* primary, char* secondary);
using LauncherCaptureInputFunc = bool (*)(int index, bool alternate);
using LauncherGetResolutionsFunc = LauncherResolutionList* (*)();
using LauncherGetResolutionFunc = void (*)(int* width, int* height, bool* windowed);
using LauncherSetResolutionFunc = void (*)(int width, int height, bool windowed);
using LauncherGetNamesFunc = LauncherNameList* (*)();
using LauncherGetIntFunc = int (*)();
using LauncherSetIntFunc = void (*)(int value);
// The plug-in's two entry points.
using SetupTavloCallbacksFunc = void (*)(LauncherGetInputEntryFunc, LauncherCaptureInputFunc,
                                         LauncherGetResolutionsFunc, LauncherGetResolutionFunc,
                                         LauncherSetResolutionFunc, LauncherGetNamesFunc, LauncherGetIntFunc,
                                         LauncherSetIntFunc, LauncherGetNamesFunc, LauncherGetIntFunc,
                                         LauncherSetIntFunc);
using LoadVindralWindowFunc = void (*)(void* library, std::string title, std::string image, std::string secondImage);

// The buffers LauncherGetInputEntry writes hold this many bytes; texts are cut one byte short.
constexpr int kLauncherTextBufferSize = 8192;

// Shows the dialog when the player settings ask for it ("displayResolutionDialog" 1, or 2 with
// the "show-screen-selector" option) and returns when the user closed it. A missing plug-in or
// entry point is printed and the player goes on with the stored settings. Always true.
bool DisplayVindralIfNecessary();
// The same with the data folder given (the player passes SelectDataFolder()).
bool DisplayVindralIfNecessary(const std::string& dataFolder);

// Applies the stored bindings ("__Input Key Pos" + axis name and its kin) to the input axes.
void ApplyStoredInputConfiguration();
// Entries are numbered over the key and joystick axes in order: the positive half, then the
// negative half when the axis has a negative button. Null past the last entry.
InputAxis* FindInputEntry(int index, bool* negative);

void LauncherGetInputEntry(int index, char* name, char* primary, char* secondary);
bool LauncherCaptureInput(int index, bool alternate);
LauncherResolutionList* LauncherGetResolutions();
void LauncherGetResolution(int* width, int* height, bool* windowed);
void LauncherSetResolution(int width, int height, bool windowed);
LauncherNameList* LauncherGetQualityNames();
int LauncherGetQuality();
void LauncherSetQuality(int quality);
LauncherNameList* LauncherGetMonitorNames();
int LauncherGetMonitor();
void LauncherSetMonitor(int monitor);

// What the launcher needs of the input layer and the display manager. The player's table binds
// what the shell has; a null entry is a service the shell lacks, and the launcher then leaves the
// matching setting alone. Tests install their own.
struct LauncherServices
{
    std::vector<InputAxis>* (*inputAxes)();
    std::string (*keyToString)(int key);
    int (*stringToKey)(const std::string& name); // 0 for an unknown or empty name
    std::string (*niceKeyName)(int key);
    bool (*configureButton)(int* key); // the first key held down
    int (*translateXKey)(XKeyEvent* event);
    int (*eventButton)(int xButton);
    void (*inputProcess)();
    void (*pollJoysticks)();
    void (*inputInit)();
    void (*inputEndFrame)();
    // One list of axis values per joystick index (index 0 merges every joystick).
    std::vector<std::vector<float>> (*joystickPositions)();
    int (*displayCount)();
    std::string (*displayName)(int index);
};
const LauncherServices& GetLauncherServices();
// Null puts the player's table back.
void SetLauncherServices(const LauncherServices* services);

// The candidate resolutions gathered when the dialog opened, and the dialog's display connection
// while it runs (tests set them to drive the callbacks directly).
const ScreenManager::Resolutions& GetLauncherCandidateResolutions();
void SetLauncherCandidateResolutions(const ScreenManager::Resolutions& resolutions);
void SetLauncherDialogDisplay(Display* display);
// Forgets the gathered lists (tests).
void ResetLauncherState();
