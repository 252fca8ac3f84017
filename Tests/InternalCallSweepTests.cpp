// A script's mistake never ends the player: every internal call of the engine assembly, called
// with null, default and destroyed arguments on live and destroyed instances, raises a managed
// exception or logs and returns. The sweep runs in the player; a player that dies is started
// again from the call after the one it named, so that one run names every call that kills it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class InternalCallSweep : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        struct stat info;
        if (stat(GetCallSweepFixtureAssemblyPath().c_str(), &info) != 0)
            GTEST_SKIP() << "the managed runtime's sweep script was not built";
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        SampleGameOptions options;
        options.linkRuntime = true;
        options.extraAssemblyPath = GetCallSweepFixtureAssemblyPath();
        options.extraNamespace = "CallSweep";
        options.extraScriptedObjects = {{"Sweep", {"InternalCallSweep"}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    ProgramResult Run(int from)
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Folder.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                               {"DISPLAY", ":255"},
                               {"TAVLO_LOG_FILE", ""},
                               {"CALL_SWEEP_PROGRESS", m_Folder.PathOf("progress.txt")},
                               {"CALL_SWEEP_FROM", std::to_string(from)}};
        options.timeoutSeconds = 60;
        return RunProgram(m_Executable,
                          {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "40"},
                          options);
    }

    // The progress file's last line: the number and name of the call the sweep made last.
    std::string LastProgress()
    {
        std::ifstream file(m_Folder.PathOf("progress.txt"));
        std::string line, last;
        while (std::getline(file, line))
            if (!line.empty())
                last = line;
        return last;
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(InternalCallSweep, NoInternalCallEndsThePlayerAndNoneLeavesALineRepeatedEveryFrame)
{
#if defined(__SANITIZE_THREAD__)
    // Under the thread sanitizer the sweep's player takes about a minute and a half, and it has hung
    // inside the runtime (the main thread waiting in the runtime, its finalizer on a lock): most
    // likely the collector's stop of the threads, which it signals, and which the sanitizer holds
    // back from a thread waiting on a lock. The crashes it looks for are the address sanitizer's.
    GTEST_SKIP() << "the sweep runs in the dev and address-sanitizer builds";
#endif
    std::vector<std::string> ended;
    int from = 0;
    ProgramResult result;
    for (int run = 0; run < 100; ++run)
    {
        result = Run(from);
        const std::string last = LastProgress();
        const size_t space = last.find(' ');
        ASSERT_NE(std::string::npos, space) << "the sweep named no call\n" << result.output << result.errors;
        if (last.compare(space + 1, std::string::npos, "done") == 0)
            break;
        const std::string errors = result.output + result.errors;
        ended.push_back(last + (result.timedOut ? " (hung)" : " (exit " + std::to_string(result.exitCode) + ")") +
                        "\n    " + errors.substr(errors.size() > 400 ? errors.size() - 400 : 0));
        from = std::stoi(last.substr(0, space)) + 1;
    }
    std::string list;
    for (const std::string& call : ended)
        list += call + "\n";
    EXPECT_TRUE(ended.empty()) << ended.size() << " calls ended the player:\n" << list;

    // The last run swept to the end and went on playing its frames; the lines logged after the sweep
    // must not come back frame after frame.
    const std::string& log = result.output;
    EXPECT_EQ(0, result.exitCode) << log << result.errors;
    const size_t swept = log.find("InternalCallSweep swept ");
    ASSERT_NE(std::string::npos, swept) << log;
    std::cout << log.substr(swept, log.find('\n', swept) - swept) << "\n";
    const size_t unmade = log.find("InternalCallSweep found no instance of ");
    if (unmade != std::string::npos)
        std::cout << log.substr(unmade, log.find('\n', unmade) - unmade) << "\n";
    std::map<std::string, int> counts;
    size_t at = log.find('\n', swept);
    while (at != std::string::npos && at + 1 < log.size())
    {
        const size_t end = log.find('\n', at + 1);
        const std::string line = log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (!line.empty())
            ++counts[line];
        at = end;
    }
    for (const auto& [line, count] : counts)
        EXPECT_LT(count, 10) << "logged every frame after the sweep: " << line;

    // An unregistered internal call raises at every call; the runtime's report of it, a warning and a
    // block of lines, is logged once.
    EXPECT_NE(std::string::npos, log.find("unregistered call raised 100 of 100 times System.MissingMethodException"))
        << log;
    const std::string report = "cant resolve internal call to \"TavloEngine.AndroidJNI::AttachCurrentThread\"";
    EXPECT_EQ(1, Occurrences(log, report)) << log;
    // Every report that is logged keeps its block, and no block is logged without its report.
    EXPECT_EQ(Occurrences(log, "cant resolve internal call to "),
              Occurrences(log, "Your mono runtime and class libraries are out of sync."))
        << log;
}
} // namespace
