#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
const char kLastStartupLine[] = "    Vendor:   Tavlo Null Device\n";

// A game folder with its own copy of the player, so the data folder search starts there.
class LumbrelGame
{
public:
    explicit LumbrelGame(const std::vector<std::string>& files)
    {
        m_Executable = m_Folder.PathOf("Run.x86_64");
        EXPECT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        for (const std::string& file : files)
        {
            m_Folder.WriteFile(file, "");
            // A settings file is the one a built game has.
            const size_t slash = file.rfind('/');
            if (slash != std::string::npos && file.compare(slash + 1, std::string::npos, "globalgamemanagers") == 0)
                WriteDefaultGlobalGameManagers(m_Folder.PathOf(file.substr(0, slash)));
            // Every data folder ships the managed runtime: the player stops without it.
            const std::string top = file.substr(0, file.find('/'));
            if (top.size() >= 4 && top.compare(top.size() - 4, 4, "Data") == 0)
                InstallManagedRuntime(m_Folder.PathOf(top), true);
        }
        m_Options.environment = {{"HOME", m_Folder.PathOf("home")},
                                 {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                                 {"DISPLAY", ":255"},
                                 {"TAVLO_LOG_FILE", ""}};
        m_Options.timeoutSeconds = 60;
    }

    ProgramResult Run(const std::vector<std::string>& arguments, bool closeWhenRunning = true)
    {
        ProgramOptions options = m_Options;
        if (closeWhenRunning)
            options.signalWhenOutputHas = kLastStartupLine;
        return RunProgram(m_Executable, arguments, options);
    }
    // The folder of company "unknown", product "unknown": the player's names until its settings
    // file can be read.
    std::string ProductFolder() const { return m_Folder.PathOf("config/tavlo3d/unknown/unknown"); }

    TemporaryFolder m_Folder;
    std::string m_Executable;
    ProgramOptions m_Options;
};

struct StartupCase
{
    const char* name;
    std::vector<std::string> files;
    int status;
    const char* output; // text the output must hold
};

TEST(LumbrelStartup, DataFolderChoiceAndExitStatuses)
{
    const StartupCase cases[] = {
        {"named data folder", {"Run_Data/globalgamemanagers"}, 0, "Found path: "},
        {"archive only in Data",
         {"Data/data.tavlo3d"},
         1,
         "No GlobalGameManagers file was found, quitting player!\nFailed to initialize player\n"},
        {"empty named folder skipped", {"Run_Data/other", "Data/globalgamemanagers"}, 0, kLastStartupLine},
        {"no data folder", {}, 1, "There is no data folder\n"},
    };
    for (const StartupCase& c : cases)
    {
        LumbrelGame game(c.files);
        const ProgramResult result = game.Run({"-batchmode", "-nographics", "-logfile"});
        ASSERT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(c.status, result.exitCode) << c.name << "\n" << result.output << result.errors;
        EXPECT_NE(std::string::npos, result.output.find(c.output)) << c.name << "\n" << result.output;
    }
}

TEST(LumbrelStartup, HeadlessRunPrintsItsPathAndTheNullDeviceAndEndsWhenAskedToClose)
{
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    const ProgramResult result = game.Run({"-batchmode", "-nographics", "-logfile"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    // No X server: the input connection is missing, which a headless run does not need.
    EXPECT_NE(std::string::npos, result.output.find("XOpenDisplay failed")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Found path: " + game.m_Executable + "\n")) << result.output;
    EXPECT_NE(std::string::npos,
              result.output.find("Forcing GfxDevice: Null\nNullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n"
                                 "    Renderer: Null Device\n"))
        << result.output;
}

TEST(LumbrelStartup, TheFirstBuildSceneLoadsAtStartUpAndThePlayerStillEndsWhenAskedToClose)
{
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    ASSERT_TRUE(WriteDefaultGlobalGameManagers(game.m_Folder.PathOf("Run_Data"), {"Assets/Scenes/Main.scene"}));
    const std::vector<uint8_t> level = WriteTestSerializedFile(TestSerializedFile());
    game.m_Folder.WriteFile("Run_Data/level0", std::string(level.begin(), level.end()));
    ProgramOptions options = game.m_Options;
    // The load ends with the clean-up that collects the managed heap and prints its time.
    options.signalWhenOutputHas = "UnloadTime: ";
    const ProgramResult result = RunProgram(game.m_Executable, {"-batchmode", "-nographics", "-logfile"}, options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("UnloadTime: ")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("No scene has been added")) << result.output;
}

TEST(LumbrelStartup, ALinkThatDoesNotResolveHasNoPath)
{
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    const std::string link = game.m_Folder.PathOf("dangling");
    ASSERT_EQ(0, symlink(game.m_Folder.PathOf("missing").c_str(), link.c_str()));
    ProgramOptions options = game.m_Options;
    options.argv0 = link;
    const ProgramResult result = RunProgram(game.m_Executable, {"-batchmode", "-nographics"}, options);
    EXPECT_EQ(1, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("No path found\n")) << result.output;
}

// Regression: run through PATH, argv[0] is a bare name that was joined to the current folder.
TEST(LumbrelStartup, ABareNameFromPathIsTheRunningExecutable)
{
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    ProgramOptions options = game.m_Options;
    options.argv0 = "Run.x86_64";
    options.workingDirectory = game.m_Folder.PathOf("home");
    game.m_Folder.WriteFile("home/placeholder", "");
    options.signalWhenOutputHas = kLastStartupLine;
    const ProgramResult result = RunProgram(game.m_Executable, {"-batchmode", "-nographics", "-logfile"}, options);
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Found path: " + game.m_Executable + "\n")) << result.output;
}

TEST(LumbrelStartup, ASecondSingleInstanceEndsWithStatusZero)
{
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    // This process plays the first instance: it holds the lock of the product folder.
    ASSERT_EQ(0, system(("mkdir -p '" + game.ProductFolder() + "'").c_str()));
    const int fd = open((game.ProductFolder() + "/Lock").c_str(), O_WRONLY | O_CREAT, 0700);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
    const ProgramResult result = game.Run({"-batchmode", "-nographics", "-logfile", "-single-instance"}, false);
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Player is already running")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Initialize engine version")) << result.output;
    close(fd);

    const ProgramResult alone = game.Run({"-batchmode", "-nographics", "-logfile", "-single-instance"});
    EXPECT_EQ(0, alone.exitCode) << alone.output;
    EXPECT_EQ(std::string::npos, alone.output.find("Player is already running")) << alone.output;
    EXPECT_NE(std::string::npos, alone.output.find(kLastStartupLine)) << alone.output;
}

TEST(LumbrelStartup, LogStagesStandardOutputThenThePlayerLogThenTheProductLog)
{
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    ProgramOptions options = game.m_Options;
    options.signalWhenOutputHas = "Found path: ";
    const ProgramResult result = RunProgram(game.m_Executable, {"-batchmode", "-nographics"}, options);
    EXPECT_EQ(0, result.exitCode) << result.output;
    // Before the settings exist the lines go to standard output.
    EXPECT_NE(std::string::npos, result.output.find("Found path: ")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("PlayerPrefs - Creating folder")) << result.output;
    // Then the player log opens at the first line, in the home folder's configuration folder.
    const std::string early = TemporaryFolder::ReadFile(game.m_Folder.PathOf("home/.config/tavlo3d/Player.log"));
    EXPECT_NE(std::string::npos, early.find("PlayerPrefs - Creating folder: " + game.ProductFolder() + "\n")) << early;
    EXPECT_EQ(std::string::npos, early.find("Initialize engine version")) << early;
    // From the first synchronisation on, the product folder's log.
    const std::string product = TemporaryFolder::ReadFile(game.ProductFolder() + "/Player.log");
    EXPECT_NE(std::string::npos, product.find("Initialize engine version: ")) << product;
    EXPECT_NE(std::string::npos, product.find(kLastStartupLine)) << product;
}

TEST(LumbrelStartup, LogFileOptions)
{
    {
        // "-logfile X": everything from the option on goes to X. The input connection's line comes
        // before it, on standard output, and closes the run.
        LumbrelGame game({"Run_Data/globalgamemanagers"});
        const std::string log = game.m_Folder.PathOf("chosen.log");
        ProgramOptions options = game.m_Options;
        options.signalWhenOutputHas = "XOpenDisplay failed";
        const ProgramResult result =
            RunProgram(game.m_Executable, {"-batchmode", "-nographics", "-logfile", log}, options);
        EXPECT_EQ(0, result.exitCode) << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("Found path")) << result.output;
        const std::string text = TemporaryFolder::ReadFile(log);
        EXPECT_NE(std::string::npos, text.find("Found path: ")) << text;
        EXPECT_NE(std::string::npos, text.find("Initialize engine version")) << text;
        EXPECT_FALSE(std::ifstream(game.ProductFolder() + "/Player.log").good());
    }
    {
        // A bare "-logfile" keeps everything on standard output.
        LumbrelGame game({"Run_Data/globalgamemanagers"});
        const ProgramResult bare = game.Run({"-batchmode", "-nographics", "-logfile"});
        EXPECT_EQ(0, bare.exitCode);
        EXPECT_NE(std::string::npos, bare.output.find("Initialize engine version")) << bare.output;
        EXPECT_FALSE(std::ifstream(game.ProductFolder() + "/Player.log").good());
        EXPECT_FALSE(std::ifstream(game.m_Folder.PathOf("home/.config/tavlo3d/Player.log")).good());
    }
    {
        // "-nolog": no product log; the lines stay in the player log the console opened.
        LumbrelGame game({"Run_Data/globalgamemanagers"});
        ProgramOptions options = game.m_Options;
        options.signalWhenOutputHas = "Found path: ";
        const ProgramResult result = RunProgram(game.m_Executable, {"-batchmode", "-nographics", "-nolog"}, options);
        EXPECT_EQ(0, result.exitCode) << result.output;
        EXPECT_FALSE(std::ifstream(game.ProductFolder() + "/Player.log").good());
        const std::string text = TemporaryFolder::ReadFile(game.m_Folder.PathOf("home/.config/tavlo3d/Player.log"));
        EXPECT_NE(std::string::npos, text.find("Initialize engine version")) << text;
    }
}

// A termination request taken while start-up was blocked (here opening a log that is a pipe nobody
// reads) was never acted on: the player waited for ever and only a kill ended it.
TEST(LumbrelStartup, ATerminationRequestEndsAStartUpThatNeverReachesTheMainLoop)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer holds a signal's handler back until the blocked call returns";
#endif
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    const std::string log = game.m_Folder.PathOf("log.pipe");
    ASSERT_EQ(0, mkfifo(log.c_str(), 0600));
    ProgramOptions options = game.m_Options;
    options.signalWhenOutputHas = "XOpenDisplay failed";
    options.signalNumber = SIGTERM;
    options.timeoutSeconds = 40;
    const ProgramResult result = RunProgram(game.m_Executable, {"-batchmode", "-nographics", "-logfile", log}, options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(128 + SIGTERM, result.exitCode) << result.output << result.errors;
}

// Without HOME (and XDG_CONFIG_HOME) the product log was opened as "/Player.log", at the root of
// the file system, and the terminal went silent.
TEST(LumbrelStartup, WithoutAPerUserFolderTheLogStaysOnStandardOutput)
{
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    ProgramOptions options = game.m_Options;
    options.signalWhenOutputHas = kLastStartupLine;
    options.timeoutSeconds = 30;
    const ProgramResult result =
        RunProgram("/usr/bin/env",
                   {"-u", "HOME", "-u", "XDG_CONFIG_HOME", game.m_Executable, "-batchmode", "-nographics"}, options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string notice = "No per-user folder for Player.log: logging to standard output only\n";
    const size_t first = result.output.find(notice);
    EXPECT_NE(std::string::npos, first) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find(notice, first + 1)) << result.output;
    // The lines after the log's set-up are still on the terminal.
    const size_t engine = result.output.find("Initialize engine version: ");
    EXPECT_NE(std::string::npos, engine) << result.output;
    EXPECT_GT(engine, first) << result.output;
    EXPECT_NE(std::string::npos, result.output.find(kLastStartupLine)) << result.output;
}

TEST(LumbrelStartup, StoredPreferencesSurviveAFullscreenChoiceOnTheCommandLine)
{
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    game.m_Folder.WriteFile("config/tavlo3d/unknown/unknown/prefs",
                            "<tavlo_prefs version_major=\"1\" version_minor=\"1\">\n"
                            "\t<pref name=\"a\" type=\"int\">1</pref>\n"
                            "\t<pref name=\"b\" type=\"float\">2.5</pref>\n"
                            "\t<pref name=\"c\" type=\"string\">aGk=</pref>\n"
                            "\t<pref name=\"Screenmanager Resolution Width\" type=\"int\">800</pref>\n"
                            "\t<pref name=\"Screenmanager Resolution Height\" type=\"int\">600</pref>\n"
                            "</tavlo_prefs>");
    const ProgramResult result = game.Run({"-batchmode", "-nographics", "-logfile", "-screen-fullscreen", "0"});
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ("<tavlo_prefs version_major=\"1\" version_minor=\"1\">\n"
              "\t<pref name=\"Screenmanager Is Fullscreen mode\" type=\"int\">0</pref>\n"
              "\t<pref name=\"Screenmanager Resolution Height\" type=\"int\">600</pref>\n"
              "\t<pref name=\"Screenmanager Resolution Width\" type=\"int\">800</pref>\n"
              "\t<pref name=\"TavloSelectMonitor\" type=\"int\">-1</pref>\n"
              "\t<pref name=\"a\" type=\"int\">1</pref>\n"
              "\t<pref name=\"b\" type=\"float\">2.5</pref>\n"
              "\t<pref name=\"c\" type=\"string\">aGk=</pref>\n"
              "</tavlo_prefs>",
              TemporaryFolder::ReadFile(game.ProductFolder() + "/prefs"));
}

TEST(LumbrelStartup, APrefsPathThatIsAFolderIsSaidOnceAndThePlayerStarts)
{
    // A "prefs" path that was a folder crashed the player at start-up ("Could not allocate memory",
    // status 134): the XML loader sized its buffer from a failed seek.
    LumbrelGame game({"Run_Data/globalgamemanagers"});
    game.m_Folder.WriteFile("config/tavlo3d/unknown/unknown/prefs/inside", "");
    const ProgramResult result = game.Run({"-batchmode", "-nographics", "-logfile"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find(kLastStartupLine)) << result.output;
    const std::string message = "Preferences file '" + game.ProductFolder() + "/prefs' is not a regular file";
    const size_t first = result.output.find(message);
    EXPECT_NE(std::string::npos, first) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find(message, first + 1)) << result.output;
    struct stat status;
    EXPECT_TRUE(stat((game.ProductFolder() + "/prefs").c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

// A relative or empty XDG_CONFIG_HOME made the player die of a stack overflow at start-up: the
// preferences' folder was created by a recursion that never ended.
TEST(LumbrelStartup, ARelativeOrEmptyConfigFolderIsCreatedInTheCurrentFolder)
{
    struct Case
    {
        const char* configHome;
        const char* folder; // the preferences' folder, inside the data folder, which the player makes current
    };
    const Case cases[] = {{"", "tavlo3d/unknown/unknown"}, {"rel/config", "rel/config/tavlo3d/unknown/unknown"}};
    for (const Case& c : cases)
    {
        LumbrelGame game({"Run_Data/globalgamemanagers"});
        game.m_Options.environment["XDG_CONFIG_HOME"] = c.configHome;
        game.m_Options.workingDirectory = game.m_Folder.Path();
        const ProgramResult result = game.Run({"-batchmode", "-nographics", "-logfile"});
        ASSERT_FALSE(result.timedOut) << c.configHome << "\n" << result.output;
        EXPECT_EQ(0, result.exitCode) << c.configHome << "\n" << result.output << result.errors;
        EXPECT_NE(std::string::npos, result.output.find(kLastStartupLine)) << c.configHome << "\n" << result.output;
        struct stat st;
        const std::string prefs = game.m_Folder.PathOf(std::string("Run_Data/") + c.folder + "/prefs");
        EXPECT_TRUE(stat(prefs.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << prefs;
    }
}
} // namespace

TEST(RunProgram, ReportsExitStatusAndBothStreams)
{
    const ProgramResult result = RunProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(3, result.exitCode);
    EXPECT_EQ("out\n", result.output);
    EXPECT_EQ("err\n", result.errors);
}

// Only a run whose exit was failed by the leak checker's own tracer is repeated, once, and not
// when the caller turned it off; any other failure stands as the first run left it.
TEST(RunProgram, ARunWhoseLeakCheckCrashedIsRepeatedOnceUnlessTurnedOff)
{
    TemporaryFolder folder;
    const std::string runs = folder.PathOf("runs");
    // Each run appends a line to the file; the runs listed fail as the case says, the rest pass.
    const auto script = [&](const std::string& failing) {
        return "echo run >> '" + runs + "'; n=$(wc -l < '" + runs + "'); case $n in " + failing +
               ") echo out$n; printf 'Tracer caught signal 11: addr=0x3dc0\\n==1==LeakSanitizer has encountered a "
               "fatal error.\\n' >&2; exit 1;; esac; echo out$n; exit 0";
    };
    struct Case
    {
        const char* name;
        bool repeat;
        std::string failing;
        int exitCode;
        int runs;
        bool repeatedNote;
    };
    const Case cases[] = {
        {"the first run's check crashes", true, "1", 0, 2, true},
        {"turned off", false, "1", 1, 1, false},
        {"both runs' checks crash", true, "1|2", 1, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        unlink(runs.c_str());
        ProgramOptions options;
        if (!c.repeat)
            options.repeatWhenTheLeakCheckCrashes = false; // on by default
        const ProgramResult result = RunProgram("/bin/sh", {"-c", script(c.failing)}, options);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.errors;
        EXPECT_EQ("out" + std::to_string(c.runs) + "\n", result.output);
        EXPECT_EQ(c.repeatedNote, result.errors.find("the run was repeated") != std::string::npos) << result.errors;
        std::ifstream file(runs);
        int lines = 0;
        for (std::string line; std::getline(file, line);)
            ++lines;
        EXPECT_EQ(c.runs, lines);
    }
    // Another failure with the same exit status is not the checker's: it is not repeated.
    unlink(runs.c_str());
    ProgramOptions options;
    // The repeat is on, as by default.
    const ProgramResult other =
        RunProgram("/bin/sh", {"-c", "echo run >> '" + runs + "'; echo 'a fatal error of our own' >&2; exit 1"}, options);
    EXPECT_EQ(1, other.exitCode);
    std::ifstream file(runs);
    int lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    EXPECT_EQ(1, lines);
}

TEST(RunProgram, AnOverrunSaysWhereTheProgramWaitedOrWhatHeldItsOutput)
{
    ProgramOptions options;
    options.timeoutSeconds = 2;
    // Still running at the limit: its threads are named, the killed program's status is kept.
    const ProgramResult running = RunProgram("/bin/sleep", {"30"}, options);
    EXPECT_TRUE(running.timedOut);
    EXPECT_EQ(128 + SIGKILL, running.exitCode);
    EXPECT_NE(std::string::npos, running.output.find("its threads:\n  ")) << running.output;
    EXPECT_NE(std::string::npos, running.output.find(" sleep S ")) << running.output;
    // Ended at once, but a process it started keeps its output open until the limit.
    options.timeoutSeconds = 2.5;
    const ProgramResult ended = RunProgram("/bin/sh", {"-c", "sleep 8 & echo started; exit 4"}, options);
    EXPECT_TRUE(ended.timedOut);
    EXPECT_EQ(4, ended.exitCode);
    EXPECT_NE(std::string::npos,
              ended.output.find("started\n\n[the program ran past its 2.5 s limit after it had ended"))
        << ended.output;
}

namespace
{
// The pipe inodes among a listing of /proc/<pid>/fd ("ls -l" lines, or this process's own), fds 3 and up.
std::set<std::string> PipesIn(const std::string& listing)
{
    std::set<std::string> pipes;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t arrow = line.find(" -> pipe:[");
        if (arrow == std::string::npos)
            continue;
        const size_t name = line.rfind(' ', arrow - 1);
        const int fd = atoi(line.c_str() + name + 1);
        if (fd >= 3)
            pipes.insert(line.substr(arrow + 4));
    }
    return pipes;
}

std::set<std::string> OwnPipes()
{
    std::string listing;
    if (DIR* dir = opendir("/proc/self/fd"))
    {
        while (dirent* entry = readdir(dir))
        {
            char target[256];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
            if (entry->d_name[0] != '.' && length > 0)
                listing += std::string("x ") + entry->d_name + " -> " + std::string(target, size_t(length)) + "\n";
        }
        closedir(dir);
    }
    return PipesIn(listing);
}
} // namespace

// The pipes of a program being run are not handed to a program another thread starts meanwhile
// (a write end held there kept the first program's output open until the other one ended: a
// server and its client started at once waited on each other).
TEST(RunProgram, AProgramStartedMeanwhileHoldsNoneOfAnotherRunsPipes)
{
    TemporaryFolder folder;
    const std::string up = folder.PathOf("up"), go = folder.PathOf("go");
    ASSERT_EQ(0, mkfifo(up.c_str(), 0600));
    ASSERT_EQ(0, mkfifo(go.c_str(), 0600));
    const std::set<std::string> before = OwnPipes();
    ProgramResult first;
    std::thread running([&] {
        first = RunProgram("/bin/sh", {"-c", "echo up > " + up + "; cat " + go + " > /dev/null; echo done"});
    });
    // The first program says it runs: its pipes are open in this process now.
    std::string said;
    std::getline(std::ifstream(up), said);
    EXPECT_EQ("up", said);
    std::set<std::string> ofFirst;
    for (const std::string& pipe : OwnPipes())
        if (before.count(pipe) == 0)
            ofFirst.insert(pipe);
    EXPECT_GE(ofFirst.size(), 2u);
    const ProgramResult second = RunProgram("/bin/sh", {"-c", "ls -l /proc/self/fd"});
    EXPECT_EQ(0, second.exitCode) << second.errors;
    for (const std::string& pipe : PipesIn(second.output))
        EXPECT_EQ(0u, ofFirst.count(pipe)) << "the second program holds " << pipe << " of the first\n" << second.output;
    std::ofstream(go) << "go\n";
    running.join();
    EXPECT_FALSE(first.timedOut);
    EXPECT_EQ(0, first.exitCode);
    EXPECT_EQ("done\n", first.output);
}
