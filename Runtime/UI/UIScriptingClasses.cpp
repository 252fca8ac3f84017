/*
 * Keeps one heap-allocated table of managed methods, rebuilt as a whole at each initialize and
 * reached through a getter that creates it or one that may return null.
 */
#include "Runtime/UI/UIScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

namespace UI
{
namespace
{
UIScriptingClasses* s_UIScriptingClasses = nullptr;
// The runtime keeps module callbacks for the process's life: one pair, handed over once.
bool s_UIScriptingClassesRegistered = false;
} // namespace

void InitializeUIScriptingClasses()
{
    // The old table is freed first, so a repeated fill neither leaks it nor keeps methods looked
    // up earlier.
    CleanupUIScriptingClasses();
    UIScriptingClasses* table = TAVLO_NEW(UIScriptingClasses, kMemScriptManager)();
    table->sendWillRenderCanvases = RequireMethod("TavloEngine.dll", "TavloEngine", "Canvas", "SendWillRenderCanvases");
    s_UIScriptingClasses = table;
    if (!s_UIScriptingClassesRegistered)
        s_UIScriptingClassesRegistered =
            SetupModuleScriptingClasses(&InitializeUIScriptingClasses, &CleanupUIScriptingClasses);
}

void CleanupUIScriptingClasses()
{
    if (s_UIScriptingClasses != nullptr)
        TAVLO_DELETE(s_UIScriptingClasses, kMemScriptManager);
    // Back to null, so a second cleanup does nothing and the next GetUIScriptingClasses builds a
    // fresh table.
    s_UIScriptingClasses = nullptr;
}

UIScriptingClasses& GetUIScriptingClasses()
{
    if (s_UIScriptingClasses == nullptr)
        InitializeUIScriptingClasses();
    return *s_UIScriptingClasses;
}

UIScriptingClasses* GetUIScriptingClassesPtr()
{
    return s_UIScriptingClasses;
}
} // namespace UI
