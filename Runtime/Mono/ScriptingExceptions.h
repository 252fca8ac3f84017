#pragma once
// Managed exceptions: the raising functions that internal calls use to report misuse to their
// calling script, and the description of an escaped exception for the log.
#include <stdarg.h>

#include <string>

#include "Runtime/Mono/MonoTypes.h"

// One managed exception as the log shows it.
struct StackTraceInfo
{
    std::string condition;          // message as the managed side formats it
    std::string strippedStacktrace; // after the managed post-processing; empty for none
    std::string stacktrace;         // raw managed trace; empty for none
    int errorNum = 0;
    std::string file; // source of the chosen frame, '/' separators; empty for none
    int line = -1;
};

// The engine's own assembly image, which holds TavloEngine.TavloException and StackTraceUtility.
// Null until the engine assembly is loaded.
MonoImage* GetEngineImage();
void SetEngineImage(MonoImage* image);

// Fills info from the exception through the engine's StackTraceUtility. Needs an attached thread.
void scripting_stack_trace_info_for(MonoObject* exception, StackTraceInfo& info);
// Runs the managed post-processing over the trace into result; leaves result as is without it.
void PostprocessStacktrace(const char* stackTrace, std::string& result);
// True when the path is not empty and holds a ':'.
bool IsAbsoluteFilePathSafe(const std::string& path);

// Raising never returns: the exception unwinds to the managed code that called the running
// internal call, past every native frame, so callers hold nothing that needs destroying.
// Formatted messages are cut to 5119 bytes.
[[noreturn]] void scripting_raise_exception(MonoException* exception);

namespace Scripting
{
// Logs an escaped exception with the object's instance identifier; prefix, when given, goes before
// the message.
void LogException(MonoObject* exception, int instanceID, const char* prefix = nullptr);

[[noreturn]] void RaiseSystemExceptionImpl(const char* className, const char* format, va_list arguments);
[[noreturn]] void RaiseDotNetExceptionImpl(const char* nameSpace, const char* className, const char* format,
                                           va_list arguments);

[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseMonoException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullExceptionObject(MonoObject* object);
void RaiseIfNull(MonoObject* object);
void RaiseIfNull(const void* pointer);
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNotImplementedException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidCastException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseObjectDisposedException(const char* objectName, const char* message);
} // namespace Scripting
