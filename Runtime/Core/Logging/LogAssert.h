#pragma once
// The engine's one diagnostics entry point and its convenience macros, and the console log.
// A message is handed to the log callbacks, the cleaned log, the console log and an attached
// console. Any thread may log; a thread that logs while it is already distributing a message
// (a callback or printer that logs) has that inner message dropped. Hooks are registered on the
// main thread during start-up and clean-up and read without a lock.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeConsole = 5 // plain console output of printf_console
};

// How much stack trace a log type carries.
// Held as a whole number: the setting takes a script's value unchecked, which may name no kind.
enum StackTraceLogType : int
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2
};
enum
{
    kLogTypeCount = 6
};

// Mode bits callers pass to DebugStringToFile; the log type and the printer derive from them.
enum LogMessageFlags : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeAssetImportError = 0x40,
    kLogModeAssetImportWarning = 0x80,
    kLogModeScriptingError = 0x100,
    kLogModeScriptingWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeScriptCompileError = 0x800,
    kLogModeScriptCompileWarning = 0x1000,
    kLogModeStickyError = 0x2000,
    kLogModeMayIgnoreLineNumber = 0x4000,
    kLogModeReportBug = 0x8000,
    kLogModeDisplayPreviousErrorInStatusBar = 0x10000,
    kLogModeScriptingException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeShouldClearOnPlay = 0x80000,
    kLogModeGraphCompileError = 0x100000,
    kLogModeScriptingAssertion = 0x200000,
    // Combinations in common use.
    kLogModeFailedCheck = 0x11,
    kLogModeWarning = kLogModeScriptingWarning,
    kLogModeException = kLogModeScriptingException
};

struct CppLogEntry;
using LogEntryCallback = void (*)(const CppLogEntry&);

// One message. A null stack trace is absent; an empty one is present and still adds a line break.
struct DebugStringToFileData
{
    const char* message = "";
    const char* strippedStacktrace = nullptr; // for log callbacks and the attached console
    const char* stacktrace = nullptr;         // for the console log
    int errorNum = 0;
    const char* file = "";
    int line = 0;
    uint32_t mode = 0;
    int instanceID = 0;
    int identifier = 0;
    LogEntryCallback callback = nullptr;
};

LogType LogTypeFromMode(uint32_t mode);

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, uint32_t mode, int instanceID = 0,
                       int identifier = 0, LogEntryCallback callback = nullptr);
// Gathers the stack traces the mode and the log type's setting ask for, then distributes.
void DebugStringToFile(const DebugStringToFileData& data);
// Distributes a message whose stack traces are final.
void DebugStringToFilePostprocessedStacktrace(const DebugStringToFileData& data);

// While one is alive, the messages this thread logs are dropped (other threads log as before): for
// a step that is known to fail again as it did before, whose readers would report it again.
class ScopedQuietLog
{
public:
    ScopedQuietLog();
    ~ScopedQuietLog();
    ScopedQuietLog(const ScopedQuietLog&) = delete;
    ScopedQuietLog& operator=(const ScopedQuietLog&) = delete;
};
extern "C" void __msl_assertion_failed(const char* condition, const char* file, const char* function, int line);

// The four printers: console output with log type 3, 2, 1 and 0.
void InternalLogConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void InternalWarningConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void InternalAssertConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void InternalErrorConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Console lines.
void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printf_console_log(const char* format, va_list args);
void printf_consolev(LogType type, const char* format, va_list args);
// Prints a long text one console line per line, cutting lines longer than maxLineLength (-1: 1023).
void DebugTextLineByLine(const char* text, int maxLineLength = -1);

// Console file. OpenConsole is the platform shell's: it opens the console log at the first
// console line (the engine's own answers standard output, for programs without a shell).
FILE* OpenConsole();
void LogOutputToSpecificFile(const char* path);
void InitializeCleanedLogFile(FILE* file);
// Gives standard output back the descriptor and position it had before the redirection.
void ResetStdout();
// Writes to the standard output from before the redirection when there is one.
void print_realstdout(const char* text, size_t length);
FILE* GetConsoleFile();
// The shell's console opener records its file and the saved standard output here.
void SetConsoleFile(FILE* file);
// Remembers standard output's position and a duplicate of its descriptor (only the first
// time: a later redirection keeps the descriptor from before the first one).
void SaveStdoutForRedirection();
const char* GetConsoleLogPath();
void SetConsoleLogPath(const char* path);
void ClearConsoleLogPath();
bool IsConsoleLogPathSet();
const char* GetStringFromEnv(const char* name);
const char* GetCustomLogFile();
const char* GetCleanedLogFile();
void ReleaseLogHandlers();

// The platform shell's console functions.
void DeveloperConsole_OpenConsoleFile();
void DumpCallstackConsole(const char* prefix, const char* file, int line);
bool IsDebuggerPresent();

// Hooks; each Register/Set replaces the previous one.
using LogEntryHandler = bool (*)(LogType type, const char* format, va_list args);
using CleanLogEntryHandler = LogEntryHandler;
void SetLogEntryHandler(LogEntryHandler handler);
LogEntryHandler GetLogEntryHandler();
void AddCleanLogEntryHandler(CleanLogEntryHandler handler);
void RemoveCleanLogEntryHandler(CleanLogEntryHandler handler);
bool DefaultCleanLogHandlerv(LogType type, const char* format, va_list args);
void CleanLogHandler(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace core
{
template<typename T>
class StringStorageDefault;
template<typename T, typename Storage>
class basic_string;
} // namespace core
using LogCoreString = core::basic_string<char, core::StringStorageDefault<char>>;
using LogPreprocessor = void (*)(const char* message, LogCoreString& strippedStacktrace, LogCoreString& stacktrace,
                                 int errorNum, LogCoreString& file, int* line, uint32_t mode, int instanceID);
void RegisterLogPreprocessor(LogPreprocessor preprocessor);
using LogToConsoleFunction = void (*)(const char* message, int errorNum, const char* file, int line, uint32_t mode,
                                      int instanceID, int identifier, LogEntryCallback callback);
void RegisterLogToConsole(LogToConsoleFunction function);
void UnregisterLogToConsole(LogToConsoleFunction function);
using RemoveImportErrorFromConsoleFunction = void (*)(int identifier);
void RegisterRemoveImportErrorFromConsole(RemoveImportErrorFromConsoleFunction function);
void RemoveErrorWithIdentifierFromConsole(int identifier);
using ShowErrorWithModeFunction = void (*)(uint32_t mode);
void RegisterShowErrorWithMode(ShowErrorWithModeFunction function);
void ShowErrorWithMode(uint32_t mode);

// All six log types at once (the "stackTraceLogType" option), or one of them.
void SetStackTraceLogType(StackTraceLogType type);
void SetStackTraceLogType(LogType logType, StackTraceLogType type);
StackTraceLogType GetStackTraceLogType(LogType logType);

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
