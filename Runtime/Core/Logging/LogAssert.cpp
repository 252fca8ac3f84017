/*
 * Turns a message and its mode bits into a log type, adds a stack trace as set for that type, and
 * hands the result in turn to the registered callbacks, the clean log handlers, a console printer
 * and the log-to-console function. The printers all end in printf_consolev, where the entry
 * handler may swallow the line before it is written to the console file. Two thread-local counters
 * drop messages, one against re-entry and one for silence asked for by a scope. The rest redirects
 * standard output and keeps the hooks, mostly plain file-level variables to be set up before other
 * threads log.
 */
#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogCallbacks.h"
#include "Runtime/Core/Logging/Stacktrace.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/Thread.h"

// Constant-initialised, so that registrations from static initialisers find it.
constinit LogCallbackArray g_LogCallbacks;

namespace
{
// One setting per log type, indexed by the enum value, so the order here must follow the enum.
StackTraceLogType s_StackTraceLogTypes[kLogTypeCount] = {kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
                                                         kStackTraceLogScriptOnly, kStackTraceLogNone,
                                                         kStackTraceLogScriptOnly, kStackTraceLogScriptOnly};

// Set while this thread distributes a message, so a callback or printer that logs is not re-entered.
thread_local int s_RecursionLock = 0;
// A depth and not a flag, so quiet scopes can nest. It is per thread: one thread's silence does
// not hide the messages of another.
thread_local int s_QuietDepth = 0;

// Null until SetConsoleFile is called; until then printf_consolev asks OpenConsole for a file on
// every line.
std::atomic<FILE*> s_ConsoleFile{nullptr};
// Own copy of the path, allocated under kMemLog, or null when none is set.
char* s_ConsolePath = nullptr;
// Duplicate of the original standard output, owned here until ResetStdout closes it; -1 means
// nothing is saved.
int s_SavedStdoutDescriptor = -1;
// Only meaningful while the descriptor above is not -1.
fpos_t s_SavedStdoutPosition;
// Borrowed from the caller of InitializeCleanedLogFile and not closed in this code.
FILE* s_CleanedLogFile = nullptr;
// Made by the first AddCleanLogEntryHandler and deleted by ReleaseLogHandlers, so null simply
// means no handlers.
dynamic_array<CleanLogEntryHandler>* s_CleanLogHandlers = nullptr;

// Set on the main thread while other threads log.
std::atomic<LogEntryHandler> s_LogEntryHandler{nullptr};
// This hook and the three below are null until registered, so each use tests for null first.
LogPreprocessor s_LogPreprocessor = nullptr;
LogToConsoleFunction s_LogToConsole = nullptr;
RemoveImportErrorFromConsoleFunction s_RemoveErrorFromConsole = nullptr;
ShowErrorWithModeFunction s_ShowErrorWithMode = nullptr;

using PrinterFunction = void (*)(const char* format, ...);

// The first mask that matches wins, and a mode that matches none, 0 included, goes to the error
// printer. These masks are separate from those in LogTypeFromMode, so a new mode bit has to be
// considered in both.
PrinterFunction PrinterFromMode(uint32_t mode)
{
    if (mode & 0x404)
        return &InternalLogConsole;
    if (mode & 0x280)
        return &InternalWarningConsole;
    if (mode & 0x200002)
        return &InternalAssertConsole;
    return &InternalErrorConsole;
}

// Does not check the range, so it is meant for types that come from LogTypeFromMode.
// GetStackTraceLogType is the checked way in.
StackTraceLogType StackTraceSettingFor(LogType type)
{
    return s_StackTraceLogTypes[type];
}

// The message, then a line break and the trace when there is one; on the stack when short, as
// every logged line builds one.
class JoinedText
{
public:
    // The message must not be null, the trace may be. "abc" with the trace "xy" needs 3 + 1 + 2 =
    // 6 characters and the terminator. An empty trace that is not null still adds the line break.
    JoinedText(const char* message, const char* trace)
    {
        const size_t messageLength = strlen(message);
        const size_t traceLength = trace != nullptr ? strlen(trace) : 0;
        const size_t total = messageLength + (trace != nullptr ? 1 + traceLength : 0);
        // Strictly less, to keep a place for the terminator: 1023 characters fit in the local
        // buffer, 1024 go to the heap.
        m_Text = total < sizeof(m_Local) ? m_Local : static_cast<char*>(TAVLO_MALLOC(kMemTempAlloc, total + 1));
        // Without memory the text becomes empty. Pointing back at the local buffer keeps c_str()
        // valid and tells the destructor that there is nothing to free.
        if (m_Text == nullptr)
        {
            m_Text = m_Local;
            m_Local[0] = 0;
            return;
        }
        memcpy(m_Text, message, messageLength);
        if (trace != nullptr)
        {
            m_Text[messageLength] = '\n';
            memcpy(m_Text + messageLength + 1, trace, traceLength);
        }
        m_Text[total] = 0;
    }
    ~JoinedText()
    {
        if (m_Text != m_Local)
            TAVLO_FREE(kMemTempAlloc, m_Text);
    }
    // A copy would hold a pointer into the other object's buffer, or free the same heap block a
    // second time.
    JoinedText(const JoinedText&) = delete;
    JoinedText& operator=(const JoinedText&) = delete;
    const char* c_str() const { return m_Text; }

private:
    // Points at m_Local or at a heap block; comparing the two is how the destructor tells which.
    char* m_Text;
    char m_Local[1024];
};

void PrintWithType(LogType type, const char* format, va_list args)
{
    printf_consolev(type, format, args);
}
} // namespace

// The order of the tests is the priority when several bits are set: exception, error, assert,
// warning, then log. Mode 0x201 is an error, because bit 0x1 is tested before 0x200, and 0x20001
// is an exception.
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

// Packs the arguments and replaces null strings by empty ones, so the steps after it can use
// message and file as C strings. The traces are filled in by the overload it calls.
void DebugStringToFile(const char* message, int errorNum, const char* file, int line, uint32_t mode, int instanceID,
                       int identifier, LogEntryCallback callback)
{
    DebugStringToFileData data;
    data.message = message != nullptr ? message : "";
    data.errorNum = errorNum;
    data.file = file != nullptr ? file : "";
    data.line = line;
    data.mode = mode;
    data.instanceID = instanceID;
    data.identifier = identifier;
    data.callback = callback;
    DebugStringToFile(data);
}

void DebugStringToFile(const DebugStringToFileData& source)
{
    // Tested before any trace is taken, so a silenced message costs next to nothing.
    if (s_QuietDepth != 0)
        return;
    // A copy, since the source is const while the file, the line and the traces may be replaced
    // below.
    DebugStringToFileData data = source;
    const LogType type = LogTypeFromMode(data.mode);
    // These strings own the text that data points to, so they must live until the final call has
    // returned.
    core::string stripped(kMemTempAlloc);
    core::string full(kMemTempAlloc);
    core::string file(kMemTempAlloc);
    // With this flag set, both traces stay empty and the file and line stay as given.
    if ((data.mode & kLogModeDontExtractStacktrace) == 0)
    {
        const StackTraceLogType setting = StackTraceSettingFor(type);
        if (setting == kStackTraceLogFull)
        {
            const std::string trace = GetStacktrace(0);
            full.assign(trace.c_str(), trace.size());
            // A native trace has no shorter form, so both kinds of receiver get the same text.
            stripped = full;
        }
        else if (setting == kStackTraceLogScriptOnly && s_LogPreprocessor != nullptr)
        {
            // Starts with the current name, so a preprocessor that leaves the file alone changes
            // nothing. It can replace the file and the line to point at another origin.
            file.assign(data.file);
            s_LogPreprocessor(data.message, stripped, full, data.errorNum, file, &data.line, data.mode,
                              data.instanceID);
            // Taken after the call, because the string may have moved its text while being
            // changed.
            data.file = file.c_str();
        }
    }
    data.strippedStacktrace = stripped.c_str();
    data.stacktrace = full.c_str();
    DebugStringToFilePostprocessedStacktrace(data);
}

// Silences the calling thread until the matching destructor runs. Both must run on the same
// thread, as the depth belongs to the thread.
ScopedQuietLog::ScopedQuietLog()
{
    ++s_QuietDepth;
}

ScopedQuietLog::~ScopedQuietLog()
{
    --s_QuietDepth;
}

void DebugStringToFilePostprocessedStacktrace(const DebugStringToFileData& data)
{
    const LogType type = LogTypeFromMode(data.mode);
    // A message logged by a callback or printer further down comes back here and is dropped, which
    // prevents endless recursion. The quiet depth is tested again because this function can be
    // called directly.
    if (s_RecursionLock != 0 || s_QuietDepth != 0)
        return;
    // Every path from here must reach the reset at the end: a return in between would mute this
    // thread for good.
    s_RecursionLock = 1;

    const char* message = data.message != nullptr ? data.message : "";
    const char* file = data.file != nullptr ? data.file : "";

    // Saves building two strings per message when nobody listens.
    if (g_LogCallbacks.GetNumRegistered() != 0)
    {
        const std::string messageText(message);
        // Callbacks get the stripped trace, while the printer below gets the full one.
        const std::string traceText(data.strippedStacktrace != nullptr ? data.strippedStacktrace : "");
        g_LogCallbacks.Invoke(messageText, traceText, int(type), Thread::CurrentThreadIsMainThread());
    }

    // The clean log carries the message and the error number only, without trace or place,
    // followed by a blank line.
    if (s_CleanLogHandlers != nullptr && !s_CleanLogHandlers->empty())
    {
        if (data.errorNum != 0)
            CleanLogHandler(type, "%s (Error: %d)\n\n", message, data.errorNum);
        else
            CleanLogHandler(type, "%s\n\n", message);
    }

    const PrinterFunction printer = PrinterFromMode(data.mode);
    // The short form needs both: none of the 0x300 bits and no trace wanted for the type. In all
    // other cases the file and line are printed too.
    if ((data.mode & 0x300) == 0 && StackTraceSettingFor(type) == kStackTraceLogNone)
        printer("%s\n", message);
    else
    {
        const JoinedText consoleText(message, data.stacktrace);
        const bool multiLine = strchr(consoleText.c_str(), '\n') != nullptr;
        // Large enough for any int: the words, at most 11 characters of number, a space and the
        // terminator make 20.
        char errorPart[32] = "";
        if (data.errorNum != 0)
            snprintf(errorPart, sizeof(errorPart), "Error: %i ", data.errorNum);
        printer("%s %s(%sFilename: %s Line: %i)%s", consoleText.c_str(), multiLine ? "\n" : "", errorPart, file,
                data.line, multiLine ? "\n\n" : "\n");
    }

    if (s_LogToConsole != nullptr)
    {
        const JoinedText consoleFunctionText(message, data.strippedStacktrace);
        s_LogToConsole(consoleFunctionText.c_str(), data.errorNum, file, data.line, data.mode, data.instanceID,
                       data.identifier, data.callback);
    }
    s_RecursionLock = 0;
}

// Has C linkage, so its name is not mangled. It logs the condition as an assert and returns, so
// the caller goes on after a failed assertion.
extern "C" void __msl_assertion_failed(const char* condition, const char* file, const char* function, int line)
{
    (void)function;
    DebugStringToFile(condition, 0, file, line, kLogModeAssert);
}

// A variadic function cannot pass its "..." on directly, so each printer needs its own va_start
// and va_end around the shared call; the macro writes that body.
#define TAVLO_DEFINE_PRINTER(name, type)                                                                               \
    void name(const char* format, ...)                                                                                 \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        PrintWithType(type, format, args);                                                                             \
        va_end(args);                                                                                                  \
    }
// The type only reaches the log entry handler: the printers all write to the same file in the same
// way.
TAVLO_DEFINE_PRINTER(InternalLogConsole, kLogTypeLog)
TAVLO_DEFINE_PRINTER(InternalWarningConsole, kLogTypeWarning)
TAVLO_DEFINE_PRINTER(InternalAssertConsole, kLogTypeAssert)
TAVLO_DEFINE_PRINTER(InternalErrorConsole, kLogTypeError)
TAVLO_DEFINE_PRINTER(printf_console, kLogTypeConsole)
#undef TAVLO_DEFINE_PRINTER

void printf_console_log(const char* format, va_list args)
{
    printf_consolev(kLogTypeLog, format, args);
}

void printf_consolev(LogType type, const char* format, va_list args)
{
    // The handler sees the line first and stops it by returning false. Loading it once into a
    // local means the pointer tested is also the one called, even if another thread changes it
    // meanwhile.
    if (const LogEntryHandler handler = s_LogEntryHandler.load(std::memory_order_acquire))
    {
        // The handler may use up its argument list, and reading args again afterwards would be
        // undefined, so it gets a copy and vfprintf the original.
        va_list copy;
        va_copy(copy, args);
        const bool goOn = handler(type, format, copy);
        va_end(copy);
        if (!goOn)
            return;
    }
    FILE* out = s_ConsoleFile.load(std::memory_order_acquire);
    if (out == nullptr)
    {
        // The result is not stored, so a later SetConsoleFile takes effect with the next line.
        out = OpenConsole();
        if (out == nullptr)
            return;
    }
    vfprintf(out, format, args);
    // Flushed on every call, so that the last lines are not left in the buffer if the process
    // dies.
    fflush(out);
}

// Prints each line separately and cuts long ones: "abcdefg" with a limit of 3 comes out as "abc",
// "def" and "g". Blank lines are dropped, since whole runs of line breaks are skipped.
void DebugTextLineByLine(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // -1 selects 1023, and 0 or any other negative value becomes 1. The limit must be at least 1,
    // or the loop below would never advance.
    const size_t limit = maxLineLength == -1 ? 1023 : (maxLineLength > 0 ? size_t(maxLineLength) : 1);
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    while (*p != 0)
    {
        const size_t lineLength = strcspn(p, "\r\n");
        const size_t printed = lineLength < limit ? lineLength : limit;
        printf_console("%.*s\n", int(printed), p);
        // Moves on by what was printed, not by the line's length, so the rest of a long line is
        // handled in the next round.
        p += printed;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
}

// The platform shell replaces these with its own (they are weak here so that programs without a
// shell, such as the engine's test programs, still link and log to standard output).
__attribute__((weak)) FILE* OpenConsole()
{
    FILE* file = s_ConsoleFile.load(std::memory_order_acquire);
    return file != nullptr ? file : stdout;
}

__attribute__((weak)) void DeveloperConsole_OpenConsoleFile()
{
    ErrorString("Opening Console File is not supported on this platform.");
}

__attribute__((weak)) void DumpCallstackConsole(const char* prefix, const char* file, int line)
{
    printf_console("%s%s:%d\n", prefix != nullptr ? prefix : "", file != nullptr ? file : "", line);
    void* frames[100];
    const int count = CaptureStackFrames(frames, 100);
    // Starts at 1, leaving out the innermost captured frame.
    for (int i = 1; i < count; ++i)
        printf_console(" #%02d %s\n", i, SymbolizeStackFrame(frames[i]).c_str());
}

__attribute__((weak)) bool IsDebuggerPresent()
{
    // Worked out once, on the first call, so a debugger attached or detached later is not noticed.
    static const bool s_Traced = []
    {
        FILE* status = fopen("/proc/self/status", "r");
        if (status == nullptr)
            return false;
        char line[256];
        bool traced = false;
        while (fgets(line, sizeof(line), status) != nullptr)
        {
            if (strncmp(line, "TracerPid:", 10) == 0)
            {
                // Skips the 10 characters of "TracerPid:"; atoi passes over the white space that
                // follows. The value is 0 when no process traces this one.
                traced = atoi(line + 10) != 0;
                break;
            }
        }
        fclose(status);
        return traced;
    }();
    return s_Traced;
}

FILE* GetConsoleFile()
{
    return s_ConsoleFile.load(std::memory_order_acquire);
}

// Does not close the file set before. The release store pairs with the acquire loads, so a thread
// that sees the pointer also sees the opened file behind it.
void SetConsoleFile(FILE* file)
{
    s_ConsoleFile.store(file, std::memory_order_release);
}

void SaveStdoutForRedirection()
{
    // Only the first call saves. A later one would store the already redirected output in place of
    // the original.
    if (s_SavedStdoutDescriptor != -1)
        return;
    // Writes out what is buffered while it still goes to the original target.
    fflush(stdout);
    fgetpos(stdout, &s_SavedStdoutPosition);
    s_SavedStdoutDescriptor = dup(fileno(stdout));
}

void LogOutputToSpecificFile(const char* path)
{
    // Has to come before any dup2 below, which replaces the descriptor that is to be saved.
    SaveStdoutForRedirection();
    if (path == nullptr || path[0] == 0)
    {
        SetConsoleFile(stdout);
        return;
    }
    // Recorded before the file is opened, so the path is also set when opening fails.
    SetConsoleLogPath(path);
    FILE* file = fopen(path, "w");
    if (file == nullptr)
    {
        // Keep logging somewhere rather than dropping every line.
        SetConsoleFile(stdout);
        return;
    }
    // Text still in the buffers belongs to the old targets and would land in the new file if
    // flushed after the switch.
    fflush(stdout);
    fflush(stderr);
    if (dup2(fileno(file), STDOUT_FILENO) < 0)
        fprintf(stderr, "Failed to redirect stdout to the console file %s.\n", path);
    if (dup2(fileno(file), STDERR_FILENO) < 0)
        fprintf(stderr, "Failed to redirect stderr to the console file %s.\n", path);
    // The stream stays open: log lines go through it, while direct writes to standard output and
    // error reach the same file through the duplicated descriptors.
    SetConsoleFile(file);
}

// Meant to be called once: each call adds the handler again, and the cleaned log would then get
// every line twice.
void InitializeCleanedLogFile(FILE* file)
{
    s_CleanedLogFile = file;
    AddCleanLogEntryHandler(&DefaultCleanLogHandlerv);
}

// Undoes the redirection of standard output and does nothing more than flush when none was saved.
void ResetStdout()
{
    // Must come before the switch back, so that buffered text still goes to the redirected file.
    fflush(stdout);
    if (s_SavedStdoutDescriptor == -1)
        return;
    dup2(s_SavedStdoutDescriptor, STDOUT_FILENO);
    close(s_SavedStdoutDescriptor);
    clearerr(stdout);
    fsetpos(stdout, &s_SavedStdoutPosition);
    // Marks the slot as free, so a later redirection can save standard output anew.
    s_SavedStdoutDescriptor = -1;
}

void print_realstdout(const char* text, size_t length)
{
    if (s_SavedStdoutDescriptor != -1)
    {
        // One write may take only part of the text, so the loop goes on with the rest and gives up
        // on an error or when nothing is written.
        while (length != 0)
        {
            const ssize_t written = write(s_SavedStdoutDescriptor, text, length);
            if (written <= 0)
                return;
            text += written;
            length -= size_t(written);
        }
        return;
    }
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

// Gives an empty string when no path is set, never null. The pointer is valid until the path is
// next set or cleared.
const char* GetConsoleLogPath()
{
    return s_ConsolePath != nullptr ? s_ConsolePath : "";
}

void SetConsoleLogPath(const char* path)
{
    // Frees the old copy before the new path is read, so path must not be the pointer returned by
    // GetConsoleLogPath.
    ClearConsoleLogPath();
    if (path == nullptr)
        return;
    const size_t length = strlen(path);
    s_ConsolePath = static_cast<char*>(TAVLO_MALLOC(kMemLog, length + 1));
    // Copies the terminator too. If the allocation failed, the path just stays unset.
    if (s_ConsolePath != nullptr)
        memcpy(s_ConsolePath, path, length + 1);
}

void ClearConsoleLogPath()
{
    if (s_ConsolePath != nullptr)
        TAVLO_FREE(kMemLog, s_ConsolePath);
    s_ConsolePath = nullptr;
}

bool IsConsoleLogPathSet()
{
    // An empty path counts as not set.
    return s_ConsolePath != nullptr && s_ConsolePath[0] != 0;
}

// A missing variable and an empty one look the same to the caller. The text belongs to the
// environment and must not be freed.
const char* GetStringFromEnv(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

const char* GetCustomLogFile()
{
    return GetStringFromEnv("TAVLO_LOG_FILE");
}

const char* GetCleanedLogFile()
{
    return GetStringFromEnv("TAVLO_CLEANED_LOG_FILE");
}

// Frees the handler list and the path. Both pointers become null, so handlers can be added again
// later and a second call does nothing.
void ReleaseLogHandlers()
{
    if (s_CleanLogHandlers != nullptr)
        TAVLO_DELETE(s_CleanLogHandlers, kMemLog);
    s_CleanLogHandlers = nullptr;
    ClearConsoleLogPath();
}

void SetLogEntryHandler(LogEntryHandler handler)
{
    s_LogEntryHandler.store(handler, std::memory_order_release);
}

LogEntryHandler GetLogEntryHandler()
{
    return s_LogEntryHandler.load(std::memory_order_acquire);
}

// Does not look for duplicates: a handler added twice is called twice for each message.
void AddCleanLogEntryHandler(CleanLogEntryHandler handler)
{
    if (s_CleanLogHandlers == nullptr)
        s_CleanLogHandlers = TAVLO_NEW(dynamic_array<CleanLogEntryHandler>, kMemLog)(kMemLog);
    if (s_CleanLogHandlers != nullptr)
        s_CleanLogHandlers->push_back(handler);
}

// Moves the entries to keep towards the front in their order, then cuts the list. Removing A from
// A, B, A leaves B, so all copies of the handler go at once.
void RemoveCleanLogEntryHandler(CleanLogEntryHandler handler)
{
    if (s_CleanLogHandlers == nullptr)
        return;
    dynamic_array<CleanLogEntryHandler>& handlers = *s_CleanLogHandlers;
    size_t kept = 0;
    for (size_t i = 0; i < handlers.size(); ++i)
    {
        if (handlers[i] != handler)
            handlers[kept++] = handlers[i];
    }
    handlers.resize_uninitialized(kept);
}

// Does nothing until a file has been given. The return value is the same in both cases, and
// CleanLogHandler does not look at it.
bool DefaultCleanLogHandlerv(LogType, const char* format, va_list args)
{
    if (s_CleanedLogFile == nullptr)
        return true;
    vfprintf(s_CleanedLogFile, format, args);
    fflush(s_CleanedLogFile);
    return true;
}

void CleanLogHandler(LogType type, const char* format, ...)
{
    if (s_CleanLogHandlers == nullptr)
        return;
    for (size_t i = 0; i < s_CleanLogHandlers->size(); ++i)
    {
        // Started afresh for each handler, as the one before may have used up its argument list.
        va_list args;
        va_start(args, format);
        (*s_CleanLogHandlers)[i](type, format, args);
        va_end(args);
    }
}

void RegisterLogPreprocessor(LogPreprocessor preprocessor)
{
    s_LogPreprocessor = preprocessor;
}

void RegisterLogToConsole(LogToConsoleFunction function)
{
    s_LogToConsole = function;
}

// Clears the hook only if it is still this function, so that a late unregistration cannot remove
// one registered since.
void UnregisterLogToConsole(LogToConsoleFunction function)
{
    if (s_LogToConsole == function)
        s_LogToConsole = nullptr;
}

void RegisterRemoveImportErrorFromConsole(RemoveImportErrorFromConsoleFunction function)
{
    s_RemoveErrorFromConsole = function;
}

void RemoveErrorWithIdentifierFromConsole(int identifier)
{
    if (s_RemoveErrorFromConsole != nullptr)
        s_RemoveErrorFromConsole(identifier);
}

void RegisterShowErrorWithMode(ShowErrorWithModeFunction function)
{
    s_ShowErrorWithMode = function;
}

void ShowErrorWithMode(uint32_t mode)
{
    if (s_ShowErrorWithMode != nullptr)
        s_ShowErrorWithMode(mode);
}

// Sets every log type at once; the overload below changes a single one.
void SetStackTraceLogType(StackTraceLogType type)
{
    for (StackTraceLogType& entry : s_StackTraceLogTypes)
        entry = type;
}

void SetStackTraceLogType(LogType logType, StackTraceLogType type)
{
    // An enum variable can hold a value outside its list, so the range is checked before indexing
    // and a bad type is ignored.
    if (int(logType) >= 0 && int(logType) < int(kLogTypeCount))
        s_StackTraceLogTypes[logType] = type;
}

StackTraceLogType GetStackTraceLogType(LogType logType)
{
    if (int(logType) >= 0 && int(logType) < int(kLogTypeCount))
        return s_StackTraceLogTypes[logType];
    // A type out of range is reported as having no trace.
    return kStackTraceLogNone;
}
