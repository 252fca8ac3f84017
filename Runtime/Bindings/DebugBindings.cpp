// Internal calls of TavloEngine.Debug and TavloEngine.DebugLogHandler: script log messages and
// exceptions into the engine log, the debug-build flag and the console file. Drawing and breaking
// do nothing in the player; this player has no developer console.
#include <string>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Player/BuildSettings.h"

namespace
{
// Where script messages say they come from.
const char kDebugBindingsSource[] = "artifacts/generated/common/runtime/DebugBindings.gen";
// Every script message reports this one line together with the source path above, whichever script
// logged it.
const int kDebugBindingsLine = 51;

// Translates the script's log type into engine log flags: 0 error, 1 assertion, 2 warning, 3 plain
// log, 4 exception. All carry the flag that lets the line number be ignored, since the line
// reported is a constant.
uint32_t ScriptLogMode(int logType)
{
    switch (logType)
    {
    case 0:
        return kLogModeScriptingError | kLogModeMayIgnoreLineNumber;
    case 1:
        return kLogModeScriptingAssertion | kLogModeMayIgnoreLineNumber;
    case 2:
        return kLogModeScriptingWarning | kLogModeMayIgnoreLineNumber;
    case 3:
        return kLogModeScriptingLog | kLogModeMayIgnoreLineNumber;
    case 4:
        return kLogModeScriptingException | kLogModeMayIgnoreLineNumber;
    // A number outside 0 to 4, such as 7, is logged as an assertion, so the message is still
    // written.
    default:
        return kLogModeScriptingAssertion | kLogModeMayIgnoreLineNumber;
    }
}

// The context's object, only on the main thread: elsewhere the wrapper may be going away.
int ContextInstanceID(MonoObject* context)
{
    // An identifier of 0 means the message has no context object. Messages from other threads are
    // still logged, only without it.
    if (context == nullptr || !Thread::CurrentThreadIsMainThread())
        return 0;
    return Scripting::GetInstanceIDFor(context);
}

void DebugLogHandler_CUSTOM_Internal_Log(int logType, MonoString* message, MonoObject* context)
{
    // The converted text is held in a local so that the pointer given to the log stays valid for
    // the whole call.
    const std::string text = MonoStringToCpp(message);
    DebugStringToFile(text.c_str(), 0, kDebugBindingsSource, kDebugBindingsLine, ScriptLogMode(logType),
                      ContextInstanceID(context), 0, nullptr);
}

void DebugLogHandler_CUSTOM_Internal_LogException(MonoObject* exception, MonoObject* context)
{
    // Uses the same context rule as Internal_Log, so an exception logged off the main thread
    // carries no object.
    Scripting::LogException(exception, ContextInstanceID(context));
}

// Empty but still registered, so a script that draws debug lines runs on without effect. The
// parameters remain because they must match the managed declaration.
void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const void*, const void*, const void*, float, bool)
{
}

void Debug_CUSTOM_Break()
{
}

void Debug_CUSTOM_DebugBreak()
{
}

void Debug_CUSTOM_ClearDeveloperConsole()
{
}

// Answers false even after a script has set the property to true, because the setter below
// discards its value.
bool Debug_Get_Custom_PropDeveloperConsoleVisible()
{
    return false;
}

void Debug_Set_Custom_PropDeveloperConsoleVisible(bool)
{
}

bool Debug_Get_Custom_PropIsDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Without build settings the player counts as a release build.
    return settings != nullptr && settings->isDebugBuild;
}

void Debug_CUSTOM_OpenConsoleFile()
{
    DeveloperConsole_OpenConsoleFile();
}

// The object passed in is left untouched, so the caller finds in it whatever it held before.
void Debug_CUSTOM_GetDiagnosticSwitches(MonoObject*)
{
}

void Debug_CUSTOM_SetDiagnosticSwitch(MonoString*, MonoObject*, bool)
{
}

// Takes the function with its real type and erases it in one place; the compiler cannot check it
// against the managed signature.
template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// The names must match the managed classes exactly, including the get_ and set_ prefixes of
// properties. Empty functions are listed as well, so that their managed methods have a native
// body.
void RegisterDebugInternalCalls()
{
    Add("TavloEngine.DebugLogHandler::Internal_Log", &DebugLogHandler_CUSTOM_Internal_Log);
    Add("TavloEngine.DebugLogHandler::Internal_LogException", &DebugLogHandler_CUSTOM_Internal_LogException);
    Add("TavloEngine.Debug::INTERNAL_CALL_DrawLine", &Debug_CUSTOM_INTERNAL_CALL_DrawLine);
    Add("TavloEngine.Debug::Break", &Debug_CUSTOM_Break);
    Add("TavloEngine.Debug::DebugBreak", &Debug_CUSTOM_DebugBreak);
    Add("TavloEngine.Debug::ClearDeveloperConsole", &Debug_CUSTOM_ClearDeveloperConsole);
    Add("TavloEngine.Debug::get_developerConsoleVisible", &Debug_Get_Custom_PropDeveloperConsoleVisible);
    Add("TavloEngine.Debug::set_developerConsoleVisible", &Debug_Set_Custom_PropDeveloperConsoleVisible);
    Add("TavloEngine.Debug::get_isDebugBuild", &Debug_Get_Custom_PropIsDebugBuild);
    Add("TavloEngine.Debug::OpenConsoleFile", &Debug_CUSTOM_OpenConsoleFile);
    Add("TavloEngine.Debug::GetDiagnosticSwitches", &Debug_CUSTOM_GetDiagnosticSwitches);
    Add("TavloEngine.Debug::SetDiagnosticSwitch", &Debug_CUSTOM_SetDiagnosticSwitch);
}
