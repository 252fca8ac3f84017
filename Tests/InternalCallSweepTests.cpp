// A script's mistake never ends the player: every internal call of the engine assembly, called
// with null, default and destroyed arguments on live and destroyed instances, raises a managed
// exception or logs and returns. The sweep runs in the player; a player that dies is started
// again from the call after the one it named, so that one run names every call that kills it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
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

    // The player with the given arguments and display, the sweep starting at call from.
    ProgramResult Run(int from, const std::vector<std::string>& arguments, const std::string& display, int frames)
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Folder.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                               {"DISPLAY", display},
                               {"TAVLO_LOG_FILE", ""},
                               // The GL driver keeps blocks through a library it has unloaded by exit.
                               {"LSAN_OPTIONS", "detect_leaks=0"},
                               {"CALL_SWEEP_PROGRESS", m_Folder.PathOf("progress.txt")},
                               {"CALL_SWEEP_FROM", std::to_string(from)},
                               {"CALL_SWEEP_FRAMES", std::to_string(frames)}};
        // Playing a frame after each type's calls, the whole sweep takes about a minute on the
        // software rasteriser; without frames about half a minute, and twice that on a loaded
        // machine: the limit only has to tell a hung player from a slow one.
        options.timeoutSeconds = frames > 0 ? 240 : 180;
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer's player runs the sweep about four times slower, beside the other tests.
        options.timeoutSeconds *= 4;
#endif
        // A script's request for gigabytes fails with the call's own error; the player itself, its
        // managed runtime and the GL driver take about 4 GB of address space. The address sanitizer
        // reserves terabytes of shadow up front: there its allocator refuses the same requests.
#if defined(__SANITIZE_ADDRESS__)
        const char* sanitizer = getenv("ASAN_OPTIONS");
        options.environment["ASAN_OPTIONS"] = std::string(sanitizer != nullptr ? sanitizer : "") +
                                              ":max_allocation_size_mb=2048:allocator_may_return_null=1";
#else
        options.addressSpaceLimit = size_t(6) << 30;
#endif
        return RunProgram(m_Executable, arguments, options);
    }

    // Sweeps to the end, starting the player again after each call that ended it; fails on any such
    // call, then checks the last run's log: nothing logged after the sweep comes back frame after
    // frame, and an unregistered internal call raises every time and is reported once.
    void SweepAndCheck(const std::vector<std::string>& arguments, const std::string& display, int frames)
    {
        std::vector<std::string> ended;
        int from = 0;
        ProgramResult result;
        for (int run = 0; run < 100; ++run)
        {
            result = Run(from, arguments, display, frames);
            const std::string last = LastProgress();
            const size_t space = last.find(' ');
            ASSERT_NE(std::string::npos, space) << "the sweep named no call\n" << result.output << result.errors;
            if (last.compare(space + 1, std::string::npos, "done") == 0)
                break;
            const std::string errors = result.output + result.errors;
            // The last assertion logged (the managed runtime's, when it stopped the player) stands
            // before the native stacks that fill the tail.
            std::string assertion;
            const size_t at = errors.rfind("Assertion");
            if (at != std::string::npos && errors.size() - at > 3000)
            {
                const size_t begin = errors.rfind('\n', at);
                const size_t end = errors.find('\n', at);
                assertion = "\n    " + errors.substr(begin == std::string::npos ? 0 : begin + 1,
                                                    end == std::string::npos ? std::string::npos : end - begin - 1);
            }
            ended.push_back(last + (result.timedOut ? " (hung)" : " (exit " + std::to_string(result.exitCode) + ")") +
                            assertion + "\n    " + errors.substr(errors.size() > 3000 ? errors.size() - 3000 : 0));
            from = std::stoi(last.substr(0, space)) + 1;
        }
        std::string list;
        for (const std::string& call : ended)
            list += call + "\n";
        EXPECT_TRUE(ended.empty()) << ended.size() << " calls ended the player:\n" << list;

        // The last run swept to the end and went on playing its frames; the lines logged after the
        // sweep must not come back frame after frame.
        const std::string& log = result.output;
        EXPECT_FALSE(result.timedOut) << log;
        EXPECT_EQ(0, result.exitCode) << log << result.errors;
        const size_t swept = log.find("InternalCallSweep swept ");
        ASSERT_NE(std::string::npos, swept) << log;
        std::cout << log.substr(swept, log.find('\n', swept) - swept) << "\n";
        const size_t unmade = log.find("InternalCallSweep found no instance of ");
        if (unmade != std::string::npos)
            std::cout << log.substr(unmade, log.find('\n', unmade) - unmade) << "\n";
        // The frames after the sweep are marked in the log; a line that comes back in ten of them
        // is logged every frame (a burst in one frame, one line for each of many objects, is not).
        const std::string marker = "InternalCallSweep frame ";
        std::map<std::string, int> frames;
        std::set<std::string> inFrame;
        int marked = 0;
        size_t at = log.find('\n', swept);
        while (at != std::string::npos && at + 1 < log.size())
        {
            const size_t end = log.find('\n', at + 1);
            const std::string line = log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            at = end;
            if (line.compare(0, marker.size(), marker) == 0)
            {
                ++marked;
                for (const std::string& seen : inFrame)
                    ++frames[seen];
                inFrame.clear();
            }
            else if (marked > 0 && line.find_first_not_of(' ') != std::string::npos &&
                     line.compare(0, 10, "(Filename:") != 0)
                inFrame.insert(line);
        }
        EXPECT_GE(marked, 30) << "the player played too few frames after the sweep\n" << log;
        for (const auto& [line, count] : frames)
            EXPECT_LT(count, 10) << "logged every frame after the sweep: " << line;

        // An unregistered internal call raises at every call; the runtime's report of it, a warning
        // and a block of lines, is logged once.
        EXPECT_NE(std::string::npos,
                  log.find("unregistered call raised 100 of 100 times System.MissingMethodException"))
            << log;
        const std::string report = "cant resolve internal call to \"TavloEngine.AndroidJNI::AttachCurrentThread\"";
        EXPECT_EQ(1, Occurrences(log, report)) << log;
        // Every report that is logged keeps its block, and no block is logged without its report.
        EXPECT_EQ(Occurrences(log, "cant resolve internal call to "),
                  Occurrences(log, "Your mono runtime and class libraries are out of sync."))
            << log;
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
    SweepAndCheck({"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "40"}, ":255",
                  0);
}

// On the GL device, directly and behind the render thread (a test each, so that the slow sweeps can
// run side by side): what each type's calls made or queued (textures, meshes, buffers, draws) is
// drawn in the frames played before the next type is swept.
class InternalCallSweepWindowed : public InternalCallSweep, public testing::WithParamInterface<const char*>
{
};

TEST_P(InternalCallSweepWindowed, NoCallEndsTheWindowedPlayerAndNoneLeavesALineRepeatedEveryFrame)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sweep runs in the dev and address-sanitizer builds";
#endif
    XvfbServer server;
    START_XVFB_OR_SKIP(server, 640, 480, false);
    // The player ends itself a few frames after the sweep; the frame count is a backstop.
    SweepAndCheck({"-logfile", "-screen-width", "320", "-screen-height", "240", "-screen-fullscreen", "0",
                   "-frame-step", "0.02", "-quit-after-frames", "100000", GetParam()},
                  server.GetDisplayName(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachDevice, InternalCallSweepWindowed,
                         testing::Values("-force-gfx-direct", "-force-gfx-mt"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param) == "-force-gfx-mt" ? "RenderThread" : "Direct"; });
} // namespace
