/*
 * Copies the platform's screens into a fixed static table and answers the engine's display queries
 * from it by index. Initialization has to come first, because the count it sets is the bound the
 * other calls test an index against. Activating a display switches the screen manager before it
 * involves the graphics device, and the scripting step passes the table's indices to managed code.
 */
#include "Platform/MacOS/Shell/DisplayManagerOSX.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
DisplayDevice s_Displays[kMaxDisplayDevices];
int s_DisplayCount = 0;

bool InTable(int index)
{
    return index >= 0 && index < s_DisplayCount;
}

// A frame value as the record holds it: truncated, and 0 for what no int holds.
int FrameInt(double value)
{
    // Converting a double outside int's range is undefined, so such values are caught before the
    // cast. Both limits are excluded too. For example, 1440.9 gives 1440, -0.5 gives 0, and
    // 3000000000.0 or NaN gives 0.
    if (!std::isfinite(value) || value <= double(std::numeric_limits<int>::min()) ||
        value >= double(std::numeric_limits<int>::max()))
        return 0;
    return int(value);
}
} // namespace

bool marrowyn::TavloDisplayManager_Initialize()
{
    // Clearing the records and the count together lets a repeated call start from an empty table.
    memset(s_Displays, 0, sizeof(s_Displays));
    s_DisplayCount = 0;
    MacPlatform* platform = GetMacPlatform();
    const std::vector<MacPlatform::ScreenInfo> screens =
        platform != nullptr ? platform->CopyScreens() : std::vector<MacPlatform::ScreenInfo>();
    for (const MacPlatform::ScreenInfo& screen : screens)
    {
        // Tested before the slot is taken, so a surplus screen never indexes past the array.
        if (s_DisplayCount == kMaxDisplayDevices)
            break;
        DisplayDevice& record = s_Displays[s_DisplayCount];
        record.reserved = screen.number; // the screen's "NSScreenNumber"
        record.main = screen.isMain;
        // Both resolutions start from the same frame, as do both positions below.
        record.systemWidth = record.renderingWidth = FrameInt(screen.width);
        record.systemHeight = record.renderingHeight = FrameInt(screen.height);
        record.systemX = record.renderingX = FrameInt(screen.x);
        record.systemY = record.renderingY = FrameInt(screen.y);
        record.available = true;
        record.displayIndex = record.deviceDisplayIndex = s_DisplayCount;
        ++s_DisplayCount;
    }
    // Done even when no screen was listed; the slot exists regardless of the count.
    s_Displays[0].active = true;
    return true;
}

int marrowyn::TavloDisplayManager_DisplayCount()
{
    return s_DisplayCount;
}

DisplayDevice* marrowyn::TavloDisplayManager_GetDisplayDeviceAt(int index)
{
    return InTable(index) ? &s_Displays[index] : nullptr;
}

bool marrowyn::TavloDisplayManager_DisplayAvailable(int index)
{
    return InTable(index) && s_Displays[index].available;
}

bool marrowyn::TavloDisplayManager_DisplayActive(int index)
{
    // Index 0 bypasses the table test. With no screens listed, display 0 is therefore active but
    // not available.
    return index == 0 || (InTable(index) && s_Displays[index].active);
}

void marrowyn::TavloDisplayManager_DisplaySystemResolution(int index, int* width, int* height)
{
    // Nothing signals the refusal, so a caller must preset width and height or check the index
    // itself.
    if (!InTable(index))
        return;
    *width = s_Displays[index].systemWidth;
    *height = s_Displays[index].systemHeight;
}

void marrowyn::TavloDisplayManager_DisplayRenderingResolution(int index, int* width, int* height)
{
    if (!InTable(index))
        return;
    *width = s_Displays[index].renderingWidth;
    *height = s_Displays[index].renderingHeight;
}

bool marrowyn::TavloDisplayManager_ActivateDisplay(int index)
{
    // This also checks the range, which the indexing further down relies on.
    if (!TavloDisplayManager_DisplayAvailable(index))
        return false;
    // The cast gives null for a missing screen manager or one of another kind, and either counts
    // as a failed switch.
    auto* screen = dynamic_cast<ScreenManagerOSXStandalone*>(GetScreenManagerPtr());
    const bool switched = screen != nullptr && screen->ActivateMultiDisplay();
    // Display 0 needs no device call, having been marked active at initialization.
    if (index == 0 || !switched)
        return switched;
    GfxDeviceOwnershipScope ownership;
    DisplayDevice& record = s_Displays[index];
    // Without a device the flag becomes false while the answer is still true; DisplayActive tells
    // whether the display was really taken.
    record.active = IsGfxDevice() && GetRealGfxDevice().ActivateDisplay(uint32_t(index));
    return true;
}

int marrowyn::TavloDisplayManager_RelativeMouseAt(int, int, int* relativeX, int* relativeY)
{
    *relativeX = 0;
    *relativeY = 0;
    return 0;
}

void marrowyn::TavloDisplayManager_DisplayRenderingBuffers(int, void*, void*)
{
}

void marrowyn::TavloDisplayManager_SetRenderingResolution(int, int, int)
{
}

int marrowyn::TavloDisplayManager_SetDisplayParam(int, int, void*)
{
    return 0;
}

void marrowyn::TavloDisplayManager_InitScripting()
{
    MonoImage* image = GetEngineImage();
    if (!IsMonoInitialized() || image == nullptr)
        return;
    MonoClass* displayClass = scripting_class_from_name(image, "TavloEngine", "Display");
    MonoClass* pointerClass = scripting_class_from_name(scripting_get_corlib(), "System", "IntPtr");
    if (displayClass == nullptr || pointerClass == nullptr)
        return;
    // The 1 is the parameter count, selecting the method that takes a single argument.
    ScriptingInvocation invocation(scripting_class_get_method_from_name(displayClass, "RecreateDisplayList", 1));
    if (invocation.GetMethod().method == nullptr)
        return;
    // Elements have the width of a native pointer to match IntPtr. Three displays give an array
    // holding 0, 1 and 2.
    MonoArray* numbers = scripting_array_new(pointerClass, sizeof(intptr_t), uint64_t(s_DisplayCount));
    for (int i = 0; i < s_DisplayCount; ++i)
        *static_cast<intptr_t*>(scripting_array_element_ptr(numbers, i, sizeof(intptr_t))) = intptr_t(i);
    invocation.AddArray(numbers);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}
