#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"

namespace
{
// Each test sets its own command line and leaves an empty one and the default trace table.
class ArgvTest : public testing::Test
{
protected:
    void Setup(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        SetupArgv(int(m_Arguments.size()), m_Arguments.data());
    }
    void TearDown() override
    {
        SetupArgv(0, nullptr);
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceLogNone);
    }
    std::vector<const char*> m_Arguments;
};

TEST_F(ArgvTest, OptionsMatchInAnyLetterCaseIncludingElementZero)
{
    Setup({"-Automated", "-BatchMode", "plain", "-RUNTESTS"});
    EXPECT_TRUE(HasARGV("batchmode"));
    EXPECT_TRUE(HasARGV("BATCHMODE"));
    EXPECT_TRUE(IsBatchmode());
    EXPECT_TRUE(IsTestRun());
    EXPECT_TRUE(HasARGV("automated"));
    EXPECT_FALSE(IsHumanControllingUs());
    EXPECT_FALSE(HasARGV("plain"));
    EXPECT_FALSE(HasARGV("batch"));
    EXPECT_EQ((std::vector<std::string>{"-BatchMode", "plain", "-RUNTESTS"}), GetAllArguments());

    Setup({"player", "-runEditorTests"});
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(IsTestRun());
    EXPECT_TRUE(IsHumanControllingUs());
    SetIsBatchmode(true);
    EXPECT_FALSE(IsHumanControllingUs());
}

TEST_F(ArgvTest, ValuesRunUpToTheNextDashedArgument)
{
    Setup({"player", "-screen-width", "800", "600", "-x", "1", "-screen-width", "1024", "-logfile"});
    EXPECT_EQ((std::vector<std::string>{"800", "600"}), GetValuesForARGV("screen-width"));
    EXPECT_EQ("800", GetFirstValueForARGV("SCREEN-WIDTH"));
    EXPECT_EQ("1", GetFirstValueForARGV("x"));
    EXPECT_EQ("", GetFirstValueForARGV("logfile"));
    EXPECT_TRUE(GetValuesForARGV("logfile").empty());
    EXPECT_EQ("", GetFirstValueForARGV("missing"));
    EXPECT_TRUE(GetValuesForARGV("missing").empty());
    EXPECT_EQ(9, GetArgc());
}

TEST_F(ArgvTest, StackTraceLogTypeValueComparesWithCase)
{
    Setup({"player", "-stackTraceLogType", "full"});
    EXPECT_EQ(kStackTraceLogScriptOnly, GetStackTraceLogType(kLogTypeError));
    EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType(kLogTypeLog));

    Setup({"player", "-stacktracelogtype", "Full"});
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(kStackTraceLogFull, GetStackTraceLogType(LogType(type))) << type;

    Setup({"player", "-stackTraceLogType", "None"});
    EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType(kLogTypeException));
    Setup({"player", "-stackTraceLogType", "ScriptOnly"});
    EXPECT_EQ(kStackTraceLogScriptOnly, GetStackTraceLogType(kLogTypeLog));
}

TEST_F(ArgvTest, RelaunchArgumentsAreCopied)
{
    std::vector<std::string> arguments{"-a", "b"};
    SetRelaunchApplicationArguments(arguments);
    arguments.clear();
    EXPECT_EQ((std::vector<std::string>{"-a", "b"}), GetRelaunchApplicationArguments());
    SetRelaunchApplicationArguments({});
}
} // namespace

#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
TEST_F(ArgvTest, PrintArgvHidesThePasswordWhateverItsCase)
{
    // Fault: only the exact spelling "-password" hid the value that follows it.
    Setup({"player", "-password", "secret", "-PASSWORD", "other", "-Password", "-x", "visible"});
    LogCapture log;
    PrintARGV();
    EXPECT_EQ("player\n-password\n(hidden)\n-PASSWORD\n(hidden)\n-Password\n(hidden)\nvisible\n", log.Text());
}

TEST_F(ArgvTest, BatchModeErrorOnlyLogsOutsideBatchMode)
{
    Setup({"player"});
    LogCapture log;
    CheckBatchModeErrorString("");
    EXPECT_EQ(0u, log.Count());
    CheckBatchModeErrorString("broken");
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(0u, log.Text().find("broken\n \n(Filename:  Line: "));
}

void FailInBatchMode(const std::string& logPath)
{
    static const char* arguments[] = {"player", "-batchmode"};
    SetupArgv(2, arguments);
    LogOutputToSpecificFile(logPath.c_str());
    CheckBatchModeErrorString("no data folder");
}

TEST(ArgvDeathTest, BatchModeErrorEndsTheProcessWithStatusOne)
{
    TemporaryFolder folder;
    const std::string path = folder.PathOf("console.log");
    EXPECT_EXIT(FailInBatchMode(path), testing::ExitedWithCode(1), "");
    const std::string written = TemporaryFolder::ReadFile(path);
    EXPECT_EQ(0u, written.find("no data folder\n \n(Filename:  Line: ")) << written;
    const std::string abort = "\nAborting batchmode due to failure:\nno data folder\n\n";
    ASSERT_GE(written.size(), abort.size());
    EXPECT_EQ(abort, written.substr(written.size() - abort.size())) << written;
}
} // namespace
