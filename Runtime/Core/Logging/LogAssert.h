#pragma once
// The engine's one diagnostics entry point and its convenience macros. Any thread may log.
#include <cstdarg>
#include <cstdint>

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeConsole = 5 // plain console output of printf_console
};

// Mode bits callers pass to DebugStringToFile (the log type and printer are derived from them).
enum LogMessageFlags : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFailedCheck = 0x11,
    kLogModeWarning = 0x200,
    kLogModeException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000
};

// How much stack trace a log type carries.
enum StackTraceLogType
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2
};
enum
{
    kLogTypeCount = 6
};
// All six log types at once, or one of them.
void SetStackTraceLogType(StackTraceLogType type);
void SetStackTraceLogType(LogType logType, StackTraceLogType type);
StackTraceLogType GetStackTraceLogType(LogType logType);

// Gives standard output back the descriptor it had before the console-log redirection.
void ResetStdout();

struct CppLogEntry;
using LogEntryCallback = void (*)(const CppLogEntry&);

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, uint32_t mode, int instanceID = 0,
                       int identifier = 0, LogEntryCallback callback = nullptr);

void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printf_consolev(LogType type, const char* format, va_list args);

// Engine messages pass an empty file name; the line still names the origin.
#define TAVLO_LOG_WITH_MODE(message, mode) DebugStringToFile((message), 0, "", __LINE__, (mode))
#define ErrorString(message) TAVLO_LOG_WITH_MODE(message, kLogModeError)
#define WarningString(message) TAVLO_LOG_WITH_MODE(message, kLogModeWarning)
#define LogString(message) TAVLO_LOG_WITH_MODE(message, kLogModeLog)
#define AssertString(message) TAVLO_LOG_WITH_MODE(message, kLogModeAssert)
#define ErrorStringObject(message, instanceID)                                                                         \
    DebugStringToFile((message), 0, "", __LINE__, kLogModeError, (instanceID))
#define WarningStringObject(message, instanceID)                                                                       \
    DebugStringToFile((message), 0, "", __LINE__, kLogModeWarning, (instanceID))

// Checks that stay in every build and report through the log; they never stop the program.
#define AssertMsg(condition, message)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            TAVLO_LOG_WITH_MODE(message, kLogModeAssert);                                                              \
    } while (0)
#define Assert(condition) AssertMsg(condition, #condition)
