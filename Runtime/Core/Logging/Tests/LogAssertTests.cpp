/*
 * Sends messages with chosen mode bits through the logging functions and compares what the capture
 * receives, byte for byte where the text is predictable. The stack-trace table, the log callbacks,
 * the console hook, the preprocessor and the cleaned-log handler outlive a single call, so a test
 * that changes one has to undo it before its local state goes away. Callbacks that get no user
 * data reach their test through a file-level pointer, which is set before registering and cleared
 * after unregistering. The redirection of the console runs in a child process.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Restores the default stack-trace table after each test.
class LogAssertTest : public LogCaptureTest
{
protected:
    void TearDown() override
    {
        // The call without a log type covers all of them, so it has to come first; the other way
        // round it would overwrite the separate setting for kLogTypeLog.
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceLogNone);
    }
};

// One call and the exact bytes it must print. printedAs is the type the capture reports, which can
// differ from the kind that the case's name gives to the mode: 0x804 is named error typed but
// arrives as kLogTypeLog.
struct GoldenCase
{
    const char* name;
    const char* message;
    int errorNum;
    const char* file;
    uint32_t mode;
    LogType printedAs;
    const char* expected;
};

TEST_F(LogAssertTest, ConsoleLinesMatchTheirGoldenBytes)
{
    // The long format is message, line break, trace, then " \n(" and the location. With an empty
    // trace this leaves a line holding one space, and an empty file name leaves two spaces after
    // "Filename:". The error number appears only when it is not zero. Mode 4 stays short because
    // plain log lines have their trace setting at none.
    const GoldenCase cases[] = {
        {"error, defaults", "msg", 0, "", 1, kLogTypeError, "msg\n \n(Filename:  Line: 103)\n\n"},
        {"log, defaults", "msg", 0, "", 4, kLogTypeLog, "msg\n"},
        {"warning", "careful", 0, "", 0x200, kLogTypeWarning, "careful\n \n(Filename:  Line: 103)\n\n"},
        {"error number", "failed", 42, "File.cpp", 1, kLogTypeError,
         "failed\n \n(Error: 42 Filename: File.cpp Line: 103)\n\n"},
        {"no stack extraction", "quiet", 0, "", 0x40001, kLogTypeError, "quiet\n \n(Filename:  Line: 103)\n\n"},
        {"error typed, log printer", "e", 0, "", 0x804, kLogTypeLog, "e\n \n(Filename:  Line: 103)\n\n"},
        {"warning typed, error printer", "w", 0, "", 0x1000, kLogTypeError, "w\n \n(Filename:  Line: 103)\n\n"},
        {"assert", "a", 0, "", 2, kLogTypeAssert, "a\n \n(Filename:  Line: 103)\n\n"},
        {"failed check", "f", 0, "", 0x11, kLogTypeError, "f\n \n(Filename:  Line: 103)\n\n"},
        {"multi-line message", "one\ntwo", 0, "", 1, kLogTypeError, "one\ntwo\n \n(Filename:  Line: 103)\n\n"},
    };
    for (const GoldenCase& c : cases)
    {
        m_Log.Clear();
        DebugStringToFile(c.message, c.errorNum, c.file, 103, c.mode);
        const std::vector<LogCapture::Line> lines = m_Log.Lines();
        // Stops the test here on a wrong count, because lines[0] is read next. A message with its
        // own line break still counts as one captured line.
        ASSERT_EQ(1u, lines.size()) << c.name;
        EXPECT_EQ(c.expected, lines[0].text) << c.name;
        EXPECT_EQ(c.printedAs, lines[0].type) << c.name;
    }
}

TEST_F(LogAssertTest, LongFormatWithoutTracesAndWithoutLineBreak)
{
    // With the setting none the long format is forced by any bit of 0x300; the trace still comes
    // along as present and empty.
    SetStackTraceLogType(kStackTraceLogNone);
    DebugStringToFile("plain", 0, "", 5, 0x200);
    // 1 & 0x300 is 0, so this message stays short and ends in a single line break, between two
    // long ones.
    DebugStringToFile("shorter", 0, "", 6, 1);
    DebugStringToFile("script error", 0, "", 7, 0x100);
    EXPECT_EQ("plain\n \n(Filename:  Line: 5)\n\nshorter\nscript error\n \n(Filename:  Line: 7)\n\n", m_Log.Text());

    // A postprocessed message without traces has no line break: one line.
    m_Log.Clear();
    DebugStringToFileData data;
    data.message = "no traces";
    data.file = "Script.cs";
    data.line = 12;
    data.mode = 0x200;
    DebugStringToFilePostprocessedStacktrace(data);
    EXPECT_EQ("no traces (Filename: Script.cs Line: 12)\n", m_Log.Text());
}

// A script's setting is stored unchecked; one that names no kind was held in a type that cannot
// hold it, and every later line of that log type read it back as undefined.
TEST_F(LogAssertTest, ASettingThatNamesNoKindIsKeptAndLinesStillLog)
{
    // A small, a negative and a very large value, so storage narrower than an int would fail the
    // round trip below.
    for (const int value : {3, -1, 2147483639})
    {
        SetStackTraceLogType(kLogTypeLog, StackTraceLogType(value));
        EXPECT_EQ(value, int(GetStackTraceLogType(kLogTypeLog)));
        m_Log.Clear();
        DebugStringToFile("still logged", 0, "", 1, 4);
        // find returns 0 only when the text starts with the message. What follows it is left open,
        // as it depends on how the odd setting is treated.
        EXPECT_EQ(0u, m_Log.Text().find("still logged\n")) << value;
    }
}

TEST_F(LogAssertTest, FullStackTracesFollowTheTableAndTheNoExtractBit)
{
    SetStackTraceLogType(kLogTypeLog, kStackTraceLogFull);
    DebugStringToFile("traced", 0, "", 1, 4);
    const std::string traced = m_Log.Text();
    // Frames differ between builds, so only the fixed points are checked: the message first, a
    // known function name in the trace, and the location at the end.
    EXPECT_EQ(0u, traced.find("traced\n")) << traced;
    EXPECT_NE(std::string::npos, traced.find("DebugStringToFile")) << traced;
    EXPECT_NE(std::string::npos, traced.find("(Filename:  Line: 1)\n\n")) << traced;

    m_Log.Clear();
    // The bit removes the trace but not the long format, which the full setting still asks for;
    // under the default table mode 4 would print just the message.
    DebugStringToFile("untraced", 0, "", 1, 4 | kLogModeDontExtractStacktrace);
    EXPECT_EQ("untraced\n \n(Filename:  Line: 1)\n\n", m_Log.Text());
}

TEST_F(LogAssertTest, PrintfConsoleAndLongTextsLineByLine)
{
    printf_console("%s=%d\n", "value", 3);
    std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("value=3\n", lines[0].text);
    EXPECT_EQ(kLogTypeConsole, lines[0].type);

    m_Log.Clear();
    // Text without line breaks is cut into pieces of 1023 characters, each given its own line
    // break: 3000 - 2 * 1023 leaves 954 for the third.
    DebugTextLineByLine(std::string(3000, 'x').c_str(), -1);
    lines = m_Log.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(std::string(1023, 'x') + "\n", lines[0].text);
    EXPECT_EQ(std::string(1023, 'x') + "\n", lines[1].text);
    EXPECT_EQ(std::string(954, 'x') + "\n", lines[2].text);

    m_Log.Clear();
    // With a limit of 6, "second line" splits into "second" and " line". Empty lines vanish,
    // whether they end in \n or \r\n, and the unfinished last line still gets a line break.
    DebugTextLineByLine("\r\n\nfirst\r\n\r\nsecond line\nend", 6);
    EXPECT_EQ("first\nsecond\n line\nend\n", m_Log.Text());
}

// Parallel lists: the same index in each belongs to the same callback call.
struct CallbackRecord
{
    std::vector<std::string> messages;
    std::vector<std::string> traces;
    std::vector<int> types;
    std::vector<bool> mainThread;
};

void RecordingLogCallback(const void* userData, const std::string& message, const std::string& trace, int type,
                          bool mainThread)
{
    // Casting const away is allowed here because the registered record is itself not const.
    CallbackRecord* record = static_cast<CallbackRecord*>(const_cast<void*>(userData));
    record->messages.push_back(message);
    record->traces.push_back(trace);
    record->types.push_back(type);
    record->mainThread.push_back(mainThread);
    // Logging from inside the callback must not come back here.
    DebugStringToFile("from the callback", 0, "", 1, 1);
}

TEST_F(LogAssertTest, LogCallbacksGetUserDataFirstAndAreNotReentered)
{
    CallbackRecord record;
    GlobalCallbacks::Get().logCallback.Register(&RecordingLogCallback, &record);
    DebugStringToFile("first", 0, "", 1, 0x200);
    DebugStringToFile("second", 0, "", 1, 4);
    // Takes the same function and user data as Register. It must happen before record leaves
    // scope, since the callback writes through that pointer.
    GlobalCallbacks::Get().logCallback.Unregister(&RecordingLogCallback, &record);
    DebugStringToFile("third", 0, "", 1, 4);

    EXPECT_EQ((std::vector<std::string>{"first", "second"}), record.messages);
    EXPECT_EQ((std::vector<int>{kLogTypeWarning, kLogTypeLog}), record.types);
    EXPECT_EQ((std::vector<std::string>{"", ""}), record.traces);
    // A message logged inside a callback is dropped from the output as well, not just kept from
    // the callbacks.
    EXPECT_EQ(std::string::npos, m_Log.Text().find("from the callback"));
    EXPECT_NE(std::string::npos, m_Log.Text().find("third"));
}

// A thread inside the log callback does not stop another thread's messages: the flag is per thread.
struct BlockingCallbackState
{
    // Guards firstInside and release; changed signals a change of either.
    std::mutex mutex;
    std::condition_variable changed;
    bool firstInside = false;
    bool release = false;
    std::thread::id blockedThread;
};
BlockingCallbackState* s_Blocking = nullptr;

void BlockingLogCallback(const std::string& message, const std::string&, int, bool)
{
    // Lets the main thread's "meanwhile" through. If it waited here too, nobody would be left to
    // set release.
    if (message != "blocked")
        return;
    std::unique_lock<std::mutex> lock(s_Blocking->mutex);
    s_Blocking->firstInside = true;
    s_Blocking->changed.notify_all();
    // Waiting gives up the mutex, so the test thread can take it to set release. The time limit
    // turns a failure into a wrong result instead of a hang.
    s_Blocking->changed.wait_for(lock, std::chrono::seconds(20), [] { return s_Blocking->release; });
}

TEST_F(LogAssertTest, RecursionGuardIsPerThread)
{
    BlockingCallbackState state;
    s_Blocking = &state;
    GlobalCallbacks::Get().logCallback.Register(&BlockingLogCallback);
    std::thread blocked([] { DebugStringToFile("blocked", 0, "", 1, 4); });
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        // Without this wait "meanwhile" could be logged before the other thread is inside the
        // callback, and the test would prove nothing.
        ASSERT_TRUE(state.changed.wait_for(lock, std::chrono::seconds(20), [&] { return state.firstInside; }));
    }
    DebugStringToFile("meanwhile", 0, "", 1, 4);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.release = true;
        state.changed.notify_all();
    }
    // Joined before unregistering and clearing s_Blocking, because the callback still reads that
    // pointer when it wakes.
    blocked.join();
    GlobalCallbacks::Get().logCallback.Unregister(&BlockingLogCallback);
    s_Blocking = nullptr;
    // "blocked" was logged first but is printed last: callbacks run before the message is written.
    EXPECT_EQ("meanwhile\nblocked\n", m_Log.Text());
}

TEST_F(LogAssertTest, AQuietScopeDropsItsOwnThreadsMessagesOnlyAndNests)
{
    {
        ScopedQuietLog quiet;
        DebugStringToFile("dropped", 0, "", 1, 1);
        {
            ScopedQuietLog inner;
            DebugStringToFile("dropped too", 0, "", 1, 4);
        }
        // The inner scope has ended but the outer one still holds, so leaving a scope must not
        // simply switch logging back on.
        DebugStringToFile("still dropped", 0, "", 1, 0x200);
        // Joined before the scope ends: another thread's line is printed meanwhile.
        std::thread other([] { DebugStringToFile("other thread", 0, "", 1, 4); });
        other.join();
    }
    DebugStringToFile("after", 0, "", 1, 4);
    EXPECT_EQ("other thread\nafter\n", m_Log.Text());
}

TEST_F(LogAssertTest, CleanedLogGetsMessagesWithErrorNumbers)
{
    TemporaryFolder folder;
    const std::string path = folder.PathOf("cleaned.log");
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    InitializeCleanedLogFile(file);
    DebugStringToFile("plain", 0, "", 1, 1);
    DebugStringToFile("numbered", 7, "", 1, 0x200);
    printf_console("console lines stay out\n");
    // The handler has to go before fclose, or the next message would be written to a closed file.
    RemoveCleanLogEntryHandler(&DefaultCleanLogHandlerv);
    DebugStringToFile("after removal", 0, "", 1, 1);
    fclose(file);
    // An entry is the message, its error number if not zero, and an empty line, without file or
    // line number. The file is closed first so that buffered text has reached it.
    EXPECT_EQ("plain\n\nnumbered (Error: 7)\n\n", TemporaryFolder::ReadFile(path));
}

struct ForwardRecord
{
    std::string message;
    int errorNum = 0;
    int line = 0;
    uint32_t mode = 0;
    int instanceID = 0;
    int identifier = 0;
};
// The console hook's signature has no user data, so the record is reached through this pointer.
ForwardRecord* s_Forward = nullptr;

void ForwardToConsole(const char* message, int errorNum, const char*, int line, uint32_t mode, int instanceID,
                      int identifier, LogEntryCallback)
{
    s_Forward->message = message;
    s_Forward->errorNum = errorNum;
    s_Forward->line = line;
    s_Forward->mode = mode;
    s_Forward->instanceID = instanceID;
    s_Forward->identifier = identifier;
}

// Supplies two versions of the trace and replaces the location. The stripped one ends up in the
// attached console's message, the full one in the log text.
void PreprocessFileAndLine(const char*, LogCoreString& stripped, LogCoreString& full, int, LogCoreString& file,
                           int* line, uint32_t, int)
{
    stripped.assign("Script.Method ()");
    full.assign("Script.Method () [0x0001]");
    file.assign("Assets/Script.cs");
    *line = 88;
}

TEST_F(LogAssertTest, AttachedConsoleAndPreprocessorSeeTheMessage)
{
    ForwardRecord record;
    s_Forward = &record;
    RegisterLogToConsole(&ForwardToConsole);
    RegisterLogPreprocessor(&PreprocessFileAndLine);
    DebugStringToFile("scripted", 3, "", 1, 0x200, 77, 9);
    RegisterLogPreprocessor(nullptr);
    UnregisterLogToConsole(&ForwardToConsole);
    s_Forward = nullptr;

    EXPECT_EQ("scripted\nScript.Method ()", record.message);
    EXPECT_EQ(3, record.errorNum);
    EXPECT_EQ(88, record.line);
    EXPECT_EQ(0x200u, record.mode);
    EXPECT_EQ(77, record.instanceID);
    EXPECT_EQ(9, record.identifier);
    EXPECT_EQ("scripted\nScript.Method () [0x0001] \n(Error: 3 Filename: Assets/Script.cs Line: 88)\n\n", m_Log.Text());
}

TEST_F(LogAssertTest, StackTraceTableDefaults)
{
    // Indexed by the LogType value. The single none belongs to kLogTypeLog, the same state
    // TearDown restores.
    const StackTraceLogType expected[kLogTypeCount] = {kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
                                                       kStackTraceLogScriptOnly, kStackTraceLogNone,
                                                       kStackTraceLogScriptOnly, kStackTraceLogScriptOnly};
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(expected[type], GetStackTraceLogType(LogType(type))) << type;
    struct ModeType
    {
        uint32_t mode;
        LogType type;
    };
    // Bits can combine: 0x1 alone is an error, but together with 0x20000 the exception wins. A
    // mode without bits counts as a plain log.
    const ModeType modes[] = {{0x20001, kLogTypeException}, {0x100000, kLogTypeError}, {0x200000, kLogTypeAssert},
                              {0x80, kLogTypeWarning},      {0x4000, kLogTypeLog},     {0, kLogTypeLog}};
    for (const ModeType& m : modes)
        EXPECT_EQ(m.type, LogTypeFromMode(m.mode)) << std::hex << m.mode;
}

TEST(ConsoleFile, LogOutputToSpecificFileRedirectsAndResetStdoutRestores)
{
    TemporaryFolder folder;
    const std::string path = folder.PathOf("console.log");
    // The block runs in a child process, so redirecting its output leaves the test runner's own
    // alone. Exit code 3 marks a wrong GetConsoleLogPath, and the parent reads the file once the
    // child has ended.
    EXPECT_EXIT(
        {
            LogOutputToSpecificFile(path.c_str());
            printf_console("to the file\n");
            fprintf(stderr, "stderr too\n");
            fflush(stderr);
            DebugStringToFile("an error", 0, "", 3, 1);
            if (strcmp(GetConsoleLogPath(), path.c_str()) != 0)
                exit(3);
            ResetStdout();
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ("to the file\nstderr too\nan error\n \n(Filename:  Line: 3)\n\n", TemporaryFolder::ReadFile(path));
}
} // namespace
