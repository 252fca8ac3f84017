#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
StackTraceLogType s_StackTraceLogTypes[kLogTypeCount] = {kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
                                                         kStackTraceLogScriptOnly, kStackTraceLogNone,
                                                         kStackTraceLogScriptOnly, kStackTraceLogScriptOnly};

LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// Default stack-trace setting per log type: only plain log messages print in the short form.
bool UsesShortFormat(uint32_t mode)
{
    return (mode & 0x300) == 0 && s_StackTraceLogTypes[LogTypeFromMode(mode)] == kStackTraceLogNone;
}

void ConsolePrint(LogType type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf_consolev(type, format, args);
    va_end(args);
}
} // namespace

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, uint32_t mode, int, int,
                       LogEntryCallback)
{
    const LogType type = LogTypeFromMode(mode);
    if (message == nullptr)
        message = "";
    if (UsesShortFormat(mode))
    {
        ConsolePrint(type, "%s\n", message);
        return;
    }
    const bool multiLine = strchr(message, '\n') != nullptr;
    std::string errorPart;
    if (errorNum != 0)
        errorPart = "Error: " + std::to_string(errorNum) + " ";
    ConsolePrint(type, "%s %s(%sFilename: %s Line: %i)%s", message, multiLine ? "\n" : "", errorPart.c_str(),
                 file != nullptr ? file : "", line, multiLine ? "\n\n" : "\n");
}

void printf_consolev(LogType, const char* format, va_list args)
{
    vfprintf(stdout, format, args);
    fflush(stdout);
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf_consolev(kLogTypeConsole, format, args);
    va_end(args);
}

void SetStackTraceLogType(StackTraceLogType type)
{
    for (StackTraceLogType& entry : s_StackTraceLogTypes)
        entry = type;
}

void SetStackTraceLogType(LogType logType, StackTraceLogType type)
{
    if (logType >= 0 && int(logType) < int(kLogTypeCount))
        s_StackTraceLogTypes[logType] = type;
}

StackTraceLogType GetStackTraceLogType(LogType logType)
{
    return logType >= 0 && int(logType) < int(kLogTypeCount) ? s_StackTraceLogTypes[logType] : kStackTraceLogNone;
}

void ResetStdout()
{
    fflush(stdout);
}
