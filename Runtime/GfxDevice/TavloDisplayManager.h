#pragma once
// The displays (monitors) the player can render to, for the scripts' display list and the GL
// device's secondary displays. Each shell defines these functions (Lumbrel's in
// Platform/Linux/TavloDisplayManager.cpp, part of the engine library), so that the cameras, the
// player loop and the GL device ask for displays without knowing the shell. Lumbrel lists them
// once at start-up: through XRandR on the default X display (one per CRTC that drives a connected
// output), or, when RandR gives no primary output, one per screen of every local X server found in
// the socket folder. Display 0 is the player window itself and always counts as active. At most 8
// displays. Main thread.
#include <cstdint>

struct DisplayDevice
{
    void* display; // the shell's connection to the display (Xlib's Display on Linux), set when activated
    int displayIndex;
    int deviceDisplayIndex; // what GfxDevice::ActivateDisplay is given
    int systemWidth, systemHeight;
    int renderingWidth, renderingHeight;
    int systemX, systemY; // x runs on across the displays before; y is 0
    int renderingX, renderingY;
    uint32_t reserved;
    char name[32]; // always terminated: a longer output name is cut to 31 characters
    bool available;
    bool active;
    bool main;
};
static_assert(sizeof(DisplayDevice) == 88, "display records are 88 bytes");

constexpr int kMaxDisplayDevices = 8;

// False, without listing, when the renderer is the null device; else lists the displays (again:
// the records are rebuilt) and true.
bool TavloDisplayManager_Initialize();
int TavloDisplayManager_DisplayCount();
// Null when index is not below the count.
DisplayDevice* TavloDisplayManager_GetDisplayDeviceAt(int index);
bool TavloDisplayManager_DisplayAvailable(int index);
// True for 0 whatever was found.
bool TavloDisplayManager_DisplayActive(int index);
// The outputs are left as they are for an index past the count.
void TavloDisplayManager_DisplaySystemResolution(int index, int* width, int* height);
void TavloDisplayManager_DisplayRenderingResolution(int index, int* width, int* height);
void TavloDisplayManager_DisplayRenderingBuffers(int index, void* color, void* depth);
void TavloDisplayManager_SetRenderingResolution(int index, int width, int height);
// Switches the player window to fullscreen on display 0, then (for another index) shows the
// device on that display. False for an unknown or unavailable display or a failed switch.
bool TavloDisplayManager_ActivateDisplay(int index);
int TavloDisplayManager_SetDisplayParam(int index, int param, void* value);
// The player renders to display 0 only: the relative position is (0, 0), the display 0.
int TavloDisplayManager_RelativeMouseAt(int x, int y, int* relativeX, int* relativeY);
// Hands the managed Display class the list of display numbers 0 .. count - 1.
void TavloDisplayManager_InitScripting();

// The display table of a shell linked beside the one whose table the engine library holds
// (Marrowyn's portable shell here): once installed, every call above goes to its entry, and to the
// built-in table for an entry it leaves null. The shell installs it on the main thread before the
// engine starts; the provider is static data that outlives its installation, so a render thread's
// call sees the old or the new table whole.
struct TavloDisplayManagerProvider
{
    bool (*initialize)();
    int (*displayCount)();
    DisplayDevice* (*getDisplayDeviceAt)(int index);
    bool (*displayAvailable)(int index);
    bool (*displayActive)(int index);
    void (*displaySystemResolution)(int index, int* width, int* height);
    void (*displayRenderingResolution)(int index, int* width, int* height);
    void (*displayRenderingBuffers)(int index, void* color, void* depth);
    void (*setRenderingResolution)(int index, int width, int height);
    bool (*activateDisplay)(int index);
    int (*setDisplayParam)(int index, int param, void* value);
    int (*relativeMouseAt)(int x, int y, int* relativeX, int* relativeY);
    void (*initScripting)();
};
// Null restores the built-in table.
void SetTavloDisplayManagerProvider(const TavloDisplayManagerProvider* provider);
const TavloDisplayManagerProvider* GetTavloDisplayManagerProvider();

// The installed provider's entry, null when there is none or it leaves the entry null.
template<typename Call>
Call ProvidedDisplayManagerCall(Call TavloDisplayManagerProvider::*entry)
{
    const TavloDisplayManagerProvider* provider = GetTavloDisplayManagerProvider();
    return provider != nullptr ? provider->*entry : nullptr;
}
