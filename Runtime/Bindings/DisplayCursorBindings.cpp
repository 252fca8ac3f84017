// Internal calls of TavloEngine.Display and TavloEngine.Cursor. Each forwards its arguments as they
// are to the platform's display manager, cursors or screen manager; the display handle scripts hold
// is the display's index.
#include <cstdint>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Input/Cursors.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/Texture.h"

// Stand-ins for a program without a platform shell; the shell's definitions replace them.
__attribute__((weak)) void TavloDisplayManager_DisplaySystemResolution(int, int*, int*)
{
}

// The two outputs are not written here, so the caller's values stay as they were.
__attribute__((weak)) void TavloDisplayManager_DisplayRenderingResolution(int, int*, int*)
{
}

// Leaves both surface fields unwritten, so the script's render buffers keep what they held.
__attribute__((weak)) void TavloDisplayManager_DisplayRenderingBuffers(int, void*, void*)
{
}

__attribute__((weak)) void TavloDisplayManager_SetRenderingResolution(int, int, int)
{
}

// Answers false because no display can be activated without a shell.
__attribute__((weak)) bool TavloDisplayManager_ActivateDisplay(int)
{
    return false;
}

__attribute__((weak)) int TavloDisplayManager_SetDisplayParam(int, int, void*)
{
    return 0;
}

// Unlike the resolution functions above, this one writes its outputs, so the script gets position
// 0, 0 along with the result 0.
__attribute__((weak)) int TavloDisplayManager_RelativeMouseAt(int, int, int* relativeX, int* relativeY)
{
    *relativeX = 0;
    *relativeY = 0;
    return 0;
}

namespace
{
// Display 0 .. count - 1 is handed to scripts as the handle itself.
int DisplayIndex(intptr_t display)
{
    // The handle is a pointer-sized integer, not an address; handle 1 is simply display 1.
    return int(display);
}

void Display_CUSTOM_GetSystemExtImpl(intptr_t display, int* width, int* height)
{
    // The script's output pointers go straight to the platform, which is the one to fill them in.
    TavloDisplayManager_DisplaySystemResolution(DisplayIndex(display), width, height);
}

void Display_CUSTOM_GetRenderingExtImpl(intptr_t display, int* width, int* height)
{
    TavloDisplayManager_DisplayRenderingResolution(DisplayIndex(display), width, height);
}

// Only the surface fields of the two buffers are the platform's to write.
void Display_CUSTOM_GetRenderingBuffersImpl(intptr_t display, ScriptingRenderBuffer* color,
                                            ScriptingRenderBuffer* depth)
{
    // The addresses of the fields are passed, so the platform writes into the script's own
    // structures and leaves their other fields alone.
    TavloDisplayManager_DisplayRenderingBuffers(DisplayIndex(display), &color->m_BufferPtr, &depth->m_BufferPtr);
}

void Display_CUSTOM_SetRenderingResolutionImpl(intptr_t display, int width, int height)
{
    TavloDisplayManager_SetRenderingResolution(DisplayIndex(display), width, height);
}

// The size and refresh rate are the script's wish; the display keeps its own mode.
void Display_CUSTOM_ActivateDisplayImpl(intptr_t display, int, int, int)
{
    // The platform's answer is dropped because the managed call returns nothing, so a script is
    // not told here whether activation worked.
    TavloDisplayManager_ActivateDisplay(DisplayIndex(display));
}

void Display_CUSTOM_SetParamsImpl(intptr_t display, int width, int height, int x, int y)
{
    // The platform takes one untyped pointer, so the order is the contract: size first, then
    // position. A 1280 by 720 window at 100, 50 becomes {1280, 720, 100, 50}. The array lives only
    // until this call returns.
    int values[4] = {width, height, x, y};
    TavloDisplayManager_SetDisplayParam(DisplayIndex(display), 0, values);
}

int Display_CUSTOM_RelativeMouseAtImpl(int x, int y, int* relativeX, int* relativeY)
{
    // The return value is the platform's own, and the relative position comes back through the two
    // pointers.
    return TavloDisplayManager_RelativeMouseAt(x, y, relativeX, relativeY);
}

void Cursor_CUSTOM_INTERNAL_CALL_SetCursor(MonoObject* texture, const Vector2f* hotspot, int mode)
{
    // A null or destroyed texture restores the default cursor.
    Texture2D* native = dynamic_cast<Texture2D*>(Scripting::GetCachedPtrFromScriptingWrapper(texture));
    // The cast also yields null for a texture that is not a Texture2D, so such a texture is
    // treated like a missing one. The hotspot is read even then.
    Cursors::SetCursor(native, *hotspot, mode);
}

bool Cursor_Get_Custom_PropVisible()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the cursor counts as visible, so the getter has an answer before
    // the manager exists.
    return screen == nullptr || screen->GetShowCursor();
}

void Cursor_Set_Custom_PropVisible(bool visible)
{
    // With no screen manager the request is dropped and not remembered for later.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetShowCursor(visible ? true : false);
}

int Cursor_Get_Custom_PropLockState()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the cursor is reported as unlocked, in keeping with the visible
    // answer above.
    return screen != nullptr ? int(screen->GetLockCursor()) : int(kCursorLockNone);
}

void Cursor_Set_Custom_PropLockState(int mode)
{
    // The script's number becomes the enum value unchanged, so the managed and native lock modes
    // must share their numbering.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetLockCursor(CursorLockMode(mode));
}

// Takes an address whose type is already erased, which is why each registration below does its own
// cast.
void RegisterCall(const char* name, const void* function)
{
    scripting_add_internal_call(name, function);
}
} // namespace

// Registers the display calls only; the cursor calls have their own function, so both must run for
// scripts to have the two classes.
void ExportDisplayBindings()
{
    RegisterCall("TavloEngine.Display::GetSystemExtImpl",
                 reinterpret_cast<const void*>(&Display_CUSTOM_GetSystemExtImpl));
    RegisterCall("TavloEngine.Display::GetRenderingExtImpl",
                 reinterpret_cast<const void*>(&Display_CUSTOM_GetRenderingExtImpl));
    RegisterCall("TavloEngine.Display::GetRenderingBuffersImpl",
                 reinterpret_cast<const void*>(&Display_CUSTOM_GetRenderingBuffersImpl));
    RegisterCall("TavloEngine.Display::SetRenderingResolutionImpl",
                 reinterpret_cast<const void*>(&Display_CUSTOM_SetRenderingResolutionImpl));
    RegisterCall("TavloEngine.Display::ActivateDisplayImpl",
                 reinterpret_cast<const void*>(&Display_CUSTOM_ActivateDisplayImpl));
    RegisterCall("TavloEngine.Display::SetParamsImpl", reinterpret_cast<const void*>(&Display_CUSTOM_SetParamsImpl));
    RegisterCall("TavloEngine.Display::RelativeMouseAtImpl",
                 reinterpret_cast<const void*>(&Display_CUSTOM_RelativeMouseAtImpl));
}

// Independent of ExportDisplayBindings: neither relies on the other having run first.
void ExportCursorBindings()
{
    RegisterCall("TavloEngine.Cursor::INTERNAL_CALL_SetCursor",
                 reinterpret_cast<const void*>(&Cursor_CUSTOM_INTERNAL_CALL_SetCursor));
    RegisterCall("TavloEngine.Cursor::get_visible", reinterpret_cast<const void*>(&Cursor_Get_Custom_PropVisible));
    RegisterCall("TavloEngine.Cursor::set_visible", reinterpret_cast<const void*>(&Cursor_Set_Custom_PropVisible));
    RegisterCall("TavloEngine.Cursor::get_lockState", reinterpret_cast<const void*>(&Cursor_Get_Custom_PropLockState));
    RegisterCall("TavloEngine.Cursor::set_lockState", reinterpret_cast<const void*>(&Cursor_Set_Custom_PropLockState));
}
