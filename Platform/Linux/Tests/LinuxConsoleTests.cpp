#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Platform/Linux/LinuxConsole.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Each scenario redirects the process's standard output, so it runs in a child process.
void OpenWithEnvironment(const char* home, const char* logFile)
{
    if (home != nullptr)
        setenv("HOME", home, 1);
    else
        unsetenv("HOME");
    if (logFile != nullptr)
        setenv("TAVLO_LOG_FILE", logFile, 1);
    else
        unsetenv("TAVLO_LOG_FILE");
    if (OpenPlayerLogConsole() == nullptr)
        exit(2);
    printf_console("first line\n");
    DebugStringToFile("logged", 0, "", 9, 4);
    fprintf(stdout, "plain stdout\n");
    fflush(stdout);
    exit(0);
}

TEST(LinuxConsoleDeathTest, PlayerLogGoesToTheConfigFolderOfHome)
{
    TemporaryFolder home;
    EXPECT_EXIT(OpenWithEnvironment(home.Path().c_str(), nullptr), testing::ExitedWithCode(0), "");
    EXPECT_EQ("first line\nlogged\nplain stdout\n",
              TemporaryFolder::ReadFile(home.PathOf(".config/tavlo3d/Player.log")));
}

TEST(LinuxConsoleDeathTest, TavloLogFileNamesTheFileAndAnEmptyValueIsIgnored)
{
    TemporaryFolder home;
    const std::string custom = home.PathOf("custom.log");
    EXPECT_EXIT(OpenWithEnvironment(home.Path().c_str(), custom.c_str()), testing::ExitedWithCode(0), "");
    EXPECT_EQ("first line\nlogged\nplain stdout\n", TemporaryFolder::ReadFile(custom));
    EXPECT_EQ("", TemporaryFolder::ReadFile(home.PathOf(".config/tavlo3d/Player.log")));

    EXPECT_EXIT(OpenWithEnvironment(home.Path().c_str(), ""), testing::ExitedWithCode(0), "");
    EXPECT_EQ("first line\nlogged\nplain stdout\n",
              TemporaryFolder::ReadFile(home.PathOf(".config/tavlo3d/Player.log")));
}

// Fault: without HOME every console line was dropped and each retry duplicated standard output.
void OpenWithoutHome(const char* home)
{
    if (home != nullptr)
        setenv("HOME", home, 1);
    else
        unsetenv("HOME");
    unsetenv("TAVLO_LOG_FILE");
    const int before = dup(STDOUT_FILENO);
    close(before);
    for (int i = 0; i < 3; ++i)
    {
        if (OpenPlayerLogConsole() != stdout)
            exit(2);
    }
    if (GetConsoleFile() != stdout)
        exit(3);
    // No descriptor was left behind: the next free one is the same as before.
    const int after = dup(STDOUT_FILENO);
    close(after);
    if (after != before)
        exit(4);
    printf_console("still printed\n");
    exit(0);
}

TEST(LinuxConsoleDeathTest, WithoutHomeTheConsoleStaysOnStandardOutput)
{
    EXPECT_EXIT(OpenWithoutHome(nullptr), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(OpenWithoutHome(""), testing::ExitedWithCode(0), "");
}

TEST(LinuxConsole, BeforePlayerSettingsExistTheConsoleIsStandardOutput)
{
    // The console is chosen once: a test before this one in the process (a main loop's) chose it.
    SetConsoleFile(nullptr);
    EXPECT_EQ(stdout, OpenConsole());
    EXPECT_EQ(nullptr, GetConsoleFile());
    EXPECT_FALSE(IsDebuggerPresent());

    LogCapture log;
    DeveloperConsole_OpenConsoleFile();
    DumpCallstackConsole("prefix ", "file.cpp", 1);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(0u, log.Text().find("Opening Console File is not supported on this platform.\n \n(Filename:  Line: "));
}
} // namespace

namespace
{
int CountOpenDescriptors()
{
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd"))
    {
        while (readdir(folder) != nullptr)
            ++count;
        closedir(folder);
    }
    return count;
}

// Fault: every console line that tried and failed to open the log duplicated standard output
// first, one descriptor per line.
void PrintWhileTheLogCannotOpen(const char* home)
{
    setenv("HOME", home, 1);
    setenv("TAVLO_LOG_FILE", "/nonexistent-folder/Player.log", 1);
    PlayerSettings settings;
    SetPlayerSettingsPtr(&settings);
    const int before = CountOpenDescriptors();
    for (int i = 0; i < 1000; ++i)
        printf_console("line %d\n", i);
    exit(CountOpenDescriptors() == before ? 0 : 3);
}

TEST(LinuxConsoleDeathTest, FailedOpensLeakNoDescriptor)
{
    TemporaryFolder home;
    EXPECT_EXIT(PrintWhileTheLogCannotOpen(home.Path().c_str()), testing::ExitedWithCode(0), "");
}
} // namespace
