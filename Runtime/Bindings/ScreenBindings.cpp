// Internal calls of TavloEngine.Screen: the window's resolutions, size, full-screen state,
// orientation and sleep timeout, as the screen manager holds them. Without a screen manager (a
// player without a window) the getters answer what such a player has (no size, no resolutions,
// windowed, the base timeout) and the setters do nothing.
#include <cstdint>
#include <cstring>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ScreenManagerCalls.h"

namespace
{
// The managed Resolution value: width, height and refresh rate.
struct ManagedResolution
{
    // The order and width of the fields are the contract with managed code, which reads the same
    // bytes: width at offset 0, height at 4, refresh rate at 8.
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};
// Catches padding or an added field at compile time. It does not catch two fields that were
// swapped.
static_assert(sizeof(ManagedResolution) == 12, "a resolution crosses as three 32-bit integers");

// Copies field by field, so the engine's own Resolution may be laid out differently from the
// managed value.
ManagedResolution ToManaged(const ScreenManager::Resolution& resolution)
{
    return ManagedResolution{resolution.width, resolution.height, resolution.refreshRate};
}

MonoArray* Screen_get_resolutions()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the list is empty, so the script gets an array of length 0 rather
    // than null.
    const ScreenManager::Resolutions list =
        screen != nullptr ? screen->GetResolutions(0, false) : ScreenManager::Resolutions();
    MonoArray* array = NewEngineValueArray("Resolution", int(sizeof(ManagedResolution)), list.size());
    // Null is returned only when the array itself could not be made.
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const ManagedResolution value = ToManaged(list[i]);
        // The elements are values stored inline in the array, so the bytes are copied in place.
        // With an element size of 12, element 2 begins 24 bytes after element 0. They hold no
        // managed references and need no write barrier.
        memcpy(scripting_array_element_ptr(array, int64_t(i), int(sizeof(ManagedResolution))), &value, sizeof(value));
    }
    return array;
}

// Returned by value: the assembly declares it a plain property, unlike the other value-type getters.
ManagedResolution Screen_get_currentResolution()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // The fallback matches the other getters: zero width, height and refresh rate when there is no
    // screen manager.
    return screen != nullptr ? ToManaged(screen->GetCurrentResolution()) : ManagedResolution{0, 0, 0};
}

// The managed bool arrives as one byte, and any nonzero value counts as true. The change is only
// requested here, so the size getters need not show it at once.
void Screen_SetResolution(int width, int height, uint8_t fullScreen, int preferredRefreshRate)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(width, height, fullScreen != 0, preferredRefreshRate);
}

int Screen_get_width()
{
    // Goes through a free function instead of testing the manager here, as the height getter does
    // too.
    return ScreenManagerGetWidth();
}

int Screen_get_height()
{
    return ScreenManagerGetHeight();
}

float Screen_get_dpi()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    // 0 stands for an unknown density, so scripts that divide by it have to test for it.
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

bool Screen_get_fullScreen()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->IsFullScreen();
}

// Compared with the pending request when there is one, else with the current state; only a change
// is requested.
void Screen_set_fullScreen(uint8_t value)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    const bool wanted = value != 0;
    // Three-valued: -1 means that no request is pending, 0 a pending switch to windowed, and any
    // other value a pending switch to full screen.
    const int pending = screen->GetRequestedFullscreen();
    // Suppose the window is windowed and a switch to full screen is pending. Setting true then
    // does nothing, while setting false requests windowed again. Compared with IsFullScreen alone,
    // that false would look like no change and the pending switch would still happen.
    const bool current = pending != -1 ? pending != 0 : screen->IsFullScreen();
    if (wanted != current)
        screen->RequestSetFullscreen(wanted);
}

// Each orientation needs a function of its own, because the managed getter passes no argument to
// tell them apart. The template makes one per bit, each with its own address for the table below.
template<int kBit>
bool Screen_get_autorotate()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && (screen->GetEnabledOrientations() & kBit) != 0;
}

// Changes the one orientation named by kBit, and takes the managed bool as a byte like the other
// setters.
template<int kBit>
void Screen_set_autorotate(uint8_t value)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetIsOrientationEnabled(kBit, value != 0);
}

int Screen_get_orientation()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the answer is the unknown orientation rather than one of the real
    // ones.
    return screen != nullptr ? screen->GetScreenOrientation() : int(kScreenOrientationUnknown);
}

void Screen_set_orientation(int value)
{
    // The value is passed on as it came, with no range check here. Like the resolution, it is a
    // request.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestOrientation(value);
}

int Screen_get_sleepTimeout()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    // Here -1 is the base timeout, not an error mark.
    return screen != nullptr ? screen->GetScreenTimeout() : -1;
}

void Screen_set_sleepTimeout(int value)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenTimeout(value);
}

// Lets the table below hold functions of different signatures as plain addresses. The signatures
// are lost, so they must match the managed declarations by hand.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Runs in parallel with s_Screen_IcallFuncs: entry i here is bound to entry i there. Index 8, for
// example, is the portrait getter in both. A new call needs a line at the same position in each,
// before the closing null.
const char* const s_Screen_IcallNames[] = {"TavloEngine.Screen::get_resolutions",
                                           "TavloEngine.Screen::get_currentResolution",
                                           "TavloEngine.Screen::SetResolution",
                                           "TavloEngine.Screen::get_width",
                                           "TavloEngine.Screen::get_height",
                                           "TavloEngine.Screen::get_dpi",
                                           "TavloEngine.Screen::get_fullScreen",
                                           "TavloEngine.Screen::set_fullScreen",
                                           "TavloEngine.Screen::get_autorotateToPortrait",
                                           "TavloEngine.Screen::set_autorotateToPortrait",
                                           "TavloEngine.Screen::get_autorotateToPortraitUpsideDown",
                                           "TavloEngine.Screen::set_autorotateToPortraitUpsideDown",
                                           "TavloEngine.Screen::get_autorotateToLandscapeLeft",
                                           "TavloEngine.Screen::set_autorotateToLandscapeLeft",
                                           "TavloEngine.Screen::get_autorotateToLandscapeRight",
                                           "TavloEngine.Screen::set_autorotateToLandscapeRight",
                                           "TavloEngine.Screen::get_orientation",
                                           "TavloEngine.Screen::set_orientation",
                                           "TavloEngine.Screen::get_sleepTimeout",
                                           "TavloEngine.Screen::set_sleepTimeout",
                                           nullptr};

// The autorotate entries come in getter and setter pairs, one pair per orientation bit, in the
// order of the names above.
const void* const s_Screen_IcallFuncs[] = {F_(&Screen_get_resolutions),
                                           F_(&Screen_get_currentResolution),
                                           F_(&Screen_SetResolution),
                                           F_(&Screen_get_width),
                                           F_(&Screen_get_height),
                                           F_(&Screen_get_dpi),
                                           F_(&Screen_get_fullScreen),
                                           F_(&Screen_set_fullScreen),
                                           F_(&Screen_get_autorotate<kAutorotateToPortrait>),
                                           F_(&Screen_set_autorotate<kAutorotateToPortrait>),
                                           F_(&Screen_get_autorotate<kAutorotateToPortraitUpsideDown>),
                                           F_(&Screen_set_autorotate<kAutorotateToPortraitUpsideDown>),
                                           F_(&Screen_get_autorotate<kAutorotateToLandscapeLeft>),
                                           F_(&Screen_set_autorotate<kAutorotateToLandscapeLeft>),
                                           F_(&Screen_get_autorotate<kAutorotateToLandscapeRight>),
                                           F_(&Screen_set_autorotate<kAutorotateToLandscapeRight>),
                                           F_(&Screen_get_orientation),
                                           F_(&Screen_set_orientation),
                                           F_(&Screen_get_sleepTimeout),
                                           F_(&Screen_set_sleepTimeout),
                                           nullptr};
// Compares only the number of entries. Two swapped lines still compile and would bind a name to
// the wrong function.
static_assert(sizeof(s_Screen_IcallNames) == sizeof(s_Screen_IcallFuncs), "one function per name");
} // namespace

void RegisterScreenInternalCalls()
{
    // No count is passed; the null at the end of each array marks where it stops.
    RegisterInternalCallArrays(s_Screen_IcallNames, s_Screen_IcallFuncs);
}
