#include <gtest/gtest.h>

#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TemporaryFolder.h"

TEST(LumbrelStartup, BatchModeStartsAndExitsCleanly)
{
    TemporaryFolder folder;
    ProgramOptions options;
    options.workingDirectory = folder.Path();
    const ProgramResult result = RunProgram(LUMBREL_PATH, {"-batchmode"}, options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("Lumbrel player starting in batch mode")) << result.output;
}

TEST(LumbrelStartup, RunProgramReportsExitStatusAndBothStreams)
{
    const ProgramResult result = RunProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(3, result.exitCode);
    EXPECT_EQ("out\n", result.output);
    EXPECT_EQ("err\n", result.errors);
}
